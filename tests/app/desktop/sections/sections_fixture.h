#pragma once
// A computer signed in to the local server with the project "Bridge" and placed holes,
// the office window to show dialogs and pages in, and helpers that read sections back.
// Screenshots go to artefacts/desktop_sections.

#include "app/data/repository.h"
#include "app/desktop/sections/new_section_dialog.h"
#include "app/desktop/sections/open_section.h"
#include "app/desktop/sections/section_canvas.h"
#include "app/desktop/sections/section_page.h"
#include "app/log/sections/section_document.h"
#include "core/src/json_values.h"
#include "core/src/office/ribbon_button.h"
#include "tests/app/desktop/workspace/workspace_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QTimer>
#include <QPainter>
#include <QPointer>
#include <QTest>

namespace sections_test {

using namespace workspace_test;
using kit::Json;

inline void shot(QWidget& view, const QString& name)
{
    drelk::test::screenshot(view, QStringLiteral("desktop_sections"), name);
}

class Sections : public testing::Test {
protected:
    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};
};

// A hole of the log at a plan place, with a ground level when given.
inline QString placedHole(Computer& computer, const QString& log, const QString& identifier, double easting,
                          double northing, std::optional<double> ground = 50.0)
{
    Json fields{{"identifier", identifier.toStdString()}, {"easting", easting}, {"northing", northing},
                {"final_depth", 10}};
    if (ground)
        fields["ground_level"] = *ground;
    return awaitTask(computer.repo().createLocation(log, fields));
}

// The project's sections as the device holds them now.
inline std::vector<drelk::SectionOnDevice> sectionsOf(Computer& computer, const QString& project)
{
    std::optional<std::vector<drelk::SectionOnDevice>> value;
    const kit::Subscription watch = computer.repo().watchSections(
        project, std::nullopt, [&](const std::vector<drelk::SectionOnDevice>& rows) { value = rows; });
    EXPECT_TRUE(settle([&] { return value.has_value(); }));
    return value.value_or(std::vector<drelk::SectionOnDevice>{});
}

inline QString makeSection(Computer& computer, const QString& project, const QString& name,
                           const std::vector<QPointF>& line, const QStringList& include = {}, double corridor = 25)
{
    const drelk::SectionDocument document = drelk::SectionDocument::create(include, line, name, corridor);
    return awaitTask(computer.repo().createSection(project, document.data, name));
}

// The dialog open in the window, once it is there.
inline drelk::NewSectionDialog* openDialog(QWidget& window)
{
    drelk::NewSectionDialog* found = nullptr;
    settle([&] {
        // The dialog has no meta-object of its own: found by its C++ type.
        for (QWidget* widget : window.findChildren<QWidget*>())
            if (auto* dialog = dynamic_cast<drelk::NewSectionDialog*>(widget); dialog && dialog->isVisible())
                found = dialog;
        return found != nullptr;
    });
    return found;
}

inline void clickTick(drelk::NewSectionDialog& dialog, const QString& uuid)
{
    QCheckBox* tick = dialog.tick(uuid);
    ASSERT_TRUE(tick);
    QTest::mouseClick(tick, Qt::LeftButton, {}, QPoint(8, tick->height() / 2));
}

