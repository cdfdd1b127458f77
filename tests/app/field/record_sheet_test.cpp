// The record sheet's frame over a real database: the working copy, Save and Delete.

#include "app/field/record_sheet.h"
#include "app/log/record_kind.h"
#include "app/log/record_preparation.h"
#include "tests/app/field/field_fixture.h"

#include <QSignalSpy>

using namespace drelk;
using namespace drelk_testing;

namespace {

class RecordSheetTest : public FieldTest {
protected:
    // Without an existing record the sheet enters a new one; with it, the sheet edits that record.
    // The records are those already logged for the kind, and a new stratum takes its start from
    // them.
    std::unique_ptr<RecordSheet> sheet(const QString& kind, const LocationOnDevice& on, Json records = Json::array(),
                                       std::optional<Json> existing = std::nullopt)
    {
        return std::make_unique<RecordSheet>(services, RecordKind::of(kind), on, records, existing, &clock);
    }
    // Finds the row afresh on each call and hands the text to its handler. The ASSERT leaves this
    // helper, not the calling test, so a missing label is recorded as a failure while the test
    // runs on.
    void type(RecordSheet& s, const QString& label, const QString& text)
    {
        auto rows = s.rows();
        FieldControl* c = control(rows, label);
        ASSERT_NE(c, nullptr) << label.toStdString();
        c->onText(text);
    }
    // The keys and values the last mutation carries, or a null Json when there is none.
    Json lastAttributes()
    {
        auto all = mutations();
        return all.empty() ? Json() : kit::decodeDocument(all.back().attributes);
    }
};

TEST_F(RecordSheetTest, NewStratumStartsBelowTheDeepestAndLoadsTheProjectsUnits)
{
    // The second unit has a blank code, so one of the two is expected in the list.
    exec("INSERT INTO projects (uuid, data) VALUES ('p', ?)",
         {kit::encodeDocument(Json{{"geology_units", {{{"code", "Qa"}, {"name", "Alluvium"}}, {{"code", " "}}}}})});
    exec("INSERT INTO investigations (uuid, data, project_uuid) VALUES ('inv-1', '{}', 'p')");
    const auto bh = hole("h");
    // The depths are 2.5 as a number and 4 as text; text counts as a depth too, so the new stratum
    // starts at 4.0.
    auto s = sheet("strata", bh, Json::array({{{"bottom_depth", 2.5}}, {{"bottom_depth", "4"}}}));
    // The units arrive after the constructor has returned, announced by changed, while the draft
    // and title are ready at once. The spy has to be connected before the event loop runs, or it
    // could miss the signal.
    QSignalSpy rebuilt(s.get(), &RecordSheet::changed);
    EXPECT_EQ(s->draft()["top_depth"], 4.0);
    EXPECT_EQ(s->title(), "New stratum");
    ASSERT_TRUE(rebuilt.wait(5000));
    ASSERT_EQ(s->units().size(), 1u);
    auto rows = s->rows();
    FieldControl* unit = control(rows, "Geology unit");
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->options, (std::vector<ChoiceOption>{{"Qa", "Qa · Alluvium"}}));

    // Any other kind loads nothing.
    auto other = sheet("samples", bh);
    EXPECT_TRUE(other->units().empty());
}

TEST_F(RecordSheetTest, NumbersReadWithACommaTextStaysForTheRulesAndErasingClearsTheStoredValue)
{
    const auto bh = hole("h");
    const Json stored = storedRecord("h", "samples", {{"sample_number", "D1"}, {"sample_type", "disturbed"},
                                                      {"top_depth", 1.0}, {"bottom_depth", 2.0}});
    auto s = sheet("samples", bh, Json::array({stored}), stored);
    EXPECT_EQ(s->title(), "Sample");
    const size_t before = mutations().size();

    // A comma serves as decimal sign, so 1,25 becomes the number 1.25. Text that is no number goes
    // into the draft as typed, and Save then reports it under the key it was typed for.
    type(*s, "Bottom depth", "1,25");
    EXPECT_EQ(s->draft()["bottom_depth"], 1.25);
    type(*s, "Bottom depth", "abc");
    EXPECT_EQ(s->draft()["bottom_depth"], "abc");
    awaitTask(s->save());
    EXPECT_TRUE(s->errors().value("bottom_depth").has_value());
    EXPECT_FALSE(s->isClosed());
    EXPECT_EQ(mutations().size(), before);
    {
        auto rows = s->rows();
        EXPECT_EQ(control(rows, "Bottom depth")->error, s->errors().value("bottom_depth"));
        EXPECT_EQ(control(rows, "Bottom depth")->text, "abc");
    }

    // Blank text puts null in the draft and keeps the key. Removing the key instead would leave
    // the save nothing with which to overwrite the stored 2.0.
    type(*s, "Bottom depth", "  ");
    EXPECT_TRUE(s->draft().contains("bottom_depth"));
    EXPECT_TRUE(s->draft()["bottom_depth"].is_null());
    // The old message stays until the next Save.
    EXPECT_TRUE(s->errors().value("bottom_depth").has_value());
    awaitTask(s->save());
    EXPECT_TRUE(s->isClosed());
    EXPECT_EQ(lastAttributes(), (Json{{"bottom_depth", nullptr}}));
    EXPECT_TRUE(recordDocument(kit::textOr(stored, "uuid")) ["bottom_depth"].is_null());
    EXPECT_TRUE(syncAsked());
}

