// The field sets of the record kinds: their rows and every change rule.

#include "app/field/record_sheet.h"
#include "app/log/record_kind.h"
#include "app/log/spt.h"
#include "tests/app/field/field_fixture.h"

using namespace drelk;
using namespace drelk_testing;

namespace {

// Opens a RecordSheet for one record kind at a time, works its controls and reads the result back
// from the draft, the rows or the queued mutations. The fixture supplies the database, the clock
// and one hole; the helpers look a control up by label or key and call its callback. Controls are
// snapshots, so the rows are built again after a change to see its effect. Tests that need a
// catalogue set the reference data before they make the sheet, because the options come from it.
class FieldSetsTest : public FieldTest {
protected:
    void SetUp() override
    {
        FieldTest::SetUp();
        bh = std::make_unique<LocationOnDevice>(hole("h"));
    }
    // An existing record goes in twice, as the single entry of the hole's records and as the
    // record to edit. Without one the list is empty and the sheet starts a new record from its
    // seed.
    std::unique_ptr<RecordSheet> sheet(const QString& kind, std::optional<Json> existing = std::nullopt)
    {
        const Json records = existing ? Json::array({*existing}) : Json::array();
        return std::make_unique<RecordSheet>(services, RecordKind::of(kind), *bh, records, existing, &clock);
    }
    // The control as the sheet builds it now.
    FieldControl at(RecordSheet& s, const QString& labelOrKey)
    {
        // The pointer found below leads into this local list, so the control is returned as a copy
        // that outlives it. A control that is missing fails the test and yields a default one
        // instead of a null dereference.
        auto rows = s.rows();
        FieldControl* c = control(rows, labelOrKey);
        EXPECT_NE(c, nullptr) << labelOrKey.toStdString();
        return c ? *c : FieldControl{};
    }
    void typeInto(RecordSheet& s, const QString& labelOrKey, const QString& text) { at(s, labelOrKey).onText(text); }
    void choose(RecordSheet& s, const QString& label, std::optional<QString> value) { at(s, label).onChoice(value); }
    void tap(RecordSheet& s, const QString& key) { at(s, key).onTap(); }

