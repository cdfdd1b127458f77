// The import and the reading of field sheets against the real drelk-server: the AGS check
// made by the server, claims taken before the first write and given back after the sync,
// a hole claimed on another computer after planning, hole types that go in from the file
// and come back in the server's AGS file, and a sheet reading that the server answers with
// its reason.
#include "app/import/existing_holes.h"
#include "app/import/field_sheet_reading.h"
#include "app/import/first_value.h"
#include "app/import/import_run.h"
#include "app/log/import/ags_check.h"
#include "app/log/import/ags_file.h"
#include "core/src/api_exception.h"
#include "app/sync/claim_keeper.h"
#include "core/src/json_values.h"
#include "tests/server/fixture/local_server.h"
#include "app/sync/engine_for_claims.h"
#include "tests/support/synced_computer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMap>

using namespace drelk;
using testing_support::awaitTask;

namespace {

// A computer of the test with its claim keeper.
struct Desk {
    Desk(const testing_support::LocalServer& server)
        : computer(server, "ann@example.com")
        , engineClaims(computer.engine)
        , claims(computer.database, requestVia(computer.api), engineClaims, "Test device", computer.deviceUuid, kit::Clock::system())
    {
    }
    test::SyncedComputer computer;
    EngineForClaims engineClaims;
    ClaimKeeper claims;
};

const QString ags = QStringLiteral(
    "\"GROUP\",\"LOCA\"\r\n\"HEADING\",\"LOCA_ID\",\"LOCA_FDEP\"\r\n\"UNIT\",\"\",\"m\"\r\n\"TYPE\",\"ID\",\"2DP\"\r\n"
    "\"DATA\",\"BH-01\",\"10.00\"\r\n\"DATA\",\"BH02\",\"6.00\"\r\n\r\n"
    "\"GROUP\",\"ISPT\"\r\n\"HEADING\",\"LOCA_ID\",\"ISPT_TOP\",\"ISPT_NVAL\"\r\n\"UNIT\",\"\",\"m\",\"\"\r\n\"TYPE\",\"ID\",\"2DP\",\"0DP\"\r\n"
    "\"DATA\",\"BH-01\",\"1.50\",\"12\"\r\n\"DATA\",\"BH02\",\"3.00\",\"18\"\r\n");

// Holes of the kinds of a real upload: LOCA_TYPE codes of the AGS list, one combined,
// one that only its ABBR row describes and one that nothing describes.
const QString typedAgs = QStringLiteral(
    "\"GROUP\",\"ABBR\"\r\n\"HEADING\",\"ABBR_HDNG\",\"ABBR_CODE\",\"ABBR_DESC\"\r\n\"UNIT\",\"\",\"\",\"\"\r\n"
    "\"TYPE\",\"X\",\"X\",\"X\"\r\n\"DATA\",\"LOCA_TYPE\",\"TP\",\"Trial pit\"\r\n"
    "\"DATA\",\"LOCA_TYPE\",\"WS\",\"Window sample\"\r\n\"DATA\",\"LOCA_TYPE\",\"CP\",\"Cable percussion borehole\"\r\n"
    "\"DATA\",\"LOCA_TYPE\",\"XT\",\"Trial trench\"\r\n\r\n"
    "\"GROUP\",\"LOCA\"\r\n\"HEADING\",\"LOCA_ID\",\"LOCA_TYPE\",\"LOCA_FDEP\"\r\n\"UNIT\",\"\",\"\",\"m\"\r\n"
    "\"TYPE\",\"ID\",\"PA\",\"2DP\"\r\n\"DATA\",\"TP1\",\"TP\",\"2.00\"\r\n\"DATA\",\"WS1\",\"WS\",\"3.00\"\r\n"
    "\"DATA\",\"WS2\",\"WS\",\"3.00\"\r\n\"DATA\",\"CP1\",\"CP\",\"12.00\"\r\n\"DATA\",\"CR1\",\"CP+RC\",\"20.00\"\r\n"
    "\"DATA\",\"TT1\",\"XT\",\"1.50\"\r\n\"DATA\",\"ZZ1\",\"ZZ\",\"1.00\"\r\n");

class ImportAgainstServer : public ::testing::Test {
protected:
    ImportAgainstServer()
        : trust(server.caFile())
    {
        made = awaitTask(here.computer.repository.createProject(kit::Json { { "name", "Quarry" } }, kit::Json { { "number", "L1" } }));
        existing = awaitTask(here.computer.repository.createLocation(made.log, kit::Json { { "identifier", "BH-01" } }));
        here.computer.sync();
    }

