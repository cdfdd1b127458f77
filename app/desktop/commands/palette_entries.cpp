/*
 * Gathers one flat list of palette entries, each command, table, hole and section with the closure
 * that carries out the choice, and shows it over the desktop window. openPalette picks a record
 * schema, has paletteEntries build the list, then wraps the closures and waits for the palette to
 * close. The closures made here for documents hold copies of uuids but refer to the workspace's
 * DocumentsController, so they may run only while that controller lives.
 */
#include "app/desktop/commands/palette_entries.h"

#include "app/desktop/commands/command_table.h"
#include "app/desktop/documents_controller.h"
#include "app/log/record_schema.h"
#include "app/log/reference.h"
#include "app/log/reference_store.h"
#include "app/services.h"
#include "core/src/json_values.h"
#include "core/src/office/office_icons.h"

#include <algorithm>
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

// Gives an empty text for an unknown investigation and for a number that is absent or null, which
// joined then leaves out of the subtitle. The contains test has to come before the lookups, as
// indexing a const JSON object by an absent key is undefined.
QString investigationNumber(const InvestigationDocuments& investigations, const QString& uuid)
{
    const auto found = investigations.find(uuid);
    if (found == investigations.end() || !found->second.contains("number") || found->second["number"].is_null())
        return {};
    return kit::jsonText(found->second["number"]).trimmed();
}

// The separator stands only between two texts that are not empty, so a hole without an
// investigation number reads "Table" with no dot after it.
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
    // Room for each hole's tables and the hole itself: 20 commands, 3 holes and 5 record types
    // reserve 20 + 3 * 6 = 38. Sections come on top and may make the vector grow.
    out.reserve(commands.size() + holes.size() * (types.size() + 1));
    for (const kit::OfficeCommand& command : commands)
        out.push_back(kit::PaletteEntry{.title = command.label,
            .subtitle = command.tooltip,
            .icon = command.icon,
            .shortcut = kit::shortcutLabel(command),
            .enabled = command.isEnabled(),
            .run = command.run});

    // The holes in the order the holes stream gives them within an investigation: by
    // identifier, numbers within it compared as numbers.
    std::vector<const LocationOnDevice*> listed;
    listed.reserve(holes.size());
    for (const auto& [uuid, hole] : holes)
        listed.push_back(&hole);
    // The identifier leads, whatever the investigation; two holes with the same identifier are
    // ordered by uuid, so the order is the same at each opening.
    std::sort(listed.begin(), listed.end(), [](const LocationOnDevice* a, const LocationOnDevice* b) {
        const int order = naturalCompare(a->summary.identifier, b->summary.identifier);
        return order != 0 ? order < 0 : a->location.uuid < b->location.uuid;
    });
    const auto number = [&investigations](const LocationOnDevice& hole) {
        return investigationNumber(investigations, hole.location.investigationUuid);
    };
    const auto tables = [&](const LocationOnDevice& hole, bool open) {
        const QString head = open ? QStringLiteral("Table · open hole") : QStringLiteral("Table");
        const QString subtitle = joined(head, number(hole));
        for (const RecordTypePtr& type : types) {
            const DesktopDocument document{
                .kind = DocumentKind::table, .locationUuid = hole.location.uuid, .recordType = type->type};
            out.push_back(kit::PaletteEntry{.title = type->label + QStringLiteral(" · ") + hole.summary.identifier,
                .searchOnly = !open,
                .subtitle = subtitle,
                .icon = table,
                .run = [&documents, document] {
                    documents.show(document, true);
                    documents.focusActive();
                }});
        }
    };
    if (active)
        tables(*active, true);
    // The open hole was done above. It is told apart by uuid, not by address, as activeHole may
    // point to another object than the one in holes.
    for (const LocationOnDevice* hole : listed)
        if (!active || hole->location.uuid != active->location.uuid)
            tables(*hole, false);
    const kit::IconData spade = kit::icons::shovel();
    const kit::IconData cylinder = kit::icons::cylinder();
    for (const LocationOnDevice* hole : listed) {
        // The record type is asked for when the entry runs, so the hole opens on the type active
        // at that moment, or on strata when there is none. A hole without a final depth is shown
        // as 0.0 m.
        out.push_back(kit::PaletteEntry{.title = hole->summary.identifier,
            .subtitle = joined(number(*hole), depthText(hole->summary.finalDepth.value_or(0))),
            .icon = hole->summary.type == u"trial_pit" ? spade : cylinder,
            .run = [&documents, activeRecordType = workspace.activeRecordType, uuid = hole->location.uuid] {
                documents.show(DesktopDocument{.kind = DocumentKind::table, .locationUuid = uuid,
                                   .recordType = activeRecordType().value_or(QStringLiteral("strata"))},
                    true);
                documents.focusActive();
            }});
    }
    // Cross-sections and fences, found by the names they were saved under.
    const kit::IconData sectionIcon = kit::icons::chartAreaLine();
    const kit::IconData fenceIcon = kit::icons::box();
    for (const SectionOnDevice& site : workspace.sections()) {
        // A document without a kind counts as a section; one of another kind gets no entry.
        const QString kind = kit::textOr(site.data(), "kind", QStringLiteral("section"));
        const bool fence = kind == QLatin1String("fence");
        if (!fence && kind != QLatin1String("section"))
            continue;
        // No single hole is named here: locationUuid stays unset and the section's own uuid
        // travels in recordType.
        const DesktopDocument document{.kind = fence ? DocumentKind::fence : DocumentKind::section,
            .recordType = site.uuid(), .projectUuid = site.section.projectUuid};
        out.push_back(kit::PaletteEntry{.title = site.name(),
            .subtitle = fence ? QStringLiteral("Fence diagram") : QStringLiteral("Section"),
            .icon = fence ? fenceIcon : sectionIcon,
            .run = [&documents, document] {
                documents.show(document, true);
                documents.focusActive();
            }});
    }
    return out;
}

QCoro::Task<> openPalette(const CommandTable& table)
{
    CommandWorkspace& workspace = table.actions().workspace();
    const auto reference = workspace.services.reference().reference();
    // The loaded reference comes first, then the fallback. With neither, the empty schema still
    // lets the commands, holes and sections be listed.
    const RecordSchemaPtr schema
        = reference && reference->schema ? reference->schema : workspace.services.reference().fallbackSchema();
    std::vector<kit::PaletteEntry> entries
        = paletteEntries(table.commands(), schema ? *schema : *RecordSchema::empty(), workspace);
    QPointer<QWidget> window = workspace.window;
    if (!window)
        co_return;
    // The palette sits over the whole window: the workspace may go while it is open (a
    // revoked access signs out), and a choice then runs nothing of it.
    for (kit::PaletteEntry& entry : entries)
        if (entry.run)
            entry.run = [window, run = std::move(entry.run)] {
                // An entry with an empty run was left unwrapped, as calling it from here would
                // throw.
                if (window)
                    run();
            };
    auto showing = kit::showCommandPalette(window, std::move(entries));
    // Nothing of the table or the workspace is used after this wait, so this function lets either
    // go while the palette is open.
    co_await std::move(showing);
}

} // namespace drelk