inline void retype(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// The visible widget of that C++ type inside the parent (pages have no meta-object).
template <class T> T* shownOf(QWidget* parent)
{
    for (QWidget* widget : parent->findChildren<QWidget*>())
        if (auto* found = dynamic_cast<T*>(widget); found && found->isVisible())
            return found;
    return nullptr;
}

// --- the section page ---

// "Bridge" with BH1 at 0 m, BH2 at 20 m and BH3 at 40 m along the easting, each with
// two strata of clay over sand, synced to the server.
struct Site {
    QString project, log;
    QStringList holes;
};

inline Site site(Computer& computer)
{
    const auto made = computer.project({{"name", "Bridge"}});
    Site out{made.project, made.log, {}};
    for (int i = 0; i < 3; ++i) {
        const QString hole = placedHole(computer, made.log, QStringLiteral("BH%1").arg(i + 1), 20.0 * i, 0, 50 - i);
        awaitTask(computer.repo().saveRecord(
            {{"top_depth", 0}, {"bottom_depth", 3}, {"description", "Clay"}, {"graphic_pattern", "clay"}}, hole,
            "strata"));
        awaitTask(computer.repo().saveRecord(
            {{"top_depth", 3}, {"bottom_depth", 10}, {"description", "Sand"}, {"graphic_pattern", "sand"}}, hole,
            "strata"));
        out.holes << hole;
    }
    computer.sync();
    return out;
}

inline kit::RibbonButton* ribbonButton(Desk& desk, const QString& tab, const QString& id)
{
    if (QWidget* tabButton = desk.workspace->findChild<QWidget*>(QStringLiteral("tab:") + tab))
        QTest::mouseClick(tabButton, Qt::LeftButton);
    kit::RibbonButton* found = nullptr;
    settle([&] {
        for (auto* button : desk.workspace->findChildren<kit::RibbonButton*>())
            if (button->isVisible() && button->command().id == id)
                found = button;
        return found && found->isEnabled();
    });
    return found && found->isEnabled() ? found : nullptr;
}

inline void cancelDialog(QWidget& top)
{
    // Cancel closes the dialog and deletes it later: it is followed by a guard.
    QPointer<drelk::NewSectionDialog> dialog = openDialog(top);
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(settle([&] { return !dialog || !dialog->isVisible(); }));
}

inline drelk::SectionPage* shownPage(Desk& desk)
{
    drelk::SectionPage* page = nullptr;
    settle([&] {
        page = shownOf<drelk::SectionPage>(desk.workspace);
        return page && page->editor().document() && page->canvas()->isVisible() && page->state.view;
    });
    return page;
}

// Shows the section in a desk of each theme at 1280x800 and 1600x1000 in turn and hands
// `check` the desk, its page and the screenshot name's ending ("_1280x800_dark").
template <class Check>
void atEachSizeAndTheme(Computer& computer, const QString& project, const QString& section, Check check)
{
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark})
        for (const QSize size : {QSize(1280, 800), QSize(1600, 1000)}) {
            Desk desk(computer, brightness);
            desk.top.resize(size);
            desk.documents().show(drelk::sectionDocument(project, section), true);
            drelk::SectionPage* page = shownPage(desk);
            ASSERT_TRUE(page);
            check(desk, *page, QStringLiteral("_%1x%2%3").arg(size.width()).arg(size.height())
                                   .arg(brightness == kit::Brightness::dark ? "_dark" : ""));
        }
}

// A click on the canvas at a section point, waited out past the double-click interval.
inline void clickAt(drelk::SectionPage& page, QPointF point, Qt::KeyboardModifiers modifiers = {})
{
    const QPointF screen = page.state.view->toScreen(point, page.state.canvasSize);
    QTest::mouseMove(page.canvas(), screen.toPoint());
    QTest::mouseClick(page.canvas(), Qt::LeftButton, modifiers, screen.toPoint());
    const int before = page.editor().undoSteps();
    const size_t corners = page.state.drawing.size();
    settle([&] { return page.state.drawing.size() != corners || page.editor().undoSteps() != before; },
           QApplication::doubleClickInterval() * 4);
}

// The canvas as it shows now, and a frame painted afresh from the page's state: equal
// unless the frame the canvas keeps between pointer moves is out of date.
inline QImage shownFrame(drelk::SectionPage& page)
{
    return page.canvas()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

inline QImage freshFrame(drelk::SectionPage& page)
{
    drelk::SectionCanvas* canvas = page.canvas();
    QImage frame((QSizeF(canvas->size()) * canvas->devicePixelRatioF()).toSize(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(canvas->devicePixelRatioF());
    QPainter painter(&frame);
    painter.setFont(canvas->font());
    painter.setRenderHint(QPainter::Antialiasing);
    page.painter().paint(painter, QSizeF(canvas->size()));
    return frame;
}

// Clicks the item of the menu that a press on the button opens; the menu runs its own
// loop, so the item is clicked from within it. False when the item was not there.
inline bool pickFromMenu(QWidget* button, const QString& item)
{
    bool clicked = false, shown = false;
    QTimer picking;
    QObject::connect(&picking, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        picking.stop();
        shown = true;
        for (QAction* action : menu->actions())
            if (action->text() == item && action->isEnabled()) {
                clicked = true;
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        menu->close();
    });
    picking.start(20);
    QTest::mouseClick(button, Qt::LeftButton);
    settle([&] { return shown; });
    return clicked;
}

// The visible parts of the widget lie in one row: each is beside all the others.
inline bool oneRow(QWidget* bar)
{
    int lowestTop = std::numeric_limits<int>::min(), highestBottom = std::numeric_limits<int>::max();
    for (QWidget* part : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (part->isVisible()) {
            lowestTop = std::max(lowestTop, part->geometry().top());
            highestBottom = std::min(highestBottom, part->geometry().bottom());
        }
    return lowestTop < highestBottom;
}

// Waits until the page's document is written, so no save is running when the computer
// goes at the end of a test.
inline void saved(drelk::SectionPage& page)
{
    EXPECT_TRUE(settle([&] { return !page.editor().savePending(); }, 5000));
    testing_support::runQueued();
}

} // namespace sections_test
