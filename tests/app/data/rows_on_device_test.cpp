// Rows as the pages see them: the derived values of projects, investigations, holes and
// site documents, and the natural order of texts.

#include "app/data/rows_on_device.h"

#include "app/log/geology_unit.h"
#include "app/log/log_options.h"
#include "core/src/json_values.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using drelk::InvestigationOnDevice;
using drelk::LocationOnDevice;
using drelk::ProjectOnDevice;
using kit::Json;

// Wraps a JSON document as a stored project row. The row holds its document as text, so each case
// is dumped here and has to be parsed again by the getters.
drelk::Project project(const Json& document)
{
    return {.uuid = "p1", .data = kit::toQString(document.dump())};
}

// The job is passed as a bare document, not as a row. Leaving it out stands for an investigation
// that has no job.
InvestigationOnDevice investigation(const Json& document, std::optional<Json> job = std::nullopt)
{
    return {.investigation = {.uuid = "i1", .data = kit::toQString(document.dump())}, .job = std::move(job)};
}

// A hole the server knows under id 7, without a claim, seen from "device-1". No time is passed,
// since without a claim nothing can expire.
LocationOnDevice hole(const Json& document)
{
    return LocationOnDevice({.uuid = "h1", .data = kit::toQString(document.dump()), .serverId = 7}, std::nullopt,
                            "device-1");
}

TEST(NaturalOrder, ComparesDigitRunsAsNumbers)
{
    struct Case {
        QString a, b;
        int sign;
    };
    // The order ignores case and leading zeros, so 0 does not mean that the texts are identical:
    // "BH01" equals "bh1". The hyphen is no minus sign, or "BH-2" would come after "BH-10". "BH2"
    // goes before "BH 2", although a space has a lower character code than a digit. The last run
    // in "5" against 10000000000000000000000 is decided by '5' > '1', hence 1.
    for (const Case& c : std::vector<Case>{{"BH2", "bh10", -1},
                                           {"BH01", "bh1", 0},
                                           {"TP", "TP1", -1},
                                           {"1a", "a1", -1},
                                           {"BH2", "BH 2", -1},
                                           {"a", "a1", -1},
                                           {"A10", "a9", 1},
                                           {"x", "x", 0},
                                           // a run too long for 64 bits compares as text
                                           {"5", "10000000000000000000000", 1},
                                           // only ASCII digits count as numbers
                                           {"BH\u0662", "BH10", 1},
                                           {"BH-2", "BH-10", -1},
                                           {"", "a", -1},
                                           {"", "", 0}}) {
        const int order = drelk::naturalCompare(c.a, c.b);
        // Just the sign is compared: the subtraction turns any positive result into 1 and any
        // negative one into -1, so naturalCompare is free in the size of what it returns.
        EXPECT_EQ((order > 0) - (order < 0), c.sign) << c.a.toStdString() << " vs " << c.b.toStdString();
    }
}

TEST(ProjectOnDevice, WithoutARowEverythingIsEmpty)
{
    // With no row the getters still return usable values: a fixed name to show, empty texts, and
    // an empty object for the log options, so a page needs no branch of its own for a missing
    // project.
    const ProjectOnDevice none(std::nullopt, {});
    EXPECT_EQ(none.name(), "No project");
    EXPECT_EQ(none.number(), "");
    EXPECT_EQ(none.address(), "");
    EXPECT_EQ(none.clientName(), "");
    EXPECT_FALSE(none.officeUuid());
    EXPECT_FALSE(none.firmJobNumber());
    EXPECT_EQ(none.logOptions().values, Json::object());
    EXPECT_TRUE(none.designLines().empty());
    EXPECT_TRUE(none.geologyUnits().empty());
    EXPECT_FALSE(none.unsent());
}

