// The table exports over a real database: the Excel dialog's lists and its workbook read
// back with openpyxl and converted to CSV by LibreOffice; the KML file checked by xmllint
// and read by ogrinfo, holes worked out from grid coordinates, and the note on holes left
// out. Screenshots of the dialog go to artefacts/desktop_export.
#include "app/desktop/export/table_export.h"
#include "app/desktop/export/table_workbook.h"
#include "app/desktop/save_dialog.h"

#include "export_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace export_test;
using desktop_test::settle;
using desktop_test::Window;

namespace {

// Runs a program; its standard output, or a failure of the test.
QByteArray run(const QString& program, const QStringList& arguments, int timeoutMs = 120000)
{
    QProcess process;
    process.start(program, arguments);
    // The checks are EXPECT because the ASSERT macros return without a value and so cannot be used
    // in a function that gives one. A program that cannot be started fails here too, since the
    // wait then returns false.
    EXPECT_TRUE(process.waitForFinished(timeoutMs)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    // Standard error is kept apart from standard output, so a tool's warnings cannot get into the
    // JSON that a caller parses.
    return process.readAllStandardOutput();
}

// The workbook as openpyxl reads it: each sheet's name, values and the bold flags of
// its first two rows.
const char* readWorkbook = R"(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
out = []
for sheet in book.worksheets:
    rows = [[cell.value for cell in row] for row in sheet.iter_rows()]
    bold = [all(cell.font.b for cell in row if cell.value is not None) for row in list(sheet.iter_rows())[:2]]
    out.append({"name": sheet.title, "rows": rows, "bold": bold})
print(json.dumps(out))
)";

// Stores two holes and two strata in the reverse of the order the export must give, so a test
// fails if the order of storage shows through. The Excel tests open the dialog with openExcel and
// work on its ticks; the KML tests call the export directly, because it shows no dialog of
// choices.
class TableExport : public ExportTest {
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        reference.loadBundledSchema();
        // Values that need care in a table: a depth that is no number, a contractor stored as a
        // number, and codes with underscores. The hole has no coordinates either, so the KML
        // export leaves it out.
        hole("h-BH2", "i1", {{"identifier", "BH2"}, {"final_depth", "n/a"}, {"contractor", 42}, {"status", "in_progress"},
                             {"location_type", "trial_pit"}});
        // The depth is a number held as text. Status and location type are missing, so their
        // defaults show, and the latitude and longitude are enough to place the hole in the KML
        // file.
        hole("h-BH1", "i1", {{"identifier", "BH1"}, {"final_depth", "12.5"}, {"easting", 1.5}, {"latitude", -33.8},
                             {"longitude", 151.2}});
        // The deeper stratum is saved first; the workbook must still list the one from 0 m before
        // it.
        awaitTask(repo.saveRecord({{"top_depth", 3}, {"bottom_depth", 6}, {"description", "Sandy CLAY"}}, "h-BH1", "strata"));
        awaitTask(repo.saveRecord({{"top_depth", 0}, {"bottom_depth", 3}, {"description", "FILL"}}, "h-BH1", "strata"));
    }

    // Without a ticked set both holes start ticked, which the workbook test relies on.
    bool openExcel(Window& w, std::optional<QSet<QString>> ticked = std::nullopt)
    {
        w.window.resize(900, 680);
        done = start(drelk::showExcelExport(w.page, "Riverside-holes", {"i1"}, repo, reference, std::move(ticked)));
        return settle([&] { return dialog(w) != nullptr; });
    }
    static drelk::ExcelExportDialog* dialog(const Window& w)
    {
        // Finished dialogs are passed over, as they can still be children of the window after
        // closing.
        for (auto* d : w.window.findChildren<kit::OfficeDialog*>())
            if (auto* found = d->isFinished() ? nullptr : d->findChild<drelk::ExcelExportDialog*>())
                return found;
        return nullptr;
    }
    static QCheckBox* tickOf(const std::vector<QCheckBox*>& ticks, const QString& text)
    {
        // Matches the text shown beside the box, such as "Strata", and gives null when there is
        // none.
        for (QCheckBox* tick : ticks)
            if (tick->text() == text)
                return tick;
        return nullptr;
    }
    std::shared_ptr<bool> done;
};

} // namespace

