#include "app/desktop/commands/palette_entries.h"

#include "app/desktop/commands/command_table.h"
#include "app/desktop/documents_controller.h"
#include "app/log/record_schema.h"
#include "app/log/reference.h"
#include "app/log/reference_store.h"
#include "app/services.h"
#include "core/src/json_values.h"
#include "core/src/office/office_icons.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// "12.0 m", "7.25 m": one decimal for a whole depth, two otherwise.
QString depthText(double depth)
{
    const bool whole = depth == std::floor(depth);
    return QString::number(depth, 'f', whole ? 1 : 2) + QStringLiteral(" m");
}

QString investigationNumber(const InvestigationDocuments& investigations, const QString& uuid)
{
    const auto found = investigations.find(uuid);
    if (found == investigations.end() || !found->second.contains("number") || found->second["number"].is_null())
        return {};
    return kit::jsonText(found->second["number"]).trimmed();
}

QString joined(const QString& head, const QString& tail)
{
    if (head.isEmpty())
        return tail;
    return tail.isEmpty() ? head : head + QStringLiteral(" · ") + tail;
}

} // namespace

std::vector<kit::PaletteEntry> paletteEntries(const std::vector<kit::OfficeCommand>& commands,
    const RecordSchema& schema, CommandWorkspace& workspace)
{
    const HolesOnDevice& holes = workspace.holes();
    const InvestigationDocuments& investigations = workspace.investigations();
    const LocationOnDevice* active = workspace.activeHole();
    const std::vector<RecordTypePtr>& types = schema.types();
    DocumentsController& documents = workspace.documents;
    const kit::IconData table = kit::icons::table();

    std::vector<kit::PaletteEntry> out;
    out.reserve(commands.size() + holes.size() * (types.size() + 1));
    for (const kit::OfficeCommand& command : commands)
        out.push_back(kit::PaletteEntry{.title = command.label,
            .subtitle = command.tooltip,
            .icon = command.icon,
            .shortcut = kit::shortcutLabel(command),
            .enabled = command.isEnabled(),
            .run = command.run});

    // Each hole's document is decoded once, for its identifier, kind and depth.
    struct Hole {
        QString uuid, identifier, number;
        kit::Json document;
    };
    std::vector<Hole> listed;
    listed.reserve(holes.size());
    std::optional<Hole> activeListed;
    for (const auto& [uuid, hole] : holes) {
        kit::Json document = hole.data();
        Hole entry{uuid, kit::textOr(document, "identifier"),
            investigationNumber(investigations, hole.location.investigationUuid), std::move(document)};
        if (active && uuid == active->location.uuid)
            activeListed = entry;
        listed.push_back(std::move(entry));
    }
    const auto tables = [&](const Hole& hole, bool open) {
        const QString head = open ? QStringLiteral("Table · open hole") : QStringLiteral("Table");
        for (const RecordTypePtr& type : types) {
            const DesktopDocument document{.kind = DocumentKind::table, .locationUuid = hole.uuid, .recordType = type->type};
            out.push_back(kit::PaletteEntry{.title = type->label + QStringLiteral(" · ") + hole.identifier,
                .searchOnly = !open,
                .subtitle = joined(head, hole.number),
                .icon = table,
                .run = [&documents, document] { documents.show(document, true); }});
        }
    };
    if (activeListed)
        tables(*activeListed, true);
    for (const Hole& hole : listed)
        if (!activeListed || hole.uuid != activeListed->uuid)
            tables(hole, false);
    const kit::IconData spade = kit::icons::shovel();
    const kit::IconData cylinder = kit::icons::cylinder();
    for (const Hole& hole : listed) {
        const bool pit = kit::textOr(hole.document, "location_type", QStringLiteral("borehole")) == u"trial_pit";
        const double depth = kit::readNumber(hole.document, "final_depth").value_or(0.0);
        out.push_back(kit::PaletteEntry{.title = hole.identifier,
            .subtitle = joined(hole.number, depthText(depth)),
            .icon = pit ? spade : cylinder,
            .run = [&documents, activeRecordType = workspace.activeRecordType, uuid = hole.uuid] {
                documents.show(DesktopDocument{.kind = DocumentKind::table, .locationUuid = uuid,
                                   .recordType = activeRecordType().value_or(QStringLiteral("strata"))},
                    true);
            }});
    }
    return out;
}

QCoro::Task<> openPalette(const CommandTable& table)
{
    CommandWorkspace& workspace = table.actions().workspace();
    const auto reference = workspace.services.reference().reference();
    const RecordSchemaPtr schema
        = reference && reference->schema ? reference->schema : workspace.services.reference().fallbackSchema();
    std::vector<kit::PaletteEntry> entries
        = paletteEntries(table.commands(), schema ? *schema : *RecordSchema::empty(), workspace);
    QPointer<QWidget> window = workspace.window;
    if (!window)
        co_return;
    co_await kit::showCommandPalette(window, std::move(entries));
}

} // namespace drelk