TEST(ProjectOnDevice, DocumentGetters)
{
    struct Case {
        Json document;
        std::optional<QString> firmJobNumber;
        QString clientName;
    };
    // A job number is trimmed, and one of blanks counts as absent. The client's name comes from
    // "client" when that key is there, even if it is null or has no name; "client_name" is read
    // just when the key is missing. So {"client": null, "client_name": "Harbour Co"} gives an
    // empty name.
    for (const Case& c : std::vector<Case>{{{{"job_number", "   "}}, std::nullopt, ""},
                                           {{{"job_number", " 24-118 "}, {"client", {{"name", "Acme"}}}}, "24-118", "Acme"},
                                           {{{"client", nullptr}}, std::nullopt, ""},
                                           {{{"client", {{"uuid", "c"}}}}, std::nullopt, ""},
                                           // A row as the server sends it back; a client cleared here since.
                                           {{{"client_name", "Harbour Co"}, {"client_uuid", "c"}}, std::nullopt, "Harbour Co"},
                                           {{{"client", nullptr}, {"client_name", "Harbour Co"}}, std::nullopt, ""}}) {
        const ProjectOnDevice entry(project(c.document), {});
        EXPECT_EQ(entry.firmJobNumber(), c.firmJobNumber) << c.document.dump();
        EXPECT_EQ(entry.clientName(), c.clientName) << c.document.dump();
    }
    // The 3 is not an object and is dropped from the list, so two lines remain and "B" moves from
    // index 2 to index 1.
    Json list = Json::array();
    list.push_back(Json{{"name", "A"}});
    list.push_back(3);
    list.push_back(Json{{"name", "B"}});
    const ProjectOnDevice lines(project({{"design_lines", list}}), {});
    ASSERT_EQ(lines.designLines().size(), 2u);
    EXPECT_EQ(lines.designLines()[1]["name"], "B");
    // Log options of the wrong type raise an error, unlike the stray list entry above, which is
    // skipped.
    EXPECT_THROW(ProjectOnDevice(project({{"log_options", 5}}), {}).logOptions(), kit::JsonFormatError);
}

TEST(ProjectOnDevice, InvestigationsSortByNumberAsText)
{
    // Numbers compare as plain text here, not in natural order: "10" comes before "9" because '1'
    // is less than '9'. The investigation without a number sorts as empty, so the input order a,
    // b, c becomes c, a, b.
    const ProjectOnDevice entry(project({{"name", "P"}}),
                                {{.uuid = "a", .data = R"({"number":"10"})"},
                                 {.uuid = "b", .data = R"({"number":"9"})"},
                                 {.uuid = "c", .data = R"({})"}});
    EXPECT_EQ(entry.investigations[0].uuid, "c");
    EXPECT_EQ(entry.investigations[1].uuid, "a");
    EXPECT_EQ(entry.investigations[2].uuid, "b");
}

TEST(InvestigationOnDevice, ProjectNameJobAndSearch)
{
    // The job's "project" has a number but no name, so the name falls through to the job's
    // "project_name".
    const auto fromJob = investigation({{"title", "Stage 2"}}, Json{{"project", {{"number", "P"}}}, {"project_name", "Harbour"}});
    EXPECT_EQ(fromJob.projectName(), "Harbour");
    // A project name in the investigation's own document wins over the one from the job.
    EXPECT_EQ(investigation({{"project", {{"name", "Own"}}}}, Json{{"project_name", "Job's"}}).projectName(), "Own");
    EXPECT_EQ(investigation(Json::object()).status(), "draft");

    struct Case {
        QString query;
        bool matches;
    };
    // A blank query matches. Otherwise the query is looked for as one piece, ignoring case: "2
    // stage" fails although both words are in the title "Stage 2". "harb" matches through the
    // project name that came from the job.
    for (const Case& c : std::vector<Case>{{"  ", true}, {"STAGE", true}, {"2 stage", false}, {"harb", true}}) {
        EXPECT_EQ(fromJob.matches(c.query), c.matches) << c.query.toStdString();
    }
    // Just a JSON true makes it mine; the text "true" and a missing job do not.
    EXPECT_FALSE(investigation(Json::object(), Json{{"assigned", "true"}}).mine());
    EXPECT_FALSE(investigation(Json::object()).mine());
    EXPECT_TRUE(investigation(Json::object(), Json{{"assigned", true}}).mine());
}

