// The hole dialogs offscreen over a real database, driven by keys and clicks: the new
// hole (refusals, the day, Enter twice), replicate (refusals, thirteen holes, a failed
// write), fracture spacing (fixed bands, bands replaced, locks read before writing),
// the new DCP test (refusals, millimetres, refusal, the tested day in a +10 zone) and the
// downhole survey (problems, stations stored in order over the stored data); a write
// that ends after its dialog has gone, and one the database refuses. Each dialog's
// screenshot shows a refusal, light and dark.
#include "app/data/repository.h"
#include "app/desktop/holes/downhole_survey_dialog.h"
#include "app/desktop/holes/fracture_spacing_dialog.h"
#include "app/desktop/holes/new_dcp_dialog.h"
#include "app/desktop/holes/new_hole_dialog.h"
#include "app/desktop/holes/replicate_dialog.h"
#include "app/log/dcp_on_hole.h"
#include "tests/app/desktop/holes/holes_fixture.h"
#include "tests/support/local_zone.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <functional>
#include <future>

using namespace drelk;
using namespace holes_test;

namespace {

// Adds to the fixture what several dialogs need: stored records by type, a set of defects that
// gives known bands, and a trigger that makes the database refuse inserts.
class HoleDialogs : public HolesTest {
protected:
    // Gives the decoded records of one type from all holes, since the query does not filter by
    // hole. The rows are decoded inside the database call, and the raw pointer is good there
    // because the call is awaited.
    std::vector<Json> records(const char* type)
    {
        const Json all = awaitTask(db.call([this, type](kit::Connection& c) {
            Json out = Json::array();
            for (const LogRecord& r : db.logRecords().select(c, kit::Condition::equals("record_type", QString(type))))
                out.push_back(kit::decodeDocument(r.data));
            return out;
        }));
        return {all.begin(), all.end()};
    }
    // Seven joints, at least one in each metre from 10 to 15 m. Banding by the metre therefore
    // gives 5 bands and by the half metre 10.
    void defectsFrom10To15()
    {
        for (double depth : {10.2, 10.9, 11.5, 12.4, 13.1, 13.8, 14.7})
            awaitTask(repo.saveRecord({{"depth", depth}, {"defect_type", "joint"}}, "h1", "discontinuities"));
    }
    // The abort text comes back as the error of the write, so tests can look for it in a dialog.
    // The trigger has one fixed name: it must be dropped before another is made, and dropping it
    // lets writes through again.
    void refuseInserts(const char* table)
    {
        exec(std::string("CREATE TRIGGER refuse BEFORE INSERT ON ") + table + " BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
    }
};

TEST_F(HoleDialogs, NewHoleRefusesARepeatKeepsTheDayAndAddsOneHoleOnEnterTwice)
{
    auto result = start(showNewHoleDialog(&window->window, "i1", holeServices, "borehole"));
    auto* dialog = opened<NewHoleDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->identifierInput()->text(), "BH2");
    // The log holds BH1, so BH2 is suggested. It is selected, so that the first key typed replaces
    // it.
    EXPECT_EQ(dialog->identifierInput()->selectedText(), "BH2");
    EXPECT_TRUE(dialog->identifierInput()->hasFocus());
    EXPECT_EQ(dialog->startedLabel()->text(), "Started: not set");
    EXPECT_FALSE(dialog->clearButton()->isVisible());

    // Blanks around the identifier are dropped and case is ignored, so this counts as BH1. The
    // message repeats it as typed, without the blanks.
    QTest::keyClicks(dialog->identifierInput(), " bh1 ");
    QTest::keyClick(dialog->identifierInput(), Qt::Key_Return);
    EXPECT_EQ(dialog->errorLine()->text(), "bh1 is already in this log.");
    shot(window->window, "new_hole_refused_light");

