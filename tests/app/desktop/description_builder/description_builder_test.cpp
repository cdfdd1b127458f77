// The description builder over a real database and the strata grid of a hole: the
// heading, the description written from the parts at each keystroke, a description
// typed by hand and the way back to the parts, a layout without a field, a locked hole,
// the list of a part with suggestions, macros in a part and saving when the form is left.

#include "app/desktop/description_builder/description_builder.h"
#include "app/desktop/description_builder/part_field.h"
#include "app/desktop/spelling/spelling.h"
#include "app/desktop/text_tools/text_macros.h"
#include "tests/app/desktop/preview/preview_fixture.h"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using namespace preview_test;
using drelk::DescriptionBuilder;
using drelk::PartField;

// The base fixture supplies the store, the grid handles and the window. A test takes strata()
// first and passes it to show(); line() and typeInto() go through the builder made there, so
// show() has to run before them.
class DescriptionBuilderTest : public PreviewTest {
protected:
    // The builder shown last, null until show() runs. Adding it to the page's layout makes the
    // page its parent, so Qt deletes it with the page.
    DescriptionBuilder* builder = nullptr;

    // Waits until the handle is ready before giving out its controller. The tests with a stored
    // stratum then still settle on the row count, because the stored row and the row for a new
    // stratum make two.
    drelk::GridController& strata()
    {
        const drelk::DesktopDocument table = desktop_test::table("h1");
        drelk::GridHandle& handle =
            handles->of({.id = table.id(), .document = table.toJson(), .locationUuid = "h1", .recordType = "strata"});
        awaitTask(handle.ready());
        return handle.controller();
    }
    // Makes a builder in a window of the given brightness and lets events run. A second call puts
    // another builder over the same grid, as the light and dark loop does.
    void show(drelk::GridController& grid, kit::Brightness brightness = kit::Brightness::light)
    {
        desktop_test::Window& shown = window(brightness, QSize(980, 360));
        builder = new DescriptionBuilder(&grid, drelk::TextMacros::of(deviceStore), drelk::Spelling::of(deviceStore));
        shown.page->layout()->addWidget(builder);
        // The cast holds because desktop_test::Window gives its page a QVBoxLayout. That layout
        // ends in a stretch of factor 0, so factor 1 gives the spare height to the builder
        // instead.
        static_cast<QVBoxLayout*>(shown.page->layout())->setStretchFactor(builder, 1);
        pause();
    }
    // Gives null for a part the form does not have, so typeInto() can fail with the key's name
    // instead of following a null pointer.
    QLineEdit* line(const char* key) const
    {
        PartField* part = builder->part(QString::fromLatin1(key));
        return part ? part->line() : nullptr;
    }
    // Sends one key event per character, as a user would, so the builder reacts to each letter.
    // The ASSERT returns from this helper alone; the test that called it goes on.
    void typeInto(const char* key, const QString& text)
    {
        QLineEdit* input = line(key);
        ASSERT_NE(input, nullptr) << key;
        input->setFocus();
        QTest::keyClicks(input, text);
    }
    // Reads the row's working copy, which holds edits not yet saved, and follows dots into nested
    // objects. A missing value and one that is not a text both come back as an empty string, so a
    // number cannot be checked with it.
    static QString value(const drelk::GridController& grid, int row, const char* dotted)
    {
        const kit::Json* found = drelk::valueAtPath(grid.rows()[row].working(), QString::fromLatin1(dotted));
        return found && found->is_string() ? kit::toQString(found->get<std::string>()) : QString();
    }
    // A stored stratum from 0 to 2 m; it is the grid's first row.
    void storedStratum(const Json& values)
    {
        // The defaults form a full record, and update() then replaces whole top-level keys. A test
        // that gives description_parts therefore sets that entire object.
        Json record = {{"top_depth", 0}, {"bottom_depth", 2}, {"material_type", "soil"}, {"boundary_type", "solid"}};
        record.update(values);
        awaitTask(repo.saveRecord(record, "h1", "strata"));
    }
    // Whether the input carries the spell check's underline layer.
    static bool underlined(QLineEdit* input)
    {
        // Any direct child that lets the mouse through counts as the layer. Another such child
        // added to the input would also make this true.
        for (QWidget* child : input->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->testAttribute(Qt::WA_TransparentForMouseEvents))
                return true;
        return false;
    }
    void shot(const QString& name) { desktop_test::screenshot(w->window, name, QStringLiteral("desktop/description_builder")); }
};