TEST_F(RecordSheetTest, AnEditWritesOnlyTheChangedKeysAndAnUnchangedRecordNothing)
{
    const auto bh = hole("h");
    const Json stored = storedRecord("h", "samples", {{"sample_number", "D1"}, {"sample_type", "disturbed"},
                                                      {"top_depth", 1.0}});
    auto edited = sheet("samples", bh, Json::array({stored}), stored);
    type(*edited, "Recovery", "80");
    awaitTask(edited->save());
    EXPECT_EQ(lastAttributes(), (Json{{"recovery_percent", 80.0}}));

    // Counted after the first save, and the record is read again, so the second sheet starts from
    // the stored 80.0 and has no difference to write. It still closes.
    const size_t before = mutations().size();
    const Json now = recordDocument(kit::textOr(stored, "uuid"));
    auto unchanged = sheet("samples", bh, Json::array({now}), now);
    QSignalSpy closed(unchanged.get(), &RecordSheet::closed);
    awaitTask(unchanged->save());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(mutations().size(), before);
}

TEST_F(RecordSheetTest, TitlesAndTheDeleteQuestionUseTheSingularLabel)
{
    const auto bh = hole("h");
    EXPECT_EQ(sheet("tests", bh)->title(), "New test");
    EXPECT_EQ(sheet("discontinuities", bh, Json::array(), Json{{"uuid", "d"}})->title(), "Defect");
    EXPECT_EQ(sheet("groundwater", bh)->deleteQuestion(), "Delete this groundwater observation?");
    EXPECT_EQ(sheet("core_runs", bh)->deleteQuestion(), "Delete this core run?");
    // There is no stored record behind this sheet, so there is nothing to delete.
    EXPECT_FALSE(sheet("core_runs", bh)->canDelete());
}

TEST_F(RecordSheetTest, AContextMessageReplacesTheKindsUnderTheSameKey)
{
    const auto bh = hole("h", {{"final_depth", 5}});
    auto s = sheet("samples", bh);
    // The bottom at 6 lies above the top at 7 and also beyond the final depth of 5, so two rules
    // have something to say about bottom_depth. The message about the hole wins.
    type(*s, "Top depth", "7");
    type(*s, "Bottom depth", "6");
    awaitTask(s->save());
    EXPECT_EQ(s->errors().value("bottom_depth"), "The entry extends beyond the final depth of 5.00 m.");
    EXPECT_TRUE(mutations().empty());
}

TEST_F(RecordSheetTest, ProblemsUnderKeysWithoutAControlShowAtTheTop)
{
    // The derived end depth of this SPT (1.25 m) lies beyond the hole's final depth.
    const auto bh = hole("h", {{"final_depth", 1}});
    auto s = sheet("tests", bh);
    // Read as 0.8 m; three increments of 150 mm add 0.45 m, which gives the 1.25 m. No row stands
    // for that end depth, so its message needs the place at the top.
    type(*s, "Start depth", "0,8");
    auto rows = s->rows();
    control(rows, "blow_1")->onText("5");
    awaitTask(s->save());
    EXPECT_EQ(s->topMessage(), "The entry extends beyond the final depth of 1.00 m.");
    EXPECT_FALSE(s->isClosed());
    EXPECT_TRUE(mutations().empty());
}

