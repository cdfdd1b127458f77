// The hole editor and its record lists on a real database signed in to the local server,
// driven by mouse and keys: the tab rows and their counts, the add button by width and
// by the hole's lock or claim, the strip beside the lists from 900 wide, the claim taken
// on opening and given back after the sync that follows closing, and "Unsent" until a
// sync accepts a record and "Needs review" while it waits in the review; the banner of a
// hole held elsewhere and the notice of a device offline, tab rows that follow a drag and
// show there is more, and pull to refresh. Screenshots of the narrow and wide page,
// light and dark.
#include "app/data/repository.h"
#include "app/field/record_sheet.h"
#include "app/log/strip/strip_painter.h"
#include "core/src/json_values.h"
#include "app/widgets/strip_view.h"
#include "app/log/reference_store.h"
#include "app/screens/hole/location_editor.h"
#include "app/screens/hole/pull_to_refresh.h"
#include "app/screens/hole/record_list.h"
#include "app/screens/hole/tab_strip_area.h"
#include "app/widgets/log/header_form.h"
#include "app/widgets/log/photos_pane_view.h"
#include "app/widgets/log/record_forms.h"
#include "app/widgets/log/sheet_presentation.h"
#include "core/src/account.h"
#include "core/src/device_store.h"
#include "core/src/office/office_theme.h"
#include "core/src/office/page_stack.h"
#include "core/src/session.h"
#include "core/src/ui/activity_spinner.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"
#include "core/src/ui/shared_views.h"
#include "tests/support/engine_claims.h"
#include "tests/core/src/db/drain.h"
#include "tests/support/screenshot.h"
#include "tests/support/synced_computer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QPointer>
#include <QScrollEvent>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace drelk;
using kit::Json;
using testing_support::awaitTask;