TEST_F(DescriptionBuilderTest, TheNewRowBecomesAStratumAndThePartsWriteTheDescriptionAtEachKey)
{
    drelk::GridController& grid = strata();
    show(grid);
    EXPECT_EQ(builder->heading().caption, "New stratum");
    // With a row to edit the button exists and is just hidden; it is null when the builder shows
    // nothing, as in the last test of this file.
    EXPECT_FALSE(builder->usePartsButton()->isVisible());
    EXPECT_FALSE(builder->hint()->isVisible());
    // classification_code lies at the top level of the record and the others under
    // description_parts, so both kinds of key are looked up.
    for (const char* key : {"classification_code", "description_parts.grading", "description_parts.colour_main_2",
                            "description_parts.origin"})
        EXPECT_NE(builder->part(QString::fromLatin1(key)), nullptr) << key;
    // The schema's parts that the form does not list stay out of it.
    EXPECT_EQ(builder->part("description_parts.moisture"), nullptr);

    // The first key turns the new row into a stratum. Its index stays 0, so the values below are
    // read from row 0.
    typeInto("description_parts.qualifier", "silty");
    EXPECT_EQ(builder->heading().caption, "Stratum 1");
    EXPECT_EQ(value(grid, 0, "description_parts.qualifier"), "silty");
    // Kept to compare with the input found after typing: the same pointer shows that the widget,
    // and with it focus and cursor, outlived each update.
    QLineEdit* soil = line("description_parts.soil");
    soil->setFocus();
    // Typed letter by letter so that heading and grid are compared after each key; sending the
    // whole word at once would check the end result alone.
    for (const QChar letter : QStringLiteral("clay")) {
        QTest::keyClicks(soil, QString(letter));
        SCOPED_TRACE(soil->text().toStdString());
        EXPECT_EQ(builder->heading().text, value(grid, 0, "description"));
        EXPECT_TRUE(builder->heading().text.startsWith("Silty ")) << builder->heading().text.toStdString();
    }
    EXPECT_EQ(builder->heading().text, "Silty CLAY");
    EXPECT_FALSE(builder->heading().overridden);
    EXPECT_EQ(soil, line("description_parts.soil")) << "the form was built again while typing";
    shot(QStringLiteral("parts-light"));

    // Moving between parts keeps the row open; leaving the form saves it.
    grid.setField(0, "top_depth", "0");
    grid.setField(0, "bottom_depth", "1.5");
    line("description_parts.origin")->setFocus();
    // Gives a save started by mistake the time to finish, so that the missing uuid below means the
    // row is still open.
    pause();
    EXPECT_FALSE(grid.rows()[0].uuid.has_value());
    // The page is the builder's parent and lies outside the form, so this move of focus is what
    // saves the row; the test calls no save itself.
    w->page->setFocus();
    // A uuid shows that the row was stored, and not being dirty that no edit is left over. If it
    // never settles, the row's error count is printed.
    ASSERT_TRUE(settle([&] { return grid.rows()[0].uuid.has_value() && !grid.rows()[0].dirty(); }))
        << grid.rows()[0].errors().size();
    EXPECT_EQ(kit::textOr(grid.rows()[0].stored, "description"), "Silty CLAY");
}

TEST_F(DescriptionBuilderTest, ADescriptionTypedInTheTableIsKeptUntilThePartsAreUsedAgain)
{
    storedStratum({{"description_parts", {{"qualifier", "silty"}, {"soil", "clay"}}}, {"description", "Silty CLAY"}});
    drelk::GridController& grid = strata();
    ASSERT_TRUE(settle([&] { return grid.rows().size() == 2; }));
    // The builder shows the grid's current row, so the stored stratum has to be made current
    // before the builder is looked at.
    awaitTask(grid.moveTo(0, 0));
    // Both rounds share one grid. The click at the end of the light round restores the text from
    // the parts, so the dark round starts from the same state.
    for (kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        show(grid, brightness);
        EXPECT_EQ(builder->heading().caption, "Stratum 1");
        // Edits the description through the grid, not the form, and leaves the parts as they are.
        // They can therefore still write the text later: silty and clay give “Silty CLAY”.
        grid.setField(0, "description", "Firm grey CLAY, trace of roots");
        EXPECT_TRUE(builder->heading().overridden);
        EXPECT_EQ(builder->heading().text, "Firm grey CLAY, trace of roots");
        ASSERT_TRUE(builder->usePartsButton()->isVisible());
        EXPECT_TRUE(builder->usePartsButton()->isEnabled());
        EXPECT_EQ(builder->usePartsButton()->text(), "Typed by hand · use parts");
        EXPECT_EQ(builder->usePartsButton()->toolTip(),
                  "The description was typed by hand, so the parts no longer write it. Use the parts again.");
        shot(brightness == kit::Brightness::dark ? "typed-by-hand-dark" : "typed-by-hand-light");

        QTest::mouseClick(builder->usePartsButton(), Qt::LeftButton);
        EXPECT_FALSE(builder->heading().overridden);
        EXPECT_EQ(builder->heading().text, "Silty CLAY");
        EXPECT_EQ(value(grid, 0, "description"), "Silty CLAY");
        EXPECT_FALSE(builder->usePartsButton()->isVisible());
    }
}

