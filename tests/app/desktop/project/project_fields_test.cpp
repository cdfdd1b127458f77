// The project form's values and the matching of clients and similar projects, as tables
// of cases over documents in memory.
#include "app/desktop/project/project_fields.h"
#include "app/desktop/project/project_match.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;

#include "tests/app/desktop/desktop_test_support.h"

namespace {

// The first name is all lower case, so a match with "ACME Pty. Ltd" has to come from the key of
// the name and not from equal text.
const std::vector<ClientRef> clients{{"acme pty ltd", "u-acme"}, {"Harbour Co", "u-harbour"}};

// Puts the uuid both on the row and inside the encoded document, so the two agree. The document is
// taken by value, which leaves the caller's table of cases unchanged.
ProjectOnDevice project(const QString& uuid, Json document, std::optional<long long> serverId = {})
{
    document["uuid"] = kit::toStdString(uuid);
    return ProjectOnDevice(Project{.uuid = uuid, .data = kit::encodeDocument(document), .serverId = serverId}, {});
}

} // namespace

// Names are compared by nameKey: "ACME Pty. Ltd" and "acme pty ltd" both give "acmeptyltd". A text
// without ASCII letters or digits, such as "..." or "Äöü", has an empty key, and that matches no
// client.
TEST(ProjectFields, ClientIsMatchedByItsKey)
{
    struct Case {
        QString typed;
        std::optional<QString> help;
        // These are Json so that a case can expect null. The name is the trimmed text as typed,
        // even on a match: "  harbour co " gives the uuid "u-harbour" with the name "harbour co".
        Json uuid, name;
    };
    const std::vector<Case> cases{
        {"ACME Pty. Ltd", "The existing client “acme pty ltd”", "u-acme", "ACME Pty. Ltd"},
        {"  harbour co ", "The existing client “Harbour Co”", "u-harbour", "harbour co"},
        {"...", "A new client, added when this project reaches the server", nullptr, "..."},
        {"Äöü", "A new client, added when this project reaches the server", nullptr, "Äöü"},
        {"Acme Holdings", "A new client, added when this project reaches the server", nullptr, "Acme Holdings"},
        {"   ", std::nullopt, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ProjectFields fields = ProjectFields::forNewProject({}, {});
        fields.setText("name", "North");
        fields.setText("client", c.typed);
        EXPECT_EQ(fields.clientHelp(clients), c.help);
        // On a const Json, operator[] needs the key to exist, so both client keys must be written
        // even when their value is null.
        const Json attributes = fields.projectAttributes(clients);
        EXPECT_EQ(attributes["client_uuid"], c.uuid);
        EXPECT_EQ(attributes["client_name"], c.name);
    }
    EXPECT_FALSE(existingClient(clients, "!!!"));
    // The "Ç" is dropped, not turned into "c", along with the hyphen, the blanks and the full
    // stop.
    EXPECT_EQ(nameKey("Ça-va Ltd. 24"), "avaltd24");
}

TEST(ProjectFields, TheClientOfARowFromTheServerIsShownAndKept)
{
    // The server keeps the client as it was sent, under "client_name" and "client_uuid".
    ProjectFields fields =
        ProjectFields::of(Json{{"name", "North"}, {"client_name", "Harbour Co"}, {"client_uuid", "u-harbour"}}, Json::object());
    EXPECT_EQ(fields.text("client"), "Harbour Co");
    EXPECT_EQ(fields.clientUuid(), "u-harbour");
    // The values read from the two flat keys are also the ones changed() compares with, so a
    // project just loaded has nothing to save.
    EXPECT_FALSE(fields.changed());
    // Once changed here, the "client" map is the client.
    const ProjectFields cleared =
        ProjectFields::of(Json{{"client", nullptr}, {"client_name", "Harbour Co"}}, Json::object());
    // A null "client" still counts as present and means no client, so "client_name" must not show
    // through.
    EXPECT_EQ(cleared.text("client"), "");
}

// chooseClient keeps the uuid of the chosen client, a later setText on "client" drops it, and
// changes() then looks the typed name up again by its key.
TEST(ProjectFields, ChosenClientIsDroppedByTypingAndFoundAgainByName)
{
    ProjectFields fields = ProjectFields::of(Json{{"name", "North"}}, Json::object());
    fields.setText("client", "ac");
    const auto offered = fields.clientSuggestions(clients);
    // "ac" occurs in "acme pty ltd" but not in "Harbour Co". The assertion ends the test before
    // offered[0] could read from an empty list.
    ASSERT_EQ(offered.size(), 1u);
    fields.chooseClient(offered[0]);
    EXPECT_EQ(fields.clientHelp(clients), "An existing client");
    EXPECT_EQ(fields.changes(clients).project, (Json{{"client_uuid", "u-acme"}, {"client_name", "acme pty ltd"}}));

    fields.setText("client", "Acme Pty Ltd.");
    EXPECT_FALSE(fields.clientUuid());
    EXPECT_EQ(fields.changes(clients).project, (Json{{"client_uuid", "u-acme"}, {"client_name", "Acme Pty Ltd."}}));
    fields.setText("client", "Acme Holdings");
    // No client has this key, so the patch carries an explicit null uuid beside the new name
    // instead of leaving the uuid out.
    EXPECT_EQ(fields.changes(clients).project, (Json{{"client_uuid", nullptr}, {"client_name", "Acme Holdings"}}));

    // The suggestions hold the typed text, in the list's order, never more than 8.
    std::vector<ClientRef> many;
    // All twelve names contain "depot", four more than may be offered. The search text below has
    // blanks and capitals, which must not matter.
    for (int i = 0; i < 12; ++i)
        many.push_back({QStringLiteral("Depot %1").arg(i), QStringLiteral("u%1").arg(i)});
    fields.setText("client", " DEPOT ");
    const auto eight = fields.clientSuggestions(many);
    ASSERT_EQ(eight.size(), 8u);
    EXPECT_EQ(eight.front().name, "Depot 0");
    fields.setText("client", "");
    EXPECT_TRUE(fields.clientSuggestions(many).empty());
}

TEST(ProjectFields, ChangesOfAnExistingProject)
{
    // Client and address are nested maps here, while the form's keys and the patches are flat:
    // "city" is read from "site", and a changed client is written as "client_uuid" and
    // "client_name". There is no "state", so that field loads as "".
    const Json document{{"name", "North pit"}, {"job_number", "E24600.G03"}, {"client", {{"uuid", "u-acme"}, {"name", "acme pty ltd"}}},
        {"site", {{"address", "1 Quay St"}, {"city", "Hobart"}}}, {"description", "Stage one"}};
    const Json log{{"coordinate_system", "MGA2020 Zone 55"}, {"vertical_datum", "AHD"}};
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, QString>> typed;
        Json project, log;
    };
    // Texts are compared trimmed, so "  North pit " is no change. An emptied job number is patched
    // as null, whereas a new project sends it as "". The datum belongs to the investigation and
    // leaves the project's patch empty.
    const std::vector<Case> cases{
        {"blanks alone", {{"name", "  North pit "}, {"city", "Hobart  "}}, Json::object(), Json::object()},
        {"job number emptied", {{"job_number", ""}}, {{"job_number", nullptr}}, Json::object()},
        {"datum alone", {{"vertical_datum", "Local datum"}}, Json::object(), {{"vertical_datum", "Local datum"}}},
        {"name alone", {{"name", "North quarry"}}, {{"name", "North quarry"}}, Json::object()},
        {"client emptied", {{"client", " "}}, {{"client_uuid", nullptr}, {"client_name", nullptr}}, Json::object()},
        {"typed back", {{"state", "TAS"}, {"state", ""}}, Json::object(), Json::object()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a freshly loaded form, and its texts are set in the listed order.
        // "typed back" therefore ends at "", the loaded value, and yields no patch.
        ProjectFields fields = ProjectFields::of(document, log);
        for (const auto& [key, text] : c.typed)
            fields.setText(key, text);
        const ProjectPatches patches = fields.changes(clients);
        EXPECT_EQ(patches.project, c.project);
        EXPECT_EQ(patches.log, c.log);
        EXPECT_EQ(fields.changed(), !c.project.empty() || !c.log.empty());
        // saved() makes the present values the new base of comparison, so the same texts do not
        // give a second patch.
        fields.saved();
        EXPECT_FALSE(fields.changed());
        EXPECT_TRUE(fields.changes(clients).project.empty());
    }
}

TEST(ProjectFields, LoadedValuesAndDefaults)
{
    // An investigation without a coordinate system or datum shows none as its own.
    const ProjectFields existing = ProjectFields::of(Json{{"name", "North"}, {"site", "not a map"}, {"job_number", 12}},
        Json{{"vertical_datum", "AHD"}});
    EXPECT_EQ(existing.text("coordinate_system"), "");
    EXPECT_EQ(existing.text("vertical_datum"), "AHD");
    EXPECT_EQ(existing.text("address"), "");
    // A value of the wrong type reads as empty, here the number 12 and above it the "site" that is
    // no map. Neither counts as a change.
    EXPECT_EQ(existing.text("job_number"), "");
    EXPECT_FALSE(existing.changed());

    ProjectFields standard = ProjectFields::forNewProject({}, {});
    EXPECT_EQ(standard.logAttributes(), (Json{{"coordinate_system", "GDA2020 / MGA"}, {"vertical_datum", "AHD"}}));
    const ProjectFields last = ProjectFields::forNewProject(QString("MGA2020 Zone 56"), QString("Local datum"));
    EXPECT_EQ(last.logAttributes(), (Json{{"coordinate_system", "MGA2020 Zone 56"}, {"vertical_datum", "Local datum"}}));

    // A new project's attributes keep empty texts as "".
    standard.setText("name", " North ");
    EXPECT_EQ(standard.projectAttributes(clients),
        (Json{{"name", "North"}, {"job_number", ""}, {"address", ""}, {"city", ""}, {"state", ""}, {"zip_code", ""},
            {"description", ""}, {"client_uuid", nullptr}, {"client_name", nullptr}}));
    EXPECT_EQ(standard.snapshot().begin().key(), "name");

    EXPECT_EQ(ProjectFields::offered(ProjectFields::verticalDatums(), "").size(), 4);
    EXPECT_EQ(ProjectFields::offered(ProjectFields::coordinateSystems(), "zone 5").size(), 10);
    // With its leading blank this text finds no datum, whereas the client suggestions do find
    // "Depot 0" for " DEPOT ".
    EXPECT_EQ(ProjectFields::offered(ProjectFields::verticalDatums(), " ahd"), QStringList{});
}

TEST(SimilarProjects, Scores)
{
    struct Case {
        const char* what;
        QString site, name;
        Json document;
        // Absent means that the project is not returned at all, not that it scores 0.
        std::optional<double> score;
    };
    // A name's key must have 5 characters to count as contained, so "Rive" with 4 fails. "Dam" is
    // shorter still but is a whole word of "Dam Upgrade", which gives 0.7. Inside an address the
    // limit is higher: "Quays" fails where "Quayside" scores 0.8. "BH" finds nothing even against
    // an equal name.
    const std::vector<Case> cases{
        {"an equal key", "", "acme-road upgrade", {{"name", "ACME Road Upgrade"}}, 1.0},
        {"containment of 5 or more", "", "Riverside", {{"name", "Riverside Upgrade Works"}}, 0.8},
        {"the project's key inside", "", "Riverside Upgrade Works", {{"name", "Riverside"}}, 0.8},
        {"a short key is not contained", "", "Rive", {{"name", "Riverside"}}, std::nullopt},
        {"a short key by shared words", "", "Dam", {{"name", "Dam Upgrade"}}, 0.7},
        {"shared words", "", "Riverside Stage 2", {{"name", "Riverside Upgrade"}}, 0.7},
        {"a key inside the address", "", "Quayside", {{"name", "Harbour"}, {"address", "12 Quayside Drive, Port"}}, 0.8},
        {"a 5-character key inside the address", "", "Quays", {{"name", "Harbour"}, {"address", "Quays Road"}}, std::nullopt},
        {"a site prefix", "12 Harbour", "Something else", {{"name", "Wharf"}, {"address", "12 Harbour Rd, Port"}}, 0.9},
        {"site words", "Salamanca Hobart", "", {{"name", "Wharf"}, {"address", "3 Salamanca Pl, Hobart"}}, 0.6},
        {"a short key without a site", "", "BH", {{"name", "BH"}}, std::nullopt},
        {"no match", "", "Northern", {{"name", "Southern"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto similar = similarProjects({project("p1", c.document)}, c.site, c.name);
        if (!c.score) {
            EXPECT_TRUE(similar.empty());
            continue;
        }
        ASSERT_EQ(similar.size(), 1u);
        EXPECT_NEAR(similar[0].score, *c.score, 1e-9);
    }
}

TEST(SimilarProjects, BestFiveInOrderAndRowlessEntriesSkipped)
{
    std::vector<ProjectOnDevice> projects{ProjectOnDevice(std::nullopt, {})};
    for (int i = 1; i <= 6; ++i)
        projects.push_back(project(QStringLiteral("d%1").arg(i), {{"name", "Depot Upgrade"}}));
    // Index 3 lies behind the entry without a row, d1 and d2, so only the score can bring "exact"
    // to the front. Its key equals "depot" and outranks "Depot Upgrade". The six others tie and
    // keep their given order, and the limit of five drops d5 and d6.
    projects.insert(projects.begin() + 3, project("exact", {{"name", "depot"}}));
    const auto similar = similarProjects(projects, "", "Depot");
    ASSERT_EQ(similar.size(), 5u);
    QStringList order;
    // uuid() is empty for an entry without a project row, so the dereference relies on such
    // entries having been skipped.
    for (const auto& entry : similar)
        order << *entry.project.uuid();
    EXPECT_EQ(order, (QStringList{"exact", "d1", "d2", "d3", "d4"}));
}