namespace {

template <class F> bool settle(F done, int ms = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

// One device: the synced computer, its session, reference data and claim keeper.
struct Device {
    Device(testing_support::LocalServer& server, const QString& name)
        : computer(server, "field@example.com")
        , claims(computer, name)
        , sessionApi(server.origin())
        , session(sessionApi, store)
    {
        reference.loadBundledSchema();
    }
    ScreenServices services() { return {session, computer.repository, computer.engine, reference, claims.keeper}; }
    std::optional<LocationOnDevice> hole(const QString& uuid)
    {
        std::optional<std::optional<LocationOnDevice>> value;
        const kit::Subscription watch
            = computer.repository.watchLocation(uuid, [&](const std::optional<LocationOnDevice>& h) { value = h; });
        settle([&] { return value.has_value(); });
        return value ? *value : std::nullopt;
    }

    test::SyncedComputer computer;
    ReferenceStore reference;
    test::ComputerClaims claims;
    kit::MemoryDeviceStore store;
    kit::Api sessionApi;
    kit::Session session;
};

// A paint device that keeps only the texts painted on it.
class TextsDevice : public QPaintDevice {
public:
    explicit TextsDevice(QSize size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    const QStringList& texts() const { return engine_.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        case PdmDepth: return 32;
        case PdmNumColors: return 0x7fffffff;
        default: return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawLines(const QLineF*, int) override {}
        void drawRects(const QRectF*, int) override {}
        void drawEllipse(const QRectF&) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
        Type type() const override { return QPaintEngine::User; }
        QStringList texts;
    };
    QSize size_;
    mutable Engine engine_;
};

// The texts the strip view's painter draws at the canvas's width.
QStringList stripTexts(const StripView& strip)
{
    const StripPainter& painter = strip.painter();
    const QSizeF size(strip.canvas()->width(), StripPainter::heightFor(painter.data(), painter.scale()));
    TextsDevice device(size.toSize());
    QPainter p(&device);
    p.setFont(kit::themeFont(strip.canvas(), 10));
    painter.paint(p, size);
    p.end();
    return device.texts();
}

Json stratum(double top, double bottom, const char* description)
{
    return {{"top_depth", top}, {"bottom_depth", bottom}, {"description", description}, {"graphic_pattern", "sand"},
        {"material_type", "soil"}, {"boundary_type", "solid"}};
}

class HoleEditorTest : public testing::Test {
protected:
    // A server of each test's own: the sign-ins of a whole suite against one server would
    // pass its hourly limit of code requests for one address.
    HoleEditorTest()
        : server(std::make_unique<testing_support::LocalServer>())
        , ca(std::make_unique<testing_support::TrustedCa>(server->caFile()))
    {
        // The account locks and unlocks holes, which is a workspace administrator's.
        EXPECT_TRUE(server->grantAdmin(QStringLiteral("field@example.com")));
        here = std::make_unique<Device>(*server, "Field tablet");
        const CreatedProject made = awaitTask(
            here->computer.repository.createProject(Json{{"name", "North rail"}}, Json{{"number", "P-1"}}));
        holeUuid = awaitTask(here->computer.repository.createLocation(
            made.log, Json{{"identifier", "BH01"}, {"final_depth", 10}, {"location_type", "borehole"}}));
        here->computer.sync();
    }
    ~HoleEditorTest() override
    {
        window.reset();
        QApplication::processEvents();
    }

    void save(const Json& attributes, const QString& type)
    {
        awaitTask(here->computer.repository.saveRecord(attributes, holeUuid, type, std::nullopt, false));
    }
    // The editor pushed on a page stack in a themed window of the width given.
    void open(int width, kit::Brightness brightness = kit::Brightness::light, int height = 800)
    {
        window = std::make_unique<QWidget>();
        kit::applyTheme(window.get(), kit::appTheme(brightness));
        markPhoneLayout(window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        stack = new kit::PageStack(window.get());
        stack->push(new QWidget);
        layout->addWidget(stack);
        window->resize(width, height);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        editor = new LocationEditor(here->services(), holeUuid);
        stack->push(editor);
        ASSERT_TRUE(settle([&] { return editor->hole().has_value() && editor->recordList(); }));
    }
    void resize(int width)
    {
        window->resize(width, 800);
        QApplication::processEvents();
    }
    TabPill* pill(const std::vector<TabPill*>& pills, const QString& key) const
    {
        for (TabPill* p : pills)
            if (p->key() == key)
                return p;
        return nullptr;
    }
    QStringList texts(const std::vector<TabPill*>& pills) const
    {
        QStringList out;
        for (TabPill* p : pills)
            out << p->text();
        return out;
    }
    void click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QApplication::processEvents();
    }
    void clickGroup(const QString& group) { click(pill(editor->groupPills(), group)); }
    void clickTab(const QString& tab) { click(pill(editor->tabPills(), tab)); }
    RecordFormSheet* sheet() const
    {
        for (QWidget* found : window->findChildren<QWidget*>(QStringLiteral("record-form")))
            if (found->isVisible())
                return dynamic_cast<RecordFormSheet*>(found);
        return nullptr;
    }
    void closeSheet()
    {
        if (RecordFormSheet* open = sheet()) {
            QTest::keyClick(open, Qt::Key_Escape);
            ASSERT_TRUE(settle([&] { return sheet() == nullptr; }));
        }
    }
    bool addShown() const { return editor->addButton()->isVisibleTo(editor); }
    void shot(const QString& name)
    {
        // Pending layouts first, as before a frame is painted.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        test::screenshot(*window, QStringLiteral("screens"), name);
    }

    std::unique_ptr<testing_support::LocalServer> server;
    std::unique_ptr<testing_support::TrustedCa> ca;
    std::unique_ptr<Device> here;
    QString holeUuid;
    std::unique_ptr<QWidget> window;
    kit::PageStack* stack = nullptr;
    LocationEditor* editor = nullptr;
};


TEST_F(HoleEditorTest, TabRowsRememberEachGroupsTabAndCountTheirRecords)
{
    save(stratum(0, 2, "Sandy CLAY"), "strata");
    save(stratum(2, 5, "SAND"), "strata");
    save({{"top_depth", 0}, {"bottom_depth", 3}, {"moisture_condition", "moist"}}, "moisture_bands");
    save({{"top_depth", 3}, {"bottom_depth", 4}}, "core_runs");
    save({{"depth", 2}, {"comment", "Hard drilling"}}, "comments");
    open(430);

    // A new page: the Geology group with its tabs, strata current.
    EXPECT_EQ(editor->tab(), "strata");
    ASSERT_NE(pill(editor->groupPills(), "Geology"), nullptr);
    EXPECT_TRUE(pill(editor->groupPills(), "Geology")->selected());
    EXPECT_TRUE(pill(editor->tabPills(), "strata")->selected());
    EXPECT_EQ(editor->tabPills().size(), 8u);
    // Geology sums its eight tables; Comments counts its own; Hole, Photos and Strip never count.
    ASSERT_TRUE(settle([&] { return pill(editor->groupPills(), "Geology")->text() == "Geology 4"; }))
        << texts(editor->groupPills()).join('|').toStdString();
    EXPECT_EQ(texts(editor->groupPills()),
        QStringList({"Hole", "Geology 4", "Samples & tests", "Hole construction", "Monitoring", "Comments 1", "Photos",
            "Strip"}));
    EXPECT_EQ(pill(editor->tabPills(), "strata")->text(), editor->labelFor("strata") + " 2");
    EXPECT_EQ(pill(editor->tabPills(), "consistency_bands")->text(), editor->labelFor("consistency_bands"));
    EXPECT_EQ(editor->recordList()->rows().size(), 2u);
    shot("hole_editor_narrow_light");

    // consistency_bands comes back after a visit to Monitoring; a group never visited opens on its first tab.
    clickTab("consistency_bands");
    EXPECT_EQ(editor->tab(), "consistency_bands");
    clickGroup("Monitoring");
    EXPECT_EQ(editor->tab(), "groundwater");
    EXPECT_EQ(editor->tabPills().size(), 2u);
    clickGroup("Geology");
    EXPECT_EQ(editor->tab(), "consistency_bands");
    // Tapping the current group keeps the current tab.
    clickGroup("Geology");
    EXPECT_EQ(editor->tab(), "consistency_bands");
    clickGroup("Hole construction");
    EXPECT_EQ(editor->tab(), "boring_methods");
    // A group of one tab has no second row.
    clickGroup("Comments");
    EXPECT_EQ(editor->tab(), "comments");
    EXPECT_TRUE(editor->tabPills().empty());
}

TEST_F(HoleEditorTest, AddButtonShortensLongLabelsOnNarrowScreensAndOpensTheNewRecordsSheet)
{
    struct Case {
        const char* group;
        const char* tab;
        int width;
        std::optional<QString> shown; // none: hidden
    };
    const Case cases[] = {
        {"Geology", "moisture_bands", 430, "Add"},
        {"Geology", "moisture_bands", 600, "Add moisture band"},
        {"Hole construction", "installations", 430, "Add installation"},
        {"Geology", "strata", 430, "Add stratum"},
        {"Photos", "photos", 430, "Add photo"},
        {"Hole", "header", 430, std::nullopt},
        {"Strip", "strip", 430, std::nullopt},
    };
    open(430);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tab) + " at " + std::to_string(c.width));
        resize(c.width);
        clickGroup(c.group);
        if (editor->tab() != c.tab)
            clickTab(c.tab);
        ASSERT_EQ(editor->tab(), c.tab);
        EXPECT_EQ(addShown(), c.shown.has_value());
        if (c.shown) {
            EXPECT_EQ(editor->addButton()->text(), *c.shown);
        }
    }