TEST(LocationOnDevice, ClaimsCountOnlyWhileLive)
{
    // A fixed time is handed to the constructor, so the one-second edges below don't depend on the
    // clock.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'000'000, Qt::UTC);
    const drelk::Location synced{.uuid = "h1", .data = "{}", .serverId = 7};
    // The claim points at location 7, the server id of the synced hole, as claims name holes by
    // that id and not by uuid.
    auto claimOf = [](const char* device, std::optional<QDateTime> expires) {
        return drelk::Claim{.uuid = "c", .locationId = 7, .deviceUuid = QString::fromUtf8(device), .expiresAt = expires};
    };
    struct Case {
        std::optional<drelk::Claim> claim;
        bool claimKept, heldElsewhere;
    };
    // A claim is live while its expiry is later than now: one second ahead is kept, exactly now is
    // already dropped. A claim without an expiry stays live. A claim by this device is kept too,
    // but does not count as held elsewhere.
    for (const Case& c : std::vector<Case>{{std::nullopt, false, false},
                                           {claimOf("device-1", std::nullopt), true, false},
                                           {claimOf("device-2", now.addSecs(1)), true, true},
                                           {claimOf("device-2", now), false, false},
                                           {claimOf("device-2", now.addSecs(-1)), false, false}}) {
        const LocationOnDevice entry(synced, c.claim, "device-1", now);
        EXPECT_EQ(entry.claim.has_value(), c.claimKept);
        EXPECT_EQ(entry.heldElsewhere(), c.heldElsewhere);
        // A hole with no live claim counts as held here, so it stays open for work.
        EXPECT_EQ(entry.heldHere(), !c.heldElsewhere);
    }
    // A hole that was never sent has no server id for a claim to refer to, so even a claim that
    // does not expire is dropped.
    drelk::Location unsent = synced;
    unsent.serverId.reset();
    EXPECT_FALSE(LocationOnDevice(unsent, claimOf("device-2", std::nullopt), "device-1", now).claim);
}

TEST(LocationOnDevice, DayTypeStatusAndDepth)
{
    struct Case {
        Json document;
        std::optional<QString> day;
    };
    // The start date is used when "completed_at" is missing, not when it is empty: an empty text
    // gives no day at all. The text is returned as stored, including the trailing blank.
    for (const Case& c : std::vector<Case>{{{{"completed_at", ""}, {"started_at", "2024-05-01"}}, std::nullopt},
                                           {{{"started_at", "2024-05-01"}}, "2024-05-01"},
                                           {{{"completed_at", "2024-05-03 "}, {"started_at", "2024-05-01"}}, "2024-05-03 "},
                                           {Json::object(), std::nullopt}}) {
        EXPECT_EQ(hole(c.document).day(), c.day) << c.document.dump();
    }
    EXPECT_EQ(hole(Json::object()).type(), "borehole");
    EXPECT_EQ(hole(Json::object()).status(), "planned");
    EXPECT_EQ(hole(Json::object()).finalDepth(), 0.0);
    // A whole number in the document is read as a double as well.
    EXPECT_EQ(hole({{"final_depth", 12}}).finalDepth(), 12.0);
}

TEST(SectionOnDevice, NameAndDocumentDefaults)
{
    // The section's content sits under the "document" key inside the row's data, next to the name.
    // When the key is missing the getter returns an empty object, not null.
    const drelk::SectionOnDevice bare{{.uuid = "s", .data = "{}"}};
    EXPECT_EQ(bare.name(), "Section");
    EXPECT_EQ(bare.document(), Json::object());
    const drelk::SectionOnDevice full{{.uuid = "s", .data = R"({"name":"A-A","document":{"schema":"x"}})"}};
    EXPECT_EQ(full.name(), "A-A");
    EXPECT_EQ(full.document(), Json({{"schema", "x"}}));
}

} // namespace