    click(dialog->setButton());
    // The day comes first: this is 5 March, stored below as 2024-03-05 without a time.
    pickDay("5/3/2024");
    EXPECT_EQ(dialog->startedLabel()->text(), "Started: 05 Mar 2024");
    EXPECT_EQ(dialog->setButton()->text(), "Change…");
    EXPECT_TRUE(dialog->clearButton()->isVisible());

    type(dialog->identifierInput(), "BH7");
    type(dialog->depthInput(), "12.5");
    QTest::keyClick(dialog->depthInput(), Qt::Key_Return);
    // No events are handled between the two presses, so the second comes while the first write is
    // under way. It must not start another.
    QTest::keyClick(dialog->depthInput(), Qt::Key_Return);
    EXPECT_TRUE(dialog->saving());
    EXPECT_FALSE(dialog->addButton()->isEnabled());
    ASSERT_TRUE(desktop_test::settle([&] { return result->done; }));
    ASSERT_TRUE(result->value);
    // BH1 and the one new hole. A second write from the repeated Return would make three.
    EXPECT_EQ(locations().size(), 2u);
    // The whole document is compared, so a field that the dialog adds unasked fails the test. Only
    // the uuid is taken from the result, because it is new each time.
    Json expected = Json::parse(R"({"identifier":"BH7","location_type":"borehole","status":"in_progress",
                                    "final_depth":12.5,"started_at":"2024-03-05"})");
    expected["uuid"] = kit::toStdString(*result->value);
    EXPECT_EQ(holeDocument(*result->value), expected);
    EXPECT_GE(syncClock.started, 1);
}

TEST_F(HoleDialogs, NewHoleTellsOfAFailedWriteAndCanTryAgain)
{
    refuseInserts("locations");
    auto result = start(showNewHoleDialog(&window->window, "i1", holeServices, "trial_pit"));
    auto* dialog = opened<NewHoleDialog>();
    ASSERT_NE(dialog, nullptr);
    // No trial pit is in the log yet, so the suggestion starts at 1, with two digits.
    EXPECT_EQ(dialog->identifierInput()->text(), "TP01");
    click(dialog->addButton());
    ASSERT_TRUE(desktop_test::settle([&] { return !dialog->saving(); }));
    EXPECT_TRUE(dialog->errorLine()->text().startsWith("Not saved: ")) << dialog->errorLine()->text().toStdString();
    EXPECT_TRUE(dialog->errorLine()->text().contains("the disk is full"));
    EXPECT_TRUE(dialog->addButton()->isEnabled());
    // A failed write does not end the dialog. What was typed stays, and the same button works
    // again once the trigger is dropped.
    EXPECT_FALSE(result->done);
    exec("DROP TRIGGER refuse");
    click(dialog->addButton());
    ASSERT_TRUE(desktop_test::settle([&] { return result->done; }));
    EXPECT_TRUE(result->value);
}