    // The header and photos tabs show the hole's header form and photos pane.
    clickGroup("Hole");
    EXPECT_NE(dynamic_cast<HeaderFormView*>(editor->tabView()), nullptr);
    clickGroup("Photos");
    EXPECT_NE(dynamic_cast<PhotosPaneView*>(editor->tabView()), nullptr);

    // On a record tab the button and Ctrl+N open the sheet of a new record of that kind.
    clickGroup("Geology");
    clickTab("strata");
    click(editor->addButton());
    ASSERT_TRUE(settle([&] { return sheet() != nullptr; }));
    EXPECT_FALSE(sheet()->model().canDelete());
    EXPECT_EQ(sheet()->model().kind().key, "strata");
    closeSheet();
    QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(settle([&] { return sheet() != nullptr; }));
    closeSheet();
}

TEST_F(HoleEditorTest, LockedOrHeldHoleHasNoAddAndSaysNothingHasBeenLogged)
{
    // Another device holds the hole on the server; this one's claim is refused.
    Device other(*server, "Office laptop");
    other.computer.sync();
    const std::optional<LocationOnDevice> there = other.hole(holeUuid);
    ASSERT_TRUE(there);
    awaitTask(other.claims.keeper.take(there->location));

    struct Case {
        const char* name;
        bool locked;
        bool heldElsewhere;
        QString text;
    };
    const QString addText = QStringLiteral(
        "Add the first one with \u201CAdd stratum\u201D at the top. Everything is saved on this device as you go.");
    open(430);
    ASSERT_TRUE(settle([&] { return editor->hole()->heldElsewhere(); }));
    // Said at once, before any record is opened.
    ASSERT_TRUE(editor->lockBanner()->isVisibleTo(editor));
    ASSERT_TRUE(editor->hole()->claim && editor->hole()->claim->deviceName);
    EXPECT_EQ(editor->lockBanner()->text(), "This hole is held by " + *editor->hole()->claim->deviceName
        + "; it can be read but not changed here.");
    shot("hole_editor_held_light");
    // On phones and tablets, upright and on their side, in both themes.
    struct Size {
        const char* name;
        int width;
        int height;
    };
    for (const Size size : {Size{"phone", 390, 844}, Size{"tablet", 820, 1180}, Size{"tablet_wide", 1180, 820}})
        for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
            const QString tag = QString::fromLatin1(size.name)
                + (brightness == kit::Brightness::dark ? QStringLiteral("_dark") : QStringLiteral("_light"));
            open(size.width, brightness, size.height);
            ASSERT_TRUE(settle([&] { return editor->hole()->heldElsewhere(); }));
            EXPECT_TRUE(editor->lockBanner()->isVisibleTo(editor)) << tag.toStdString();
            shot("hole_editor_held_" + tag);
        }
    EXPECT_FALSE(addShown());
    EXPECT_EQ(editor->recordList()->emptyTitle(), "No strata yet");
    EXPECT_EQ(editor->recordList()->emptyText(), "Nothing has been logged here.");
    for (auto modifier : {Qt::ControlModifier, Qt::MetaModifier}) {
        QTest::keyClick(editor, Qt::Key_N, modifier);
        QApplication::processEvents();
        EXPECT_EQ(sheet(), nullptr);
    }

    // Freed by the other device and locked in the office: still no add, same text.
    window.reset();
    QApplication::processEvents();
    testing_support::drain(here->computer.database); // the editors' claim passes end first
    awaitTask(other.claims.keeper.releaseEverything());
    awaitTask(here->computer.repository.updateLocation(holeUuid, Json{{"is_locked", true}}));
    // The next pull carries the hole again without a hold: the one this device knew goes.
    ASSERT_TRUE(settle([&] {
        here->computer.sync();
        return !here->hole(holeUuid)->claim;
    }));
    open(430);
    ASSERT_TRUE(settle([&] { return kit::flag(editor->hole()->data(), "is_locked"); }));
    EXPECT_EQ(editor->lockBanner()->text(), "This hole is locked in the office and cannot be changed here.");
    EXPECT_FALSE(addShown());
    EXPECT_EQ(editor->recordList()->emptyText(), "Nothing has been logged here.");
    QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(sheet(), nullptr);

    // Unlocked and free: the text that tells how to add.
    awaitTask(here->computer.repository.updateLocation(holeUuid, Json{{"is_locked", false}}));
    // The unlock and the release travel through the server first: a loaded machine takes a while.
    ASSERT_TRUE(settle([&] { return addShown(); }, 60000));
    EXPECT_EQ(editor->recordList()->emptyText(), addText);
    EXPECT_FALSE(editor->lockBanner()->isVisibleTo(editor));
}