TEST_F(DescriptionBuilderTest, ADescriptionWithoutPartsStaysWhenAPartIsTyped)
{
    storedStratum({{"description", "Brown sandy CLAY"}});
    drelk::GridController& grid = strata();
    ASSERT_TRUE(settle([&] { return grid.rows().size() == 2; }));
    awaitTask(grid.moveTo(0, 0));
    show(grid);
    // The hint stands for a description that has no parts yet. Once a part is typed it gives way
    // to the button, as checked below.
    ASSERT_TRUE(builder->hint()->isVisible());
    EXPECT_EQ(builder->hint()->text(), "Typing a part below keeps this description; “Typed by hand · use parts” "
                                       "then writes it from the parts.");
    shot(QStringLiteral("hint-light"));

    // Typing a part would normally rewrite the description at each key. Here the text came first,
    // so it is kept and marked as overridden from then on.
    typeInto("description_parts.soil", "gravel");
    EXPECT_EQ(value(grid, 0, "description"), "Brown sandy CLAY");
    EXPECT_EQ(builder->heading().text, "Brown sandy CLAY");
    EXPECT_TRUE(builder->heading().overridden);
    EXPECT_TRUE(builder->usePartsButton()->isVisible());
    EXPECT_FALSE(builder->hint()->isVisible());
    // The click replaces the kept text for good: soil is the one part filled in, so “GRAVEL” is
    // the whole description and the brown and sandy of the old text are gone.
    QTest::mouseClick(builder->usePartsButton(), Qt::LeftButton);
    EXPECT_EQ(value(grid, 0, "description"), "GRAVEL");
}

