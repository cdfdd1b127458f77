// What the ribbon acts on: the active project by the tree's choice, the active document
// and the hole in focus; the window's title from the project and the hole; and the
// names of the documents' tabs.
#include "app/desktop/documents_controller.h"
#include "app/desktop/workspace/document_title.h"
#include "app/desktop/workspace/workspace_focus.h"
#include "app/log/reference_store.h"
#include "core/src/db/document_codec.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;

namespace {

ProjectOnDevice project(const QString& uuid, const QString& number, const QString& name, const QStringList& logs)
{
    std::vector<Investigation> investigations;
    for (const QString& log : logs)
        investigations.push_back(Investigation{.uuid = log, .data = "{}", .projectUuid = uuid});
    kit::Json data = {{"number", number.toStdString()}, {"name", name.toStdString()}};
    return ProjectOnDevice(Project{.uuid = uuid, .data = kit::encodeDocument(data)}, investigations);
}

LocationOnDevice hole(const QString& uuid, const QString& log, const QString& identifier)
{
    const kit::Json data = {{"identifier", identifier.toStdString()}};
    return LocationOnDevice(Location{.uuid = uuid, .data = kit::encodeDocument(data), .investigationUuid = log}, {}, "me");
}

struct World {
    std::vector<ProjectOnDevice> projects{project("P1", "P-12", "Bridge", {"L1"}), project("P2", "", "Quarry", {"L2"})};
    HolesOnDevice holes{{"H1", hole("H1", "L1", "BH01")}, {"H2", hole("H2", "L2", "TP01")}};
    // The investigation documents name their projects, except L2's.
    InvestigationDocuments investigations{{"L1", kit::Json{{"project_uuid", "P1"}}}, {"L2", kit::Json::object()}};
    DocumentsController documents;

    std::optional<QString> active() const
    {
        const ProjectOnDevice* found = activeProject(documents, projects, holes, investigations);
        return found ? found->uuid() : std::nullopt;
    }
};

} // namespace

TEST(ActiveProject, FromChoiceDocumentAndHole)
{
    World w;
    EXPECT_EQ(w.active(), std::nullopt);
    // The projects list with nothing chosen: none.
    w.documents.show(DesktopDocument{.kind = DocumentKind::projects}, true);
    EXPECT_EQ(w.active(), std::nullopt);
    // A site map of P1 while a hole of P2 is open in another tab.
    w.documents.show(DesktopDocument{.kind = DocumentKind::details, .locationUuid = "H2"}, true);
    w.documents.show(DesktopDocument{.kind = DocumentKind::siteMap, .projectUuid = "P1"}, true);
    EXPECT_EQ(w.active(), "P1");
    // The hole's tab: its investigation's document gives none, the project holding the
    // investigation does.
    w.documents.activate(1);
    EXPECT_EQ(w.active(), "P2");
    // A hole chosen in the tree while a hole document is active.
    w.documents.choose(QStringLiteral("H1"));
    EXPECT_EQ(w.active(), "P1");
    // A hole of another project chosen in the tree while a project's page is active: the
    // hole's project, found through its investigation's document or the project holding it.
    w.documents.show(DesktopDocument{.kind = DocumentKind::summary, .projectUuid = "P1"}, true);
    w.documents.choose(QStringLiteral("H2"));
    EXPECT_EQ(w.active(), "P2");
    w.documents.show(DesktopDocument{.kind = DocumentKind::summary, .projectUuid = "P2"}, true);
    w.documents.choose(QStringLiteral("H1"));
    EXPECT_EQ(w.active(), "P1");
    // An investigation chosen; a project chosen; a project not on the device.
    w.documents.choose(std::nullopt, QStringLiteral("L2"));
    EXPECT_EQ(w.active(), "P2");
    w.documents.choose(std::nullopt, std::nullopt, QStringLiteral("P1"));
    EXPECT_EQ(w.active(), "P1");
    w.documents.choose(std::nullopt, std::nullopt, QStringLiteral("P9"));
    EXPECT_EQ(w.active(), std::nullopt);
}

