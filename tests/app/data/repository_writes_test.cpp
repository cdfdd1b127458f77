// Writes: one transaction that writes the row dirty and stamped, and queues its change.

#include "tests/app/data/repository_fixture.h"

#include "app/log/auto_samples.h"

namespace drelk_testing {
namespace {

using drelk::Repository;

// Checks what the repository's write calls leave behind: the stored row, the queued mutation and
// the hole reported through onEdited. A test awaits the write and then reads the tables back. Rows
// put in by exec or addHole bypass the repository, so they queue nothing and report nothing, and
// what is counted afterwards comes from the calls under test. editedHoles and the queue grow over
// a whole test, so an exact comparison covers the earlier calls as well. Failures are provoked
// with broken documents or SQL triggers, to show that a write happens as a whole or not at all.
class Writes : public RepositoryTest {};

TEST_F(Writes, SaveRecordWritesDirtyStampedRowAndQueuesExactlyTheAttributes)
{
    addHole("h1", "i1", {{"identifier", "BH01"}});
    const QString uuid = awaitTask(repo.saveRecord({{"top_depth", 0}, {"remarks", "clay"}}, "h1", "strata"));
    auto saved = row(db.logRecords(), uuid);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->dirty);
    // The fake clock is not moved during the test, so the stamp must equal its present time.
    EXPECT_EQ(saved->updatedAt->toSecsSinceEpoch(), clock.now().toSecsSinceEpoch());
    // The stored document gains the uuid, while the queued attributes further down hold exactly
    // what the caller gave.
    EXPECT_EQ(kit::decodeDocument(saved->data), Json({{"top_depth", 0}, {"remarks", "clay"}, {"uuid", kit::toStdString(uuid)}}));
    auto queued = mutationsOf(uuid);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].operation, "create");
    EXPECT_EQ(queued[0].subjectType, "geo_subsurface_strata");
    EXPECT_EQ(queued[0].parentUuid, "h1");
    // A new record has no server version to build on, so the change goes out without one.
    EXPECT_EQ(queued[0].baseVersion, std::nullopt);
    EXPECT_EQ(kit::parseJson(kit::toStdString(queued[0].attributes)), Json({{"top_depth", 0}, {"remarks", "clay"}}));
    EXPECT_EQ(editedHoles, QStringList{"h1"});
}

TEST_F(Writes, SaveRecordOverStoredVersionKeepsKeysAndSendsBaseVersion)
{
    exec("INSERT INTO log_records (uuid, data, version, record_type, location_uuid) VALUES ('r1', ?, 7, 'strata', 'h1')",
         {QStringLiteral(R"({"uuid":"r1","top_depth":1,"remarks":"old"})")});
    // The null is a value to store, not a request to leave remarks alone or to drop the key.
    // top_depth is not named, so it must survive in the document.
    awaitTask(repo.saveRecord({{"remarks", nullptr}}, "h1", "strata", QStringLiteral("r1")));
    auto saved = row(db.logRecords(), "r1");
    // A local save leaves the version column at 7; the same number goes along as the base version,
    // telling which stored version the edit was made on.
    EXPECT_EQ(saved->version, 7);
    EXPECT_EQ(kit::decodeDocument(saved->data), Json({{"uuid", "r1"}, {"top_depth", 1}, {"remarks", nullptr}}));
    auto queued = mutationsOf("r1");
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].operation, "update");
    EXPECT_EQ(queued[0].baseVersion, 7);
    // Only the key that was given is sent, not the merged document, and the null stays visible in
    // it.
    EXPECT_EQ(queued[0].attributes, R"({"remarks":null})");
}