TEST_F(TableExport, DialogListsHolesInOfferedOrderAndTablesWithAllAndNone)
{
    Window w;
    // Only BH2 is ticked at the start. It was stored first but is offered second, so its tick is
    // at index 1.
    ASSERT_TRUE(openExcel(w, QSet<QString>{"h-BH2"}));
    drelk::ExcelExportDialog* d = dialog(w);
    EXPECT_EQ(dialogTitle(w), "Export to Excel");
    EXPECT_TRUE(dialogText(w).contains(drelk::ExcelExportDialog::note));
    ASSERT_EQ(d->holeTicks().size(), 2u);
    EXPECT_EQ(d->holeTicks()[0]->text(), "BH1");
    EXPECT_FALSE(d->holeTicks()[0]->isChecked());
    EXPECT_TRUE(d->holeTicks()[1]->isChecked());
    EXPECT_EQ(d->typeTicks().size(), 17u);
    EXPECT_EQ(d->chosenTypes().size(), 17u);
    EXPECT_EQ(d->saveButton()->text(), "Save workbook");
    shot(w.window, "excel_dialog_light");

    // The All and None buttons go by group: 0 is the holes and 1 the tables. Each pair changes its
    // own group alone.
    click(d->noneButton(0));
    EXPECT_FALSE(d->saveButton()->isEnabled()) << "no hole ticked";
    click(d->allButton(0));
    EXPECT_EQ(d->chosenHoles().size(), 2u);
    click(d->noneButton(1));
    EXPECT_TRUE(d->chosenTypes().isEmpty());
    EXPECT_TRUE(d->saveButton()->isEnabled()) << "no table is allowed";
    QCheckBox* strata = tickOf(d->typeTicks(), "Strata");
    ASSERT_NE(strata, nullptr);
    QTest::mouseClick(strata, Qt::LeftButton, {}, QPoint(8, strata->height() / 2));
    // The chosen types are the record keys, here "strata", and not the titles shown in the dialog.
    EXPECT_EQ(d->chosenTypes(), QSet<QString>{"strata"});
    click(button(w, "Cancel"));
    EXPECT_TRUE(settle([&] { return *done; }));

    // The first dialog's task has ended by now, so openExcel can replace the done flag.
    Window dark(kit::Brightness::dark);
    ASSERT_TRUE(openExcel(dark));
    shot(dark.window, "excel_dialog_dark");
    click(button(dark, "Cancel"));
    EXPECT_TRUE(settle([&] { return *done; }));
}