// The group row is wider than a phone: a drag along it scrolls it, and a fade at each edge
// shows while more lies beyond it; a record list pulled down past its top syncs.
TEST_F(HoleEditorTest, TabRowsFollowADragAndListsSyncWhenPulled)
{
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        open(360, brightness);
        auto* area = qobject_cast<QAbstractScrollArea*>(editor->groupPills().front()->parentWidget()->parentWidget()->parentWidget());
        ASSERT_TRUE(area);
        auto* strip = dynamic_cast<TabStripArea*>(area);
        ASSERT_TRUE(strip);
        ASSERT_TRUE(settle([&] { return strip->moreAfter(); })) << "the row is cut at the right edge";
        EXPECT_FALSE(strip->moreBefore());
        shot(brightness == kit::Brightness::dark ? "hole_editor_tabs_more_dark" : "hole_editor_tabs_more_light");

        QWidget* viewport = area->viewport();
        const int y = viewport->height() / 2;
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(300, y));
        for (int x = 290; x >= 40; x -= 10) {
            QMouseEvent move(QEvent::MouseMove, QPointF(x, y), viewport->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
            QTest::qWait(8);
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(40, y));
        ASSERT_TRUE(settle([&] { return strip->moreBefore(); })) << "the drag scrolled the row";
        EXPECT_EQ(editor->tab(), "strata") << "a drag is not a tap on a tab";
        window.reset();
        QApplication::processEvents();
    }

    // Pulling a record list down past its top syncs, with the spinner shown meanwhile.
    open(430);
    ASSERT_TRUE(editor->recordList()->pull());
    save(stratum(0, 2, "Sandy CLAY"), "strata");
    ASSERT_TRUE(settle([&] { return editor->recordList()->rows().size() == 1; }));
    RecordList* list = editor->recordList();
    ASSERT_EQ(list->rows()[0].mark, "Unsent");
    QScrollEvent pulled(QPointF(0, 0), QPointF(0, -(PullToRefresh::distance + 4)), QScrollEvent::ScrollUpdated);
    QApplication::sendEvent(list->viewport(), &pulled);
    EXPECT_TRUE(list->pull()->refreshing());
    EXPECT_TRUE(list->pull()->spinner()->isVisible());
    ASSERT_TRUE(settle([&] { return editor->recordList()->rows()[0].mark.isEmpty(); })) << "the sync sent the record";
    ASSERT_TRUE(settle([&] { return !editor->recordList()->pull()->refreshing(); }));
    EXPECT_FALSE(editor->recordList()->pull()->spinner()->isVisible());
}

