// The AGS report dialog with real clicks: the summary of the server's report with more
// breaches than it lists, its rules with their counts and the line for the rest; the
// local report with the connection line; "Cancel" and the proceed button, or "OK" only.
// Screenshots of both, light and dark.
#include "app/desktop/ags_export/ags_report_dialog.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "tests/core/src/await_task.h"

#include <QTest>
#include <gtest/gtest.h>

namespace ags_report_test {

using desktop_test::settle;

// Reads the labels as they stand at the moment of the call, so it is called only once the dialog
// is up. isVisible is false for a label under a hidden parent too, so text the dialog holds but
// does not show is left out. The order findChildren gives is kept, and one test relies on it to
// find the closing line with last().
QStringList shownTexts(QWidget* dialog)
{
    QStringList out;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (label->isVisible())
            out << label->text();
    return out;
}

// The tests compare the whole list, so an extra button, a missing one or a changed order fails.
QStringList shownButtons(QWidget* dialog)
{
    QStringList out;
    for (const QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->isVisible())
            out << button->text();
    return out;
}

// Makes a report whose count, 250, is larger than the 100 breaches it lists, so the dialog has to
// tell the total from what it can show. The message and group are the same throughout; only the
// line and the rule differ, which would reveal breaches merged by their text.
drelk::AgsReport serverReport()
{
    drelk::AgsReport report { .label = QStringLiteral("AGS 4.1.1 dictionary"), .breaches = {}, .count = 250, .server = true };
    for (int i = 0; i < 100; ++i)
        report.breaches.push_back({ .desc = QStringLiteral("Unit \"mm\" is not in the UNIT group."),
                                    .group = QStringLiteral("GEOL"),
                                    .line = QString::number(20 + i),
                                    .rule = i < 60 ? QStringLiteral("AGS Format Rule 15") : QStringLiteral("Dictionary") });
    return report;
}

// The fixed size makes the pictures comparable between runs, and the suffix keeps the two themes
// under separate names.
void shot(desktop_test::Window& window, const QString& name, kit::Brightness brightness)
{
    window.window.resize(1280, 800);
    desktop_test::screenshot(window.window, brightness == kit::Brightness::dark ? name + QStringLiteral("_dark") : name,
                             QStringLiteral("ags_export"));
}

TEST(AgsReportDialog, TheServersReportByRuleWithWhatItDidNotList)
{
    for (const auto brightness : { kit::Brightness::light, kit::Brightness::dark }) {
        desktop_test::Window window(brightness);
        // The task is held and not awaited here: it ends only when a button is clicked, so
        // awaiting it now would block before the click below.
        QCoro::Task<bool> showing = drelk::showAgsReport(window.page, serverReport(), QStringLiteral("Checking holes.ags"),
                                                         QStringLiteral("Continue to import"));
        ASSERT_TRUE(settle([&] { return window.dialog() != nullptr; }));
        const QStringList texts = shownTexts(window.dialog());
        // The total comes from the report's count, while the number of rules comes from the
        // breaches listed.
        EXPECT_TRUE(texts.contains(QStringLiteral("Checked against AGS 4.1.1 dictionary: 250 breaches of 2 rules.")));
        EXPECT_TRUE(texts.contains(QStringLiteral("AGS Format Rule 15 · 60")));
        // The counts beside the rules are of listed breaches: 60 + 40 = 100, not 250.
        EXPECT_TRUE(texts.contains(QStringLiteral("Dictionary · 40")));
        // Every listed breach has a line of its own, even where the message repeats.
        for (const int line : { 20, 21, 79, 80, 119 })
            EXPECT_TRUE(texts.contains(QStringLiteral("Line %1 (GEOL) Unit \"mm\" is not in the UNIT group.").arg(line)))
                << line;
        EXPECT_EQ(texts.filter(QStringLiteral("is not in the UNIT group.")).size(), 100);
        // 250 counted less 100 listed leaves 150, said after the last rule.
        EXPECT_EQ(texts.last(), QStringLiteral("…and 150 more."));
        EXPECT_FALSE(texts.contains(QStringLiteral("The dictionary check (headings, units, codes) needs a connection.")));
        EXPECT_EQ(shownButtons(window.dialog()), (QStringList { "Cancel", "Continue to import" }));
        shot(window, QStringLiteral("report_server"), brightness);
        QTest::mouseClick(window.dialogButton(QStringLiteral("Continue to import")), Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return showing.isReady(); }));
        // The task is already finished here, so awaitTask only takes its result: true for the
        // proceed button.
        EXPECT_TRUE(testing_support::awaitTask(std::move(showing)));

