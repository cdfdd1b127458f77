// The field sheets in the desktop window: Hole › Field sheet shows the hole's pane in the
// bottom panel, whose chosen page and zoom stay while the hole's checks change under it;
// Data › Read field sheets reads a synced borehole's sheets on the server and ends in the
// local server's job error. Screenshots of the window with the pane, light and dark.
#include "app/desktop/bottom_panel/bottom_panel.h"
#include "app/desktop/commands/command_targets.h"
#include "app/desktop/field_sheets/field_sheet_pane.h"
#include "app/import/first_value.h"
#include "tests/app/desktop/import/import_support.h"
#include "tests/app/sheet_pages/test_pdf.h"

#include <QBuffer>
#include <QImage>
#include <QPointer>

namespace field_sheet_tab_test {

using import_test::ribbonButton;
using testing_support::awaitTask;
using workspace_test::settle;

struct SheetTab : testing::Test {
    testing_support::LocalServer server;
    testing_support::TrustedCa trust { server.caFile() };
    import_test::Files files;

    static QString checksLabel(QWidget& top)
    {
        QWidget* tab = top.findChild<QWidget*>(QStringLiteral("bottom-tab-checks"));
        return tab ? tab->accessibleName() : QString();
    }
    static QAbstractButton* paneButton(drelk::FieldSheetPane* pane, const QString& text)
    {
        for (auto* b : pane->findChildren<QAbstractButton*>())
            if (b->isVisible() && (b->text() == text || b->toolTip() == text))
                return b;
        return nullptr;
    }
    static void openTable(workspace_test::Desk& desk, const QString& hole)
    {
        desk.documents().show(drelk::DesktopDocument { .kind = drelk::DocumentKind::table, .locationUuid = hole,
                                                       .recordType = QStringLiteral("strata") },
                              true);
    }
};

TEST_F(SheetTab, TheHolesFieldSheetKeepsItsPageAndZoomWhileItsChecksChange)
{
    for (const auto brightness : { kit::Brightness::light, kit::Brightness::dark }) {
        workspace_test::Computer computer(server);
        const QString log = computer.project({ { "name", "Bridge" } }).log;
        const QString hole = awaitTask(
            computer.repo().createLocation(log, { { "identifier", "BH01" }, { "location_type", "borehole" } }));
        workspace_test::Desk desk(computer, brightness);
        ASSERT_TRUE(settle([&] { return desk.workspace->holes().contains(hole); }));
        openTable(desk, hole);

        kit::RibbonButton* sheet = ribbonButton(*desk.workspace, QStringLiteral("Hole"), QStringLiteral("log.sheet"));
        ASSERT_NE(sheet, nullptr);
        QTest::mouseClick(sheet, Qt::LeftButton);
        // The pane as first shown, and again once the hole's checks have come: the same one.
        QPointer<drelk::FieldSheetPane> pane;
        ASSERT_TRUE(settle([&] {
            pane = desk.workspace->findChild<drelk::FieldSheetPane*>();
            return pane && pane->isVisible();
        }));
        EXPECT_FALSE(workspace_test::shows(&desk.top, drelk::CommandTargets::missingMessage));
        ASSERT_TRUE(settle([&] { return checksLabel(desk.top).startsWith(QStringLiteral("Checks (")); }))
            << checksLabel(desk.top).toStdString();
        ASSERT_FALSE(pane.isNull()) << "the pane was made again";

        drelk::ScriptedOpenFile chooser(files.write(QStringLiteral("BH01.pdf"),
            testing_support::pdfOfPages(std::vector<QSizeF>(3, QSizeF(595, 842)))));
        QTest::mouseClick(paneButton(pane, QStringLiteral("Add scan")), Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return pane && pane->sheets().size() == 3 && !pane->busy(); }, 15000));
        const QString second = pane->sheets()[1].uuid;
        QWidget* tab = nullptr;
        ASSERT_TRUE(settle([&] {
            const auto tabs = pane->findChildren<QWidget*>(QStringLiteral("sheet-tab"));
            for (QWidget* each : tabs)
                if (each->isVisible() && each->property("label") == QStringLiteral("Page 2"))
                    tab = each;
            return tab != nullptr;
        }));
        QTest::mouseClick(tab, Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return pane && pane->shown() && pane->shown()->uuid == second; }));
        for (int i = 0; i < 2; ++i)
            QTest::mouseClick(paneButton(pane, QStringLiteral("Zoom in")), Qt::LeftButton);
        ASSERT_DOUBLE_EQ(pane->scale(), 1.5625);
        ASSERT_TRUE(settle([&] { return pane && pane->page() && pane->page()->hasImage(); }));
        drelk::test::screenshot(desk.top, QStringLiteral("desktop_field_sheets"),
            brightness == kit::Brightness::dark ? QStringLiteral("window_pane_dark") : QStringLiteral("window_pane"));

        // Two strata with a gap between them: a new finding for the hole.
        const QString before = checksLabel(desk.top);
        awaitTask(computer.repo().saveRecord({ { "top_depth", 0 }, { "bottom_depth", 1 }, { "description", "Sandy CLAY" } },
                                             hole, QStringLiteral("strata")));
        awaitTask(computer.repo().saveRecord({ { "top_depth", 2 }, { "bottom_depth", 3 }, { "description", "Silty SAND" } },
                                             hole, QStringLiteral("strata")));
        ASSERT_TRUE(settle([&] { return checksLabel(desk.top) != before; }, 15000)) << before.toStdString();
        ASSERT_FALSE(pane.isNull()) << "the pane was made again";
        EXPECT_EQ(desk.workspace->findChild<drelk::FieldSheetPane*>(), pane);
        EXPECT_TRUE(pane->isVisible());
        EXPECT_DOUBLE_EQ(pane->scale(), 1.5625);
        ASSERT_NE(pane->shown(), nullptr);
        EXPECT_EQ(pane->shown()->uuid, second);
    }
}