TEST_F(HoleEditorTest, WideLayoutStandsTheStripRightAndAStratumClickedOnItOpensItsSheet)
{
    save(stratum(0, 2, "Sandy CLAY"), "strata");
    save(stratum(2, 5, "SAND"), "strata");
    open(1000);
    ASSERT_TRUE(settle([&] { return editor->strip() && editor->recordList()->rows().size() == 2; }));
    EXPECT_EQ(pill(editor->groupPills(), "Strip"), nullptr);
    EXPECT_GT(editor->strip()->mapTo(editor, QPoint()).x(), editor->recordList()->mapTo(editor, QPoint()).x());
    // Beside every tab.
    clickGroup("Monitoring");
    EXPECT_TRUE(editor->strip() && editor->strip()->isVisible());
    clickGroup("Geology");
    ASSERT_EQ(editor->tab(), "strata");
    shot("hole_editor_wide_light");

    // The second stratum clicked on the strip: selected in the list, its sheet open.
    ASSERT_TRUE(settle([&] { return editor->strip()->painter().data().depth() > 0; }));
    QTest::mouseClick(editor->strip()->canvas(), Qt::LeftButton, {}, editor->strip()->pointAt(3.5, "graphic"));
    ASSERT_TRUE(settle([&] { return sheet() != nullptr; }));
    ASSERT_TRUE(editor->stratum());
    EXPECT_TRUE(sheet()->model().canDelete());
    EXPECT_EQ(kit::readString(sheet()->model().draft(), "description"), "SAND");
    ASSERT_EQ(editor->recordList()->rows().size(), 2u);
    EXPECT_FALSE(editor->recordList()->rows()[0].selected);
    EXPECT_TRUE(editor->recordList()->rows()[1].selected);
    closeSheet();
    // Below the last stratum: the selection clears, no sheet.
    QTest::mouseClick(editor->strip()->canvas(), Qt::LeftButton, {}, editor->strip()->pointAt(8, "graphic"));
    EXPECT_TRUE(settle([&] { return !editor->stratum(); }));
    EXPECT_EQ(sheet(), nullptr);

    // Narrowing the window puts the Strip pill back and takes the strip away.
    resize(700);
    ASSERT_TRUE(settle([&] { return pill(editor->groupPills(), "Strip") != nullptr; }));
    EXPECT_EQ(editor->strip(), nullptr);
}