        // Cancel goes back with false.
        QCoro::Task<bool> again = drelk::showAgsReport(window.page, serverReport(), QStringLiteral("Checking holes.ags"),
                                                       QStringLiteral("Continue to import"));
        ASSERT_TRUE(settle([&] { return window.dialog() != nullptr; }));
        QTest::mouseClick(window.dialogButton(QStringLiteral("Cancel")), Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return again.isReady(); }));
        EXPECT_FALSE(testing_support::awaitTask(std::move(again)));
    }
}

// Without a label for a proceed button the dialog only informs, so "OK" stands alone. The breaches
// come from the local check itself and not from a report made by hand.
TEST(AgsReportDialog, TheLocalReportSaysTheDictionaryNeedsAConnection)
{
    for (const auto brightness : { kit::Brightness::light, kit::Brightness::dark }) {
        desktop_test::Window window(brightness);
        QCoro::Task<bool> showing
            = drelk::showAgsReport(window.page, drelk::AgsReport::local(QString()), QStringLiteral("Saved J1234.ags"));
        ASSERT_TRUE(settle([&] { return window.dialog() != nullptr; }));
        const QStringList texts = shownTexts(window.dialog());
        EXPECT_TRUE(texts.contains(
            QStringLiteral("Checked against AGS format rules (checked on this computer): 4 breaches of 4 rules.")));
        EXPECT_TRUE(texts.contains(QStringLiteral("The dictionary check (headings, units, codes) needs a connection.")));
        EXPECT_TRUE(texts.contains(QStringLiteral("AGS Format Rule 13 · 1")));
        EXPECT_TRUE(texts.contains(QStringLiteral("(PROJ) The PROJ group is missing."))) << "no line for line 0";
        EXPECT_EQ(shownButtons(window.dialog()), QStringList { "OK" });
        shot(window, QStringLiteral("report_local"), brightness);
        QTest::mouseClick(window.dialogButton(QStringLiteral("OK")), Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return showing.isReady(); }));
        // "OK" gives false: true is kept for the proceed button, so a caller cannot take a closed
        // report for consent to go on.
        EXPECT_FALSE(testing_support::awaitTask(std::move(showing)));
    }
    // A clean report: the green summary, no list.
    const drelk::AgsReport clean { .label = QStringLiteral("AGS"), .breaches = {}, .count = 0, .server = true };
    EXPECT_EQ(drelk::AgsReportSummary::text(clean), QStringLiteral("Checked against AGS: no rule broken."));
    // With no count given, the total is the number of breaches listed, here 1, which also tries
    // the singular of both words. The empty group and the line "-" leave the message alone in the
    // breach line.
    const drelk::AgsReport one { .label = QStringLiteral("AGS"), .breaches = { { "x", "", "-", "Rule 3" } }, .count = std::nullopt, .server = false };
    EXPECT_EQ(drelk::AgsReportSummary::text(one), QStringLiteral("Checked against AGS: 1 breach of 1 rule."));
    EXPECT_EQ(drelk::agsBreachLine(one.breaches[0]), QStringLiteral("x"));
}

// The line number is written only when it names a real line: "12" is, while "0", "-" and an empty
// one are not. The group is judged apart from it, so either can appear without the other.
TEST(AgsReportDialog, ABreachLineSaysItsLineAndGroupWhenItHasThem)
{
    struct Case {
        drelk::AgsBreach breach;
        const char* line;
    };
    const Case cases[] = {
        { { "Not quoted.", "LOCA", "12", "AGS Format Rule 5" }, "Line 12 (LOCA) Not quoted." },
        { { "Not quoted.", "", "12", "AGS Format Rule 5" }, "Line 12 Not quoted." },
        { { "Missing.", "PROJ", "0", "AGS Format Rule 13" }, "(PROJ) Missing." },
        { { "Missing.", "", "-", "AGS Format Rule 13" }, "Missing." },
        { { "From the server.", "GEOL", "", "Dictionary" }, "(GEOL) From the server." },
    };
    // The expected text is added to a failure, since the loop would not otherwise tell which case
    // broke.
    for (const Case& c : cases)
        EXPECT_EQ(drelk::agsBreachLine(c.breach), QString::fromUtf8(c.line)) << c.line;
}

} // namespace ags_report_test
