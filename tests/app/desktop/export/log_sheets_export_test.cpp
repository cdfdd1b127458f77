// The log sheets dialog: ticks, the progress while drawing, one PDF with a bookmark for
// each hole in the list's order, the issues question and a hole that cannot be drawn.
#include "app/desktop/export/log_sheets_dialog.h"
#include "app/desktop/export/log_sheets_export.h"
#include "app/desktop/save_dialog.h"

#include "export_fixture.h"
#include "tests/app/log/document/sheet/pdf_tools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace export_test;
using desktop_test::settle;
using desktop_test::Window;

namespace {

// Drives the dialog that draws several holes into one PDF, from the ticks to the saved file. SetUp
// stores three drawable holes in i1 and one hole in i2; open starts the task and waits for its
// dialog, and the tests then press the real buttons. A save draws the ticked holes, asks about
// layout issues if there are some, and asks for a file last. When a question or failure lies on
// top, the title, text and button helpers read that one, while dialog still finds the sheets
// dialog beneath it. The done flag turns true once the task has ended.
class LogSheetsExport : public ExportTest {
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        // Each stratum reaches the final depth, so these holes have no layout issues and a test
        // sees only those it adds itself.
        for (const char* id : {"BH1", "BH2", "BH3"}) {
            const QString uuid = QStringLiteral("h-") + id;
            hole(uuid, "i1", {{"identifier", id}, {"final_depth", 6}});
            stratum(uuid, 6);
        }
        // The only hole of i2. Its depth differs from the others, so its line in the list can be
        // told apart.
        hole("h-TP1", "i2", {{"identifier", "TP1"}, {"final_depth", 2.5}});
    }

    // Opens the dialog; false when it did not show.
    bool open(Window& w, QStringList investigations, std::vector<std::pair<QString, QString>> labels = {},
              std::optional<QStringList> ticked = std::nullopt)
    {
        w.window.resize(900, 640);
        done = start(drelk::showLogSheetsExport(w.page, "Riverside-log-sheets", std::move(investigations), repo,
                                                reference, std::move(labels), std::move(ticked)));
        return settle([&] { return w.dialog() != nullptr; });
    }
    static drelk::LogSheetsDialog* dialog(const Window& w)
    {
        // A finished dialog can still be a child of the window, so it is passed over. The search
        // goes by the content's type and not by what is on top, so it also works while a question
        // covers the sheets dialog.
        for (auto* d : w.window.findChildren<kit::OfficeDialog*>())
            if (auto* found = d->isFinished() ? nullptr : d->findChild<drelk::LogSheetsDialog*>())
                return found;
        return nullptr;
    }
    static QCheckBox* tick(const Window& w, const QString& identifier)
    {
        // Gives null when no box has this text, and the callers use the result at once, so the
        // identifier must be in the list.
        for (auto* box : w.dialog()->findChildren<QCheckBox*>())
            if (box->text() == identifier)
                return box;
        return nullptr;
    }
    std::shared_ptr<bool> done;
};

// A save dialog that looks at the export dialog while it is "open".
class WatchingSaveDialog : public drelk::ScriptedSaveDialog {
public:
    std::function<void()> whileOpen;
    // This is not a coroutine itself but hands back the base's task, so the hook runs at the call,
    // before the scripted answer is given. An empty hook leaves the base's behaviour as it is.
    QCoro::Task<std::optional<QString>> choose(QWidget* context, drelk::SaveRequest request) override
    {
        if (whileOpen)
            whileOpen();
        return ScriptedSaveDialog::choose(context, std::move(request));
    }
};

} // namespace

TEST_F(LogSheetsExport, TicksAndTheSaveButton)
{
    Window w;
    // The last argument picks the holes ticked at the start, here one of the three in i1.
    ASSERT_TRUE(open(w, {"i1"}, {{"i1", "Stage 1"}}, QStringList{"h-BH2"}));
    EXPECT_EQ(dialogTitle(w), "Log sheets PDF");
    EXPECT_EQ(dialog(w)->saveButton()->text(), "Save PDF of 1 hole");
    // One investigation: its label is not shown.
    EXPECT_FALSE(dialogText(w).contains("Stage 1"));
    EXPECT_TRUE(dialogText(w).contains("6.00 m"));
    click(button(w, "None"));
    EXPECT_FALSE(dialog(w)->saveButton()->isEnabled());
    EXPECT_EQ(dialog(w)->saveButton()->text(), "Save PDF of 0 holes");
    click(button(w, "All"));
    EXPECT_EQ(dialog(w)->saveButton()->text(), "Save PDF of 3 holes");
    // The click goes 8 pixels from the left edge, onto the box itself. The middle of a wide check
    // box can lie beyond its text, where a click does not toggle it.
    QTest::mouseClick(tick(w, "BH1"), Qt::LeftButton, {}, QPoint(8, tick(w, "BH1")->height() / 2));
    EXPECT_EQ(dialog(w)->saveButton()->text(), "Save PDF of 2 holes");
    shot(w.window, "log_sheets_list_light");
    click(button(w, "Cancel"));
    EXPECT_TRUE(settle([&] { return *done; }));
}