TEST_F(RecordSheetTest, ACancelledEditChangesNothingResultDataIncluded)
{
    const auto bh = hole("h");
    const Json stored = storedRecord("h", "tests", prepareRecord("tests", {{"test_type", "SPT"}, {"depth", 1.0},
        {"result_data", {{"blows", {2, 3, 4}}, {"penetrations_mm", {150, 150, 150}}, {"observations", {"normal", "normal", "normal"}}}}}));
    const size_t before = mutations().size();
    auto s = sheet("tests", bh, Json::array({stored}), stored);
    auto rows = s->rows();
    control(rows, "blow_0")->onText("9");
    // The edit reaches into the nested array of the draft while the stored document keeps its 2; a
    // shared array would let a cancelled edit leak into the record.
    EXPECT_EQ(s->draft()["result_data"]["blows"], (Json{9, 3, 4}));
    s->close();
    EXPECT_EQ(recordDocument(kit::textOr(stored, "uuid"))["result_data"]["blows"], (Json{2, 3, 4}));
    EXPECT_EQ(mutations().size(), before);

    // Typing the stored value back leaves nothing to write.
    auto again = sheet("tests", bh, Json::array({stored}), stored);
    rows = again->rows();
    // The draft passes through 9 and returns to 2. What counts for Save is the difference in value
    // from the stored record, not whether a control was touched.
    control(rows, "blow_0")->onText("9");
    control(rows, "blow_0")->onText("2");
    awaitTask(again->save());
    EXPECT_EQ(mutations().size(), before);
}

TEST_F(RecordSheetTest, AFailedWriteKeepsTheDraftAndSaysWhy)
{
    // The trigger aborts each insert into log_records, so the input passes the sheet's rules and
    // the failure comes from the database itself.
    exec("CREATE TRIGGER refuse BEFORE INSERT ON log_records BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    const auto bh = hole("h");
    auto s = sheet("comments", bh);
    type(*s, "Top depth", "1");
    type(*s, "Comment", "Rig moved");
    awaitTask(s->save());
    // The sheet must leave its saving state and stay open with the draft, so the user can try
    // again; nothing was written, so no sync is asked for.
    EXPECT_FALSE(s->saving());
    EXPECT_FALSE(s->isClosed());
    ASSERT_TRUE(s->topMessage().has_value());
    EXPECT_TRUE(s->topMessage()->startsWith("Not saved: ")) << s->topMessage()->toStdString();
    EXPECT_TRUE(s->topMessage()->contains("disk full"));
    EXPECT_EQ(s->draft()["comment"], "Rig moved");
    EXPECT_FALSE(syncAsked());
}

TEST_F(RecordSheetTest, LockedAndHeldHolesRefuseSaveAndDelete)
{
    const auto lockedHole = hole("h", {{"is_locked", true}});
    const Json stored = storedRecord("h", "comments", {{"category", "general"}, {"comment", "One"}});
    const size_t before = mutations().size();

    auto s = sheet("comments", lockedHole, Json::array({stored}), stored);
    type(*s, "Comment", "Two");
    awaitTask(s->save());
    EXPECT_EQ(s->topMessage(), "This hole is locked in the office and cannot be changed here.");
    awaitTask(s->remove());
    EXPECT_FALSE(s->isClosed());

    // The claim names another device, and the refusal shows its deviceName rather than the uuid.
    const drelk::Claim theirs{.uuid = "c", .locationId = 7, .deviceUuid = QString("device-2"), .deviceName = QString("Rig tablet")};
    auto held = sheet("comments", hole("g", {}, theirs), Json::array(), std::nullopt);
    type(*held, "Comment", "Three");
    awaitTask(held->save());
    EXPECT_EQ(held->topMessage(), "This hole is held by Rig tablet; it can be read but not changed here.");
    // One count covers the locked hole's save and delete and the held hole's save.
    EXPECT_EQ(mutations().size(), before);
}

TEST_F(RecordSheetTest, DeleteRemovesTheRecordAsksForASyncAndCloses)
{
    const auto bh = hole("h");
    const Json stored = storedRecord("h", "groundwater", {{"depth", 3.0}, {"observation_type", "encountered"}});
    auto s = sheet("groundwater", bh, Json::array({stored}), stored);
    awaitTask(s->remove());
    EXPECT_TRUE(s->isClosed());
    // The record is gone from the database, yet a mutation for the deletion remains in the list,
    // so a sync can carry it.
    EXPECT_TRUE(recordDocument(kit::textOr(stored, "uuid")).is_null());
    EXPECT_EQ(mutations().back().operation, "delete");
    EXPECT_TRUE(syncAsked());
}

} // namespace