TEST_F(Writes, FailedTransactionLeavesNeitherRowNorMutation)
{
    // A stored document that is not an object fails the save inside its transaction.
    exec("INSERT INTO log_records (uuid, data, record_type, location_uuid) VALUES ('r1', '[1]', 'strata', 'h1')");
    EXPECT_ANY_THROW(awaitTask(repo.saveRecord({{"remarks", "x"}}, "h1", "strata", QStringLiteral("r1"))));
    EXPECT_TRUE(mutations().empty());
    EXPECT_EQ(row(db.logRecords(), "r1")->data, "[1]");
    // The edit is reported only for a write that succeeded.
    EXPECT_TRUE(editedHoles.isEmpty());

    // A write whose queueing fails leaves no row behind either.
    exec("CREATE TRIGGER refuse BEFORE INSERT ON mutations BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_ANY_THROW(awaitTask(repo.createLocation("i1", {{"identifier", "BH9"}}, QStringLiteral("h9"))));
    EXPECT_FALSE(row(db.locations(), "h9"));
}

TEST_F(Writes, BatchWritesAreOneTransaction)
{
    const QStringList holes = awaitTask(repo.createLocations("i1", {{{"identifier", "BH2"}}, {{"identifier", "BH3"}}}));
    ASSERT_EQ(holes.size(), 2);
    // The uuids come back in the order of the documents given, so the second one must be BH3.
    EXPECT_EQ(kit::decodeDocument(row(db.locations(), holes[1])->data)["identifier"], "BH3");
    EXPECT_EQ(mutationsOf(holes[0]).at(0).operation, "create");

    // Both uuids are passed for removal below, but elsewhere belongs to h2 and must be left alone
    // when the records of h1 are replaced.
    exec("INSERT INTO log_records (uuid, data, record_type, location_uuid, version) VALUES "
         "('old', '{\"source\":\"defects\"}', 'defect_spacings', 'h1', 3), "
         "('elsewhere', '{}', 'defect_spacings', 'h2', 0)");
    const QStringList made = awaitTask(repo.replaceRecords("h1", "defect_spacings", {"old", "elsewhere"},
                                                           {{{"top_depth", 1}}, {{"top_depth", 2}}}));
    ASSERT_EQ(made.size(), 2);
    EXPECT_FALSE(row(db.logRecords(), "old"));
    EXPECT_TRUE(row(db.logRecords(), "elsewhere")) << "only the hole's own records go";
    // The removal is queued with the version the row had, read before the row is gone.
    EXPECT_EQ(mutationsOf("old").at(0).baseVersion, 3);
    EXPECT_EQ(row(db.logRecords(), made[1])->recordType, "defect_spacings");
    // The replacement removes one record and makes two but reports its hole once, and the batch of
    // new holes before it has reported nothing.
    EXPECT_EQ(editedHoles, QStringList{"h1"});

    // A refused write in the middle leaves every row and the queue as they were.
    const size_t queued = mutations().size();
    // With n changes queued, the first insert of the batch sees n rows and passes; the second sees
    // n + 1 and is refused. The failure therefore comes after the first hole was written, which is
    // the case a rollback has to cover.
    exec("CREATE TRIGGER third BEFORE INSERT ON mutations WHEN (SELECT COUNT(*) FROM mutations) >= " + std::to_string(queued + 1)
         + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_ANY_THROW(awaitTask(repo.createLocations("i1", {{{"identifier", "BH4"}}, {{"identifier", "BH5"}}})));
    // This trigger has to go first, or it would also refuse changes of the replacement below and
    // hide the failure meant there.
    exec("DROP TRIGGER third");
    // Here the record's own row is refused instead of its queue entry: the new record at depth 4
    // passes and the one at depth 5 fails. The record to be replaced must still be there
    // afterwards.
    exec("CREATE TRIGGER deep BEFORE INSERT ON log_records WHEN json_extract(NEW.data, '$.top_depth') = 5 "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_ANY_THROW(awaitTask(repo.replaceRecords("h1", "defect_spacings", {made[0]}, {{{"top_depth", 4}}, {{"top_depth", 5}}})));
    EXPECT_EQ(mutations().size(), queued);
    EXPECT_TRUE(row(db.logRecords(), made[0]));
    const auto locations = awaitTask(db.call([this](kit::Connection& c) { return db.locations().select(c); }));
    // Only BH2 and BH3 from the first batch remain; a third row would be BH4 left over from the
    // failed one.
    EXPECT_EQ(locations.size(), 2u);
}

TEST_F(Writes, CoreRunMakesItsSampleOnce)
{
    addHole("h1", "i1", {{"identifier", "BH01"}});
    // Reads the sample records afresh at each call, so results from before and after a save can be
    // compared as whole rows.
    auto samples = [&] {
        return awaitTask(db.call([this](kit::Connection& c) {
            return db.logRecords().select(c, kit::Condition::equals("record_type", QStringLiteral("samples")));
        }));
    };
    const QString run = awaitTask(repo.saveRecord({{"top_depth", 1.0}, {"bottom_depth", 2.5}}, "h1", "core_runs"));
    const auto first = samples();
    ASSERT_EQ(first.size(), 1u);
    // The sample's uuid is worked out from the run's uuid, so the sample that belongs to a run can
    // be found without a stored link.
    EXPECT_EQ(first[0].uuid, drelk::AutoSamples::uuidFor(run));
    EXPECT_EQ(mutationsOf(first[0].uuid).at(0).subjectType, "geo_subsurface_samples");
    awaitTask(repo.saveRecord({{"remarks", "again"}}, "h1", "core_runs", run));
    // Saving the same run again neither adds a second sample nor touches the first, as the whole
    // rows are still equal.
    EXPECT_EQ(samples(), first);
    // The last argument switches the automatic sample off. The strata record after it has the same
    // depths but is not a core run, so the count stays at 1 after both.
    awaitTask(repo.saveRecord({{"top_depth", 3.0}, {"bottom_depth", 4.0}}, "h1", "core_runs", std::nullopt, false));
    awaitTask(repo.saveRecord({{"top_depth", 3.0}, {"bottom_depth", 4.0}}, "h1", "strata"));
    EXPECT_EQ(samples().size(), 1u);
}

TEST_F(Writes, ProjectsAndLogs)
{
    // The name has blanks around it that must be trimmed, job_number holds nothing but blanks and
    // must be left out, and the city alone must be enough to form an address.
    const auto made = awaitTask(repo.createProject({{"name", "  Bridge  "}, {"job_number", "  "}, {"city", "Carlton"}},
                                                   {{"title", "Stage 1"}}));
    const Json project = kit::decodeDocument(row(db.projects(), made.project)->data);
    EXPECT_EQ(project["name"], "Bridge");
    EXPECT_FALSE(project.contains("job_number"));
    EXPECT_EQ(project["address"], "Carlton");
    const auto queued = mutations();
    ASSERT_EQ(queued.size(), 2u);
    // The project is queued before its log, which names the project as its parent; the order in
    // the queue keeps parent before child.
    EXPECT_EQ(queued[0].subjectType, "projects");
    EXPECT_EQ(queued[1].subjectType, "geo_subsurface_investigations");
    EXPECT_EQ(queued[1].parentUuid, made.project);
    const Json log = kit::decodeDocument(row(db.investigations(), made.log)->data);
    // The log carries a small copy of its project. The project has no number, so the copy holds an
    // empty text and not a missing key.
    EXPECT_EQ(log["project"], Json({{"uuid", kit::toStdString(made.project)}, {"number", ""}, {"name", "Bridge"}}));

    awaitTask(repo.updateLog(made.log, {{"coordinate_system", "MGA94 Zone 55"}}));
    // Nothing is given for the second log: it takes the coordinate system from the project's
    // earlier log, but its title from the project's name and not from "Stage 1".
    const QString second = awaitTask(repo.createLog(made.project, {}));
    const Json secondDocument = kit::decodeDocument(row(db.investigations(), second)->data);
    EXPECT_EQ(secondDocument["coordinate_system"], "MGA94 Zone 55");
    EXPECT_EQ(secondDocument["title"], "Bridge");
}

TEST_F(Writes, ProjectDocumentComposesAddressAndClient)
{
    struct Case {
        Json fields;
        Json address;
    };
    // Street and locality are joined by a comma, and the parts of the locality by blanks. The
    // country is given in the first case but does not appear in the address. Without parts the
    // result is an empty text, not null.
    for (const Case& c : std::vector<Case>{
             {{{"address", "12 Smith St"}, {"city", "Carlton"}, {"state", "VIC"}, {"zip_code", "3053"}, {"country", "AU"}},
              "12 Smith St, Carlton VIC 3053"},
             {{{"city", "Carlton"}}, "Carlton"},
             {Json::object(), ""}}) {
        const Json document = Repository::projectDocument(Json::object(), c.fields);
        EXPECT_EQ(document["address"], c.address) << c.fields.dump();
    }
    // A client name of blanks counts as no client, so the whole entry is null. With a real name
    // the entry is an object, even when its uuid is null.
    EXPECT_TRUE(Repository::projectDocument({}, {{"client_name", "  "}})["client"].is_null());
    EXPECT_EQ(Repository::projectDocument({}, {{"client_uuid", nullptr}, {"client_name", "Acme"}})["client"],
              Json({{"uuid", nullptr}, {"name", "Acme"}}));
    // A number that is already in the document wins over the one in the fields: P1 goes in as
    // stored, P2 as the new field, and P1 must come out.
    EXPECT_FALSE(Repository::projectDocument({{"number", "P1"}}, {{"number", "P2"}}).value("number", "") != "P1");
}

TEST_F(Writes, ArchiveCountsEachUnsentChangeOnce)
{
    exec("INSERT INTO projects (uuid, data, server_id) VALUES ('p1', '{\"name\":\"P\"}', 5)");
    exec("INSERT INTO investigations (uuid, data, project_uuid) VALUES ('i1', '{}', 'p1')");
    addHole("h1", "i1", {{"identifier", "BH1"}}, 11);
    awaitTask(repo.saveRecord({{"remarks", "x"}}, "h1", "strata"));
    // The saved record is both dirty and queued, two signs of the same change, and must count as
    // 1. The hole came in by SQL and adds nothing.
    EXPECT_EQ(awaitTask(repo.unsentUnderProject("p1")), 1);
    try {
        awaitTask(repo.archiveProject("p1"));
        // FAIL leaves the test at once, so the steps below run only if the archive call threw.
        FAIL() << "archived with an unsent change";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "1 change under this project have not reached the server yet. Sync first, then archive it.");
    }
    // A dirty record whose change is no longer queued still counts.
    exec("DELETE FROM mutations");
    EXPECT_EQ(awaitTask(repo.unsentUnderProject("p1")), 1);
    // With the queue empty and no dirty record left, nothing holds the archive back any more.
    exec("UPDATE log_records SET dirty = 0");
    awaitTask(repo.archiveProject("p1"));
    EXPECT_TRUE(kit::flag(kit::decodeDocument(row(db.projects(), "p1")->data), "is_archived"));
    // Archiving is itself a change to the project and is queued like other edits, as the newest
    // entry.
    EXPECT_EQ(mutations().back().subjectType, "projects");
}

TEST_F(Writes, HolesUpdateWithBaseVersionAndReportTheEdit)
{
    addHole("h1", "i1", {{"identifier", "BH1"}}, 4);
    exec("UPDATE locations SET version = 7");
    // saveLocation chooses by whether the row exists: h1 is stored, so this is an update with base
    // version 7. The uuid h2 further down has no row, so the same call creates the hole under the
    // given uuid.
    awaitTask(repo.saveLocation({{"final_depth", 12}}, "i1", "h1"));
    EXPECT_EQ(mutationsOf("h1").at(0).baseVersion, 7);
    EXPECT_EQ(editedHoles, QStringList{"h1"});
    EXPECT_EQ(awaitTask(repo.saveLocation({{"identifier", "BH2"}}, "i1", "h2")), "h2");
    EXPECT_EQ(mutationsOf("h2").at(0).operation, "create");
}

TEST_F(Writes, DeleteUnsentHoleTakesItsChildrenAndTheirChangesAlong)
{
    const QString hole = awaitTask(repo.createLocation("i1", {{"identifier", "BH1"}}));
    const QString photo = awaitTask(repo.addPhoto(hole, "jpeg", {{"caption", "core"}}, 30, 40));
    // The height comes before the name and the width comes last, an order that is easy to mix up
    // because both are plain numbers.
    const QString sheet = awaitTask(repo.addFieldSheet(hole, "png", 3508, "Sheet", 2480));
    const QString dcp = awaitTask(repo.createDcp(drelk::LocationOnDevice(*row(db.locations(), hole), {}, "device-1"),
                                                 {.blows = {3, 5}, .soilType = "clay"}));
    awaitTask(repo.deleteUnsentLocation(hole));
    // Nothing under this hole has been sent, so its queued creates are withdrawn and no delete
    // takes their place.
    EXPECT_TRUE(mutations().empty());
    EXPECT_FALSE(row(db.photos(), photo));
    EXPECT_FALSE(row(db.fieldSheets(), sheet));
    EXPECT_FALSE(row(db.dcpTests(), dcp));
    // The image files of photos and of field sheets are kept in one table under the uuid of their
    // owner, so both have to be removed with the hole.
    EXPECT_FALSE(row(db.photoFiles(), photo));
    EXPECT_FALSE(row(db.photoFiles(), sheet));
}

TEST_F(Writes, DeleteHoleRefusals)
{
    addHole("h1", "i1", {}, 3);
    addHole("h2", "i1", {});
    awaitTask(repo.saveRecord({{"top_depth", 0}}, "h2", "strata"));
    // h1 is refused for its server id, although it has no records; h2 has no server id and is
    // refused for its logged record. So each refusal is reached by its own condition.
    for (const auto& [hole, message] : std::vector<std::pair<QString, std::string>>{
             {"h1", "This hole is on the server; delete it in the web app."},
             {"h2", "This hole has logged records; delete them first."}}) {
        try {
            awaitTask(repo.deleteUnsentLocation(hole));
            // ADD_FAILURE records the failure without leaving the test, so the row is still
            // checked and the other case still runs.
            ADD_FAILURE() << "deleted " << hole.toStdString();
        } catch (const std::logic_error& e) {
            EXPECT_EQ(e.what(), message);
        }
        EXPECT_TRUE(row(db.locations(), hole));
    }
}

TEST_F(Writes, DeleteRecordSendsBaseVersionAndReportsTheHole)
{
    exec("INSERT INTO log_records (uuid, data, version, record_type, location_uuid) VALUES ('r1', '{}', 5, 'tests', 'h1')");
    awaitTask(repo.deleteRecord("r1"));
    // Deleting an unknown uuid is not an error. It must queue nothing and report no hole, which
    // the exact counts below confirm.
    awaitTask(repo.deleteRecord("nothing"));
    auto queued = mutations();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].operation, "delete");
    // The call receives only the uuid, so the kind, the base version and the hole all have to be
    // taken from the stored row before it goes.
    EXPECT_EQ(queued[0].subjectType, "geo_subsurface_tests");
    EXPECT_EQ(queued[0].baseVersion, 5);
    EXPECT_EQ(editedHoles, QStringList{"h1"});
}