    ImportPlan plan(const ImportDraft& draft, const QHash<QString, ExistingHole>& holes)
    {
        return ImportPlan::make(draft, holes, Overwrite::records, [](auto&&...) { return Problems {}; });
    }
    ImportRunOutcome run(const ImportPlan& plan, const QHash<QString, ExistingHole>& holes)
    {
        ImportRunParts parts { here.computer.repository, here.claims, [this] { ++syncsAsked; } };
        return awaitTask(runImport(parts, made.log, plan, holes));
    }
    // The status of the server's answer when the other computer claims the hole (and gives
    // the claim back at once): 409 while this computer holds it.
    int claimThere(const QString& hole)
    {
        try {
            awaitTask(there.computer.api.request(QStringLiteral("/locations/") + hole + QStringLiteral("/claim"),
                                                 kit::jsonRequest("POST", kit::Json::object())));
            kit::ApiRequest giveBack;
            giveBack.method = "DELETE";
            awaitTask(there.computer.api.request(QStringLiteral("/locations/") + hole + QStringLiteral("/claim"), giveBack));
            return 200;
        } catch (const kit::ApiException& refusal) {
            return refusal.statusCode;
        }
    }

    testing_support::LocalServer server;
    testing_support::TrustedCa trust;
    Desk here { server };
    Desk there { server };
    CreatedProject made;
    QString existing;
    int syncsAsked = 0; // the tests run the syncs themselves
};

} // namespace

