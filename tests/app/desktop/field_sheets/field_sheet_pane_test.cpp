// The field sheet pane over a real database: a three-page PDF added to a hole without
// sheets (titles, the first page active and shown), zooming held between its bounds,
// removing a page after the question, a file that is no scan told with the earlier
// pages kept, and Read sheets: refused for a test pit, and for a synced borehole ended
// by the local server's job error in its own dialog. Screenshots of three pages, light
// and dark.
#include "app/desktop/field_sheets/field_sheet_pane.h"
#include "app/widgets/open_file.h"
#include "app/import/first_value.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"
#include "tests/app/desktop/workspace/workspace_fixture.h"
#include "tests/app/sheet_pages/test_pdf.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QToolButton>

namespace field_sheet_pane_test {

using testing_support::awaitTask;
using workspace_test::settle;

struct Pane : testing::Test {
    testing_support::LocalServer server;
    testing_support::TrustedCa trust { server.caFile() };
    std::unique_ptr<workspace_test::Computer> computer = std::make_unique<workspace_test::Computer>(server);
    std::unique_ptr<QWidget> window;
    drelk::FieldSheetPane* pane = nullptr;
    QTemporaryDir dir;
    QString log, hole;

    void open(const QString& holeUuid, kit::Brightness brightness = kit::Brightness::light)
    {
        window = std::make_unique<QWidget>();
        kit::applyOfficeTheme(window.get(), kit::officeTheme(kit::appTheme(brightness)));
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        pane = new drelk::FieldSheetPane(*computer->services, holeUuid);
        column->addWidget(pane);
        window->resize(900, 460);
        window->show();
        ASSERT_TRUE(settle([&] { return window->isVisible(); }));
    }
    void makeHole(const char* type = "borehole")
    {
        log = computer->project({ { "name", "Bridge" } }).log;
        hole = awaitTask(computer->repo().createLocation(log, { { "identifier", "BH01" }, { "location_type", type } }));
    }
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    QString threePages() { return write(QStringLiteral("BH01.pdf"), testing_support::pdfOfPages(std::vector<QSizeF>(3, QSizeF(595, 842)))); }
    QAbstractButton* button(const QString& text) const
    {
        for (auto* b : pane->findChildren<QAbstractButton*>())
            if (b->isVisible() && (b->text() == text || b->toolTip() == text))
                return b;
        return nullptr;
    }
    QStringList visibleButtons() const
    {
        QStringList out;
        for (auto* b : pane->findChildren<QAbstractButton*>())
            if (b->isVisible())
                out << (b->text().isEmpty() || b->text().size() == 1 ? b->toolTip() : b->text());
        return out;
    }
    struct Tab {
        QString label;
        bool active, selected, uploaded;
    };
    std::vector<Tab> tabs() const
    {
        std::vector<Tab> out;
        for (QWidget* tab : pane->findChildren<QWidget*>(QStringLiteral("sheet-tab")))
            if (tab->isVisible())
                out.push_back({ tab->property("label").toString(), tab->property("active").toBool(),
                                tab->property("selected").toBool(), tab->property("uploaded").toBool() });
        return out;
    }
    void addScans(const QStringList& paths)
    {
        drelk::ScriptedOpenFile chooser(paths);
        QTest::mouseClick(button(QStringLiteral("Add scan")), Qt::LeftButton);
        EXPECT_EQ(chooser.asked, 1);
        ASSERT_TRUE(settle([&] { return !pane->busy(); }, 15000));
        testing_support::runQueued();
    }
    kit::OfficeDialog* dialog() const
    {
        for (auto* d : window->findChildren<kit::OfficeDialog*>())
            if (!d->isFinished())
                return d;
        return nullptr;
    }
};

TEST_F(Pane, AThreePagePdfZoomAndRemove)
{
    for (const auto brightness : { kit::Brightness::light, kit::Brightness::dark }) {
        computer = std::make_unique<workspace_test::Computer>(server);
        makeHole();
        open(hole, brightness);
        EXPECT_EQ(visibleButtons(), QStringList { "Add scan" });
        EXPECT_TRUE(workspace_test::shows(pane, drelk::FieldSheetPane::noSheet));

        addScans({ threePages() });
        ASSERT_TRUE(settle([&] { return tabs().size() == 3; }));
        const auto sheets = awaitTask(drelk::firstFieldSheets(computer->repo(), hole));
        QStringList titles;
        for (const auto& sheet : sheets)
            titles << kit::textOr(kit::decodeDocument(sheet.data), "title");
        EXPECT_EQ(titles, (QStringList { "BH01.pdf p1", "BH01.pdf p2", "BH01.pdf p3" }));
        const auto shown = tabs();
        EXPECT_EQ(shown[0].label, QStringLiteral("Page 1"));
        EXPECT_TRUE(shown[0].active && shown[0].selected && !shown[0].uploaded);
        EXPECT_FALSE(shown[1].active || shown[1].selected);
        EXPECT_EQ(pane->shown()->uuid, sheets.front().uuid);
        EXPECT_TRUE(visibleButtons().contains(QStringLiteral("Read sheets")));
        EXPECT_FALSE(visibleButtons().contains(QStringLiteral("Make active"))) << "the active page is shown";
        ASSERT_TRUE(settle([&] { return pane->page() && pane->page()->hasImage(); }));

        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(button(QStringLiteral("Zoom in")), Qt::LeftButton);
        EXPECT_DOUBLE_EQ(pane->scale(), 1.953125);
        QTest::mouseClick(button(QStringLiteral("Fit")), Qt::LeftButton);
        EXPECT_DOUBLE_EQ(pane->scale(), 1.0);
        for (int i = 0; i < 9; ++i)
            QTest::mouseClick(button(QStringLiteral("Zoom out")), Qt::LeftButton);
        EXPECT_DOUBLE_EQ(pane->scale(), 0.2);
        QTest::mouseClick(button(QStringLiteral("Fit")), Qt::LeftButton);
        // Fitted, the page spans the pane's width: on the dark pane its white paper
        // reaches both sides.
        if (brightness == kit::Brightness::dark) {
            const QImage page = pane->page()->grab().toImage();
            for (const int x : { 2, page.width() - 3 })
                EXPECT_GT(page.pixelColor(x, page.height() / 2).lightness(), 200) << "x " << x;
        }
        drelk::test::screenshot(*window, QStringLiteral("desktop_field_sheets"),
            brightness == kit::Brightness::dark ? QStringLiteral("three_pages_dark") : QStringLiteral("three_pages"));

        // The third page: made active, it becomes page 1.
        QWidget* third = pane->findChildren<QWidget*>(QStringLiteral("sheet-tab"))[2];
        QTest::mouseClick(third, Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return button(QStringLiteral("Make active")) != nullptr; }));
        QTest::mouseClick(button(QStringLiteral("Make active")), Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return tabs().size() == 3 && tabs()[0].active && tabs()[0].selected; }));
        EXPECT_EQ(pane->shown()->uuid, sheets[2].uuid);

        // Removing asks first.
        QTest::mouseClick(button(QStringLiteral("Remove this page")), Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return dialog() != nullptr; }));
        EXPECT_TRUE(workspace_test::shows(dialog(), QStringLiteral("Remove this page?")));
        QTest::mouseClick(workspace_test::button(dialog(), QStringLiteral("Remove")), Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return tabs().size() == 2; }));
        EXPECT_NE(pane->shown()->uuid, sheets[2].uuid);
        window.reset();
    }
}