// The Strip tab of a phone and of a tablet held upright: the header keeps its title, its
// scales and the sheet button inside the strip's width, and the SPT labels stand whole.
TEST_F(HoleEditorTest, TheStripTabFitsPhonesAndTablets)
{
    save(stratum(0, 2.5, "Sandy CLAY, firm, brown"), "strata");
    save(stratum(2.5, 8, "Dense SAND"), "strata");
    save({{"top_depth", 1.5}, {"bottom_depth", 1.95}, {"sample_number", "D1"}, {"sample_type", "D"}}, "samples");
    save({{"test_type", "SPT"}, {"depth", 1.5}, {"end_depth", 1.95}, {"result_value", 12}}, "tests");
    save({{"test_type", "SPT"}, {"depth", 3}, {"end_depth", 3.45}, {"result_value", 28},
        {"result_data", {{"field_notation", "3,4/6,7,7,8 N=28"}}}}, "tests");
    save({{"test_type", "SPT"}, {"depth", 4.5}, {"end_depth", 4.95}, {"result_value", 50}}, "tests");
    struct Size {
        const char* name;
        int width;
        int height;
    };
    for (const Size size : {Size{"phone", 390, 844}, Size{"narrow_phone", 320, 640}, Size{"tablet", 820, 1180}})
        for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
            const std::string tag = std::string(size.name) + (brightness == kit::Brightness::dark ? "_dark" : "_light");
            SCOPED_TRACE(tag);
            open(size.width, brightness, size.height);
            clickGroup("Strip");
            ASSERT_TRUE(settle([&] { return editor->strip() && editor->strip()->painter().data().depth() > 0; }));
            StripView* strip = editor->strip();
            ASSERT_TRUE(settle([&] { return kit::listAt(*strip->input().records, "tests").size() == 3; }));
            QApplication::processEvents();
            // Inside the strip, whole, and clear of each other.
            const QRect title = strip->title()->geometry();
            const QRect button(strip->sheetButton()->mapTo(strip, QPoint()), strip->sheetButton()->size());
            EXPECT_LE(button.right(), strip->width() - 4);
            EXPECT_GE(button.width(), strip->sheetButton()->sizeHint().width());
            EXPECT_FALSE(title.intersects(strip->sheetButton()->geometry()));
            EXPECT_GE(strip->title()->width(), strip->title()->fontMetrics().horizontalAdvance(strip->title()->text()))
                << "the title has room to stand whole";
            for (QPushButton* segment : strip->findChildren<QPushButton*>())
                EXPECT_GE(segment->width(), segment->sizeHint().width()) << segment->text().toStdString();
            // Each SPT label whole, on one line or two, none cut with an ellipsis.
            const QStringList texts = stripTexts(*strip);
            const QStringList words = texts.join(' ').split(' ');
            for (const char* word : {"N=12", "3,4/6,7,7,8", "N=28", "N=50"})
                EXPECT_TRUE(words.contains(QString::fromUtf8(word))) << word << " in " << texts.join('|').toStdString();
            for (const QString& text : texts) {
                if (text.contains(QStringLiteral("N="))) {
                    EXPECT_FALSE(text.contains(QChar(0x2026))) << text.toStdString();
                }
            }
            shot(QString::fromStdString("hole_editor_strip_" + tag));
        }
}

TEST_F(HoleEditorTest, OpeningClaimsTheHoleAndClosingFreesItAfterTheNextSync)
{
    open(430);
    ASSERT_TRUE(settle([&] { return editor->hole()->claim.has_value(); }));
    EXPECT_TRUE(editor->hole()->heldHere());
    EXPECT_EQ(editor->hole()->claim->deviceUuid, here->computer.deviceUuid);
    // Another device sees it held.
    Device other(*server, "Office laptop");
    other.computer.sync();
    awaitTask(other.claims.keeper.take(other.hole(holeUuid)->location));
    EXPECT_TRUE(other.hole(holeUuid)->heldElsewhere());

    // Back: the page goes, a sync follows and the claim goes back to the server.
    const QPointer<LocationEditor> page(editor);
    click(window->findChild<QWidget*>("back"));
    ASSERT_TRUE(settle([&] { return stack->depth() == 1 && !page; }));
    ASSERT_TRUE(settle([&] { return here->claims.keeper.releaseAfterSync().isEmpty() && !here->computer.engine.syncing(); }));
    ASSERT_TRUE(settle([&] { return !here->hole(holeUuid)->claim; }));
    // Now the other device may take it.
    awaitTask(other.claims.keeper.take(other.hole(holeUuid)->location));
    ASSERT_TRUE(settle([&] { return other.hole(holeUuid)->heldHere(); }));
}