TEST_F(SheetTab, DataReadFieldSheetsEndsInTheServersJobError)
{
    workspace_test::Computer computer(server);
    const QString log = computer.project({ { "name", "Bridge" } }).log;
    const QString hole = awaitTask(
        computer.repo().createLocation(log, { { "identifier", "BH02" }, { "location_type", "borehole" } }));
    QImage image(60, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    awaitTask(computer.repo().addFieldSheet(hole, png, 80, QStringLiteral("BH02.png"), 60));
    const auto uploaded = [&] {
        const auto sheets = awaitTask(drelk::firstFieldSheets(computer.repo(), hole));
        return !sheets.empty() && std::all_of(sheets.begin(), sheets.end(), [](const auto& s) { return s.uploaded; });
    };
    for (int round = 0; round < 3 && !uploaded(); ++round)
        computer.sync();
    ASSERT_TRUE(uploaded());

    workspace_test::Desk desk(computer);
    ASSERT_TRUE(settle([&] { return desk.workspace->holes().contains(hole); }));
    openTable(desk, hole);
    kit::RibbonButton* read = ribbonButton(*desk.workspace, QStringLiteral("Data"), QStringLiteral("hole.read-sheets"));
    ASSERT_NE(read, nullptr);
    QTest::mouseClick(read, Qt::LeftButton);
    kit::OfficeDialog* told = nullptr;
    ASSERT_TRUE(settle([&] {
        told = import_test::dialogWith(desk.top,
            QStringLiteral("This server reads no handwritten field sheets; enter the log by hand."));
        return told && import_test::buttonIn(told, QStringLiteral("OK"));
    }, 20000)) << import_test::texts(&desk.top).join(" | ").toStdString();
    EXPECT_TRUE(workspace_test::shows(told, QStringLiteral("Reading BH02's field sheets")));
    EXPECT_FALSE(workspace_test::shows(&desk.top, drelk::CommandTargets::missingMessage));
    QTest::mouseClick(import_test::buttonIn(told, QStringLiteral("OK")), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return import_test::openDialogs(desk.top).isEmpty(); }));
}

} // namespace field_sheet_tab_test