TEST_F(Writes, PhotosAndSheetsQueueOnlyOnceUploaded)
{
    const QString photo = awaitTask(repo.addPhoto("h1", "jpeg", {{"taken_at", nullptr}}, 30, 40));
    auto stored = row(db.photos(), photo);
    EXPECT_FALSE(stored->dirty);
    EXPECT_FALSE(stored->uploaded);
    // A null taken_at is replaced with the fake clock's time when the photo is added.
    EXPECT_EQ(kit::decodeDocument(stored->data)["taken_at"], "2026-01-01T00:00:00.000Z");
    // Until the photo is uploaded, a change to it stays in the row: it is neither marked dirty nor
    // queued.
    awaitTask(repo.updatePhoto(photo, {{"caption", "a"}}));
    EXPECT_TRUE(mutations().empty());
    EXPECT_FALSE(row(db.photos(), photo)->dirty);
    // From here on the photo counts as uploaded with version 3, so the same kind of edit is marked
    // dirty and queued with that base version.
    exec("UPDATE photos SET uploaded = 1, version = 3");
    awaitTask(repo.updatePhoto(photo, {{"caption", "b"}}));
    EXPECT_TRUE(row(db.photos(), photo)->dirty);
    EXPECT_EQ(mutationsOf(photo).at(0).baseVersion, 3);

    const QString first = awaitTask(repo.addFieldSheet("h1", "a", 3508, "One", 2480));
    const QString second = awaitTask(repo.addFieldSheet("h1", "b", 3508, "Two", 2480));
    const Json secondDocument = kit::decodeDocument(row(db.fieldSheets(), second)->data);
    // The second sheet of a hole is numbered 2 and does not start as the active one.
    EXPECT_EQ(secondDocument["sort_order"], 2);
    EXPECT_EQ(secondDocument["is_active"], false);
    EXPECT_EQ(secondDocument["width"], 2480);
    EXPECT_EQ(row(db.photoFiles(), second)->height, 3508);
    awaitTask(repo.updateFieldSheet(second, {{"is_active", true}}));
    // Making the second sheet active must leave the first inactive, so a hole does not show two
    // active sheets. Neither is uploaded, so the first is not marked dirty and has no queued
    // change.
    EXPECT_EQ(kit::decodeDocument(row(db.fieldSheets(), first)->data)["is_active"], false);
    EXPECT_FALSE(row(db.fieldSheets(), first)->dirty);
    EXPECT_TRUE(mutationsOf(first).empty());
}