TEST_F(ImportAgainstServer, ClaimsWhatItChangesAndGivesItBackAfterTheSync)
{
    const AgsReport report = awaitTask(checkAgs(here.computer.api, ags));
    EXPECT_TRUE(report.server);
    EXPECT_EQ(report.label, "AGS 4 format rules and the AGS 4.1.1 standard dictionary (the file gives no TRAN_AGS version)");
    EXPECT_FALSE(report.clean()); // no PROJ, TRAN, UNIT or TYPE group
    EXPECT_EQ(report.byRule().front().first, "AGS Format Rule 13");

    const ImportDraft draft = ImportDraft::fromAgs(AgsFile::parse(ags));
    const auto holes = awaitTask(loadExistingHoles(here.computer.repository, made.log, draft));
    const ImportRunOutcome outcome = run(plan(draft, holes), holes);
    ASSERT_FALSE(outcome.failure) << outcome.failure->toStdString();
    EXPECT_EQ(syncsAsked, 1);
    EXPECT_EQ(here.claims.releaseAfterSync(), QStringList { existing });
    EXPECT_EQ(claimThere(existing), 409);

    // Tests written by the import bring no automatic samples.
    const auto after = awaitTask(firstLocations(here.computer.repository, made.log));
    ASSERT_EQ(after.size(), 2u);
    for (const LocationOnDevice& hole : after) {
        const kit::Json records = awaitTask(firstRecords(here.computer.repository, hole.location.uuid));
        EXPECT_EQ(kit::listAt(records, "tests").size(), 1u) << hole.identifier().toStdString();
        EXPECT_TRUE(kit::listAt(records, "samples").empty()) << hole.identifier().toStdString();
    }

    here.computer.sync();
    const QDeadlineTimer deadline(10000);
    while (!here.claims.releaseAfterSync().isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(here.claims.releaseAfterSync().isEmpty());
    EXPECT_EQ(claimThere(existing), 200);
    const QString created = after[0].location.uuid == existing ? after[1].location.uuid : after[0].location.uuid;
    EXPECT_EQ(claimThere(created), 200); // never claimed
}

TEST_F(ImportAgainstServer, AHoleClaimedOnAnotherComputerAfterPlanningIsLeftAlone)
{
    const ImportDraft draft = ImportDraft::fromAgs(AgsFile::parse(ags));
    const auto holes = awaitTask(loadExistingHoles(here.computer.repository, made.log, draft));
    const ImportPlan planned = plan(draft, holes);
    there.computer.sync();
    auto rows = awaitTask(firstLocation(there.computer.repository, existing));
    ASSERT_TRUE(rows);
    awaitTask(there.claims.take(rows->location));

    const ImportRunOutcome outcome = run(planned, holes);
    EXPECT_EQ(outcome.leftAlone, QStringList { "BH-01 was left alone: Held by Test device." });
    EXPECT_TRUE(here.claims.releaseAfterSync().isEmpty());
    const kit::Json records = awaitTask(firstRecords(here.computer.repository, existing));
    EXPECT_TRUE(kit::listAt(records, "tests").empty());
}

TEST_F(ImportAgainstServer, HoleTypesGoInFromTheFileAndComeBackInTheExport)
{
    const ImportDraft draft = ImportDraft::fromAgs(AgsFile::parse(typedAgs));
    const auto holes = awaitTask(loadExistingHoles(here.computer.repository, made.log, draft));
    const ImportRunOutcome outcome = run(plan(draft, holes), holes);
    ASSERT_FALSE(outcome.failure) << outcome.failure->toStdString();
    QMap<QString, QString> types;
    QString ws2;
    for (const LocationOnDevice& hole : awaitTask(firstLocations(here.computer.repository, made.log))) {
        types.insert(hole.identifier(), hole.type());
        if (hole.identifier() == "WS2")
            ws2 = hole.location.uuid;
    }
    // A code of no known kind stays as it is, for the user to choose (never a borehole).
    EXPECT_EQ(types, (QMap<QString, QString> { { "BH-01", "borehole" }, { "TP1", "trial_pit" }, { "WS1", "borehole" },
                                               { "WS2", "borehole" }, { "CP1", "borehole" }, { "CR1", "borehole" },
                                               { "TT1", "trial_pit" }, { "ZZ1", "ZZ" } }));
    // A type chosen here after the import is the one the file gets.
    awaitTask(here.computer.repository.updateLocation(ws2, kit::Json { { "location_type", "trial_pit" } }));
    here.computer.sync();

    const kit::ApiResponse answer = awaitTask(here.computer.api.send(QStringLiteral("/investigations/") + made.log + QStringLiteral("/ags")));
    const QString text = QString::fromUtf8(answer.body);
    for (const char* row : { R"("DATA","TP1","TP",)", R"("DATA","WS1","WS",)", R"("DATA","WS2","TP",)", R"("DATA","CP1","CP",)",
                             R"("DATA","CR1","CP+RC",)", R"("DATA","TT1","XT",)", R"("DATA","ZZ1","ZZ",)",
                             R"("DATA","BH-01","",)" })
        EXPECT_TRUE(text.contains(QString::fromLatin1(row))) << row << "\n" << text.toStdString();
    // Each code with its ABBR row, described as the file described it, else in the words of
    // the standard list.
    for (const char* row : { R"("DATA","LOCA_TYPE","TP","Trial pit")", R"("DATA","LOCA_TYPE","WS","Window sample")",
                             R"("DATA","LOCA_TYPE","CP","Cable percussion borehole")", R"("DATA","LOCA_TYPE","RC","Rotary cored")",
                             R"("DATA","LOCA_TYPE","XT","Trial trench")", R"("DATA","LOCA_TYPE","ZZ","ZZ")" })
        EXPECT_TRUE(text.contains(QString::fromLatin1(row))) << row;
    for (const AgsBreach& breach : awaitTask(checkAgs(here.computer.api, text)).breaches)
        EXPECT_FALSE(breach.desc.contains(QStringLiteral("ABBR"))) << breach.desc.toStdString();
}

TEST_F(ImportAgainstServer, FieldSheetsGoUpBeforeTheServerReadsThemAndItsReasonArrives)
{
    const QString sheet = awaitTask(here.computer.repository.addFieldSheet(existing, QByteArray("\x89PNG sheet", 10), 2830, "BH-01.pdf p1", 2000));
    auto hole = awaitTask(firstLocation(here.computer.repository, existing));
    ASSERT_TRUE(hole);
    const FieldSheetCheck waiting = checkFieldSheets(*hole, awaitTask(firstFieldSheets(here.computer.repository, existing)));
    EXPECT_EQ(waiting.message, "1 page is still going up to the server. Wait for the sync to finish, then read them.");
    EXPECT_TRUE(waiting.syncFirst);

    here.computer.sync();
    const FieldSheetCheck ready = checkFieldSheets(*hole, awaitTask(firstFieldSheets(here.computer.repository, existing)));
    ASSERT_TRUE(ready.request) << ready.message.value_or("").toStdString();
    EXPECT_EQ(ready.request->sheets, QStringList { sheet });
    const ReadingOutcome read = awaitTask(runServerReading(here.computer.api, kit::Clock::system(),
                                                           fieldSheetReadingSteps(here.computer.api, *ready.request),
                                                           [] { return false; }, [](const QString&) {}));
    EXPECT_FALSE(read.answer);
    EXPECT_EQ(read.failure, "This server reads no handwritten field sheets; enter the log by hand.");
}