TEST_F(HoleDialogs, ReplicateRefusesHolesInTheLogAndMakesThirteenPlannedOnes)
{
    // Three fields that are treated differently: the depth and the contractor go to the copies,
    // while the easting belongs to the place of the source hole and does not.
    awaitTask(repo.updateLocation("h1", {{"final_depth", 12.5}, {"easting", 1000.0}, {"contractor", "Deep Drill"}}));
    auto result = start(showReplicateHoleDialog(&window->window, hole("h1"), holeServices));
    auto* dialog = opened<ReplicateHoleDialog>();
    ASSERT_NE(dialog, nullptr);
    // The identifiers of the log are read after the dialog opens. Until they are known it can
    // neither suggest free names nor refuse taken ones.
    ASSERT_TRUE(desktop_test::settle([&] { return dialog->knowsLog(); }));
    EXPECT_EQ(dialog->input()->toPlainText(), "BH2-BH5");
    EXPECT_TRUE(dialog->input()->hasFocus());
    EXPECT_EQ(dialog->sameDepthBox()->text(), "Same planned depth (12.50 m)");
    EXPECT_EQ(dialog->makeButton()->text(), "Make 4 holes");

    type(dialog->input(), "BH1, BH2");
    // BH2 is free, but one taken identifier is enough to refuse the whole list.
    EXPECT_EQ(dialog->parseLine()->text(), "BH1 is already in this log.");
    EXPECT_TRUE(dialog->parseLine()->isError());
    EXPECT_FALSE(dialog->makeButton()->isEnabled());
    shot(window->window, "replicate_refused_light");

    type(dialog->input(), "BH10-BH22");
    // 22 - 10 + 1 = 13 holes. The line lists the first ten and then the last, so a long range
    // stays readable.
    EXPECT_EQ(dialog->parseLine()->text(), "13 holes: BH10, BH11, BH12, BH13, BH14, BH15, BH16, BH17, BH18, BH19 … BH22");
    click(dialog->makeButton());
    ASSERT_TRUE(desktop_test::settle([&] { return result->done; }));
    EXPECT_EQ(result->value, 13);
    const auto made = locations();
    ASSERT_EQ(made.size(), 14u);
    for (const Location& row : made) {
        const Json document = kit::decodeDocument(row.data);
        // The source hole is among the 14 rows and keeps its own status and easting, so it is left
        // out of the checks.
        if (row.uuid == "h1")
            continue;
        EXPECT_EQ(document["status"], "planned");
        EXPECT_EQ(document["final_depth"], 12.5);
        EXPECT_EQ(document["contractor"], "Deep Drill");
        EXPECT_FALSE(document.contains("easting"));
    }
}

