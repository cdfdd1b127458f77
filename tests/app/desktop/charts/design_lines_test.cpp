// The design lines panel of the charts page and its dialog, with real clicks and keys:
// messages of the dialog, a line added at the end with its colour upper-cased, an edit
// that keeps uuid and place, and a delete at once, each written to the project and sent
// by the sync it asks for; the line drawn on the chart of its parameter.
#include "tests/app/desktop/charts/charts_fixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>

using namespace drelk;
using namespace charts_test;

namespace {

// Finds the dialog's widgets by object name and works them with simulated input, then compares
// what the panel shows with what the project row holds.
class DesignLinesTest : public ChartsPageTest {
protected:
    DesignLinesPanel* panel() const { return page->designLines(); }
    // Empty when there is no dialog or the label is hidden, so a test can tell "no message"
    // without a separate check.
    QString message() const
    {
        auto* label = dialog() ? dialog()->findChild<QLabel*>("designLineMessage") : nullptr;
        return label && label->isVisible() ? label->text() : QString();
    }
    // Replaces the whole content of a field: click for focus, Ctrl+A, Delete, then the new text.
    // The dialog has to be open. The assertion leaves just this helper when the field is missing;
    // the test itself goes on.
    void type(const char* name, const QString& text)
    {
        QWidget* field = dialog()->findChild<QWidget*>(name);
        ASSERT_TRUE(field) << name;
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        // keyClicks() gets one line at a time and a Return goes between them, so "2.0, 15\n6;25"
        // is typed as two lines of the nodes field.
        const QStringList lines = text.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(field, Qt::Key_Return);
            QTest::keyClicks(field, lines[i]);
        }
    }
    std::vector<kit::Mutation> pending() { return awaitTask(here.engine.queue().pending(500)); }
    QString dialogTitle() const
    {
        // The title label is told apart by its officeRole property; without such a label the
        // result is empty.
        for (auto* label : dialog()->findChildren<QLabel*>())
            if (label->property("officeRole") == "dialogTitle")
                return label->text();
        return {};
    }
    void save() { QTest::mouseClick(dialogButton("Save"), Qt::LeftButton); }
    // Reads the project row straight from the database, so a test sees what was written and not
    // what the panel holds in memory.
    Json storedLines(const QString& project)
    {
        QString data;
        // The callback fills `data` by reference, so the call is awaited before the text is
        // decoded.
        awaitTask(here.database.call([&](kit::Connection& c) {
            c.query("SELECT data FROM projects WHERE uuid = ?", {project},
                    [&](const kit::SqlRow& row) { data = row.text("data"); });
        }));
        return kit::listAt(kit::decodeDocument(data), "design_lines");
    }
    QStringList titles() const
    {
        QStringList out;
        // entry() gives null past the last line, which ends the loop. Each result is "title |
        // subtitle".
        for (int i = 0; panel()->entry(i); ++i)
            out << panel()->entry(i)->findChild<QLabel*>("designLineTitle")->text() + " | " +
                       panel()->entry(i)->findChild<QLabel*>("designLineSubtitle")->text();
        return out;
    }
};

} // namespace