TEST_F(LogSheetsExport, LabelsShowWithTwoInvestigationsAndAnEmptyListSaysSo)
{
    Window w(kit::Brightness::dark);
    // No ticked list is given, so the holes start ticked: three from i1 and one from i2 make the 4
    // on the button.
    ASSERT_TRUE(open(w, {"i1", "i2"}, {{"i1", "Stage 1"}, {"i2", "Stage 2"}}));
    EXPECT_TRUE(dialogText(w).contains("Stage 1 · 6.00 m"));
    EXPECT_TRUE(dialogText(w).contains("Stage 2 · 2.50 m"));
    EXPECT_EQ(dialog(w)->saveButton()->text(), "Save PDF of 4 holes");
    shot(w.window, "log_sheets_list_dark");
    click(button(w, "Cancel"));
    ASSERT_TRUE(settle([&] { return *done; }));

    Window empty;
    // No investigation i9 is stored, so the list is empty. Opening replaces the done flag, which
    // is why the first dialog is closed and waited for before this.
    ASSERT_TRUE(open(empty, {"i9"}));
    EXPECT_TRUE(dialogText(empty).contains("No holes here yet."));
    EXPECT_FALSE(dialog(empty)->saveButton()->isEnabled());
    click(button(empty, "Cancel"));
    ASSERT_TRUE(settle([&] { return *done; }));
}

TEST_F(LogSheetsExport, DrawsTheTickedHolesInTheListsOrderWithABookmarkEach)
{
    Window w;
    ASSERT_TRUE(open(w, {"i1"}));
    WatchingSaveDialog saving;
    saving.answer = saved.filePath("sheets.pdf");
    // The hook runs when the file is asked for, after the last hole has been drawn, so the
    // progress still reads 3 of 3 and the dialog is still busy. Its checks would never run if the
    // save dialog were not reached; the count of requests below covers that.
    saving.whileOpen = [&] {
        EXPECT_EQ(dialog(w)->saveButton()->text(), "Drawing…");
        EXPECT_TRUE(dialogText(w).contains("Drawing BH3 (3 of 3)…"));
        EXPECT_FALSE(button(w, "Cancel")->isEnabled());
        shot(w.window, "log_sheets_busy_light");
    };
    // Untick and tick BH1 again: the order is still the list's.
    click(button(w, "None"));
    // Ticked as BH3, BH1, BH2, while the bookmarks must still come out as BH1, BH2, BH3.
    for (const char* id : {"BH3", "BH1", "BH2"})
        QTest::mouseClick(tick(w, id), Qt::LeftButton, {}, QPoint(8, tick(w, id)->height() / 2));
    click(dialog(w)->saveButton());
    ASSERT_TRUE(settle([&] { return *done; }));
    ASSERT_EQ(saving.asked.size(), 1u);
    EXPECT_EQ(saving.asked[0].suggestedName, "Riverside-log-sheets.pdf");
    const QByteArray pdf = fileBytes(*saving.answer);
    ASSERT_TRUE(pdf.startsWith("%PDF"));

    // One bookmark per hole, opening its first page fitted; the title and keywords.
    const QString json = drelk_testing::runOnPdf("qpdf", {"--json", "--json-key=outlines", "--json-key=pages"}, pdf);
    const QJsonObject root = QJsonDocument::fromJson(json.toUtf8()).object();
    const QJsonArray outlines = root["outlines"].toArray();
    ASSERT_EQ(outlines.size(), 3);
    const QJsonArray pages = root["pages"].toArray();
    // Each of these 6 m holes takes one page, so the bookmark at index i opens page i + 1 and the
    // file has three pages.
    for (int i = 0; i < 3; ++i) {
        const QJsonObject mark = outlines[i].toObject();
        EXPECT_EQ(mark["title"].toString(), QString("BH%1").arg(i + 1));
        EXPECT_EQ(mark["destpageposfrom1"].toInt(), i + 1);
        // The quotes are part of the text searched for, so another way of fitting, such as /FitH,
        // would not match.
        const QByteArray dest = QJsonDocument(mark["dest"].toArray()).toJson(QJsonDocument::Compact);
        EXPECT_TRUE(dest.contains("\"/Fit\"")) << dest.toStdString();
    }
    EXPECT_EQ(pages.size(), 3);
    const QString info = drelk_testing::runOnPdf("pdfinfo", {}, pdf);
    EXPECT_TRUE(info.contains("Title:           Log sheets"));
    EXPECT_TRUE(info.contains("Keywords:        Template: AS 1726"));
    EXPECT_TRUE(drelk_testing::pageText(pdf, 2).contains("BH2"));
}