TEST_F(Writes, DcpAttributesAndStoredReadings)
{
    addHole("h1", "i1", {{"identifier", "BH1"}});
    const auto hole = drelk::LocationOnDevice(*row(db.locations(), "h1"), {}, "device-1");
    // An empty list of blows and a count of 0 are both refused, and nothing may be queued by then.
    // A zero would also leave the penetration per blow without a meaning, as it divides by the
    // count.
    EXPECT_THROW(awaitTask(repo.createDcp(hole, {})), std::invalid_argument);
    EXPECT_THROW(awaitTask(repo.createDcp(hole, {.blows = {2, 0}})), std::invalid_argument);
    EXPECT_TRUE(mutations().empty());
    const QString uuid =
        awaitTask(repo.createDcp(hole, {.blows = {3, 5, 8}, .notes = "  ", .refusal = true, .preDrillDepth = 0.25}));
    const Json attributes = kit::parseJson(kit::toStdString(mutationsOf(uuid).at(0).attributes));
    // The depth is converted to millimetres, 0.25 to 250.0, and compared as text because a number
    // comparison would not tell 250.0 from 250.
    EXPECT_EQ(attributes["pre_drill_depth_mm"].dump(), "250.0");
    EXPECT_FALSE(attributes.contains("notes"));
    EXPECT_FALSE(attributes.contains("tested_at"));
    // The readings are 100 mm apart, so the third stands at 300. The refusal is marked on the last
    // reading, and the sent reading has only these three keys, without the derived values kept in
    // the stored document.
    EXPECT_EQ(attributes["readings"][2], Json({{"blow_increment", 8}, {"scale_reading_mm", 300}, {"observation_type", "refusal"}}));
    const Json document = kit::decodeDocument(row(db.dcpTests(), uuid)->data);
    // A missing test time is left out of the sent attributes but stored as an explicit null.
    EXPECT_TRUE(document["tested_at"].is_null());
    // The first reading took 3 blows over 100 mm, which makes about 33.3 mm per blow.
    EXPECT_DOUBLE_EQ(document["readings"][0]["dcpi_mm_per_blow"].get<double>(), 100.0 / 3);
    EXPECT_EQ(document["readings"][2]["cumulative_penetration_mm"], 300);
    awaitTask(repo.deleteUnsentDcp(uuid));
    EXPECT_TRUE(mutationsOf(uuid).empty());
}