TEST_F(Pane, AFileThatIsNoScanIsToldAndTheEarlierPagesStay)
{
    makeHole();
    open(hole);
    addScans({ threePages(), write(QStringLiteral("notes.txt"), "just words") });
    EXPECT_EQ(tabs().size(), 3u);
    ASSERT_TRUE(pane->error().has_value());
    EXPECT_TRUE(pane->error()->startsWith(drelk::FieldSheetPane::unreadable));
    EXPECT_TRUE(workspace_test::shows(pane, *pane->error()));
    EXPECT_FALSE(pane->busy());
}

TEST_F(Pane, ReadSheetsIsRefusedForATestPitAndEndsInTheServersError)
{
    makeHole("trial_pit");
    open(hole);
    addScans({ write(QStringLiteral("pit.png"), [] {
        QImage image(60, 80, QImage::Format_RGB32);
        image.fill(Qt::white);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }()) });
    ASSERT_EQ(tabs().size(), 1u);
    QTest::mouseClick(button(QStringLiteral("Read sheets")), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return dialog() != nullptr; }));
    EXPECT_TRUE(workspace_test::shows(dialog(), QStringLiteral("Field sheets are read for boreholes.")));
    QTest::mouseClick(workspace_test::button(dialog(), QStringLiteral("OK")), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return dialog() == nullptr; }));

    // A borehole whose sheets are on the server: the local server's job fails.
    window.reset();
    const QString borehole = awaitTask(computer->repo().createLocation(log, { { "identifier", "BH02" }, { "location_type", "borehole" } }));
    open(borehole);
    addScans({ threePages() });
    const auto uploaded = [&] {
        const auto sheets = awaitTask(drelk::firstFieldSheets(computer->repo(), borehole));
        return std::all_of(sheets.begin(), sheets.end(), [](const auto& s) { return s.uploaded; });
    };
    for (int round = 0; round < 3 && !uploaded(); ++round)
        computer->sync();
    ASSERT_TRUE(uploaded());
    QTest::mouseClick(button(QStringLiteral("Read sheets")), Qt::LeftButton);
    kit::OfficeDialog* told = nullptr;
    ASSERT_TRUE(settle([&] {
        told = dialog();
        return told && workspace_test::shows(told, QStringLiteral("This server reads no handwritten field sheets; enter the log by hand."));
    }, 15000));
    EXPECT_TRUE(workspace_test::shows(told, QStringLiteral("Reading BH02's field sheets")));
    QTest::mouseClick(workspace_test::button(told, QStringLiteral("OK")), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return dialog() == nullptr; }));
}

} // namespace field_sheet_pane_test