TEST_F(LogSheetsExport, LayoutIssuesAreAskedAboutBeforeSaving)
{
    // Five samples from 7 to 11 m lie below the 6 m final depth of BH2. BH1 is ticked too but has
    // no issue, so the question must not name it.
    for (int i = 0; i < 5; ++i)
        awaitTask(repo.saveRecord({{"top_depth", 7 + i}, {"sample_type", "D"}}, "h-BH2", "samples", std::nullopt, false));
    Window w;
    ASSERT_TRUE(open(w, {"i1"}, {}, QStringList{"h-BH1", "h-BH2"}));
    drelk::ScriptedSaveDialog saving;
    saving.answer = saved.filePath("sheets.pdf");
    click(dialog(w)->saveButton());
    ASSERT_TRUE(settle([&] { return dialogTitle(w) == "Log sheets have layout issues"; }));
    const QString text = dialogText(w);
    EXPECT_TRUE(text.startsWith("BH2 has 5 layout issues:\nA samples row at 7.00 m is deeper than the final depth"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("…"));
    EXPECT_FALSE(text.contains("BH1"));
    shot(w.window, "log_sheets_issues_light");
    click(button(w, "Cancel"));
    // The sheets dialog is looked up again and checked for null before busy is read. Cancelling
    // the question returns to the list with the ticks kept and the task still running.
    ASSERT_TRUE(settle([&] { return dialog(w) && !dialog(w)->busy(); }));
    EXPECT_TRUE(saving.asked.empty());
    EXPECT_EQ(dialog(w)->saveButton()->text(), "Save PDF of 2 holes");

    // The earlier refusal is not remembered: a second save asks the same question, and only "Save
    // anyway" leads on to the file.
    click(dialog(w)->saveButton());
    ASSERT_TRUE(settle([&] { return dialogTitle(w) == "Log sheets have layout issues"; }));
    click(button(w, "Save anyway"));
    ASSERT_TRUE(settle([&] { return *done; }));
    EXPECT_EQ(saving.asked.size(), 1u);
}

TEST_F(LogSheetsExport, AFailureEndsBusyKeepsTheTicksAndNamesTheHole)
{
    // 10 m at 0.001 m per sheet would be 10,000 sheets, so this hole cannot be planned, while BH1
    // beside it can. One failing hole is enough for no file to be asked for.
    hole("h-BH9", "i1", {{"identifier", "BH9"}, {"final_depth", 10}, {"borehole_data", {{"depth_per_sheet", 0.001}}}});
    Window w;
    ASSERT_TRUE(open(w, {"i1"}, {}, QStringList{"h-BH1", "h-BH9"}));
    drelk::ScriptedSaveDialog saving;
    click(dialog(w)->saveButton());
    ASSERT_TRUE(settle([&] { return dialogTitle(w) == "BH9 could not be drawn"; }));
    EXPECT_TRUE(dialogText(w).contains("This scale needs more than 500 sheets. Increase metres per sheet."));
    shot(w.window, "log_sheets_failure_light");
    click(button(w, "OK"));
    // Once the failure is closed, the sheets dialog is on top again and its title is the one read.
    ASSERT_TRUE(settle([&] { return dialog(w) && dialogTitle(w) == "Log sheets PDF"; }));
    EXPECT_FALSE(dialog(w)->busy());
    EXPECT_EQ(dialog(w)->saveButton()->text(), "Save PDF of 2 holes");
    EXPECT_TRUE(saving.asked.empty());
    // The failure did not end the task; closing the sheets dialog does.
    click(button(w, "Cancel"));
    ASSERT_TRUE(settle([&] { return *done; }));
}