// A record reads "Unsent" until a sync accepts it, and "Needs review" while its change waits
// in the sync review: it is not on its way.
TEST_F(HoleEditorTest, ARecordShowsUnsentUntilASyncAcceptsIt)
{
    open(430, kit::Brightness::dark);
    EXPECT_EQ(editor->recordList()->emptyTitle(), "No strata yet");
    save(stratum(0, 2, "Sandy CLAY, firm, brown"), "strata");
    ASSERT_TRUE(settle([&] { return editor->recordList()->rows().size() == 1; }));
    EXPECT_EQ(editor->recordList()->rows()[0].mark, "Unsent");
    shot("hole_editor_narrow_dark");
    here->computer.sync();
    ASSERT_TRUE(settle([&] { return editor->recordList()->rows().size() == 1 && editor->recordList()->rows()[0].mark.isEmpty(); }));
    save(stratum(2, 4, "SILT, low plasticity"), "strata");
    ASSERT_TRUE(settle([&] { return editor->recordList()->rows().size() == 2; }));
    awaitTask(here->computer.database.call([](kit::Connection& c) {
        c.execute("UPDATE mutations SET status = 'rejected_locked', result = '{}'");
    }));
    ASSERT_TRUE(settle([&] { return editor->recordList()->rows()[1].mark == "Needs review"; }));
    EXPECT_TRUE(editor->recordList()->rows()[0].mark.isEmpty());
    shot("hole_editor_needs_review_dark");
    // A tapped row opens its record's sheet.
    RecordList* list = editor->recordList();
    QTest::mouseClick(list->canvas(), Qt::LeftButton, {}, list->rowRect(0).center());
    ASSERT_TRUE(settle([&] { return sheet() != nullptr; }));
    EXPECT_TRUE(sheet()->model().canDelete());
    closeSheet();
    resize(1000);
    ASSERT_TRUE(settle([&] { return editor->strip() != nullptr; }));
    shot("hole_editor_wide_dark");
}

// A device that cannot reach the server says so on the hole's page, and no longer once a
// sync gets through.
TEST_F(HoleEditorTest, ThePageSaysWhenTheDeviceIsOffline)
{
    open(430);
    EXPECT_FALSE(editor->offlineBanner()->isVisible());
    here->computer.api.jsonTimeout = std::chrono::milliseconds(1500);
    server->pause();
    awaitTask(here->computer.engine.sync());
    ASSERT_TRUE(here->computer.engine.offline());
    ASSERT_TRUE(settle([&] { return editor->offlineBanner()->isVisible(); }));
    EXPECT_EQ(editor->offlineBanner()->text(),
              "Offline \u00B7 changes are kept on this device and sent once the server can be reached.");
    shot("hole_editor_offline_light");
    server->resume();
    here->computer.sync();
    EXPECT_TRUE(settle([&] { return !editor->offlineBanner()->isVisible(); }));
}

TEST_F(HoleEditorTest, AHoleGoneFromTheDeviceShowsTheSpinnerAgain)
{
    open(430);
    const QPointer<QWidget> spinner = editor->findChild<kit::ActivitySpinner*>();
    ASSERT_TRUE(spinner);
    EXPECT_FALSE(spinner->isVisible());
    awaitTask(here->computer.database.call(
        [&](kit::Connection& c) { c.execute("DELETE FROM locations WHERE uuid = ?", {holeUuid}); }));
    ASSERT_TRUE(settle([&] { return !editor->hole(); }));
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_FALSE(editor->addButton()->isVisible());
    // Ctrl+N on the spinner opens nothing.
    QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(sheet(), nullptr);
}

} // namespace
