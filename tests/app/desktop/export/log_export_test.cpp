// Saving one hole's log: the suggested name, the issues that hold it back and a hole
// that cannot be drawn.
#include "app/desktop/export/log_export.h"
#include "app/desktop/export/log_file_name.h"
#include "app/desktop/save_dialog.h"
#include "app/log/document/sheet/log_snapshot.h"

#include "export_fixture.h"

#include <gtest/gtest.h>

using namespace export_test;
using desktop_test::settle;
using desktop_test::Window;

namespace {

// Runs the export of one hole's log over a real database and window, with a scripted save dialog
// giving the file path. Each fixture test stores its hole, starts the task through exportOf, and
// then checks either the written PDF and the message bar or the dialog that stopped the export.
// The task runs detached, so the shared done flag is what tells a test that it has ended; where a
// dialog shows, its button has to be pressed before that flag is waited for. The last test needs
// no window and checks the file name functions directly.
class LogExport : public ExportTest {
protected:
    // Exports the hole; gives the dialog's title once one shows (empty when none did).
    QString exportOf(Window& w, const drelk::LocationOnDevice& bh)
    {
        done = start(drelk::exportHoleLogPdf(w.page, bh, repo, reference));
        // Either outcome ends the wait: a successful export finishes without a dialog, while one
        // that reports a problem stays unfinished until its dialog is answered.
        settle([&] { return *done || w.dialog() != nullptr; });
        return dialogTitle(w);
    }
    std::shared_ptr<bool> done;
};

} // namespace

TEST_F(LogExport, SavesUnderTheJobTextAndIdentifier)
{
    // The stratum ends exactly at the final depth of 6 m, so no layout issue holds the export
    // back.
    const auto bh = hole("h1", "i1", {{"identifier", "BH1"}, {"final_depth", 6}});
    stratum("h1", 6);
    Window w;
    drelk::ScriptedSaveDialog saving;
    saving.answer = saved.filePath("BH1 log.pdf");
    EXPECT_EQ(exportOf(w, bh), "");
    ASSERT_TRUE(settle([&] { return *done; }));
    ASSERT_EQ(saving.asked.size(), 1u);
    // The job number wins over the number P-17 and loses the spaces it is stored with. The
    // scripted answer is a different name, and the message below shows that one.
    EXPECT_EQ(saving.asked[0].suggestedName, "24017 BH1.pdf");
    EXPECT_EQ(saving.asked[0].extension, "pdf");
    EXPECT_EQ(saving.asked[0].mimeType, "application/pdf");
    EXPECT_TRUE(fileBytes(*saving.answer).startsWith("%PDF"));
    EXPECT_EQ(w.bars->shownText(), "Saved BH1 log.pdf");
}

TEST_F(LogExport, NineIssuesAreListedAndNothingIsSaved)
{
    const auto bh = hole("h1", "i1", {{"identifier", "BH1"}, {"final_depth", 3}});
    stratum("h1", 3);
    // The samples start at 4, 5 and so on to 12 m, below the final depth of 3 m, so each adds one
    // issue.
    for (int i = 0; i < 9; ++i)
        awaitTask(repo.saveRecord({{"top_depth", 4 + i}, {"bottom_depth", 4.5 + i}, {"sample_type", "D"}}, "h1",
                                  "samples", std::nullopt, false));
    for (auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        Window w(brightness);
        drelk::ScriptedSaveDialog saving;
        EXPECT_EQ(exportOf(w, bh), "BH1 has 9 layout issues");
        const QStringList lines = dialogText(w).split('\n');
        // The title counts nine issues but the text stops after eight, with the ellipsis as its
        // ninth line.
        ASSERT_EQ(lines.size(), 9);
        EXPECT_EQ(lines[0], "A samples row at 4.00 m is deeper than the final depth (3.00 m).");
        EXPECT_EQ(lines[8], "…");
        shot(w.window, brightness == kit::Brightness::light ? "hole_issues_light" : "hole_issues_dark");
        click(button(w, "OK"));
        ASSERT_TRUE(settle([&] { return *done; }));
        EXPECT_TRUE(saving.asked.empty());
    }
}

TEST_F(LogExport, AHoleWhosePlanFailsIsNotDrawn)
{
    // At 0.001 m per sheet a 10 m hole would need 10,000 sheets, far over the limit of 500.
    const auto bh = hole("h1", "i1", {{"identifier", "BH9"}, {"final_depth", 10}, {"borehole_data", {{"depth_per_sheet", 0.001}}}});
    Window w;
    drelk::ScriptedSaveDialog saving;
    EXPECT_EQ(exportOf(w, bh), "BH9 could not be drawn");
    EXPECT_EQ(dialogText(w), "This scale needs more than 500 sheets. Increase metres per sheet.");
    shot(w.window, "hole_failure_light");
    click(button(w, "OK"));
    ASSERT_TRUE(settle([&] { return *done; }));
    EXPECT_TRUE(saving.asked.empty());
}

TEST(LogFileName, NamesFromDataCannotLeaveTheirFolder)
{
    // The literal with \x01 is split because a hex escape takes in the hex digits after it, so a
    // joined 1 would change the character. Text of only dots and spaces falls back to "log".
    const struct {
        const char* text;
        const char* name;
    } cases[] = {
        {"24017 BH1", "24017 BH1"}, {"../../etc/passwd", "-.-etc-passwd"}, {"a\\b:c", "a-b-c"},
        {"BH\x01" "1", "BH-1"},      {"..", "log"},                         {" . ", "log"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(drelk::safeFileName(c.text), c.name) << c.text;

    const auto named = [](Json project, Json hole) {
        return drelk::holeLogFileName(drelk::LogSnapshot(std::move(hole), {}, std::move(project), Json::object(),
                                                         Json::object(), drelk::LogTemplate::as1726()));
    };
    EXPECT_EQ(named({{"job_number", " 24017 "}, {"number", "P-17"}}, {{"identifier", "BH1"}}), "24017 BH1.pdf");
    EXPECT_EQ(named({{"number", "P-17"}}, {{"identifier", "BH1"}}), "P-17 BH1.pdf");
    EXPECT_EQ(named(Json::object(), {{"identifier", "BH1"}}), "BH1.pdf");
    EXPECT_EQ(named({{"number", "P-17"}}, Json::object()), "P-17 log.pdf");
    EXPECT_EQ(named(Json::object(), Json::object()), "log.pdf");
    // The identifier's dots are not at the start of the joined name, so one of them stays, unlike
    // in the path case above.
    EXPECT_EQ(named({{"job_number", "a/b"}}, {{"identifier", "../BH1"}}), "a-b .-BH1.pdf");
}
