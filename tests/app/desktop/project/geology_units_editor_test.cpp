// The geology units editor offscreen over a real database, typed into and clicked: the
// live problems, colours saved in their standard form, rows moved back into order,
// copying from another project, units arriving while the list is edited, and a failed
// write. Screenshots of a list with a problem in light and dark.
#include "app/desktop/project/geology_units_editor.h"
#include "project_fixture.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace drelk;
using namespace project_test;

namespace {

// show() stores a project with the given units and opens the editor on it; tests then type into
// the row views and compare the status line, the order of codes and the stored document.
class UnitsEditor : public ProjectTest {
protected:
    GeologyUnitsEditor* editor = nullptr;
    QString uuid;

    // Null leaves the geology_units key out of the document, which is different from storing an
    // empty list.
    void show(Json units, kit::Brightness brightness = kit::Brightness::light)
    {
        Json fields{{"name", "North pit"}};
        if (!units.is_null())
            fields["geology_units"] = units;
        uuid = project(fields).project;
        editor = new GeologyUnitsEditor(services, projectOnDevice(uuid), projects());
        open(padded(editor), brightness, {900, 360});
    }
    // Rows are looked up by their present place, and at() throws beyond the end. After a move or
    // removal the same index can mean another row.
    const GeologyUnitsEditor::RowView& line(size_t index) { return *editor->rowViews().at(index); }
    void add(const QString& code)
    {
        QTest::mouseClick(editor->addButton(), Qt::LeftButton);
        // A new row is added at the end, so the code is typed into the last one.
        QTest::keyClicks(line(editor->rowViews().size() - 1).code, code);
    }
    QStringList codes()
    {
        QStringList out;
        for (const auto* view : editor->rowViews())
            out << view->code->text();
        return out;
    }
    // Null when the document has no units key, so a missing list and an empty one can be told
    // apart.
    Json stored() { return projectDocument(uuid).value("geology_units", Json()); }
    void save()
    {
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        // The write runs on after the click. Its result, stored or refused, can be read once
        // saving() is false.
        settle([&] { return !editor->saving(); });
    }
};

} // namespace

TEST_F(UnitsEditor, LiveProblemsInRowOrder)
{
    show(nullptr);
    EXPECT_TRUE(editor->emptyNote()->isVisible());
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    EXPECT_EQ(editor->status()->text(), "");
    EXPECT_FALSE(editor->copyButton()->isVisible());

    QTest::mouseClick(editor->addButton(), Qt::LeftButton);
    EXPECT_FALSE(editor->emptyNote()->isVisible());
    EXPECT_EQ(editor->status()->text(), "Unit 1 needs a code.");
    // These are 21 letters, one above the limit; the Backspace below leaves 20, which is accepted.
    QTest::keyClicks(line(0).code, "ABCDEFGHIJKLMNOPQRSTU");
    EXPECT_EQ(editor->status()->text(), "ABCDEFGHIJKLMNOPQRSTU: a code is at most 20 characters.");
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    QTest::keyClick(line(0).code, Qt::Key_Backspace);
    EXPECT_EQ(editor->status()->text(), "Not saved yet.");
    EXPECT_TRUE(editor->saveButton()->isEnabled());

    add("SW");
    // Codes are compared without regard to case, and the message names the later row as it was
    // typed.
    add("sw");
    EXPECT_EQ(editor->status()->text(), "sw is listed twice.");
    // Index 1 is "SW", since the long code is in row 0. Four digits are not a whole colour.
    QTest::keyClicks(line(1).colour, "#C8B2");
    // Only the first failure shows: the second row's colour before the third's code.
    EXPECT_EQ(editor->status()->text(), "SW: a colour is #RRGGBB.");
    screenshot(window, "units_problem_light");
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    // The one mutation is the project's own creation in show(): problems and unsaved edits write
    // nothing.
    EXPECT_EQ(mutationsOf(uuid).size(), 1u);
}

TEST_F(UnitsEditor, SavesTheListInItsStandardForm)
{
    show(nullptr);
    add("GP");
    // Saving adds the # and turns the digits into capitals. A name of spaces alone is left out of
    // the document, and the notes lose their outer spaces.
    QTest::keyClicks(line(0).colour, "c8b28a");
    QTest::keyClicks(line(0).name, "   ");
    QTest::keyClicks(line(0).notes, " Quaternary ");
    const QImage swatch = line(0).colour->actions().first()->icon().pixmap(16).toImage();
    // The swatch is read at its middle, away from the edges, where a border or smoothing could
    // change the colour.
    EXPECT_EQ(swatch.pixelColor(swatch.width() / 2, swatch.height() / 2), QColor(0xC8, 0xB2, 0x8A));
    save();
    EXPECT_EQ(stored(), (Json::array({{{"code", "GP"}, {"colour", "#C8B28A"}, {"notes", "Quaternary"}}})));
    EXPECT_EQ(syncs, 1);
    // Empty and disabled at once, before the project comes back from the repository.
    EXPECT_EQ(editor->status()->text(), "");
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    // The project's own creation is still queued, and the saved units add no separate update after
    // it.
    EXPECT_EQ(mutationsOf(uuid).back().operation, "create");
}

TEST_F(UnitsEditor, SwatchesOfColourTexts)
{
    // No text gives no swatch, while an unreadable one gives a transparent swatch. "#C8B2" puts C8
    // in green and B2 in blue with alpha 0, so it is invisible too.
    const std::vector<std::pair<std::optional<QString>, std::optional<QColor>>> cases{
        {"#C8B28A", QColor(0xC8, 0xB2, 0x8A)},
        {"#C8B2", QColor::fromRgba(0x00FFC8B2u)},
        {"#ZZ0000", QColor(Qt::transparent)},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [text, colour] : cases)
        EXPECT_EQ(GeologyUnitsModel::swatch(text), colour) << text.value_or("none").toStdString();
}

