// Material symbols: the editor's checks, the lines of a refused save, and the page
// against the local server (adding through the editor, the active symbols written into
// the reference data, the server out of reach).
#include "app/desktop/settings/material_symbols_model.h"
#include "app/desktop/settings/material_symbols_page.h"
#include "app/desktop/settings/symbol_editor.h"
#include "app/grid/cell_codec.h"
#include "patterns/ground_patterns.h"
#include "patterns/painter_canvas.h"

#include <QImage>
#include <QPainter>

#include "core/src/api_exception.h"
#include "core/src/json_values.h"
#include "settings_fixture.h"

using namespace settings_test;
using desktop_test::settle;

namespace {

// Tests the symbol editor's rules as plain functions first, then the page that uses them. The
// functions check a field's text, turn it into a value, make a recipe drawable and list a refused
// save's messages. The page tests load the page in a window, fill in the editor on top of it and
// wait for the page to reload, then compare its list with the reference data held in memory and in
// the database. One test goes on to the drawing itself, from a typed material to the pixels of its
// pattern.
TEST(MaterialSymbolsModelTest, FieldChecksGiveTheirMessages)
{
    // One text for one field. The recipe flag tells symbolField whether the key belongs to the
    // pattern's recipe or to the symbol itself, and no message means that the text is accepted.
    struct Case {
        const char* key;
        bool recipe;
        QString text;
        std::optional<QString> message;
    };
    const QString code = QStringLiteral("Use 1–40 lowercase letters, numbers, _ or -");
    // The limits are tested on both sides: 41 letters are one too many for a code, and for spacing
    // 3 and 25 are refused while 4 and 24 themselves pass. A colour may have spaces around it and
    // letters of either case, but needs all six digits.
    for (const Case& c : std::vector<Case> {
             {"code", false, "sandy_clay-2", std::nullopt},
             {"code", false, "Sandy", code},
             {"code", false, "sandy clay", code},
             {"code", false, QString(41, QLatin1Char('a')), code},
             {"name", false, "  ", "Required"},
             {"default_colour", false, "#FFF", "Use #RRGGBB"},
             {"default_colour", false, " #a0B1c2 ", std::nullopt},
             {"spacing", true, "3", "Enter 4.0 to 24.0"},
             {"spacing", true, "25", "Enter 4.0 to 24.0"},
             {"spacing", true, "4", std::nullopt},
             {"spacing", true, "24", std::nullopt},
             {"stroke_width", true, "wide", "Enter 0.2 to 2.0"},
             {"sort_order", false, "10001", "Enter 0.0 to 10000.0"},
         })
        EXPECT_EQ(drelk::checkSymbolField(drelk::symbolField(c.key, c.recipe), c.text), c.message) << c.key << " "
                                                                                                     << c.text.toStdString();
    // Spaces around a number are dropped before it is read, and decimals are kept.
    EXPECT_EQ(drelk::symbolFieldValue(drelk::symbolField("spacing", true), " 6 "), Json(6));
    EXPECT_EQ(drelk::symbolFieldValue(drelk::symbolField("spacing", true), "6.5"), Json(6.5));
    // A value that is no number, or out of range, still draws: its default or the bound.
    const Json recipe = drelk::drawableRecipe(Json {{"recipe", {{"spacing", "wide"}, {"angle", 500}}}});
    // "wide" is no number, so spacing falls back to its default of 8; an angle of 500 is a number
    // and is brought down to the upper bound of 180.
    EXPECT_EQ(recipe["spacing"], Json(8));
    EXPECT_EQ(recipe["angle"], Json(180.0));
}

TEST(MaterialSymbolsModelTest, ARefusedSaveListsItsFieldMessagesCodeFirst)
{
    const kit::ApiException refused("Some fields are missing or not valid.", 422, QStringLiteral("validation_failed"),
                                    kit::FieldErrors {{"name", {"The name field is required."}},
                                                      {"code", {"That code is taken.", "Use another."}}});
    // The name's error is given first above, yet the code's messages lead the list. A field with
    // several messages keeps them all in their order, one a line.
    EXPECT_EQ(drelk::symbolSaveFailure(refused), "That code is taken.\nUse another.\nThe name field is required.");
    // Without field messages, the exception's own text is shown.
    EXPECT_EQ(drelk::symbolSaveFailure(kit::ApiException("No.")), "No.");
}

// Puts the page into a test window in place of the window's usual content. Each call of open
// builds a new window and page and points the page member at the latest one. Adding the page to
// the layout gives it to the window, so the pointer is good only as long as the returned window is
// kept.
class MaterialSymbolsPageTest : public SettingsTest {
protected:
    // The page in a themed window, loaded.
    std::unique_ptr<desktop_test::Window> open(Computer& who, kit::Brightness brightness = kit::Brightness::light)
    {
        // The page as the workspace shows it: the whole document area, in the office theme.
        auto w = std::make_unique<desktop_test::Window>(brightness);
        kit::applyOfficeTheme(&w->window, kit::officeTheme(kit::appTheme(brightness)));
        w->window.resize(900, 640);
        w->page->hide();
        page = new drelk::MaterialSymbolsPage(who.services());
        w->window.layout()->addWidget(page);
        EXPECT_TRUE(settle([&] { return !page->loading(); }));
        return w;
    }
    // The visible labels' texts, one a line. Visibility is asked relative to the page, so labels
    // in a hidden part are left out.
    QString pageText() const
    {
        QStringList texts;
        for (auto* label : page->findChildren<QLabel*>())
            if (label->isVisibleTo(page))
                texts << label->text();
        return texts.join("\n");
    }
    drelk::MaterialSymbolsPage* page = nullptr;
};

// Adds one active and one inactive symbol through the editor, then checks that the list holds both
// while the reference data gets only the active one.
TEST_F(MaterialSymbolsPageTest, AnAdministratorAddsSymbolsAndOnlyActiveOnesReachTheReference)
{
    auto w = open(admin);
    // A new workspace starts with a symbol for each standard pattern, drawn by it.
    const size_t standard = patterns::GroundPatterns::codes().size();
    ASSERT_EQ(page->symbols().size(), standard);
    EXPECT_TRUE(pageText().contains(QStringLiteral("%1 legend codes").arg(standard)));
    QPushButton* add = nullptr;
    // The button is on the page, and found looks only inside an open dialog, so it is searched for
    // here.
    for (auto* b : page->findChildren<QPushButton*>())
        if (b->text() == "Add symbol")
            add = b;
    click(add);
    ASSERT_TRUE(settle([&] { return top(*w) != nullptr; }));
    // Three fields get bad texts and the name is left empty, so one click on Save must show four
    // messages together. They are there at once, without waiting, as these checks need no server.
    typeInto(found<QLineEdit>(*w, "Legend code"), "Bad Code");
    typeInto(found<QLineEdit>(*w, "Spacing"), "3");
    typeInto(found<QLineEdit>(*w, "Fill colour (#RRGGBB)"), "#FFF");
    click(found<QPushButton>(*w, "Save"));
    EXPECT_TRUE(dialogText(*w).contains("Use 1–40 lowercase letters, numbers, _ or -"));
    EXPECT_TRUE(dialogText(*w).contains("Enter 4.0 to 24.0"));
    EXPECT_TRUE(dialogText(*w).contains("Use #RRGGBB"));
    EXPECT_TRUE(dialogText(*w).contains("Required"));
    shot(w->window, "symbol_editor_errors_light");
    typeInto(found<QLineEdit>(*w, "Legend code"), "grey_clay");
    typeInto(found<QLineEdit>(*w, "Name"), "Grey clay");
    typeInto(found<QLineEdit>(*w, "Spacing"), "6");
    typeInto(found<QLineEdit>(*w, "Fill colour (#RRGGBB)"), "#B0A890");
    click(found<QPushButton>(*w, "Save"));
    // All three must hold: the editor has closed, the page has finished reloading, and the new
    // symbol is in its list.
    ASSERT_TRUE(settle([&] { return top(*w) == nullptr && !page->loading() && page->symbols().size() == standard + 1; }));

    // The same code again is refused by the server, under the form.
    click(add);
    ASSERT_TRUE(settle([&] { return top(*w) != nullptr; }));
    typeInto(found<QLineEdit>(*w, "Legend code"), "grey_clay");
    typeInto(found<QLineEdit>(*w, "Name"), "Another");
    // Active starts ticked, so this click makes the symbol inactive. It is aimed at the box near
    // the left edge, as the middle of a wide check box can lie outside the part that takes clicks.
    QTest::mouseClick(found<QCheckBox>(*w, "Active"), Qt::LeftButton, {}, QPoint(8, 8));
    click(found<QPushButton>(*w, "Save"));
    ASSERT_TRUE(settle([&] { return dialogText(*w).contains("That code is taken."); }));
    // The refused editor stays open with its values, so only the code is changed; the name
    // "Another" and the cleared tick go along with the second try.
    typeInto(found<QLineEdit>(*w, "Legend code"), "old_fill");
    click(found<QPushButton>(*w, "Save"));
    ASSERT_TRUE(settle([&] { return top(*w) == nullptr && !page->loading() && page->symbols().size() == standard + 2; }));

    // The two added, found among the standard ones by the search.
    QLineEdit* search = nullptr;
    for (auto* field : page->findChildren<QLineEdit*>())
        if (field->accessibleName() == "Search legend codes")
            search = field;
    // Neither the code old_fill nor the name Another contains this word, so the search must look
    // at more than those two.
    typeInto(search, "custom");
    EXPECT_TRUE(settle([&] { return pageText().contains("old_fill · Another"); }));
    EXPECT_TRUE(pageText().contains("Custom · Inactive"));
    // The test runs no sync here: the page itself has brought the reference data up to date after
    // the saves. It holds the standard patterns and grey_clay, which comes last, but not the
    // inactive old_fill.
    const Json patterns = kit::listAt(admin.reference.reference()->json, "ground_patterns");
    ASSERT_EQ(patterns.size(), standard + 1);
    EXPECT_EQ(patterns[standard]["code"], "grey_clay");
    // The copy in the database must match the one in memory, or the new symbol would be lost when
    // the program is next started.
    const std::optional<Json> stored = awaitTask(admin.engine.reference());
    ASSERT_TRUE(stored);
    EXPECT_EQ(kit::listAt(*stored, "ground_patterns"), patterns);
    shot(w->window, "material_symbols_light");

    // A search in capitals, and the count of every symbol whatever it shows.
    typeInto(search, "GREY");
    EXPECT_TRUE(settle([&] { return !pageText().contains("old_fill"); }));
    EXPECT_TRUE(pageText().contains(QStringLiteral("%1 legend codes").arg(standard + 2)));
}

// A new workspace's reference holds the common soils and rocks: a stratum's material
// typed from the catalogue is taken with its legend, which draws the program's pattern.
TEST_F(MaterialSymbolsPageTest, ANewWorkspacesCatalogueTakesAMaterialAndDrawsItsPattern)
{
    // The materials and patterns come from the server, so they are pulled before the reference is
    // read.
    user.syncReference();
    const auto reference = user.reference.reference();
    ASSERT_GE(reference->materials.size(), 30u);
    EXPECT_EQ(reference->patterns.size(), patterns::GroundPatterns::codes().size());
    const drelk::FieldSpec* material = reference->schema->type("strata")->field("ground_material_type_id");
    ASSERT_TRUE(material);
    const drelk::CellCodec codec(reference);
    // The codec turns the typed name into the material's number, and brings the values that go
    // with it, the classification and the pattern, in extra.
    const drelk::ParsedCell cell = codec.parse(*material, "Silty sand");
    // The message is evaluated only when the check fails, so the empty error is not read on
    // success.
    EXPECT_FALSE(cell.error) << cell.error->toStdString();
    ASSERT_TRUE(cell.value && cell.value->is_number_integer());
    EXPECT_EQ(cell.extra["classification_code"], "SM");
    EXPECT_EQ(cell.extra["graphic_pattern"], "silty_sand");
    const drelk::GroundPattern* legend = reference->pattern(QStringLiteral("silty_sand"));
    ASSERT_TRUE(legend && legend->recipe);

    QImage drawn(120, 80, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    QPainter painter(&drawn);
    patterns::PainterCanvas canvas(painter);
    patterns::GroundPatterns::draw(canvas, QRectF(0, 0, 120, 80), legend->code, std::nullopt, &*legend->recipe, false);
    // The painter has to let go of the image before its pixels are read.
    painter.end();
    int ink = 0;
    // Counts the pixels darker than 160 on a scale where the white ground is 255. The image has
    // 9600 of them, so more than 100 is about one in a hundred: enough to show marks without
    // fixing their exact shape.
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            ink += qGray(drawn.pixel(x, y)) < 160;
    EXPECT_GT(ink, 100) << "the legend draws its marks";
}

TEST_F(MaterialSymbolsPageTest, OthersAndTheServerOutOfReachSeeTheSymbolsOnThisComputer)
{
    {
        auto w = open(user, kit::Brightness::dark);
        EXPECT_TRUE(pageText().contains("Only workspace administrators can add or modify material symbols."));
        shot(w->window, "material_symbols_read_only_dark");
    }
    server.stop();
    // With the server gone, the page has only this computer's reference data to show. One symbol
    // is put there, so the list can be told from the server's full set.
    user.reference.replace(Json {{"ground_patterns", {{{"code", "clay"}, {"name", "Clay"}, {"category", "Soil"}}}}});
    auto w = open(user, kit::Brightness::dark);
    EXPECT_TRUE(pageText().contains("Showing available symbols. Connect to the server to edit. "));
    EXPECT_FALSE(page->canEdit());
    ASSERT_EQ(page->symbols().size(), 1u);
    EXPECT_TRUE(pageText().contains("1 legend code"));
    // Needed beside the check above, since "1 legend codes" contains "1 legend code" and would
    // pass it too.
    EXPECT_FALSE(pageText().contains("1 legend codes"));
    // The symbol's sample is drawn after the list.
    EXPECT_TRUE(settle([&] { return pageText().contains("clay · Clay"); }));
    shot(w->window, "material_symbols_offline_dark");
}

} // namespace
