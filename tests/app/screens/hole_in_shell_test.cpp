// A hole's page inside the phone and tablet shell at the sizes of real phones and tablets,
// upright and on their side, light and dark: the strip stands whole inside its pane and
// above the tab bar, the group row scrolls to its last pill, the window itself never
// scrolls, and the list pane is one colour from top to bottom.
#include "app/screens/hole/location_editor.h"
#include "app/screens/hole/tab_strip_area.h"
#include "app/screens/phone_destinations.h"
#include "app/log/strip/strip_painter.h"
#include "app/widgets/strip_view.h"
#include "core/src/office/app_shell.h"
#include "core/src/office/glass_tab_bar.h"
#include "core/src/office/page_stack.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"
#include "tests/app/screens/screen_waits.h"
#include "tests/support/settle.h"
#include "tests/app/screens/signed_in_phone.h"
#include "tests/support/screenshot.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace hole_in_shell_test {

using namespace drelk;
using testing_support::awaitTask;

using screens_test::Phone;
using screens_test::waitFor;

void settle() { testing_support::runQueued(); }

// The rectangle of `widget` in the coordinates of its window.
QRect inWindow(const QWidget* widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint()), widget->size());
}

// Whether a scroll area holds the editor: then the whole page, not its content, scrolls.
bool insideAScrollArea(const QWidget* widget)
{
    for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(up))
            return true;
    return false;
}

TEST(HoleInTheShell, FitsPhonesUprightAndOnTheirSideAndTablets)
{
    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};
    Phone device(server);
    Repository& repository = device.computer.repository;
    const CreatedProject rail = awaitTask(repository.createProject(kit::Json{{"name", "North rail"}},
        kit::Json{{"number", "P-1"}, {"title", "Stage 2 boreholes"}}));
    const QString hole = awaitTask(repository.createLocation(rail.log,
        kit::Json{{"identifier", "BH01"}, {"status", "in_progress"}, {"final_depth", 10}}));
    QString sand;
    for (const auto& [top, bottom, description] : {std::tuple{0.0, 2.5, "Sandy CLAY, firm, brown"},
             std::tuple{2.5, 8.0, "Dense SAND"}})
        sand = awaitTask(repository.saveRecord({{"top_depth", top}, {"bottom_depth", bottom}, {"description", description},
                             {"graphic_pattern", "sand"}, {"material_type", "soil"}, {"boundary_type", "solid"}},
            hole, "strata", std::nullopt, false));
    // The server refused the sand's change: it waits in the sync review, marked on the strip.
    device.exec("UPDATE mutations SET status = 'rejected' WHERE uuid = ?", {sand});

    struct Size {
        const char* name;
        QSize size;
    };
    const Size sizes[] = {{"phone_390", {390, 844}}, {"phone_430", {430, 900}}, {"landscape_900", {900, 430}},
        {"tablet_1024", {1024, 1366}}, {"tablet_820", {820, 1180}}};
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        const QString theme = brightness == kit::Brightness::dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        QWidget window;
        kit::applyTheme(&window, kit::appTheme(brightness));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* shell = new kit::AppShell(phoneDestinations(device.services(), device.preferences), device.session,
            device.computer.engine, device.lifecycle, &window);
        layout->addWidget(shell);
        window.resize(sizes[0].size);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto* editor = new LocationEditor(device.services(), hole);
        shell->stack(0)->push(editor);
        ASSERT_TRUE(waitFor([&] { return editor->hole().has_value() && editor->recordList(); }));

        for (const Size& size : sizes) {
            const QString tag = QString::fromLatin1(size.name) + theme;
            SCOPED_TRACE(tag.toStdString());
            window.resize(size.size);
            settle();
            const bool sidebar = shell->showsSidebar();
            if (!sidebar) {
                // Upright the strip is a tab of its own.
                for (TabPill* pill : editor->groupPills())
                    if (pill->key() == QLatin1String("Strip"))
                        QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
                settle();
            }
            ASSERT_TRUE(waitFor([&] { return editor->strip() && editor->strip()->isVisible(); }));
            StripView* strip = editor->strip();
            settle();
            const kit::Json& strata = strip->painter().data().records(u"strata");
            ASSERT_EQ(strata.size(), 2u);
            EXPECT_EQ(strata[1].value("_review", false), true) << "the sand is marked as waiting in the review";
            // The painter's titles stand whole from 250 points on.
            EXPECT_GE(strip->canvas()->width(), 250);

            // The strip stands whole inside the window, clear of the tab bar.
            const QRect stripRect = inWindow(strip);
            EXPECT_LE(stripRect.right(), window.width() - 1) << "the strip's right edge is inside the window";
            // Beside the list, the strip and its scroll bar stand clear of the panel's rounded edge.
            if (sidebar) {
                EXPECT_LE(stripRect.right(), window.width() - 16);
            }
            if (!sidebar) {
                const QWidget* bar = static_cast<kit::GlassTabShell*>(shell->chrome())->tabBar();
                EXPECT_LE(stripRect.bottom(), inWindow(bar).top() - 1) << "the strip ends above the tab bar";
            }
            // The hole's identifier stands in the middle of its bar, whatever stands beside it.
            const QRect title = inWindow(editor->findChild<QLabel*>(QStringLiteral("holeTitle")));
            EXPECT_NEAR(title.center().x(), inWindow(editor).center().x(), 2) << "the title is centred";
            // Nothing but the content scrolls.
            EXPECT_FALSE(insideAScrollArea(editor));
            for (QScrollBar* bar : window.findChildren<QScrollBar*>())
                if (bar->isVisible() && bar->orientation() == Qt::Vertical) {
                    EXPECT_LT(inWindow(bar).height(), window.height() * 9 / 10) << "a scroll bar down the window";
                }
            test::screenshot(window, QStringLiteral("screens"), QStringLiteral("hole_in_shell_") + tag);

            // The group row scrolls until its last pill stands whole.
            auto* area = static_cast<TabStripArea*>(editor->groupPills().back()->parentWidget()->parentWidget()->parentWidget());
            area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
            settle();
            TabPill* last = editor->groupPills().back();
            const QRect lastInArea(last->mapTo(area, QPoint()), last->size());
            EXPECT_LE(lastInArea.right(), area->width() - 1) << last->text().toStdString() << " whole at the end";
            EXPECT_FALSE(area->moreAfter());
            area->horizontalScrollBar()->setValue(0);

            if (sidebar) {
                // The list pane is painted in one colour down to the bottom.
                editor->selectTab(QStringLiteral("strata"));
                settle();
                const QImage shot = window.grab().toImage();
                const QRect pane = inWindow(editor->tabView());
                const QPoint high(pane.left() + 8, pane.bottom() - 8);
                const QPoint low(pane.left() + pane.width() / 2, pane.bottom() - 8);
                const QPoint midway(pane.left() + 8, pane.top() + pane.height() / 2);
                const qreal ratio = shot.devicePixelRatio();
                auto colour = [&](QPoint p) { return shot.pixelColor(int(p.x() * ratio), int(p.y() * ratio)); };
                EXPECT_EQ(colour(high), colour(midway));
                EXPECT_EQ(colour(low), colour(midway));
                EXPECT_EQ(colour(midway), kit::themePaper(editor)) << "the pane is in the page colour";
                test::screenshot(window, QStringLiteral("screens"), QStringLiteral("hole_in_shell_list_") + tag);
            }
        }
        delete editor;
    }
}

} // namespace hole_in_shell_test
