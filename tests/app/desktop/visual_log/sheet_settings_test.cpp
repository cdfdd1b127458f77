// The per-hole sheet settings: the dialog's form with its checks and the changes it
// returns, and the apply that merges them into the hole and keeps them for undo.
#include "app/desktop/visual_log/sheet_settings.h"

#include "core/src/db/document_codec.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using drelk::SheetSettingsForm;
using kit::Json;

namespace {

// The last argument is the uuid of this device, so the hole counts as open unless its document is
// locked or the claim passed in names another device.
drelk::LocationOnDevice holeWith(Json document, std::optional<drelk::Claim> claim = std::nullopt)
{
    drelk::Location row;
    row.uuid = "h1";
    row.serverId = 41;
    row.data = kit::encodeDocument(document);
    return drelk::LocationOnDevice(row, std::move(claim), "device-1");
}

} // namespace

TEST(SheetSettingsForm, NumbersAndPlansKeepTheDialogOpen)
{
    // Scale and core are texts as typed, and an empty core means no coring. The limits are tested
    // from both sides: 250 m at 0.25 m needs 1000 sheets and is refused, while 250 m at 0.5 m
    // needs exactly 500 and passes, blanks around the number included. Coring may start at the
    // final depth of 30 but not at 31.
    const struct {
        double finalDepth;
        const char* scale;
        const char* core;
        // Null marks a case that must be accepted.
        const char* error;
    } cases[] = {
        {30, "ten", "", "Enter a valid number."},
        {30, "10", "12,5", "Enter a valid number."},
        {30, "0", "", "Metres per sheet must be greater than zero and at most 5000."},
        {30, "5001", "", "Metres per sheet must be greater than zero and at most 5000."},
        {30, "10", "31", "Coring must start between zero and the final depth."},
        {250, "0.25", "", "This scale needs more than 500 sheets. Increase metres per sheet."},
        {-1, "10", "", "Final depth must be a finite non-negative number."},
        {250, " 0.5 ", "", nullptr},
        {30, "10", "30", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        // The two texts are overwritten right after construction, so the template's scale of 10,
        // the last argument, plays no part in these cases.
        SheetSettingsForm form(c.finalDepth, Json::object(), true, true, 10);
        form.scale = c.scale;
        form.core = c.core;
        const auto outcome = form.apply();
        if (c.error) {
            // An outcome carries either an error or changes and never both here, so a caller may
            // store whatever changes it finds.
            EXPECT_EQ(outcome.error, c.error);
            EXPECT_FALSE(outcome.changes);
        } else {
            EXPECT_FALSE(outcome.error);
            EXPECT_TRUE(outcome.changes);
        }
    }
}

TEST(SheetSettingsForm, OnlyChangedChoicesAndTheTemplatesScaleKept)
{
    // A hole without settings shows what its sheets are drawn at and, left alone, keeps it.
    SheetSettingsForm plain(30, Json::object(), true, true, 12.5);
    EXPECT_EQ(plain.scale, "12.5");
    EXPECT_EQ(plain.core, "");
    // The 12.5 on show is the template's and was not touched, so it is left out. Storing it would
    // stop the hole from following its template. The empty coring field is returned as null.
    EXPECT_EQ(plain.apply().changes, Json({{"corehole_break_depth", nullptr}}));
    plain.scale = "15";
    plain.sheet["fracture_column"] = "frequency";
    // Once the scale differs from the one shown at the start it is returned, as a number rather
    // than the text typed.
    EXPECT_EQ(plain.apply().changes,
              Json({{"depth_per_sheet", 15.0}, {"corehole_break_depth", nullptr}, {"fracture_column", "frequency"}}));

    // A held value is always returned; "As the project" returns its key with none.
    const Json held = {{"depth_per_sheet", 5}, {"corehole_break_depth", 4}, {"pp_as", "su"}, {"graphic_source", "material"}};
    SheetSettingsForm form(30, held, true, true, 5);
    EXPECT_EQ(form.scale, "5");
    EXPECT_EQ(form.core, "4");
    form.sheet["pp_as"] = nullptr;
    // The scale and the coring depth come back although they were not edited, because the hole
    // holds them. The other choices are returned only when changed, so graphic_source is missing
    // and pp_as, set to none, is null.
    EXPECT_EQ(form.apply().changes, Json({{"depth_per_sheet", 5.0}, {"corehole_break_depth", 4.0}, {"pp_as", nullptr}}));

    // A test pit has no coring field and carries its stored value.
    SheetSettingsForm pit(3, {{"corehole_break_depth", 1}}, true, false, 10);
    EXPECT_EQ(pit.apply().changes->at("corehole_break_depth"), 1.0);
    EXPECT_EQ(SheetSettingsForm::choices("eoh_above_depth").front().second, "Below the depth");
}

TEST(PlanSettingsApply, MergesKeepsEarlierValuesAndRefusesHolesNotOpen)
{
    const Json document = {{"identifier", "BH1"}, {"final_depth", 30},
                           {"borehole_data", {{"log_template_pin", {{"ref", "t"}}}, {"depth_per_sheet", 5}}}};
    const auto apply = drelk::planSettingsApply(holeWith(document), {{"depth_per_sheet", 10}, {"pp_as", "su"}}, 10);
    // The patch carries the whole borehole_data object with the changes merged in. Were it to hold
    // the changed keys alone, storing it in place of the old object would lose log_template_pin.
    EXPECT_EQ(apply.patch, Json({{"borehole_data",
                                  {{"log_template_pin", {{"ref", "t"}}}, {"depth_per_sheet", 10}, {"pp_as", "su"}}}}));
    // Undo names only the keys that were changed, with their earlier values. The hole had no pp_as
    // before, so that key is kept as null.
    EXPECT_EQ(apply.undo, Json({{"depth_per_sheet", 5}, {"pp_as", nullptr}}));
    // Applying the undo map restores the earlier settings (a none stored as null).
    Json applied = document;
    // Stands in for storing the patch, so the undo map is tried on the hole as it would be
    // afterwards.
    applied["borehole_data"] = apply.patch["borehole_data"];
    const auto back = drelk::planSettingsApply(holeWith(applied), apply.undo, 10);
    EXPECT_EQ(back.patch["borehole_data"]["depth_per_sheet"], 5);
    // Undoing yields an undo map of its own, holding the values just replaced. That is what lets a
    // second undo bring the change back.
    EXPECT_EQ(back.undo, Json({{"depth_per_sheet", 10}, {"pp_as", "su"}}));

    // The plan check uses the template's scale when the hole sets none.
    const Json deep = {{"final_depth", 600}, {"location_type", "trial_pit"}};
    // The hole is 600 m deep and sets no scale, so the last argument decides: 10 m a sheet gives
    // 60 sheets, while 1 m would give 600, over the limit of 500.
    EXPECT_NO_THROW(drelk::planSettingsApply(holeWith(deep), {{"pp_as", "su"}}, 10));
    try {
        drelk::planSettingsApply(holeWith(deep), {{"pp_as", "su"}}, 1);
        ADD_FAILURE();
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "This scale needs more than 500 sheets. Increase metres per sheet.");
    }
    // A trial pit keeps its settings under test_pit_data instead of borehole_data, chosen by its
    // location_type.
    EXPECT_TRUE(drelk::planSettingsApply(holeWith(deep), {{"pp_as", "su"}}, 10).patch.contains("test_pit_data"));

    drelk::Claim elsewhere;
    elsewhere.deviceUuid = "device-2";
    // Three ways for a hole not to be open: it no longer exists, it is locked, or device-2 holds
    // the claim while this is device-1. All are refused with the same message.
    for (const auto& hole : {std::optional<drelk::LocationOnDevice>(), std::optional(holeWith({{"is_locked", true}})),
                             std::optional(holeWith(document, elsewhere))}) {
        try {
            drelk::planSettingsApply(hole, {{"pp_as", "su"}}, 10);
            ADD_FAILURE();
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), "The hole is now read-only.");
        }
    }
}