TEST_F(UnitsEditor, MovedBackIntoOrderIsNoChange)
{
    show(Json::array({{{"code", "A"}}, {{"code", "B"}}, {{"code", "C"}}}));
    EXPECT_FALSE(line(0).up->isEnabled());
    // Keeps the widget itself, to show below that the row's own input moved up and the texts were
    // not merely swapped between rows.
    const QLineEdit* moved = line(1).code;
    QTest::mouseClick(line(1).up, Qt::LeftButton);
    EXPECT_EQ(codes(), (QStringList{"B", "A", "C"}));
    EXPECT_EQ(line(0).code, moved);
    EXPECT_EQ(editor->status()->text(), "Not saved yet.");
    // Row 1 is now "A", so moving it up restores A, B, C. The status clears because the list is
    // compared with the stored one, not marked as changed for good.
    QTest::mouseClick(line(1).up, Qt::LeftButton);
    EXPECT_EQ(codes(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(editor->status()->text(), "");
    EXPECT_FALSE(editor->saveButton()->isEnabled());

    QTest::mouseClick(line(2).remove, Qt::LeftButton);
    EXPECT_EQ(codes(), (QStringList{"A", "B"}));
    save();
    EXPECT_EQ(stored(), (Json::array({{{"code", "A"}}, {{"code", "B"}}})));
}

TEST_F(UnitsEditor, CopiesOnlyNewCodes)
{
    // Against "a" and "B" in the edited list, "A" and "b" are known apart from their case, so just
    // "C" is new.
    project({{"name", "Other"}, {"geology_units", Json::array({{{"code", "A"}, {"name", "Alluvium"}}, {{"code", "b"}}, {{"code", "C"}, {"colour", "#112233"}}})}});
    project({{"name", "Unitless"}});
    show(Json::array({{{"code", "a"}}, {{"code", "B"}}}));
    ASSERT_TRUE(editor->copyButton()->isVisible());
    // The menu is filled when it is about to show. Emitting the signal fills it without opening a
    // popup.
    emit editor->copyButton()->menu()->aboutToShow();
    const auto entries = editor->copyButton()->menu()->actions();
    // "Unitless" has nothing to copy and gets no entry. The 3 in the text counts the project's
    // units, not those that are new here.
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0]->text(), " · Other (3)");
    entries[0]->trigger();
    EXPECT_EQ(codes(), (QStringList{"a", "B", "C"}));
    EXPECT_EQ(line(2).colour->text(), "#112233");
    EXPECT_EQ(editor->status()->text(), "Not saved yet.");
}

TEST_F(UnitsEditor, UnitsFromASyncWaitForUnsavedEdits)
{
    show(Json::array({{{"code", "A"}}}));
    // Writes the row directly, so no mutation is queued, and then hands the editor the project as
    // it now stands.
    auto pulled = [&](Json units) {
        Json document = projectDocument(uuid);
        document["geology_units"] = units;
        exec("UPDATE projects SET data = ? WHERE uuid = ?", {kit::encodeDocument(document), uuid});
        editor->setProject(projectOnDevice(uuid), projects());
    };
    pulled(Json::array({{{"code", "A"}}, {{"code", "X"}}}));
    EXPECT_EQ(codes(), (QStringList{"A", "X"}));
    EXPECT_FALSE(editor->saveButton()->isEnabled());

    add("MINE");
    // With "MINE" unsaved, the incoming list is not shown. Saving then stores the editor's list as
    // a whole, so "Y" does not survive it.
    pulled(Json::array({{{"code", "Y"}}}));
    EXPECT_EQ(codes(), (QStringList{"A", "X", "MINE"}));
    save();
    EXPECT_EQ(stored(), (Json::array({{{"code", "A"}}, {{"code", "X"}}, {{"code", "MINE"}}})));
}

TEST_F(UnitsEditor, FailedWriteIsToldAndSaveIsUsableAgain)
{
    show(Json::array({{{"code", "A"}}}));
    // Removes the project beneath the open editor, so the save finds nothing to update.
    exec("DELETE FROM projects WHERE uuid = ?", {uuid});
    add("B");
    save();
    EXPECT_EQ(editor->status()->text(), "Not saved: The project is not on this device.");
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    EXPECT_EQ(syncs, 0);
    // The next edit replaces the failure message with the usual one, as "B2" is a valid code.
    QTest::keyClicks(line(1).code, "2");
    EXPECT_EQ(editor->status()->text(), "Not saved yet.");
}

TEST_F(UnitsEditor, ScreenshotDark)
{
    project({{"name", "Other"}, {"geology_units", Json::array({{{"code", "Z"}}})}});
    show(Json::array({{{"code", "SW"}, {"name", "Sand"}, {"colour", "#C8B28A"}, {"notes", "Holocene"}},
                         {{"code", "CH"}, {"name", "Clay"}, {"colour", "#8A6F4E"}}}),
        kit::Brightness::dark);
    // A seventh digit after #8A6F4E makes the colour invalid, which gives the picture its problem
    // line.
    QTest::keyClicks(line(1).colour, "1");
    screenshot(window, "units_problem_dark");
    EXPECT_EQ(editor->status()->text(), "CH: a colour is #RRGGBB.");
}