TEST_F(HoleDialogs, ReplicateWritesAllOrNone)
{
    // Refuses BH4 only. The suggested range is BH2 to BH5, so two holes have been inserted when
    // the third fails, which shows whether they are rolled back.
    exec("CREATE TRIGGER refuse BEFORE INSERT ON locations WHEN json_extract(NEW.data, '$.identifier') = 'BH4' "
         "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
    auto result = start(showReplicateHoleDialog(&window->window, hole("h1"), holeServices));
    auto* dialog = opened<ReplicateHoleDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(desktop_test::settle([&] { return dialog->knowsLog(); }));
    click(dialog->makeButton());
    ASSERT_TRUE(desktop_test::settle([&] { return dialog->parseLine()->text().startsWith("Not saved: "); }));
    EXPECT_EQ(locations().size(), 1u) << "BH2 and BH3 went back with BH4";
    EXPECT_TRUE(dialog->makeButton()->isEnabled());
    EXPECT_FALSE(result->done);
    // Nothing was stored, so there is nothing to send and no sync may be asked for.
    EXPECT_EQ(syncClock.started, 0);
}

TEST_F(HoleDialogs, EscapeWhileTheHolesAreWrittenKeepsThemAndTheirSync)
{
    // The dialog goes (Escape) while its write waits behind another call of the database:
    // the holes are still stored and sent, and nothing of the gone dialog is read.
    struct Case {
        const char* name;
        std::function<QAbstractButton*()> open; // starts the dialog, gives its write button
        // How many holes the write adds. Each case counts from what the case before left behind.
        size_t added;
    };
    // Holds the result of the running dialog. The two dialogs give results of different types, so
    // the type is erased.
    std::shared_ptr<void> kept;
    const std::vector<Case> cases{
        {"new hole",
         [&]() -> QAbstractButton* {
             kept = start(showNewHoleDialog(&window->window, "i1", holeServices, "borehole"));
             auto* dialog = opened<NewHoleDialog>();
             return dialog ? dialog->addButton() : nullptr;
         },
         1},
        {"replicate",
         [&]() -> QAbstractButton* {
             kept = start(showReplicateHoleDialog(&window->window, hole("h1"), holeServices));
             auto* dialog = opened<ReplicateHoleDialog>();
             // This wait has to end before the database is held up below, because the identifiers
             // are read through the same database.
             if (!dialog || !desktop_test::settle([&] { return dialog->knowsLog(); }))
                 return nullptr;
             return dialog->makeButton();
         },
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = locations().size();
        const int syncs = syncClock.started;
        QAbstractButton* write = c.open();
        ASSERT_NE(write, nullptr);
        // Turns null when the dialog is deleted. A plain pointer could not tell that the dialog
        // has gone.
        QPointer<kit::OfficeDialog> dialog(top());
        ASSERT_FALSE(dialog.isNull());

        // The call below waits on this promise and so keeps the database busy, and the dialog's
        // write has to queue behind it. The future is shared so that the lambda can hold a copy of
        // it.
        auto gate = std::make_shared<std::promise<void>>();
        std::shared_future<void> opens = gate->get_future().share();
        auto holding = db.call([opens](kit::Connection&) { opens.wait(); });
        click(write);
        QTest::keyClick(dialog.data(), Qt::Key_Escape);
        // The gate opens only after the dialog is deleted. The other way round, the write could
        // end while the dialog still lived, and the case would not be tested.
        ASSERT_TRUE(desktop_test::settle([&] { return dialog.isNull(); }));
        gate->set_value();
        awaitTask(std::move(holding));
        ASSERT_TRUE(desktop_test::settle([&] { return locations().size() == before + c.added; }));
        // The sync is asked for after the write, when the dialog is long gone, so that step must
        // not depend on the dialog.
        EXPECT_TRUE(desktop_test::settle([&] { return syncClock.started > syncs; }));
    }
}

TEST_F(HoleDialogs, ARefusedWriteStaysInItsDialogWithoutASync)
{
    // The database refuses the write of the DCP test, the bands or the survey: the dialog
    // stays open, tells why on its message line, can be used again, and asks for no sync.
    struct Opened {
        // Both pointers belong to the dialog and are good only while it lives. They are null when
        // the dialog did not open, which the loop checks before it clicks.
        QAbstractButton* write;
        MessageLine* message;
    };
    struct Case {
        const char* name;
        const char* refused; // the statement the trigger aborts
        std::function<Opened()> open;
    };
    // The bands are worked out from these defects. They are saved before the loop because they go
    // into log_records, where the trigger of the second case would refuse them.
    defectsFrom10To15();
    std::shared_ptr<void> kept;
    const std::vector<Case> cases{
        {"new DCP", "INSERT ON dcp_tests",
         [&]() -> Opened {
             kept = start(showNewDcpDialog(&window->window, hole("h1"), holeServices));
             auto* dialog = opened<NewDcpDialog>();
             if (!dialog)
                 return {};
             // Blows that the dialog accepts, so that the refusal can come from the database
             // alone.
             type(dialog->blowsInput(), "3 4 6");
             return {dialog->addButton(), dialog->messageLine()};
         }},
        {"fracture spacing", "INSERT ON log_records",
         [&]() -> Opened {
             kept = start(showFractureSpacingDialog(&window->window, hole("h1"), holeServices));
             auto* dialog = opened<FractureSpacingDialog>();
             return dialog ? Opened{dialog->writeButton(), dialog->messageLine()} : Opened{};
         }},
        {"downhole survey", "UPDATE ON locations",
         [&]() -> Opened {
             kept = start(showDownholeSurveyDialog(&window->window, hole("h1"), holeServices));
             auto* dialog = opened<DownholeSurveyDialog>();
             if (!dialog)
                 return {};
             // A plunge within the allowed range, so that the save button can be used and the
             // write reaches the trigger.
             type(dialog->plungeInput(), "-60");
             return {dialog->saveButton(), dialog->messageLine()};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(std::string("CREATE TRIGGER refuse BEFORE ") + c.refused + " BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
        const Opened shown = c.open();
        ASSERT_NE(shown.write, nullptr);
        QPointer<kit::OfficeDialog> dialog(top());
        ASSERT_FALSE(dialog.isNull());
        click(shown.write);
        ASSERT_TRUE(desktop_test::settle([&] { return shown.message->text().startsWith("Not saved: "); }))
            << shown.message->text().toStdString();
        EXPECT_TRUE(shown.message->text().contains("the disk is full"));
        EXPECT_TRUE(shown.message->isError());
        EXPECT_TRUE(shown.write->isEnabled());
        // The dialog is neither deleted nor on its way out.
        ASSERT_FALSE(dialog.isNull() || dialog->isFinished());
        EXPECT_EQ(syncClock.started, 0);
        // The next case makes a trigger of the same name, which would fail while this one exists.
        exec("DROP TRIGGER refuse");
        QTest::keyClick(dialog.data(), Qt::Key_Escape);
        ASSERT_TRUE(desktop_test::settle([&] { return dialog.isNull(); }));
    }
}

TEST_F(HoleDialogs, FractureSpacingBandsFixedLengthsAndReplacesWorkedOutBands)
{
    defectsFrom10To15();
    // Three bands marked as worked out from defects, from 10 to 13 m. The dialog has to count them
    // as replaced and remove them when it writes.
    for (double top : {10.0, 11.0, 12.0})
        awaitTask(repo.saveRecord({{"top_depth", top}, {"bottom_depth", top + 1}, {"source", "defects"}}, "h1", "defect_spacings"));
    const auto before = records("defect_spacings");
    auto result = start(showFractureSpacingDialog(&window->window, hole("h1"), holeServices));
    auto* dialog = opened<FractureSpacingDialog>();
    ASSERT_NE(dialog, nullptr);
    // The hole has no core runs, so banding by them is not offered and the metre is chosen.
    EXPECT_FALSE(dialog->runsChoice()->isEnabled());
    EXPECT_EQ(dialog->runsChoice()->text(), "Core runs (0)");
    EXPECT_TRUE(dialog->metreChoice()->isChecked());
    EXPECT_TRUE(dialog->chip("handling_break")->isChecked());
    EXPECT_FALSE(dialog->chip("joint")->isChecked());
    // 10 to 15 m in steps of 1 m gives 5 bands. The half metre below gives 10.
    EXPECT_EQ(dialog->writeButton()->text(), "Write 5 bands");
    EXPECT_EQ(dialog->summaryLine()->text(), "5 bands will be written. 3 worked out before will be replaced.");

    click(dialog->halfChoice());
    EXPECT_EQ(dialog->writeButton()->text(), "Write 10 bands");
    shot(window->window, "fracture_spacing_light");
    click(dialog->writeButton());
    ASSERT_TRUE(desktop_test::settle([&] { return result->done; }));
    EXPECT_EQ(result->value, 10);
    const auto after = records("defect_spacings");
    // Ten and not thirteen: the three old bands are gone.
    ASSERT_EQ(after.size(), 10u);
    // No new band carries an old uuid, so the old ones were replaced by new records and not
    // changed in place.
    for (const Json& band : after)
        for (const Json& old : before)
            EXPECT_NE(band["uuid"], old["uuid"]);
    // Removing three bands and writing ten still asks for a single sync.
    EXPECT_EQ(syncClock.started, 1);
}

TEST_F(HoleDialogs, FractureSpacingReadsTheLockOnOpeningAndBeforeWriting)
{
    defectsFrom10To15();
    addHole("h2", "i1", {{"identifier", "BH2"}, {"is_locked", true}});
    // The locked hole gets defects too, so that the write button is off because of the lock and
    // not for want of bands.
    for (double depth : {1.0, 2.0})
        awaitTask(repo.saveRecord({{"depth", depth}, {"defect_type", "joint"}}, "h2", "discontinuities"));
    auto locked = start(showFractureSpacingDialog(&window->window, hole("h2"), holeServices));
    auto* dialog = opened<FractureSpacingDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->messageLine()->text(), "Read-only: locked in the office");
    EXPECT_FALSE(dialog->writeButton()->isEnabled());
    shot(window->window, "fracture_spacing_locked_light");
    click(dialog->cancelButton());
    ASSERT_TRUE(desktop_test::settle([&] { return locked->done; }));

    auto result = start(showFractureSpacingDialog(&window->window, hole("h1"), holeServices));
    dialog = opened<FractureSpacingDialog>();
    ASSERT_NE(dialog, nullptr);
    // Another device claims h1 while the dialog is open. A claim names its hole by the server's
    // id, so the hole gets the id 9 to match. The dialog still shows what it read on opening, and
    // the click has to read again.
    awaitTask(db.call([](kit::Connection& c) {
        c.execute("INSERT INTO claims (uuid, location_id, device_uuid, device_name) VALUES ('c1', 9, 'other', 'Rig tablet')");
        c.execute("UPDATE locations SET server_id = 9 WHERE uuid = 'h1'");
    }));
    click(dialog->writeButton());
    ASSERT_TRUE(desktop_test::settle([&] { return !dialog->messageLine()->text().isEmpty(); }));
    EXPECT_EQ(dialog->messageLine()->text(), "Read-only: being logged on Rig tablet");
    EXPECT_FALSE(dialog->writeButton()->isEnabled());
    // The claim was found before the first band was written, and the dialog stays open to say so.
    EXPECT_TRUE(records("defect_spacings").empty());
    EXPECT_FALSE(result->done);
}

TEST_F(HoleDialogs, NewDcpRefusesTheStartDepthFirstAndStoresTheRun)
{
    // In this notation the sign is reversed, so -10 means ten hours ahead of UTC. Midnight on 5
    // March is then 14:00 UTC on 4 March, and a day taken from UTC would be one too early.
    drelk::test::LocalZone plusTen("<+10>-10");
    auto result = start(showNewDcpDialog(&window->window, hole("h1"), holeServices));
    auto* dialog = opened<NewDcpDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->startInput()->hasFocus());
    EXPECT_EQ(dialog->materialChoice()->currentText(), "Not known");
    // Both inputs are wrong. The start depth is reported first, and the zero blows only once the
    // depth is right.
    type(dialog->startInput(), "abc");
    type(dialog->blowsInput(), "0");
    EXPECT_EQ(dialog->summaryLine()->text(), "Blows for each 100 mm, in order: 3 4 6 8");
    click(dialog->addButton());
    EXPECT_EQ(dialog->messageLine()->text(), "The start depth is in metres: 0 for a test from the surface.");
    // Number parsers commonly read "NaN" as a number, and it passes no range comparison, so it is
    // tried separately from "abc".
    type(dialog->startInput(), "NaN");
    click(dialog->addButton());
    EXPECT_EQ(dialog->messageLine()->text(), "The start depth is in metres: 0 for a test from the surface.");
    type(dialog->startInput(), "0.75");
    click(dialog->addButton());
    EXPECT_EQ(dialog->messageLine()->text(), "The 1st 100 mm needs at least one blow.");
    shot(window->window, "new_dcp_refused_light");

    type(dialog->blowsInput(), "3 4 6 8 5");
    // Five readings of 0.1 m from 0.75 m end at 1.25 m, and 3 + 4 + 6 + 8 + 5 = 26 blows.
    EXPECT_EQ(dialog->summaryLine()->text(), "5 × 100 mm, 0.75–1.25 m, 26 blows");
    click(dialog->refusalBox());
    // Picks by position, so the order of the list matters here: entry 6 has to be the one sent as
    // "sand" below.
    dialog->materialChoice()->setCurrentIndex(6);
    click(dialog->setButton());
    pickDay("5/3/2024");
    EXPECT_EQ(dialog->testedLabel()->text(), "Tested: 05 Mar 2024");
    // Notes of blanks alone count as none, and the key is left out of what is sent.
    type(dialog->notesInput(), "   ");
    click(dialog->addButton());
    ASSERT_TRUE(desktop_test::settle([&] { return result->done; }));
    ASSERT_TRUE(result->value);

    const auto stored = row(db.dcpTests(), *result->value);
    ASSERT_TRUE(stored);
    const DcpOnHole test(kit::decodeDocument(stored->data));
    // Typed in metres and stored in millimetres: 0.75 m becomes 750.
    EXPECT_EQ(test.document["pre_drill_depth_mm"], 750.0);
    ASSERT_TRUE(test.testedAt());
    EXPECT_EQ(test.testedAt()->date(), QDate(2024, 3, 5));
    const auto readings = test.readings();
    ASSERT_EQ(readings.size(), 5u);
    // The refusal box marks the last reading only, index 4 of 5.
    for (size_t k = 0; k < readings.size(); ++k)
        EXPECT_EQ(readings[k].refusal, k == 4) << k;
    // Looks at the queued create as well as the stored row, since the queue is what reaches the
    // server.
    const Json sent = kit::parseJson(kit::toStdString(mutationsOf(*result->value).at(0).attributes));
    EXPECT_EQ(sent["soil_type"], "sand");
    EXPECT_FALSE(sent.contains("notes"));
    EXPECT_EQ(syncClock.started, 1);
}

TEST_F(HoleDialogs, NewDcpOnAHoleHeldElsewhereIsReadOnly)
{
    // The hole's server id 9 is the one the claim below names. The claim has no device name, so
    // the message says "another computer".
    addHole("h2", "i1", {{"identifier", "BH2"}}, 9);
    addClaim("c1", 9, "other", std::nullopt);
    auto result = start(showNewDcpDialog(&window->window, hole("h2"), holeServices));
    auto* dialog = opened<NewDcpDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->messageLine()->text(), "Read-only: being logged on another computer");
    EXPECT_FALSE(dialog->addButton()->isEnabled());
    click(dialog->cancelButton());
    ASSERT_TRUE(desktop_test::settle([&] { return result->done; }));
    EXPECT_FALSE(result->value);
}

TEST_F(HoleDialogs, SurveyShowsProblemsAndStoresStationsOverTheStoredData)
{
    awaitTask(repo.updateLocation("h1", {{"final_depth", 25}, {"borehole_data", {{"borehole_size", "HQ"}, {"plunge_deg", -60.0}}}}));
    auto result = start(showDownholeSurveyDialog(&window->window, hole("h1"), holeServices));
    auto* dialog = opened<DownholeSurveyDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->plungeInput()->text(), "-60.0");
    EXPECT_TRUE(dialog->summaryLine()->text().endsWith("no azimuth given: taken as 0° (grid north).")) << dialog->summaryLine()->text().toStdString();
    // A line is depth, plunge, azimuth. 25.5 m is below the final depth of 25 m, so the station is
    // refused and nothing can be saved.
    type(dialog->stationsInput(), "25.5, -60, 90");
    EXPECT_EQ(dialog->summaryLine()->text(), "A survey station is below the hole’s depth (25.00 m).");
    EXPECT_TRUE(dialog->summaryLine()->isError());
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    shot(window->window, "survey_refused_light");

    // The deeper station comes first and one azimuth is a full circle. Both are accepted as typed
    // and put in order on saving.
    type(dialog->stationsInput(), "20, -58, 360\n10, -60, 90");
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    // Another write after the dialog opened; saving keeps it.
    awaitTask(repo.updateLocation("h1", {{"borehole_data", {{"borehole_size", "HQ"}, {"rig", "Comacchio"}}}}));
    click(dialog->saveButton());
    ASSERT_TRUE(desktop_test::settle([&] { return result->done; }));
    EXPECT_EQ(result->value, true);
    // Shows the merge: the rig comes from the write made while the dialog was open, and the
    // plunge, which that write did not have, from the dialog.
    const Json data = holeDocument("h1")["borehole_data"];
    EXPECT_EQ(data["rig"], "Comacchio");
    EXPECT_EQ(data["borehole_size"], "HQ");
    EXPECT_EQ(data["plunge_deg"], -60.0);
    // The summary takes a blank azimuth as 0°, but that assumption is not stored.
    EXPECT_TRUE(data["azimuth_deg"].is_null());
    // The stations are sorted by depth, the typed -60 and -58 are stored as 60 and 58, and 360°
    // becomes 0°. The plunge of the hole itself keeps its sign.
    EXPECT_EQ(data["survey"], Json::parse(R"([{"depth_m": 10.0, "plunge_deg": 60.0, "azimuth_deg": 90.0},
                                             {"depth_m": 20.0, "plunge_deg": 58.0, "azimuth_deg": 0.0}])"));
}

TEST_F(HoleDialogs, DarkScreenshotsWithRefusals)
{
    // Comes before any dialog opens, so that all five are drawn in the dark theme.
    useDark();
    auto hole1 = start(showNewHoleDialog(&window->window, "i1", holeServices, "borehole"));
    auto* newHole = opened<NewHoleDialog>();
    ASSERT_NE(newHole, nullptr);
    // Blanks alone count as no identifier.
    type(newHole->identifierInput(), "  ");
    click(newHole->addButton());
    EXPECT_EQ(newHole->errorLine()->text(), "Give the borehole an identifier, such as BH01.");
    shot(window->window, "new_hole_refused_dark");
    // Each dialog is cancelled before the next one opens, so that its successor is the one found
    // and photographed.
    newHole->cancelButton()->click();

    auto copies = start(showReplicateHoleDialog(&window->window, hole("h1"), holeServices));
    auto* replicate = opened<ReplicateHoleDialog>();
    ASSERT_NE(replicate, nullptr);
    // A range that runs backwards.
    type(replicate->input(), "BH05-BH02");
    shot(window->window, "replicate_refused_dark");
    replicate->cancelButton()->click();

    defectsFrom10To15();
    auto bands = start(showFractureSpacingDialog(&window->window, hole("h1"), holeServices));
    ASSERT_NE(opened<FractureSpacingDialog>(), nullptr);
    shot(window->window, "fracture_spacing_dark");
    opened<FractureSpacingDialog>()->cancelButton()->click();

    auto dcp = start(showNewDcpDialog(&window->window, hole("h1"), holeServices));
    auto* newDcp = opened<NewDcpDialog>();
    ASSERT_NE(newDcp, nullptr);
    // The second number is not whole, so the message names the second 100 mm and quotes the text
    // as typed.
    type(newDcp->blowsInput(), "3 4.5 6");
    click(newDcp->addButton());
    EXPECT_EQ(newDcp->messageLine()->text(), "\"4.5\" (the 2nd 100 mm) is not a whole number of blows.");
    shot(window->window, "new_dcp_refused_dark");
    newDcp->cancelButton()->click();

    auto survey = start(showDownholeSurveyDialog(&window->window, hole("h1"), holeServices));
    auto* surveyDialog = opened<DownholeSurveyDialog>();
    ASSERT_NE(surveyDialog, nullptr);
    // One degree outside the range, and refused while typing, without a click on save.
    type(surveyDialog->plungeInput(), "-91");
    EXPECT_EQ(surveyDialog->summaryLine()->text(), "The plunge is -90 to 90°.");
    shot(window->window, "survey_refused_dark");
    surveyDialog->cancelButton()->click();
    // Cancelling does not end the calls at once. The test waits until all five have finished, so
    // that none is still running when the window and the services go.
    EXPECT_TRUE(desktop_test::settle([&] { return hole1->done && copies->done && bands->done && dcp->done && survey->done; }));
}

} // namespace