TEST_F(TableExport, WorkbookReadBackByOpenpyxlAndLibreOffice)
{
    Window w;
    ASSERT_TRUE(openExcel(w));
    drelk::ScriptedSaveDialog saving;
    saving.answer = saved.filePath("holes.xlsx");
    drelk::ExcelExportDialog* d = dialog(w);
    click(d->saveButton());
    ASSERT_TRUE(settle([&] { return *done; })) << "the dialog closes once saved";
    ASSERT_EQ(saving.asked.size(), 1u);
    EXPECT_EQ(saving.asked[0].suggestedName, "Riverside-holes.xlsx");
    EXPECT_EQ(saving.asked[0].mimeType, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");

    const QJsonArray sheets = QJsonDocument::fromJson(run("/usr/bin/python3", {"-c", readWorkbook, *saving.answer})).array();
    ASSERT_EQ(sheets.size(), 2) << "Holes and Strata; empty tables left out";
    const QJsonObject holes = sheets[0].toObject();
    EXPECT_EQ(holes["name"].toString(), "Holes");
    const QJsonArray rows = holes["rows"].toArray();
    // Two heading rows, the names and the units, come before the two holes, so the data starts at
    // index 2.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].toArray().size(), 13);
    EXPECT_EQ(rows[0].toArray()[3].toString(), "Final depth");
    EXPECT_EQ(rows[1].toArray()[3].toString(), "m");
    EXPECT_EQ(holes["bold"].toArray(), (QJsonArray{true, true}));
    const QJsonArray bh1 = rows[2].toArray(), bh2 = rows[3].toArray();
    EXPECT_EQ(bh1[0].toString(), "BH1") << "holes in the offered order";
    EXPECT_EQ(bh1[3].toDouble(), 12.5) << "a number from its text";
    // This hole has no location type stored; "borehole" is the default.
    EXPECT_EQ(bh1[1].toString(), "borehole");
    EXPECT_TRUE(bh2[3].isNull()) << "n/a gives an empty cell";
    EXPECT_EQ(bh2[11].toDouble(), 42) << "a numeric contractor stays a number";
    EXPECT_EQ(bh2[1].toString(), "trial pit");
    EXPECT_EQ(bh2[2].toString(), "in progress");

    const QJsonObject strata = sheets[1].toObject();
    EXPECT_EQ(strata["name"].toString(), "Strata");
    const QJsonArray strataRows = strata["rows"].toArray();
    // Again two heading rows, then the strata from 0 and from 3 m.
    ASSERT_EQ(strataRows.size(), 4);
    EXPECT_EQ(strataRows[0].toArray()[0].toString(), "Hole");
    EXPECT_EQ(strataRows[2].toArray()[0].toString(), "BH1");
    EXPECT_EQ(strataRows[2].toArray()[1].toDouble(), 0) << "records by depth";
    EXPECT_EQ(strataRows[3].toArray()[1].toDouble(), 3);

    // LibreOffice names the result after its input, so holes.xlsx becomes holes.csv, and a plain
    // conversion to CSV writes the first sheet only, which is Holes.
    run("/usr/bin/soffice", {"--headless", "--convert-to", "csv", "--outdir", saved.path(), *saving.answer});
    const QString csv = QString::fromUtf8(fileBytes(saved.filePath("holes.csv")));
    EXPECT_TRUE(csv.startsWith("Hole,Type,Status,Final depth,Ground level")) << csv.toStdString();
    EXPECT_TRUE(csv.contains("BH1,borehole,planned,12.5,")) << csv.toStdString();
}

TEST_F(TableExport, KmlPassesXmllintAndOgrinfoWithGridHolesAndTheLeftOutNote)
{
    // The coordinate system belongs to the investigation, and the hole below has only an easting
    // and a northing, so its position has to be worked out from both.
    exec(R"(INSERT INTO investigations (uuid, data, project_uuid) VALUES ('i3', '{"coordinate_system":"MGA2020 Zone 56"}', 'p1'))");
    // The name holds characters that XML reserves. Written as they are they would make the file
    // malformed; ogrinfo must give the same name back.
    hole("h-grid", "i3", {{"identifier", "A&B <1>"}, {"easting", 334000}, {"northing", 6252000}});
    // Seven holes without coordinates, which with BH2 of i1 makes the eight that are left out.
    for (int i = 1; i <= 7; ++i)
        hole(QStringLiteral("h-x%1").arg(i), "i2", {{"identifier", QStringLiteral("BH%1").arg(i).toStdString()}});
    Window w;
    drelk::ScriptedSaveDialog saving;
    saving.answer = saved.filePath("holes.kml");
    done = start(drelk::exportKml(w.page, "Riverside", {"i1", "i2", "i3"}, repo));
    ASSERT_TRUE(settle([&] { return *done; }));
    ASSERT_EQ(saving.asked.size(), 1u);
    EXPECT_EQ(saving.asked[0].suggestedName, "Riverside.kml");
    EXPECT_EQ(saving.asked[0].mimeType, "application/vnd.google-earth.kml+xml");
    // The names follow the investigations as they were passed: BH2 from i1, then BH1 to BH5 from
    // i2. Six are named and the ellipsis stands for the last two.
    EXPECT_EQ(w.bars->shownText(), "8 without a latitude and longitude left out: BH2, BH1, BH2, BH3, BH4, BH5\u2026");

    run("/usr/bin/xmllint", {"--noout", *saving.answer});
    const QString info = QString::fromUtf8(run("/usr/bin/ogrinfo", {"-ro", "-al", *saving.answer}));
    EXPECT_TRUE(info.contains("Name (String) = A&B <1>")) << info.toStdString();
    EXPECT_TRUE(info.contains("Name (String) = BH1")) << info.toStdString();
    // One feature is BH1 with its own latitude and longitude, the other the hole placed from the
    // grid.
    EXPECT_EQ(info.count("OGRFeature("), 2) << info.toStdString();
}

TEST_F(TableExport, KmlOfNoPlacedHoleIsNotWrittenAndTheMessageStays)
{
    for (int i = 1; i <= 3; ++i)
        hole(QStringLiteral("h-x%1").arg(i), "i2", {{"identifier", QStringLiteral("BH%1").arg(i).toStdString()}});
    const QString told = "No KML file was written: no hole has a latitude and longitude. Left out: BH1, BH2, BH3";
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        Window w(brightness);
        drelk::ScriptedSaveDialog saving;
        // An answer is ready although none should be asked for, so an export that went on to save
        // would leave a file for the check below to find.
        saving.answer = saved.filePath("holes.kml");
        done = start(drelk::exportKml(w.page, "Riverside", {"i2"}, repo));
        ASSERT_TRUE(settle([&] { return *done; }));
        EXPECT_TRUE(saving.asked.empty());
        EXPECT_FALSE(QFile::exists(*saving.answer));
        EXPECT_EQ(w.bars->shownText(), told);
        // The window's clock is moved by hand and the events are then processed, so a message with
        // a time limit would have gone by the next check.
        w.clock.advance(std::chrono::minutes(5));
        QApplication::processEvents();
        EXPECT_EQ(w.bars->shownText(), told) << "the message stays until it is closed";
        desktop_test::screenshot(w.window,
                                 brightness == kit::Brightness::dark ? "kml_nothing_written_dark" : "kml_nothing_written_light",
                                 "desktop_export");
    }
    // With no holes at all there is no list of names to give, so the sentence is a different one.
    EXPECT_EQ(drelk::kmlNothingText({}), "No KML file was written: there are no holes to place.");
}

TEST(KmlLeftOut, SixAreAllNamedSevenEndWithAnEllipsis)
{
    const QStringList six{"BH1", "BH2", "BH3", "BH4", "BH5", "BH6"};
    EXPECT_EQ(drelk::kmlLeftOutText(six), "6 without a latitude and longitude left out: BH1, BH2, BH3, BH4, BH5, BH6");
    // The number in front counts the seven holes, although only the first six are named.
    EXPECT_EQ(drelk::kmlLeftOutText(six + QStringList{"BH7"}),
              "7 without a latitude and longitude left out: BH1, BH2, BH3, BH4, BH5, BH6\u2026");
}