TEST(WindowTitle, ProjectAndHole)
{
    const ProjectOnDevice numbered = project("P1", "P-12", "Bridge", {});
    const ProjectOnDevice unnumbered = project("P2", "", "Bridge", {});
    const LocationOnDevice bh01 = hole("H1", "L1", "BH01");
    EXPECT_EQ(windowTitle(nullptr, nullptr), "Kelvorand Borehole Logging");
    EXPECT_EQ(windowTitle(&numbered, &bh01), "P-12 Bridge — BH01");
    EXPECT_EQ(windowTitle(&unnumbered, &bh01), "Bridge — BH01");
    EXPECT_EQ(windowTitle(&numbered, nullptr), "P-12 Bridge");
    EXPECT_EQ(windowTitle(nullptr, &bh01), "BH01");
}

TEST(TabTitles, EveryKind)
{
    ReferenceStore store;
    store.loadBundledSchema();
    const Reference* reference = store.reference().get();
    TabNames names;
    names.holes.emplace("H1", hole("H1", "L1", "BH01"));
    names.projects = {{QStringLiteral("P1"), QStringLiteral("Bridge")}, {QStringLiteral("P0"), QString()},
        {std::nullopt, QStringLiteral("No project")}};
    names.sections = {{"S1", "A–A'"}, {"S2", "Section"}};
    const auto doc = [](DocumentKind kind, QString hole = {}, std::optional<QString> type = {},
                         std::optional<QString> project = {}, std::optional<QString> view = {}) {
        return DesktopDocument{.kind = kind, .locationUuid = hole, .recordType = type, .projectUuid = project, .view = view};
    };
    const struct {
        DesktopDocument document;
        QString title;
    } cases[] = {
        {doc(DocumentKind::details, "H1"), "BH01 details"},
        {doc(DocumentKind::details, "gone"), "… details"},
        {doc(DocumentKind::table, "H1", "strata"), "Strata · BH01"},
        {doc(DocumentKind::table, "H1", "tests", {}, "VST"), "VST (vane shear) · BH01"},
        {doc(DocumentKind::table, "H1", "tests", {}, "nothing"), "Tests · BH01"},
        {doc(DocumentKind::table, "H1", "made_up_type"), "made_up_type · BH01"},
        {doc(DocumentKind::photos, "H1"), "Photos · BH01"},
        {doc(DocumentKind::dcp, "H1"), "DCP · BH01"},
        {doc(DocumentKind::page, "H1"), "Log sheet · BH01"},
        {doc(DocumentKind::visualLog, "H1"), "Log sheet · BH01"},
        {doc(DocumentKind::projects), "Projects"},
        {doc(DocumentKind::project, {}, {}, "P1"), "Bridge"},
        {doc(DocumentKind::project, {}, {}, "P0"), ""},
        {doc(DocumentKind::project, {}, {}, "P9"), "Project"},
        {doc(DocumentKind::holes, {}, {}, "P0"), "Holes · "},
        {doc(DocumentKind::holes, {}, {}, "P9"), "Holes · project"},
        {doc(DocumentKind::projectTable, {}, "strata", "P1"), "Strata · all holes"},
        {doc(DocumentKind::siteMap, {}, {}, "P1"), "Site map · Bridge"},
        {doc(DocumentKind::charts, {}, {}, "P1"), "Charts · Bridge"},
        {doc(DocumentKind::summary, {}, {}, "P1"), "Summary · Bridge"},
        {doc(DocumentKind::site3d, {}, {}, "P1"), "3D view · Bridge"},
        {doc(DocumentKind::section, {}, "S1", "P1"), "Section A–A'"},
        {doc(DocumentKind::section, {}, "S2", "P1"), "Section Section"},
        {doc(DocumentKind::section, {}, "gone", "P1"), "Section "},
        {doc(DocumentKind::fence, {}, "S2", "P1"), "Section"},
        {doc(DocumentKind::fence, {}, "gone", "P1"), "Fence"},
        {doc(DocumentKind::materialSymbols), "Material Symbols"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tabTitle(c.document, names, reference), c.title) << c.document.id().toStdString();
}