TEST_F(DesignLinesTest, AddEditAndDeleteLines)
{
    const Seeded s = seed();
    open(s.project);
    ASSERT_TRUE(shows("4 points"));
    EXPECT_TRUE(titles().isEmpty());

    QTest::mouseClick(panel()->addButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return dialogButton("Save") != nullptr; }));
    EXPECT_TRUE(dialogTitle() == "New design line") << dialogTitle().toStdString();
    EXPECT_EQ(dialog()->findChild<QLineEdit*>("designLineColour")->text(), "#C0392B");
    save();
    // Checked straight after the click, with no wait: a refused save sets its message at once and
    // leaves the dialog open for the next attempt.
    EXPECT_EQ(message(), "Name the line.");
    type("designLineName", "Design N");
    type("designLineNodes", "2.0, 15");
    save();
    EXPECT_EQ(message(), "A line needs at least two nodes.");
    type("designLineNodes", "2.0, 15\n6 25 30");
    save();
    EXPECT_EQ(message(), "One node per line: depth (or RL), then value, such as 2.0, 15.");
    screenshot("charts_design_line_dialog_message_light");
    // A semicolon separates as well as a comma, so "6;25" is stored as z 6.0 and value 25.0.
    type("designLineNodes", "2.0, 15\n6;25");
    type("designLineColour", "#c0392b");
    save();
    ASSERT_TRUE(settle([&] { return dialog() == nullptr; }));
    // The closed dialog does not yet prove that the panel has the new line, so that is waited for
    // on its own.
    ASSERT_TRUE(settle([&] { return titles().size() == 1; }));
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Design N | SPT N vs depth \u00b7 2 nodes")}));
    Json stored = storedLines(s.project);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["colour"], "#C0392B");
    EXPECT_EQ(stored[0]["nodes"], kit::parseJson(R"([{"z":2.0,"value":15.0},{"z":6.0,"value":25.0}])"));
    const QString first = kit::toQString(stored[0]["uuid"].get<std::string>());
    // The chart can still be null here, hence the test for it before linesShown().
    ASSERT_TRUE(settle([&] { return page->chartView()->chart() && page->chartView()->chart()->linesShown().size() == 1; }));

    // A second line, against RL: at the end, and not drawn on the depth chart.
    QTest::mouseClick(panel()->addButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return dialogButton("Save") != nullptr; }));
    type("designLineName", "Design RL");
    auto* axis = dialog()->findChild<QComboBox*>("designLineAxis");
    // One step down from the default axis, depth, selects RL. The note under the nodes must follow
    // the choice at once.
    axis->setFocus();
    QTest::keyClick(axis, Qt::Key_Down);
    EXPECT_EQ(dialog()->findChild<QLabel*>("designLineNote")->text(), QStringLiteral("RL, value \u2014 one per line"));
    type("designLineNodes", "20, 5\n12, 30");
    // A colour without its hash does not stop the save; the line is stored with no "colour" key.
    type("designLineColour", "C0392B");
    save();
    ASSERT_TRUE(settle([&] { return titles().size() == 2; }));
    EXPECT_EQ(titles()[1], QStringLiteral("Design RL | SPT N vs RL \u00b7 2 nodes"));
    EXPECT_FALSE(storedLines(s.project)[1].contains("colour"));
    // Still one: the chart shown is against depth, and the new line belongs to RL.
    EXPECT_EQ(page->chartView()->chart()->linesShown().size(), 1u);

    // Editing the first keeps its uuid and place.
    QTest::mouseClick(panel()->entry(0), Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_TRUE(settle([&] { return dialogButton("Save") != nullptr; }));
    EXPECT_EQ(dialogTitle(), "Design line");
    // The dialog writes nodes back with one decimal, so the typed 15 returns as 15.0.
    EXPECT_EQ(dialog()->findChild<QPlainTextEdit*>("designLineNodes")->toPlainText(), "2.0, 15.0\n6.0, 25.0");
    screenshot("charts_design_line_dialog_edit_light");
    type("designLineName", "Design N60");
    auto* parameter = dialog()->findChild<QComboBox*>("designLineParameter");
    parameter->setFocus();
    QTest::keyClick(parameter, Qt::Key_Down);
    save();
    // value(0) gives an empty string while the list is empty, where an index would be out of range
    // during the wait.
    ASSERT_TRUE(settle([&] { return titles().value(0).startsWith("Design N60"); })) << titles().join(" / ").toStdString();
    stored = storedLines(s.project);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(kit::toQString(stored[0]["uuid"].get<std::string>()), first);
    // One step down in the parameter list leads from spt_n to spt_n60.
    EXPECT_EQ(stored[0]["parameter"], "spt_n60");
    EXPECT_EQ(titles()[0], QStringLiteral("Design N60 | SPT N60 vs depth \u00b7 2 nodes"));
    screenshot("charts_design_lines_light");

    // The close icon deletes at once; the change reaches the server by the sync it asks for.
    EXPECT_FALSE(pending().empty());
    // The queue was seen to hold changes just before this click. Without that, finding it empty at
    // the end would not show that anything had been sent.
    QTest::mouseClick(panel()->deleteButton(0), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return titles().size() == 1; }));
    EXPECT_TRUE(titles()[0].startsWith("Design RL"));
    EXPECT_EQ(storedLines(s.project).size(), 1u);
    // A longer wait than the others, since the queue empties after a round trip to the server.
    ASSERT_TRUE(settle([&] { return pending().empty(); }, 10000));
}

TEST_F(DesignLinesTest, DarkPanelAndDialog)
{
    const Seeded s = seed();
    // The second line is stored with gaps: no uuid, an axis written "RL" in capitals, a parameter
    // outside the known ones and a depth given as text.
    awaitTask(here.repository.updateProject(
        s.project, {{"design_lines", kit::parseJson(R"([
            {"uuid":"a","name":"Design N","parameter":"spt_n","axis":"depth","colour":"#C0392B",
             "nodes":[{"z":0,"value":5},{"z":5,"value":25}]},
            {"name":"No uuid","parameter":"friction_angle","axis":"RL","nodes":[{"z":"1","value":2},{"z":2,"value":3}]}])")}}));
    open(s.project, kit::Brightness::dark);
    ASSERT_TRUE(shows("4 points"));
    ASSERT_TRUE(settle([&] { return titles().size() == 2; }));
    // An axis that is not recognised is read as depth, the node with z "1" as text is left out so
    // one of two remains, and an unknown parameter is shown by its key.
    EXPECT_EQ(titles()[1], QStringLiteral("No uuid | friction_angle vs depth \u00b7 1 nodes"));
    screenshot("charts_design_lines_dark");
    QTest::mouseClick(panel()->entry(1), Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_TRUE(settle([&] { return dialogButton("Save") != nullptr; }));
    // The combo box has to offer the unknown key as its current choice, or saving would replace it
    // with another parameter.
    EXPECT_EQ(dialog()->findChild<QComboBox*>("designLineParameter")->currentText(), "friction_angle");
    type("designLineNodes", "1");
    save();
    screenshot("charts_design_line_dialog_message_dark");
    type("designLineNodes", "1, 2\n2, 3");
    save();
    ASSERT_TRUE(settle([&] { return dialog() == nullptr; }));
    // The line without a uuid was edited alone, and keeps the uuid it was read with.
    ASSERT_TRUE(settle([&] { return storedLines(s.project)[1]["nodes"].size() == 2; }));
    const Json stored = storedLines(s.project);
    EXPECT_EQ(stored[0]["uuid"], "a");
    // The stored text had no uuid, so the expected value can come just from the panel, which got
    // one when the line was read.
    EXPECT_EQ(stored[1]["uuid"], kit::toStdString(panel()->lines()[1].uuid));
    EXPECT_EQ(stored[1]["parameter"], "friction_angle");
}