TEST_F(DescriptionBuilderTest, APartWithSuggestionsOpensItsListWithF2AndIsNotSpellChecked)
{
    // The New Zealand standard gives the minor components their words.
    reference.replace({{"region", {{"code", "NZ"}}}});
    drelk::GridController& grid = strata();
    show(grid, kit::Brightness::dark);
    PartField* minor = builder->part("description_parts.minor");
    ASSERT_NE(minor, nullptr);
    ASSERT_NE(minor->chevron(), nullptr);
    EXPECT_TRUE(minor->chevron()->isVisible());
    EXPECT_EQ(minor->chevron()->toolTip(), "Choose from the list (F2)");
    // With this policy Qt leaves a right click to the parent widget, so the line edit's own menu
    // does not open.
    EXPECT_EQ(minor->line()->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_FALSE(underlined(minor->line()));
    // A part without suggestions has no chevron at all, which differs from a hidden one. Soil also
    // carries the underline that the minor part lacks.
    EXPECT_EQ(builder->part("description_parts.soil")->chevron(), nullptr);
    EXPECT_TRUE(underlined(line("description_parts.soil")));

    minor->line()->setFocus();
    QTest::keyClick(minor->line(), Qt::Key_F2);
    // keyClick has returned while the list is open, so the list must be opened without blocking; a
    // menu run with exec() would hold the test at the key press.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction* action : menu->actions())
        items << action->text();
    EXPECT_EQ(items, QStringList({"trace of", "minor", "some"}));
    // The list hangs from the input's lower edge, give or take 2 pixels: with that edge at y 324
    // on the screen, 322 to 326 pass.
    EXPECT_LE(std::abs(menu->pos().y() - minor->line()->mapToGlobal(QPoint(0, minor->line()->height())).y()), 2);
    shot(QStringLiteral("choices-dark"));
    // Index 2 is “some” in the list checked above. Triggering the action chooses it without
    // depending on where the menu is drawn.
    menu->actions()[2]->trigger();
    pause();
    EXPECT_EQ(minor->line()->text(), "some");
    EXPECT_EQ(value(grid, 0, "description_parts.minor"), "some");
    EXPECT_TRUE(minor->line()->hasFocus());

    // Dismissed, the list changes nothing; F2 in a part without suggestions opens none.
    QTest::mouseClick(minor->chevron(), Qt::LeftButton);
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    menu->close();
    pause();
    EXPECT_EQ(value(grid, 0, "description_parts.minor"), "some");
    line("description_parts.soil")->setFocus();
    QTest::keyClick(line("description_parts.soil"), Qt::Key_F2);
    // This is null just when no popup is open at all, so it also needs the list above to have
    // closed.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(DescriptionBuilderTest, ScThenF3InSoilWritesSiltyClay)
{
    drelk::GridController& grid = strata();
    show(grid);
    typeInto("description_parts.soil", "sc");
    // F3 replaces the short text with its macro. QLineEdit::setText does not emit textEdited, so a
    // replacement could show in the input without reaching the grid; that is why both are checked.
    QTest::keyClick(line("description_parts.soil"), Qt::Key_F3);
    EXPECT_EQ(line("description_parts.soil")->text(), "Silty CLAY");
    EXPECT_EQ(value(grid, 0, "description_parts.soil"), "Silty CLAY");
}

TEST_F(DescriptionBuilderTest, ALockedHoleShowsEveryPartAndTheButtonDisabled)
{
    reference.replace({{"region", {{"code", "NZ"}}}});
    storedStratum({{"description_parts", {{"soil", "clay"}}}, {"description", "Grey CLAY"},
                   {"description_overridden", true}});
    drelk::GridController& grid = strata();
    ASSERT_TRUE(settle([&] { return grid.rows().size() == 2; }));
    awaitTask(grid.moveTo(0, 0));
    show(grid);
    // Checked before locking, so that the disabled button further down is known to come from the
    // lock.
    ASSERT_TRUE(builder->usePartsButton()->isVisible());
    ASSERT_TRUE(builder->usePartsButton()->isEnabled());
    // The hole is locked with the builder already on screen, so the test covers the change to read
    // only and not just a form built that way.
    setHole("h1", {{"identifier", "BH1"}, {"is_locked", true}});
    ASSERT_TRUE(settle([&] { return !grid.editable(); }));
    grid.refresh();
    EXPECT_FALSE(builder->usePartsButton()->isEnabled());
    // Walks the builder's own list of parts, so a part added there later is covered without a
    // change here.
    for (const drelk::PartGroup& group : drelk::descriptionPartGroups())
        for (const drelk::PartFieldSpec& spec : group.fields) {
            PartField* part = builder->part(QString::fromLatin1(spec.key));
            ASSERT_NE(part, nullptr) << spec.key;
            EXPECT_FALSE(part->line()->isEnabled()) << spec.key;
            if (part->chevron()) {
                EXPECT_FALSE(part->chevron()->isVisible()) << spec.key;
            }
        }
    // The chevron check in the loop is skipped for parts that have none. This makes sure it ran
    // for at least one part.
    EXPECT_NE(builder->part("description_parts.minor")->chevron(), nullptr);
    shot(QStringLiteral("locked-light"));
}

TEST_F(DescriptionBuilderTest, ALayoutWithoutGradingLeavesPlasticityAloneInItsGroup)
{
    // The test edits a parsed copy of the built-in schema and hands that to the reference data, so
    // the other fields stay as they are.
    QFile file(QStringLiteral(":/assets/record_schema.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    Json schema = kit::parseJson(file.readAll().toStdString());
    bool removed = false;
    for (Json& type : schema["types"])
        if (type["type"] == "strata") {
            Json& fields = type["fields"];
            for (auto it = fields.begin(); it != fields.end(); ++it)
                if ((*it)["key"] == "description_parts.grading") {
                    // Erasing from a JSON array invalidates its iterators, so the loop must stop
                    // here and not step on.
                    fields.erase(it);
                    removed = true;
                    break;
                }
        }
    // If the key were renamed in the schema, the test would stop here instead of blaming the
    // builder for a field that was never taken out.
    ASSERT_TRUE(removed);
    reference.replace({{"record_schema", schema}});
    drelk::GridController& grid = strata();
    show(grid);
    EXPECT_EQ(builder->part("description_parts.grading"), nullptr);
    ASSERT_NE(builder->part("description_parts.plasticity"), nullptr);
    QStringList groups;
    for (QLabel* label : builder->findChildren<QLabel*>(QStringLiteral("description-group")))
        groups << label->text();
    // The group keeps its full title although grading is gone. The comparison also fixes the order
    // of the groups.
    EXPECT_EQ(groups, QStringList({"Name", "Plasticity / grading", "Colour", "Minor components", "Structure and origin"}));
}

TEST_F(DescriptionBuilderTest, ALockedHoleWithoutStrataShowsNothing)
{
    setHole("h1", {{"identifier", "BH1"}, {"is_locked", true}});
    drelk::GridController& grid = strata();
    // A locked hole offers no row for a new stratum, so no rows at all is the state to wait for.
    ASSERT_TRUE(settle([&] { return !grid.editable() && grid.rows().empty(); }));
    show(grid);
    // Null and not merely hidden: without a row the builder makes no form.
    EXPECT_EQ(builder->usePartsButton(), nullptr);
    EXPECT_EQ(builder->part("description_parts.soil"), nullptr);
}

} // namespace