TEST_F(Writes, SectionsKeepKindAndSendNameAndDocument)
{
    const QString uuid = awaitTask(repo.createSection("p1", {{"schema", "s"}}, "A", "fence"));
    EXPECT_EQ(kit::decodeDocument(row(db.desktopSections(), uuid)->data)["kind"], "fence");
    // The extra key stands for content the save does not know about; it must come through the save
    // unchanged.
    exec("UPDATE desktop_sections SET version = 4, data = json_set(data, '$.extra', 1)");
    // Clears the queued create, so that the first entry found for this uuid below is the one made
    // by the save.
    exec("DELETE FROM mutations");
    awaitTask(repo.saveSection(uuid, {{"schema", "t"}}));
    const Json stored = kit::decodeDocument(row(db.desktopSections(), uuid)->data);
    EXPECT_EQ(stored["name"], "A");
    EXPECT_EQ(stored["kind"], "fence");
    EXPECT_EQ(stored["extra"], 1);
    const auto queued = mutationsOf(uuid).at(0);
    EXPECT_EQ(queued.baseVersion, 4);
    // The save sends the name along even though the caller gave none, but neither the kind nor the
    // extra key.
    EXPECT_EQ(kit::parseJson(kit::toStdString(queued.attributes)), Json({{"name", "A"}, {"document", {{"schema", "t"}}}}));
    awaitTask(repo.saveSection(uuid, {{"schema", "u"}}, QStringLiteral("Renamed")));
    EXPECT_EQ(kit::decodeDocument(row(db.desktopSections(), uuid)->data)["name"], "Renamed");
    const size_t queuedBefore = mutations().size();
    // Saving an unknown uuid does not throw and does not create the section: no row and no change
    // may result.
    awaitTask(repo.saveSection("missing", {}));
    EXPECT_EQ(mutations().size(), queuedBefore);
    EXPECT_FALSE(row(db.desktopSections(), "missing"));

    // A document without a name is saved as "Section"; a row the server never had is
    // updated without a base version.
    exec(R"(INSERT INTO desktop_sections (uuid, data, project_uuid) VALUES ('nameless', '{"kind":"surface"}', 'p1'))");
    awaitTask(repo.saveSection("nameless", {{"schema", "v"}}));
    EXPECT_EQ(kit::decodeDocument(row(db.desktopSections(), "nameless")->data),
              Json({{"kind", "surface"}, {"name", "Section"}, {"document", {{"schema", "v"}}}}));
    const auto nameless = mutationsOf("nameless").at(0);
    EXPECT_EQ(nameless.baseVersion, std::nullopt);
    // The parent is taken from the row's project column, as the save call is not given a project.
    EXPECT_EQ(nameless.parentUuid, "p1");
    EXPECT_EQ(kit::parseJson(kit::toStdString(nameless.attributes))["name"], "Section");

    const QString fresh = awaitTask(repo.createSection("p1", {}, "B"));
    // Without a kind the section is stored as "section", and the create sends the kind along,
    // unlike a later save.
    EXPECT_EQ(kit::decodeDocument(row(db.desktopSections(), fresh)->data)["kind"], "section");
    EXPECT_EQ(kit::parseJson(kit::toStdString(mutationsOf(fresh).at(0).attributes))["kind"], "section");
    awaitTask(repo.deleteSection(fresh));
    // The section was not sent yet, so deleting it takes its create out of the queue and puts no
    // delete in.
    EXPECT_TRUE(mutationsOf(fresh).empty());
    EXPECT_FALSE(row(db.desktopSections(), fresh));
}

} // namespace
} // namespace drelk_testing
