// Document tabs on a fake clock: first and second clicks, middle presses, the close button
// by state at a constant width, the preview's look; and the splitter's drag updates.
#include "core/src/clock.h"
#include "core/src/office/office_document_tab.h"
#include "core/src/office/office_splitter.h"
#include "office_test_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kit;

namespace {

// Drives document tabs and splitter handles with made-up Qt events and checks what they report and
// how they look. The tab fixture writes select, close and keep into one list, so a test sees their
// order as well as their number. Time between clicks comes from a fake clock that moves only when
// a test advances it. The hover and drag helpers send their events straight to a widget, and the
// splitter tests collect the reported movements in vectors.
struct TabFixture {
    // Declared before the host so that it outlives the tab: members are destroyed in reverse
    // order, and the host's window deletes the tab as its child.
    FakeClock clock;
    std::vector<QString> calls;
    office_test::Host host{Brightness::light, QSize(640, 60)};
    OfficeDocumentTab* tab;

    explicit TabFixture(bool active = false, bool preview = false)
    {
        tab = new OfficeDocumentTab(fields("BH01 Strata", active, preview), clock, &host.window);
        // Aligned left, the tab keeps the width of its own size hint instead of being stretched to
        // the window's 640.
        host.column->addWidget(tab, 0, Qt::AlignLeft);
        host.column->addStretch();
        host.show();
    }
    // The callbacks capture this, so a fixture must stay where it was made; a copy's tab would
    // still write into the first one's calls.
    OfficeDocumentTabFields fields(QString title, bool active, bool preview)
    {
        return OfficeDocumentTabFields{.title = std::move(title), .icon = icons::table(), .active = active,
            .preview = preview, .onSelect = [this] { calls.push_back("select"); },
            .onClose = [this] { calls.push_back("close"); }, .onKeep = [this] { calls.push_back("keep"); }};
    }
};

// Sends the enter or leave event to the widget itself. The pointer does not move, and sendEvent
// returns only when the widget has handled the event, so a test can check at once.
void hover(QWidget* widget, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

TEST(OfficeDocumentTab, FirstAndSecondClicks)
{
    struct Case {
        const char* name;
        std::vector<int> gapsMs; // before each click after the first
        std::vector<QString> calls;
    };
    // The limit of 600 ms is exclusive: 599 still makes a second click, 600 starts over. In the
    // last row the second click uses up the pair, so the third selects again although it comes
    // only 100 ms later.
    const std::vector<Case> cases = {
        {"599 ms apart: select, then keep", {599}, {"select", "keep"}},
        {"600 ms apart: select twice", {600}, {"select", "select"}},
        {"three quick clicks: select, keep, select", {100, 100}, {"select", "keep", "select"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case starts with an empty list and no earlier click that the
        // first one could pair with.
        TabFixture f;
        QTest::mouseClick(f.tab, Qt::LeftButton);
        for (int gap : c.gapsMs) {
            f.clock.advance(std::chrono::milliseconds(gap));
            QTest::mouseClick(f.tab, Qt::LeftButton);
        }
        EXPECT_EQ(f.calls, c.calls);
    }
}

TEST(OfficeDocumentTab, MiddlePressClosesWithoutSelecting)
{
    TabFixture f;
    QTest::mousePress(f.tab, Qt::MiddleButton);
    QTest::mouseRelease(f.tab, Qt::MiddleButton);
    // Press and release together give a single close, and no select before it.
    EXPECT_EQ(f.calls, (std::vector<QString>{"close"}));
}

TEST(OfficeDocumentTab, CloseButtonOnActiveAndHoveredOnlyAtOneWidth)
{
    TabFixture plain;
    // The offscreen pointer starts at the window's corner, over the tab.
    hover(plain.tab, false);
    // Measured with the button hidden; the later widths are compared with this one, so that
    // neighbouring tabs do not shift when the button comes and goes.
    const int width = plain.tab->sizeHint().width();
    EXPECT_FALSE(plain.tab->closeButton()->isVisible());
    hover(plain.tab, true);
    EXPECT_TRUE(plain.tab->closeButton()->isVisible());
    EXPECT_EQ(plain.tab->sizeHint().width(), width);
    // The click stays with the button: the list holds close alone, with no select from the tab
    // beneath.
    QTest::mouseClick(plain.tab->closeButton(), Qt::LeftButton);
    EXPECT_EQ(plain.calls, (std::vector<QString>{"close"}));
    hover(plain.tab, false);
    EXPECT_FALSE(plain.tab->closeButton()->isVisible());
    EXPECT_EQ(plain.tab->sizeHint().width(), width);

    TabFixture active(true);
    EXPECT_TRUE(active.tab->closeButton()->isVisible());
    // The title is the same as in the plain tab, so being active must not change the width either.
    EXPECT_EQ(active.tab->sizeHint().width(), width);
    EXPECT_EQ(active.tab->closeButton()->toolTip(), "Close");
}

TEST(OfficeDocumentTab, PreviewIsItalicWithItsBadge)
{
    TabFixture preview(false, true);
    EXPECT_TRUE(preview.tab->titleLabel()->font().italic());
    EXPECT_TRUE(preview.tab->badge()->isVisible());
    EXPECT_EQ(preview.tab->badge()->text(), "Preview");
    EXPECT_EQ(preview.tab->badge()->toolTip(), "The next document you open replaces this one. Double-click the tab, "
                                               "or edit it, to keep it open.");
    // Italic and weight are independent: a preview alone keeps the normal weight, and only being
    // active makes the title demi-bold.
    EXPECT_EQ(preview.tab->titleLabel()->font().weight(), QFont::Normal);

    TabFixture activePreview(true, true);
    EXPECT_TRUE(activePreview.tab->titleLabel()->font().italic());
    EXPECT_EQ(activePreview.tab->titleLabel()->font().weight(), QFont::DemiBold);

    TabFixture plain;
    EXPECT_FALSE(plain.tab->titleLabel()->font().italic());
    EXPECT_FALSE(plain.tab->badge()->isVisible());
}

TEST(OfficeDocumentTab, StripOfActivePreviewAndHovered)
{
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        FakeClock clock;
        office_test::Host host(brightness, QSize(640, 34));
        auto* strip = new QWidget(&host.window);
        // The name ties the style sheet's background to this widget through #strip, so the tabs
        // inside do not take it on.
        strip->setObjectName("strip");
        strip->setAttribute(Qt::WA_StyledBackground);
        strip->setStyleSheet(QStringLiteral("#strip{background:%1;}").arg(cssColour(mixColour(themePaper(&host.window),
            themeLine(&host.window), 0.45))));
        auto* row = new QHBoxLayout(strip);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto make = [&](QString title, bool active, bool preview) {
            auto* tab = new OfficeDocumentTab(
                OfficeDocumentTabFields{.title = std::move(title), .icon = icons::table(), .active = active,
                    .preview = preview, .onSelect = {}, .onClose = {}, .onKeep = {}},
                clock, strip);
            row->addWidget(tab);
            return tab;
        };
        hover(make("BH01 Strata", true, false), false);
        hover(make("BH02 Samples", false, true), false);
        auto* hovered = make("Holes", false, false);
        row->addStretch();
        host.column->addWidget(strip);
        host.show();
        // Set again once the window shows, because showing it can bring an enter event for the tab
        // under the pointer. Only "Holes" is to look hovered in the picture.
        for (auto* tab : strip->findChildren<OfficeDocumentTab*>())
            hover(tab, tab == hovered);
        office_test::screenshot(host.window,
            brightness == Brightness::light ? "document_tabs" : "document_tabs_dark");
    }
}

// Presses at the first point, moves through the others and releases at the last. Points are in the
// handle's own coordinates, and the path must not be empty, since front() and back() need an
// element.
void drag(QWidget* handle, std::vector<QPoint> path)
{
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        const QPointF global = handle->mapToGlobal(QPointF(at));
        QMouseEvent event(type, QPointF(at), global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, path.front(), Qt::LeftButton);
    for (size_t i = 1; i < path.size(); ++i)
        send(QEvent::MouseMove, path[i], Qt::LeftButton);
    send(QEvent::MouseButtonRelease, path.back(), Qt::NoButton);
}

TEST(OfficeSplitter, ReportsEachDragUpdatesMovement)
{
    office_test::Host host(Brightness::light, QSize(300, 300));
    std::vector<double> sideways;
    std::vector<double> upDown;
    auto* columns = new OfficeSplitter(Qt::Horizontal, [&](double moved) { sideways.push_back(moved); }, &host.window);
    auto* rows = new OfficeSplitter(Qt::Vertical, [&](double moved) { upDown.push_back(moved); }, &host.window);
    host.column->addWidget(columns, 1);
    host.column->addWidget(rows);
    host.show();
    EXPECT_EQ(columns->width(), 5);
    EXPECT_EQ(rows->height(), 5);
    EXPECT_EQ(columns->cursor().shape(), Qt::SplitHCursor);
    EXPECT_EQ(rows->cursor().shape(), Qt::SplitVCursor);

    // Each report is the step from the previous point, not from the press: x goes 2, 12, 15, 9 and
    // gives 10, 3, -6. The changes in y do not count; for the other handle y goes 2, 7, 1 and
    // gives 5, -6.
    drag(columns, {QPoint(2, 10), QPoint(12, 40), QPoint(15, 40), QPoint(9, 0)});
    EXPECT_EQ(sideways, (std::vector<double>{10, 3, -6}));
    drag(rows, {QPoint(20, 2), QPoint(60, 7), QPoint(60, 1)});
    EXPECT_EQ(upDown, (std::vector<double>{5, -6}));
}

TEST(OfficeSplitter, InTheDarkThemeNothingLightShowsBesideItsLine)
{
    office_test::Host host(Brightness::dark, QSize(300, 300));
    // A light window behind the panes, as the desktop's is.
    auto* behind = new QWidget(&host.window);
    behind->setAutoFillBackground(true);
    QPalette light = behind->palette();
    light.setColor(QPalette::Window, QColor(0xFA, 0xFA, 0xFA));
    behind->setPalette(light);
    auto* columns = new OfficeSplitter(Qt::Horizontal, {}, behind);
    auto* rows = new OfficeSplitter(Qt::Vertical, {}, behind);
    // Placed by hand, since the widget behind has no layout to do it.
    rows->setGeometry(0, 100, 300, 5);
    columns->setGeometry(100, 0, 5, 90);
    host.column->addWidget(behind, 1);
    host.show();
    for (OfficeSplitter* splitter : {columns, rows}) {
        const QImage drawn = splitter->grab().toImage();
        int light = 0;
        // Counts the pixels in the upper half of the lightness range of 0 to 255. The window
        // colour behind has a lightness of 250, so one pixel of it showing through would fail the
        // test.
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                light += drawn.pixelColor(x, y).lightness() > 128 ? 1 : 0;
        EXPECT_EQ(light, 0) << "light pixels in a handle of " << drawn.width() << " × " << drawn.height();
    }
}

} // namespace