    std::unique_ptr<LocationOnDevice> bh;
};

// The gaps matter: the fill has neither classification nor pattern and the sandstone has no
// default colour, so picking them shows what happens to a value the catalogue does not give.
const Json materials = Json::array({
    {{"id", 1}, {"code", "CL"}, {"name", "Sandy CLAY"}, {"material_type", "soil"}, {"classification_code", "CL"},
     {"default_colour", "#806040"}, {"pattern", {{"code", "clay"}}}},
    {{"id", 2}, {"code", "FILL"}, {"name", "Fill"}, {"material_type", "fill"}},
    {{"id", 3}, {"code", "SST"}, {"name", "SANDSTONE"}, {"material_type", "rock"}, {"pattern", {{"code", "sandstone"}}}},
});

TEST_F(FieldSetsTest, ANewSptShowsItsSeedAndTheNotationOfIt)
{
    auto s = sheet("tests");
    EXPECT_EQ(at(*s, "Test").value, "SPT");
    std::vector<FieldRow> rows = s->rows();
    FieldRow* increments = compositeRow(rows, "Blows per 150 mm — seating, test 1, test 2");
    ASSERT_NE(increments, nullptr);
    ASSERT_EQ(increments->lines.size(), 3u);
    QStringList shown;
    // Each line becomes label, blows, penetration and mark. A seeded drive reads 0/150/–, where
    // the dash is the mark of a normal drive.
    for (const FieldLine& line : increments->lines)
        shown << line.label + ":" + line.cells[0].text + "/" + line.cells[1].text + "/" + line.cells[2].text;
    EXPECT_EQ(shown, (QStringList{"Seating:0/150/–", "Test 1:0/150/–", "Test 2:0/150/–"}));
    // The note has to match what Spt derives from the draft, so the sheet and the calculation
    // cannot drift apart; the literal below pins the wording as well.
    EXPECT_EQ(increments->note, kit::textOr(Spt::derive(s->draft()["result_data"]), "field_notation"));
    EXPECT_EQ(increments->note, "N=0 (see note)");
    EXPECT_EQ(at(*s, "Start depth").title(), "Start depth (m)");
}

TEST_F(FieldSetsTest, IncrementCellsAndMarks)
{
    auto s = sheet("tests");
    // The index in the key picks the place in the list: pen_1 changes the second penetration to
    // 75.5 and leaves its neighbours at 150.
    typeInto(*s, "pen_1", "75,5");
    EXPECT_EQ(s->draft()["result_data"]["penetrations_mm"], (Json{150, 75.5, 150}));

    // The trailing space is dropped and the count is stored as the number 12, while the x further
    // down stays in the draft as text.
    typeInto(*s, "blow_0", "12 ");
    typeInto(*s, "blow_1", "");
    typeInto(*s, "blow_2", "x");
    EXPECT_EQ(s->draft()["result_data"]["blows"], (Json{12, nullptr, "x"}));
    // Text that is no count stays, so the rules report it under the increments.
    awaitTask(s->save());
    std::vector<FieldRow> rows = s->rows();
    EXPECT_EQ(compositeRow(rows, "Blows per 150 mm — seating, test 1, test 2")->error,
              "Record exactly three SPT increments: seating, test 1 and test 2.");
    EXPECT_TRUE(mutations().empty());

    // Three taps go round the whole cycle, from normal to R, to O and back to the dash. The
    // control is fetched again after each tap because the earlier copy keeps its old text.
    for (const char* expected : {"R", "O", "–"}) {
        tap(*s, "mark_2");
        EXPECT_EQ(at(*s, "mark_2").text, expected);
    }
    EXPECT_EQ(s->draft()["result_data"]["observations"], (Json{"normal", "normal", "normal"}));
    EXPECT_FALSE(at(*s, "mark_2").on);
}

TEST_F(FieldSetsTest, StoredIncrementListsShowAsTheCalculationCompletesThem)
{
    // An unknown word shows the same dash as normal, but a tap takes it to normal first and not on
    // to R, as it would from a real normal.
    auto odd = sheet("tests", Json{{"uuid", "t"}, {"test_type", "SPT"}, {"depth", 1.0},
                                   {"result_data", {{"observations", {"normal", "weird", "normal"}}}}});
    EXPECT_EQ(at(*odd, "mark_1").text, "–");
    tap(*odd, "mark_1");
    EXPECT_EQ(odd->draft()["result_data"]["observations"], (Json{"normal", "normal", "normal"}));

    // Two typed drives: the third is empty and the second stopped the test.
    auto shortList = sheet("tests", Json{{"uuid", "t2"}, {"test_type", "SPT"}, {"depth", 1.0},
                                         {"result_data", {{"blows", {5, 50}}, {"penetrations_mm", {150, 100}}}}});
    // No observations are stored here, so the R on the second drive is worked out from 50 blows in
    // 100 mm.
    EXPECT_EQ(at(*shortList, "blow_1").text, "50");
    EXPECT_EQ(at(*shortList, "blow_2").text, "0");
    EXPECT_EQ(at(*shortList, "mark_1").text, "R");
    // Typing in one cell writes the completed list back: the stored {5, 50} becomes {6, 50, 0},
    // including the third drive that was just filled in for display.
    typeInto(*shortList, "blow_0", "6");
    EXPECT_EQ(shortList->draft()["result_data"]["blows"], (Json{6, 50, 0}));
}

TEST_F(FieldSetsTest, TheTestTypeChoosesTheRows)
{
    // The stored record has no test type, so both the control and the draft have to fall back to
    // the same default.
    auto s = sheet("tests", Json{{"uuid", "t"}, {"depth", 2.0}, {"result_data", {{"blows", {1, 2, 3}}}}});
    EXPECT_EQ(at(*s, "Test").value, "SPT");
    // The sheet shows the SPT rows, so the draft is an SPT: Save derives its values.
    EXPECT_EQ(s->draft()["test_type"], "SPT");
    // Changing the type swaps the rows but keeps the result data, so the blows are still there
    // after a wrong choice.
    choose(*s, "Test", "CPT");
    EXPECT_EQ(labels(s->rows()), (QStringList{"Test", "Depth", "End depth", "Result", "Unit", "Remarks"}));
    EXPECT_EQ(s->draft()["result_data"]["blows"], (Json{1, 2, 3}));

    choose(*s, "Test", "VST");
    // The comma is read as a decimal point, giving 42.5. Text that does not read as a number is
    // stored as null in this field, unlike a blow count, which keeps its text.
    typeInto(*s, "Peak strength", "42,5");
    typeInto(*s, "Remoulded strength", "abc");
    EXPECT_EQ(s->draft()["result_data"]["peak_strength_kpa"], 42.5);
    EXPECT_TRUE(s->draft()["result_data"]["remoulded_strength_kpa"].is_null());
    EXPECT_EQ(at(*s, "Peak strength").placeholder(), "0.00");
    EXPECT_EQ(at(*s, "Remoulded strength").placeholder(), "");
}

TEST_F(FieldSetsTest, StrengthFromPullsToAlongOnlyWhenToLiesBefore)
{
    auto s = sheet("strength_bands");
    EXPECT_TRUE(at(*s, "Strength from").picker());
    EXPECT_EQ(at(*s, "Strength from").chosenLabel(), "M · Medium");
    // The new band starts at M. With H as its start an end before H would turn the band round, so
    // the end moves up to H.
    choose(*s, "Strength from", "H");
    EXPECT_EQ(s->draft()["strength_max"], "H");
    // L lies before H, so the end can stay where it is.
    choose(*s, "Strength from", "L");
    EXPECT_EQ(s->draft()["strength_min"], "L");
    EXPECT_EQ(s->draft()["strength_max"], "H");
    // The pull works in one direction: an end of VL is accepted although the start remains at L.
    choose(*s, "to", "VL");
    EXPECT_EQ(s->draft()["strength_max"], "VL");
    EXPECT_EQ(s->draft()["strength_min"], "L");

    // A stored end of Q does not count as lying at or after VL, so it is replaced by the new
    // start.
    auto odd = sheet("strength_bands", Json{{"uuid", "b"}, {"strength_min", "L"}, {"strength_max", "Q"}});
    choose(*odd, "Strength from", "VL");
    EXPECT_EQ(odd->draft()["strength_max"], "VL");
}

TEST_F(FieldSetsTest, WeatheringIsStoredAsTypedAndSavedNormalised)
{
    auto s = sheet("weathering_bands");
    FieldControl weathering = at(*s, "Weathering");
    const ChoiceOption pill{"MW", "MW · Moderately weathered"};
    ASSERT_EQ(weathering.options[4], pill);
    // Picking a suggestion puts its value, MW, into the text field and not the longer label. The
    // field still takes free text, as the next entry shows.
    weathering.pick(pill);
    EXPECT_EQ(at(*s, "Weathering").text, "MW");
    EXPECT_TRUE(at(*s, "Weathering").suggested(pill));
    // The draft keeps the typed letters so the text does not change under the user; the save turns
    // mw/ew into MW/XW in what it queues.
    typeInto(*s, "Weathering", "mw/ew");
    EXPECT_EQ(s->draft()["weathering"], "mw/ew");
    typeInto(*s, "Bottom depth", "2");
    awaitTask(s->save());
    ASSERT_TRUE(s->isClosed()) << s->errors().entries().size();
    EXPECT_EQ(kit::decodeDocument(mutations().back().attributes)["weathering"], "MW/XW");
}

TEST_F(FieldSetsTest, CoreRunPercentagesLine)
{
    const QString tail = " — derived from the lengths unless a percentage is typed below.";
    auto s = sheet("core_runs");
    std::vector<FieldRow> rows = s->rows();
    EXPECT_EQ(compositeRow(rows, "Core recovered (m)")->note, "TCR – · SCR – · RQD –" + tail);
    // The run is 1.5 m long and 1.2 m was recovered, so TCR is 1.2 / 1.5 = 80%. SCR and RQD have
    // no length yet and stay dashes.
    typeInto(*s, "Bottom depth", "1.5");
    typeInto(*s, "recovered_length", "1,2");
    rows = s->rows();
    EXPECT_EQ(compositeRow(rows, "Core recovered (m)")->note, "TCR 80% · SCR – · RQD –" + tail);
    // A typed percentage wins over the derived one: 90 replaces 80 although the lengths have not
    // changed.
    typeInto(*s, "tcr_percent", "90");
    rows = s->rows();
    EXPECT_EQ(compositeRow(rows, "Core recovered (m)")->note, "TCR 90% · SCR – · RQD –" + tail);

    // The RQD length is one cell of a composite row, so its error has to be raised to the row to
    // be seen.
    typeInto(*s, "rqd_length", "-1");
    awaitTask(s->save());
    rows = s->rows();
    EXPECT_EQ(compositeRow(rows, "Core recovered (m)")->error, s->errors().value("rqd_length"));
    EXPECT_TRUE(compositeRow(rows, "Core recovered (m)")->error.has_value());
}

TEST_F(FieldSetsTest, TheRockCatalogueSetsTypePatternAndColourOnly)
{
    // With no catalogue in the reference data the row is left out instead of showing an empty
    // list.
    auto none = sheet("core_runs");
    EXPECT_FALSE(labels(none->rows()).contains("Rock (catalogue)"));

    useReference({{"ground_material_types", materials}});
    auto s = sheet("core_runs");
    FieldControl rock = at(*s, "Rock (catalogue)");
    // Of the three materials the rock one is offered, with its numeric id turned into text as the
    // option value.
    EXPECT_EQ(rock.options, (std::vector<ChoiceOption>{{"3", "SANDSTONE"}}));
    typeInto(*s, "Rock type", "granite");
    typeInto(*s, "Colour", "grey");
    // The choice overwrites the typed rock type, but the typed colour is a separate key from the
    // display colour and stays grey. The display colour is null because the sandstone has no
    // default.
    choose(*s, "Rock (catalogue)", "3");
    EXPECT_EQ(at(*s, "Rock type").text, "SANDSTONE");
    EXPECT_EQ(s->draft()["graphic_pattern"], "sandstone");
    EXPECT_TRUE(s->draft()["display_colour"].is_null());
    EXPECT_EQ(s->draft()["colour"], "grey");
    // Clearing the choice removes the link to the catalogue and leaves the rock type it had filled
    // in.
    choose(*s, "Rock (catalogue)", std::nullopt);
    EXPECT_TRUE(s->draft()["ground_material_type_id"].is_null());
    EXPECT_EQ(s->draft()["rock_type"], "SANDSTONE");
}

TEST_F(FieldSetsTest, TheMaterialCatalogueLeavesTheDescriptionAlone)
{
    auto plain = sheet("strata");
    EXPECT_FALSE(labels(plain->rows()).contains("Material (catalogue)"));

    useReference({{"ground_material_types", materials},
                  {"ground_colours", {{{"name", "brown"}}, {{"name", "red"}, {"material_scope", "rock"}},
                                      {{"name", "grey"}, {"material_scope", "soil"}}}}});
    auto s = sheet("strata");
    EXPECT_EQ(at(*s, "Material (catalogue)").options[0].label, "Sandy CLAY · CL");
    // Grey is scoped to soil and brown has no scope, so both are offered on a new stratum; red is
    // held back for rock.
    EXPECT_EQ(at(*s, "Colour").options, (std::vector<ChoiceOption>{{"brown", "brown"}, {"grey", "grey"}}));
    typeInto(*s, "Description", "my words");
    // The choice fills classification, pattern and display colour, while the catalogue name
    // appears as the placeholder of the description and does not touch the typed words.
    choose(*s, "Material (catalogue)", "1");
    EXPECT_EQ(s->draft()["classification_code"], "CL");
    EXPECT_EQ(at(*s, "Classification").text, "CL");
    EXPECT_EQ(s->draft()["graphic_pattern"], "clay");
    EXPECT_EQ(s->draft()["display_colour"], "#806040");
    EXPECT_EQ(s->draft()["description"], "my words");
    EXPECT_EQ(at(*s, "Description").placeholder(), "Sandy CLAY");

    // The fill has no classification, so the CL of the previous choice is cleared; kept, it would
    // describe the wrong material.
    choose(*s, "Material (catalogue)", "2");
    EXPECT_TRUE(s->draft()["classification_code"].is_null());
    EXPECT_EQ(at(*s, "Classification").text, "");
    EXPECT_EQ(s->draft()["material_type"], "fill");
    choose(*s, "Material (catalogue)", std::nullopt);
    EXPECT_TRUE(s->draft()["ground_material_type_id"].is_null());
    EXPECT_EQ(s->draft()["material_type"], "fill");

    // The colour list follows the material type: red takes the place of grey, and the unscoped
    // brown stays.
    choose(*s, "Material type", "rock");
    EXPECT_EQ(at(*s, "Colour").options, (std::vector<ChoiceOption>{{"brown", "brown"}, {"red", "red"}}));
    // The draft gets the code in capitals while the control goes on showing the letters as typed.
    typeInto(*s, "Classification", "sm");
    EXPECT_EQ(s->draft()["classification_code"], "SM");
    EXPECT_EQ(at(*s, "Classification").text, "sm");
    // The moisture choices depend on the classification: for SM the list begins with D, for CI
    // with M<PL.
    EXPECT_EQ(at(*s, "Moisture").options[0].value, "D");
    typeInto(*s, "Classification", "ci");
    EXPECT_EQ(at(*s, "Moisture").options[0].value, "M<PL");
}

TEST_F(FieldSetsTest, AStoredUnitTheProjectLacksStaysItsOwnOption)
{
    auto s = sheet("strata", Json{{"uuid", "s"}, {"geology_unit", "Tb"}});
    FieldControl unit = at(*s, "Geology unit");
    // The reference data has no units here. The stored one is added as an option of its own, since
    // a value that matches no option has no label to show.
    EXPECT_EQ(unit.options, (std::vector<ChoiceOption>{{"Tb", "Tb"}}));
    EXPECT_EQ(unit.chosenLabel(), "Tb");
}

TEST_F(FieldSetsTest, SampleTypesFollowTheReference)
{
    useReference({{"sample_types", {"core", "core_tray"}}});
    auto s = sheet("samples");
    // The reference gives just the keys and so decides which types are offered; the readable
    // labels do not come from it.
    EXPECT_EQ(at(*s, "Sample type").options, (std::vector<ChoiceOption>{{"core", "Rock core"}, {"core_tray", "Core tray"}}));
    EXPECT_EQ(at(*s, "Bottom depth").note, "Leave empty for a point");
    EXPECT_EQ(at(*s, "Recovery").placeholder(), "");
}

TEST_F(FieldSetsTest, BoringMethodsInstallationsGroundwaterAndComments)
{
    auto method = sheet("boring_methods", Json{{"uuid", "m"}, {"method_code", "RAB"}, {"method_name", "Rotary air blast"}});
    FieldControl methods = at(*method, "Method");
    // Fifteen standard methods and the stored RAB make sixteen, with the stored one at the end.
    ASSERT_EQ(methods.options.size(), 16u);
    EXPECT_EQ(methods.options.back(), (ChoiceOption{"RAB", "RAB"}));
    // RAB has no standard name, so picking it again sets the method name to null, even over the
    // name that was stored. HQ below has one and brings it along.
    choose(*method, "Method", "RAB");
    EXPECT_TRUE(method->draft()["method_name"].is_null());
    choose(*method, "Method", "HQ");
    EXPECT_EQ(method->draft()["method_name"], "HQ wireline coring");
    // Once HQ is chosen RAB is no longer the current value, so its extra option goes and fifteen
    // remain.
    EXPECT_EQ(at(*method, "Method").options.size(), 15u);

    auto installation = sheet("installations");
    // The drawing pattern follows the component, so one choice writes two keys.
    choose(*installation, "Component", "screen");
    EXPECT_EQ(installation->draft()["component_type"], "screen");
    EXPECT_EQ(installation->draft()["graphic_pattern"], "screen");

    auto water = sheet("groundwater");
    EXPECT_TRUE(at(*water, "Depth").autofocus);
    EXPECT_FALSE(at(*water, "Observation").picker());
    at(*water, "Sealed by the casing").onToggle(false);
    EXPECT_EQ(water->draft()["sealed"], false);
    EXPECT_TRUE(water->draft().contains("observed_at"));

    auto comment = sheet("comments");
    EXPECT_EQ(at(*comment, "Category").chosenLabel(), "General");
    EXPECT_FALSE(labels(comment->rows()).contains("Remarks"));
    EXPECT_FALSE(comment->draft().contains("top_depth"));
}

TEST_F(FieldSetsTest, DefectsListTheWorkspacesOwnTypesAfterTheStandardOnes)
{
    useReference({{"borehole_logging", {{"ground_log_defect_types", {{{"key", "vein"}, {"code", "VN"},
                                                                        {"behaves_as", "seam"}, {"label", "Quartz vein"}}}}}}});
    auto s = sheet("discontinuities");
    FieldControl types = at(*s, "Defect");
    // Thirteen standard types and the workspace's vein make fourteen. The check at index 5 shows
    // that the added type does not shift the standard ones.
    ASSERT_EQ(types.options.size(), 14u);
    EXPECT_EQ(types.options[5], (ChoiceOption{"fracture_zone", "Fracture zone"}));
    EXPECT_EQ(types.options.back(), (ChoiceOption{"vein", "Quartz vein"}));
    EXPECT_TRUE(at(*s, "Depth").autofocus);
    EXPECT_EQ(at(*s, "End depth").note, "For a zone");
    EXPECT_EQ(at(*s, "Angle").title(), "Angle (° to core axis)");
}

TEST_F(FieldSetsTest, ChoicesShowAsSegmentsUpToFourOptionsWithoutNone)
{
    // Builds a choice control with the given number of options, valued from 0 upwards. Four
    // options without an empty choice still fit as segments; a fifth option, or an empty choice
    // even with two, calls for the picker.
    const auto choice = [](int count, bool none) {
        FieldControl c{.type = FieldControl::Type::choice, .allowNone = none};
        for (int i = 0; i < count; ++i)
            c.options.push_back({QString::number(i), QString::number(i)});
        return c;
    };
    EXPECT_FALSE(choice(4, false).picker());
    EXPECT_TRUE(choice(5, false).picker());
    EXPECT_TRUE(choice(2, true).picker());
    FieldControl unmatched = choice(3, false);
    // The options run from 0 to 2, so 9 matches none and there is no label, not a fallback to the
    // raw value.
    unmatched.value = "9";
    EXPECT_FALSE(unmatched.chosenLabel().has_value());
    FieldControl number{.type = FieldControl::Type::number};
    EXPECT_EQ(number.placeholder(), "0.00");
    // An unset hint gives the default 0.00, while a hint that is set replaces it even when it
    // holds nothing.
    number.hint = QString();
    EXPECT_EQ(number.placeholder(), "");
    // Both texts share one place under the control, and the error takes precedence over the help.
    FieldControl withError{.error = QString("bad"), .note = QString("help")};
    EXPECT_EQ(withError.footnote(), "bad");
}

} // namespace
