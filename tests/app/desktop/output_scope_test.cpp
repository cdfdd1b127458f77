// The output scope: the whole project, a chosen investigation or an open hole, with the
// label, the file name stem and the holes ticked at the start.
#include "app/desktop/output_scope.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;

namespace {

// Makes an investigation of project P. A null number leaves the key out of the data altogether,
// which is how the tests get an investigation without a number.
Investigation investigation(const QString& uuid, const Json& number)
{
    Json data = Json::object();
    if (!number.is_null())
        data["number"] = number;
    return Investigation{.uuid = uuid, .data = kit::encodeDocument(data), .projectUuid = QString("P")};
}

ProjectOnDevice project(std::vector<Investigation> investigations, bool onServer = true)
{
    Json data = {{"number", "P-12"}, {"name", "Bridge"}};
    Project row{.uuid = "P", .data = kit::encodeDocument(data)};
    // Without a server id the project's number is not used: the expected label is "Bridge" instead
    // of "P-12 · Bridge", and the stem is "Bridge" too.
    if (onServer)
        row.serverId = 40;
    return ProjectOnDevice(row, std::move(investigations));
}

// Makes a hole that has only an identifier and is tied to its investigation by uuid, the link by
// which holes are chosen for ticking.
LocationOnDevice hole(const QString& uuid, const QString& identifier, const QString& investigation)
{
    Location row{.uuid = uuid, .data = kit::encodeDocument(Json{{"identifier", kit::toStdString(identifier)}}),
        .investigationUuid = investigation};
    return LocationOnDevice(row, std::nullopt, "device");
}

// The workspace's maps for the projects given.
struct Rows {
    InvestigationDocuments investigations;
    HolesOnDevice holes;
    // Investigations come from the projects given, but the four holes are put in whatever those
    // are: one in A1, two in A2 and one in N.
    explicit Rows(const std::vector<ProjectOnDevice>& projects)
    {
        for (const auto& p : projects)
            for (const auto& i : p.investigations)
                investigations.emplace(i.uuid, kit::decodeDocument(i.data));
        for (auto h : {hole("H1", "BH01", "A1"), hole("H2", "BH02", "A2"), hole("H3", "BH03", "A2"), hole("H4", "BH04", "N")})
            holes.emplace(h.location.uuid, h);
    }
};

} // namespace

TEST(OutputScope, CasesOfProjectInvestigationAndHole)
{
    // The second number ends in a space, while the expected label and stem say "A2", so numbers
    // must be trimmed.
    const ProjectOnDevice three = project({investigation("A1", "A1"), investigation("A2", "A2 "), investigation("A3", "A3")});
    const ProjectOnDevice one = project({investigation("A2", "A2")});
    const ProjectOnDevice unsent = project({investigation("A2", "A2"), investigation("A3", "A3")}, false);
    const ProjectOnDevice unnumbered = project({investigation("N", nullptr)});
    // Uuid A2 also occurs in the projects left out here, and the map holds one entry for each
    // uuid. "choice without a project" finds its number through this map alone.
    const Rows rows({three, unnumbered});
    // Named copies, because the cases keep pointers to them and need them alive through the loop.
    const auto bh03 = rows.holes.at("H3");
    const auto bh04 = rows.holes.at("H4");

    // Hole, project and choice go in; the other fields are expected results. No `ticked` set means
    // no narrowing: A2 as the only investigation gives none, while A2 among three ticks H2 and H3.
    const struct {
        const char* name;
        const LocationOnDevice* hole;
        const ProjectOnDevice* project;
        std::optional<QString> chosen;
        std::optional<QString> investigation;
        QString label;
        QStringList logs;
        QString stem;
        std::optional<QSet<QString>> ticked;
    } cases[] = {
        {"nothing chosen", nullptr, nullptr, std::nullopt, std::nullopt, "", {}, "log", std::nullopt},
        {"a project not yet on the server", nullptr, &unsent, std::nullopt, std::nullopt, "Bridge", {"A2", "A3"}, "Bridge",
            std::nullopt},
        {"one investigation, no choice", nullptr, &one, std::nullopt, QString("A2"), "P-12 · Bridge", {"A2"}, "P-12",
            std::nullopt},
        {"three investigations, no choice", nullptr, &three, std::nullopt, std::nullopt, "P-12 · Bridge", {"A1", "A2", "A3"},
            "P-12", std::nullopt},
        {"choice A2 among three", nullptr, &three, QString("A2"), QString("A2"), "P-12 › A2", {"A1", "A2", "A3"}, "A2",
            QSet<QString>{"H2", "H3"}},
        {"choice A2, the only one", nullptr, &one, QString("A2"), QString("A2"), "P-12 › A2", {"A2"}, "A2", std::nullopt},
        {"choice without a project", nullptr, nullptr, QString("A2"), QString("A2"), "A2", {"A2"}, "A2", std::nullopt},
        {"a choice without a number", nullptr, &unnumbered, QString("N"), QString("N"), "P-12 › investigation", {"N"}, "P-12",
            std::nullopt},
        {"open hole BH03 of A2", &bh03, &three, std::nullopt, QString("A2"), "P-12 › BH03", {"A1", "A2", "A3"}, "A2-BH03",
            QSet<QString>{"H3"}},
        {"open hole without an investigation number", &bh04, &unnumbered, std::nullopt, QString("N"), "P-12 › BH04", {"N"},
            "BH04", QSet<QString>{"H4"}},
        {"open hole, unsent project", &bh03, &unsent, QString("A3"), QString("A2"), "Bridge › BH03", {"A2", "A3"},
            "A2-BH03", QSet<QString>{"H3"}},
    };
    for (const auto& c : cases) {
        // An open hole outranks the choice: in the last case A3 is chosen but BH03 belongs to A2,
        // so the scope is A2, the stem "A2-BH03" and only H3 is ticked.
        const OutputScope scope = outputScope(c.hole, c.project, c.chosen, rows.investigations, rows.holes);
        EXPECT_EQ(scope.investigation, c.investigation) << c.name;
        EXPECT_EQ(scope.label, c.label) << c.name;
        EXPECT_EQ(scope.logs, c.logs) << c.name;
        EXPECT_EQ(scope.stem, c.stem) << c.name;
        EXPECT_EQ(scope.ticked, c.ticked) << c.name;
    }
}
