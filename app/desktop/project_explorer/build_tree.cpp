/*
 * Flattens projects, investigations, holes and their views into one list of rows, in display
 * order, where `depth` gives the nesting and `id` ties a row to the expanded set. `buildTree`
 * hands its inputs to a `Builder`, which adds the recent block and then each project in turn. A
 * project is filtered against the search before its row is written, since that row depends on what
 * lies below it. Children are written only under open rows. A search opens projects and
 * investigations by itself, but holes still follow the expanded set.
 */
#include "app/desktop/project_explorer/build_tree.h"

#include "app/log/log_options.h"
#include "app/log/project_type.h"
#include "app/log/record_schema.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace drelk {

namespace {

const QString dot = QStringLiteral(" · ");

// Empty parts are dropped before joining, so a missing number or title leaves no stray separator.
QString joined(const QStringList& parts)
{
    QStringList kept;
    for (const QString& part : parts)
        if (!part.isEmpty())
            kept << part;
    return kept.join(dot);
}

// Reserving the full length first keeps this to one allocation, which counts because it runs for
// every listed hole.
QString prefixed(QLatin1StringView prefix, const QString& uuid)
{
    QString id;
    id.reserve(prefix.size() + uuid.size());
    id.append(prefix).append(uuid);
    return id;
}

// A final depth as the hole row shows it: one decimal for whole metres, two otherwise.
// Digits are written by hand for the common depths, as a tree of thousands of holes
// writes one for each; negative, huge and near-half values go through QString::number,
// whose exact rounding decides them.
QString depthText(double depth)
{
    const auto general = [depth] {
        const bool whole = depth == static_cast<double>(static_cast<long long>(depth));
        return QString::number(depth, 'f', whole ? 1 : 2) + QLatin1StringView(" m");
    };
    // The sign bit is tested as well because minus zero passes `depth >= 0.0`.
    if (!(depth >= 0.0 && depth < 1e6) || std::signbit(depth))
        return general();
    const double below = std::floor(depth * 100.0);
    const double fraction = depth * 100.0 - below;
    const bool whole = depth == std::floor(depth);
    // Multiplying by 100 can push a value to the wrong side of a half, so anything this close is
    // left to the exact conversion: 0.125 gives 12.5 and goes that way.
    if (!whole && std::abs(fraction - 0.5) < 1e-6)
        return general();
    // `units` holds tenths for whole metres and hundredths otherwise. 12 becomes 120 and reads
    // "12.0 m"; 12.347 gives 1234 with fraction 0.7, rounds up to 1235 and reads "12.35 m".
    auto units = static_cast<long long>(whole ? depth * 10.0 : fraction < 0.5 ? below : below + 1.0);
    // Filled from the end backwards, as the digits come out lowest first. The longest result,
    // "1000000.00 m", takes 12 of the 24 places.
    char16_t text[24];
    int at = 24;
    text[--at] = u'm';
    text[--at] = u' ';
    for (int digit = 0; digit < (whole ? 1 : 2); ++digit, units /= 10)
        text[--at] = static_cast<char16_t>(u'0' + units % 10);
    text[--at] = u'.';
    // Runs at least once so that depths under a metre keep their leading zero: 0.05 has no units
    // left here and still reads "0.05 m".
    do {
        text[--at] = static_cast<char16_t>(u'0' + units % 10);
        units /= 10;
    } while (units > 0);
    // The length is passed because the buffer has no terminator.
    return QString(reinterpret_cast<const QChar*>(text + at), 24 - at);
}

// A hole the tree shows.
struct KeptHole {
    // Points into the caller's hole list, which must stay unchanged while the tree is built.
    const LocationOnDevice* hole;
    bool unsent;
};

// Collects the rows of one tree. It keeps references and pointers to the caller's arguments
// instead of copies, so it must not outlive them, and it is used up by `take`, which moves the
// rows out.
class Builder {
public:
    Builder(const HoleCountsByHole& counts, const QSet<QString>& expanded, const TreeHoles& holes,
            const kit::Json& projectTypes, const RecordSchema& schema, const QString& search,
            const TreeSections& sections, size_t projectRows)
        : allCounts_(counts), expanded_(expanded), projectTypes_(projectTypes), schema_(schema),
          search_(search.trimmed().toLower())
    {
        // Gathered once up front, since `unsent` asks about every listed hole, while the full
        // counts are needed only under open ones.
        for (const auto& [uuid, c] : counts)
            if (c.unsent > 0)
                unsentHoles_.insert(uuid);
        size_t holeCount = 0;
        for (const auto& [uuid, list] : holes) {
            // Only the address of each list is stored, keyed by the investigation uuid that
            // `project` looks up.
            holes_.insert(uuid, &list);
            holeCount += list.size();
        }
        // An estimate that spares regrowth of a large list; rows under expanded holes and views
        // may still exceed it.
        rows_.reserve(holeCount + projectRows);
        for (const auto& [uuid, list] : sections)
            sections_.insert(uuid, &list);
        // Ids of rows inside a hole, such as "hole:U/group:G", share the prefix, so the slash test
        // keeps only the holes themselves.
        for (const QString& id : expanded)
            if (id.startsWith(QLatin1StringView("hole:")) && id.indexOf(QLatin1Char('/')) < 0)
                openHoles_.push_back(id);
    }

    bool searching() const { return !search_.isEmpty(); }

    void recentBlock(const std::vector<ProjectOnDevice>& recent)
    {
        // Leaving here also skips the "All projects" heading, which is needed only to set the full
        // list apart from the recent one.
        if (searching() || recent.empty())
            return;
        rows_.push_back({.id = QStringLiteral("heading:recent"), .label = QStringLiteral("Recent"),
                         .kind = TreeNodeKind::heading});
        // The "recent:" prefix keeps these ids distinct from the "project:" row of the same
        // project further down. They are not expandable and have no children.
        for (const ProjectOnDevice& p : recent)
            rows_.push_back({.id = QStringLiteral("recent:") + p.uuid().value_or(QString()),
                             .label = treeProjectLabel(p), .kind = TreeNodeKind::project, .project = p,
                             .icon = TreeIcon::closedFolder});
        rows_.push_back({.id = QStringLiteral("heading:all"), .label = QStringLiteral("All projects"),
                         .kind = TreeNodeKind::heading});
    }

    void project(const ProjectOnDevice& p);

    std::vector<TreeNode> take() { return std::move(rows_); }

private:
    struct Kept {
        const Investigation* log;
        kit::Json document;
        std::vector<KeptHole> holes;
    };

    // The counts by hole are looked up only under an expanded hole, so the map of them is
    // made on the first such lookup.
    long long count(const QString& hole, const QString& key)
    {
        // An empty `counts_` beside a filled `allCounts_` means the lookup has not been built yet.
        if (counts_.isEmpty() && !allCounts_.empty()) {
            counts_.reserve(static_cast<qsizetype>(allCounts_.size()));
            for (const auto& [uuid, c] : allCounts_)
                counts_.insert(uuid, &c);
        }
        const HoleCounts* c = counts_.value(hole, nullptr);
        // A hole without an entry counts as having no records.
        return c ? c->of(key) : 0;
    }
    // Few holes are open at a time: comparing with each is cheaper than hashing the id
    // of every hole listed.
    bool holeOpen(const QString& id) const
    {
        // Past eight open holes the hash lookup takes over. Both branches give the same answer, as
        // `openHoles_` was filled from `expanded_`.
        if (openHoles_.size() > 8)
            return expanded_.contains(id);
        return std::find(openHoles_.begin(), openHoles_.end(), id) != openHoles_.end();
    }
    // A hole is unsent when its own row has changes or when its counts report unsent records, so
    // editing a record marks the hole even if the hole row is untouched.
    bool unsent(const LocationOnDevice& hole) const
    {
        return hole.location.dirty || unsentHoles_.contains(hole.location.uuid);
    }
    void holeRows(const KeptHole& kept, const Investigation& log, const ProjectType& type);
    void holeChildren(const LocationOnDevice& hole, const ProjectType& type);
    void projectViews(const ProjectOnDevice& p, const QString& uuid, const ProjectType& type, long long holeCount);

    // The members from here to `schema_` are borrowed from the caller, apart from nothing being
    // written back through them.
    const HoleCountsByHole& allCounts_;
    const QSet<QString>& expanded_;
    const kit::Json& projectTypes_;
    const RecordSchema& schema_;
    // Trimmed and lower-cased once in the constructor; each text it is compared with must be
    // lower-cased too.
    QString search_;
    QHash<QString, const HoleCounts*> counts_;
    QSet<QString> unsentHoles_;
    std::vector<QString> openHoles_;
    QHash<QString, const std::vector<LocationOnDevice>*> holes_;
    QHash<QString, const std::vector<SectionOnDevice>*> sections_;
    // Rows are only ever appended, so the order of the calls is the order on screen.
    std::vector<TreeNode> rows_;
};

// Works in two passes. The first decides which investigations and holes survive the search; the
// second writes the rows. They cannot be merged, because the project row comes first yet depends
// on whether anything below was kept and is unsent.
void Builder::project(const ProjectOnDevice& p)
{
    const ProjectType type = ProjectType::of(p.logOptions(), projectTypes_);
    // A project without a uuid still needs a usable id, and gets "project:none".
    const QString uuid = p.uuid().value_or(QStringLiteral("none"));
    const QString id = prefixed(QLatin1StringView("project:"), uuid);
    // The three texts are joined with spaces and searched as one, so a search may run from the end
    // of the name into the number.
    const bool projectMatches =
        searching() &&
        (p.name() + QLatin1Char(' ') + p.number() + QLatin1Char(' ') + p.clientName()).toLower().contains(search_);

    std::vector<Kept> kept;
    long long holeCount = 0;
    for (const Investigation& log : p.investigations) {
        const auto* list = holes_.value(log.uuid, nullptr);
        // Counts holes before the search filter; the total is shown beside the holes table.
        if (list)
            holeCount += static_cast<long long>(list->size());
        kit::Json document = kit::decodeDocument(log.data);
        const bool logMatches =
            searching() && (kit::textOr(document, "number") + QLatin1Char(' ') + kit::textOr(document, "title"))
                               .toLower()
                               .contains(search_);
        Kept entry{.log = &log, .document = std::move(document), .holes = {}};
        if (list) {
            // A match on the project or the investigation brings in all its holes; otherwise each
            // hole must match by its own identifier.
            const bool all = !searching() || projectMatches || logMatches;
            for (const LocationOnDevice& hole : *list)
                if (all || hole.summary.identifier.toLower().contains(search_))
                    entry.holes.push_back({&hole, unsent(hole)});
        }
        // An investigation that matches by itself is kept even with no holes, while one that does
        // not needs at least one matching hole.
        if (!searching() || !entry.holes.empty() || logMatches || projectMatches)
            kept.push_back(std::move(entry));
    }
    // Nothing has been written yet, so leaving here removes the project from the search results
    // entirely.
    if (searching() && kept.empty())
        return;

    // Search results would be hidden in collapsed folders, so a search opens the project whatever
    // the expanded set says.
    const bool open = searching() || expanded_.contains(id);
    // The mark climbs upwards: a change in the project row, an investigation or a kept hole shows
    // on the project, so it is visible while the folder is closed.
    bool projectUnsent = p.project && p.project->dirty;
    for (const Investigation& log : p.investigations)
        projectUnsent = projectUnsent || log.dirty;
    for (const Kept& k : kept)
        for (const KeptHole& h : k.holes)
            projectUnsent = projectUnsent || h.unsent;

    // `log` is filled only when there is exactly one investigation, as with several the project
    // row could not stand for one of them.
    rows_.push_back({.id = id,
                     .label = treeProjectLabel(p),
                     .kind = TreeNodeKind::project,
                     .project = p,
                     .detail = p.project && !p.project->serverId
                                   ? std::optional<QString>(QStringLiteral("not yet synced"))
                                   : std::nullopt,
                     .icon = open ? TreeIcon::openFolder : TreeIcon::closedFolder,
                     .expandable = true,
                     .log = p.investigations.size() == 1 ? std::optional(p.investigations.front()) : std::nullopt,
                     .unsent = projectUnsent});
    if (!open)
        return;

    for (const Kept& k : kept) {
        const Investigation& log = *k.log;
        bool logUnsent = log.dirty;
        for (const KeptHole& h : k.holes)
            logUnsent = logUnsent || h.unsent;
        // One without a number or title (as a new project's first one may come back from
        // the server) is still a "New investigation", never a blank row.
        QString label =
            log.serverId ? joined({kit::textOr(k.document, "number").trimmed(), kit::textOr(k.document, "title").trimmed()})
                         : joined({QStringLiteral("New investigation"), kit::textOr(k.document, "title").trimmed()});
        // Reached for an investigation with a server id whose number and title are both blank; the
        // other branch above always has text.
        if (label.isEmpty())
            label = QStringLiteral("New investigation");
        const QString logId = prefixed(QLatin1StringView("log:"), log.uuid);
        rows_.push_back({.id = logId,
                         .depth = 1,
                         .label = label,
                         .kind = TreeNodeKind::log,
                         .project = p,
                         .detail = kit::textOr(k.document, "status") == QLatin1String("final")
                                       ? std::optional<QString>(QStringLiteral("final"))
                                       : std::nullopt,
                         .icon = TreeIcon::document,
                         .expandable = true,
                         .log = log,
                         .unsent = logUnsent});
        // Holes appear under a search without the investigation being expanded, the same rule as
        // for the project.
        if (searching() || expanded_.contains(logId))
            for (const KeptHole& h : k.holes)
                holeRows(h, log, type);
    }
    // The views belong to a project row and do not take part in the search, so they are left out
    // when either condition fails.
    if (p.project && !searching())
        projectViews(p, uuid, type, holeCount);
}

// Fills the row in place instead of building it and moving it in, as this is the row written most
// often in a large tree.
void Builder::holeRows(const KeptHole& kept, const Investigation& log, const ProjectType& type)
{
    const LocationOnDevice& hole = *kept.hole;
    const HoleSummary& summary = hole.summary;
    const QString& uuid = hole.location.uuid;
    TreeNode& row = rows_.emplace_back();
    row.id = prefixed(QLatin1StringView("hole:"), uuid);
    row.depth = 2;
    row.label = summary.identifier;
    row.kind = TreeNodeKind::hole;
    if (summary.finalDepth)
        row.detail = depthText(*summary.finalDepth);
    // Every type other than a trial pit gets the borehole icon.
    row.icon = summary.type == QLatin1String("trial_pit") ? TreeIcon::testPit : TreeIcon::borehole;
    row.expandable = true;
    row.document = DesktopDocument{.kind = DocumentKind::details, .locationUuid = uuid};
    row.hole = hole;
    row.log = log;
    row.unsent = kept.unsent;
    // A claim held by this device is not shown as a lock. A claim by another device is named ahead
    // of the office lock when both apply.
    if (hole.claim && hole.claim->deviceUuid != hole.deviceUuid)
        row.lockedBy = hole.claim->deviceName.value_or(QStringLiteral("another device"));
    else if (summary.locked)
        row.lockedBy = QStringLiteral("the office (locked)");
    // This must stay last: `holeChildren` appends to `rows_`, which may move its storage and leave
    // `row` dangling.
    if (holeOpen(row.id))
        holeChildren(hole, type);
}

// Writes the rows under one open hole: two fixed sheets, the schema's groups with their tables and
// views, then DCP and photos. Each id extends the hole's own, so the open state of a group is
// remembered separately for every hole.
void Builder::holeChildren(const LocationOnDevice& hole, const ProjectType& type)
{
    const QString uuid = hole.location.uuid;
    const QString base = QStringLiteral("hole:") + uuid;
    const auto item = [&](const QString& suffix, const QString& label, TreeIcon icon, DocumentKind kind,
                          std::optional<QString> detail = std::nullopt) {
        rows_.push_back({.id = base + suffix, .depth = 3, .label = label, .detail = std::move(detail), .icon = icon,
                         .document = DesktopDocument{.kind = kind, .locationUuid = uuid}, .hole = hole});
    };
    item(QStringLiteral("/details"), QStringLiteral("Location details"), TreeIcon::pin, DocumentKind::details);
    item(QStringLiteral("/page"), QStringLiteral("Log sheet"), TreeIcon::layers, DocumentKind::page);

    for (const SchemaGroup& group : schema_.groups()) {
        std::vector<RecordTypePtr> listed;
        long long sum = 0;
        for (const RecordTypePtr& t : schema_.inGroup(group.key)) {
            const long long n = count(uuid, t->type);
            // A table hidden for this project type is still listed once the hole has records in
            // it, so existing data stays reachable.
            if (type.hiddenTables.contains(t->type) && n < 1)
                continue;
            listed.push_back(t);
            sum += n;
        }
        // A group whose tables are all hidden and empty would open onto nothing, so it gets no
        // row.
        if (listed.empty())
            continue;
        // The tables were gathered first because the group row shows their sum: tables with 3 and
        // 4 records give "7", and a sum of zero shows no figure.
        const QString groupId = base + QStringLiteral("/group:") + group.key;
        rows_.push_back({.id = groupId, .depth = 3, .label = group.label,
                         .detail = sum != 0 ? std::optional(QString::number(sum)) : std::nullopt,
                         .icon = TreeIcon::closedFolder, .expandable = true, .hole = hole});
        if (!expanded_.contains(groupId))
            continue;
        for (const RecordTypePtr& t : listed) {
            const QString tableId = base + QStringLiteral("/table:") + t->type;
            rows_.push_back({.id = tableId, .depth = 4, .label = t->label,
                             .detail = QString::number(count(uuid, t->type)), .icon = TreeIcon::table,
                             .document = DesktopDocument{.kind = DocumentKind::table, .locationUuid = uuid,
                                                         .recordType = t->type},
                             .hole = hole});
            for (const SchemaView& view : t->views) {
                // Counts for a view are kept under the table's type and the view's value with a
                // colon between them, beside the plain type that counts the whole table.
                const long long n = count(uuid, t->type + QLatin1Char(':') + view.value);
                if (type.hiddenTests.contains(view.value) && n == 0)
                    continue;
                rows_.push_back({.id = tableId + QLatin1Char('/') + view.value, .depth = 5, .label = viewLabel(*t, view),
                                 .detail = QString::number(n), .icon = TreeIcon::table,
                                 .document = DesktopDocument{.kind = DocumentKind::table, .locationUuid = uuid,
                                                             .recordType = t->type, .view = view.value},
                                 .hole = hole});
            }
        }
    }
    // DCP shows a figure only from one upwards, while photos always show theirs, even zero.
    const long long dcp = count(uuid, QStringLiteral("dcp"));
    item(QStringLiteral("/dcp"), QStringLiteral("DCP"), TreeIcon::table, DocumentKind::dcp,
         dcp >= 1 ? std::optional(QString::number(dcp)) : std::nullopt);
    item(QStringLiteral("/photos"), QStringLiteral("Photos"), TreeIcon::picture, DocumentKind::photos,
         QString::number(count(uuid, QStringLiteral("photos"))));
}

// Writes the "Project views" folder and what is open inside it. Apart from the folders, its rows
// carry the project's uuid in their document, which is how a view knows what to cover.
void Builder::projectViews(const ProjectOnDevice& p, const QString& uuid, const ProjectType& type,
                           long long holeCount)
{
    const QString base = QStringLiteral("project:") + uuid;
    rows_.push_back({.id = base + QStringLiteral("/views"), .depth = 1, .label = QStringLiteral("Project views"),
                     .project = p, .icon = TreeIcon::closedFolder, .expandable = true});
    if (!expanded_.contains(base + QStringLiteral("/views")))
        return;
    const auto view = [&](const QString& suffix, const QString& label, TreeIcon icon, DocumentKind kind,
                          std::optional<QString> detail = std::nullopt) {
        rows_.push_back({.id = base + suffix, .depth = 2, .label = label, .detail = std::move(detail), .icon = icon,
                         .document = DesktopDocument{.kind = kind, .projectUuid = uuid}});
    };
    view(QStringLiteral("/holes"), QStringLiteral("Holes table"), TreeIcon::table, DocumentKind::holes,
         QString::number(holeCount));
    view(QStringLiteral("/map"), QStringLiteral("Site map"), TreeIcon::map, DocumentKind::siteMap);
    view(QStringLiteral("/charts"), QStringLiteral("Charts"), TreeIcon::chart, DocumentKind::charts);
    view(QStringLiteral("/site3d"), QStringLiteral("3D view"), TreeIcon::cube, DocumentKind::site3d);
    view(QStringLiteral("/summary"), QStringLiteral("Summary"), TreeIcon::report, DocumentKind::summary);

    // "All holes" has an id of its own under the project, so it opens and closes independently of
    // the views folder around it.
    const QString all = base + QStringLiteral("/all");
    rows_.push_back({.id = all, .depth = 2, .label = QStringLiteral("All holes"), .project = p,
                     .icon = TreeIcon::closedFolder, .expandable = true});
    if (expanded_.contains(all)) {
        for (const RecordTypePtr& t : schema_.types()) {
            // No counts are looked up at project level, so a hidden table is left out here even if
            // some hole has records in it and lists it.
            if (type.hiddenTables.contains(t->type))
                continue;
            const QString tableId = all + QLatin1Char('/') + t->type;
            rows_.push_back({.id = tableId, .depth = 3, .label = t->label, .icon = TreeIcon::table,
                             .document = DesktopDocument{.kind = DocumentKind::projectTable, .recordType = t->type,
                                                         .projectUuid = uuid}});
            for (const SchemaView& v : t->views) {
                if (type.hiddenTests.contains(v.value))
                    continue;
                rows_.push_back({.id = tableId + QLatin1Char('/') + v.value, .depth = 4, .label = viewLabel(*t, v),
                                 .icon = TreeIcon::table,
                                 .document = DesktopDocument{.kind = DocumentKind::projectTable,
                                                             .recordType = t->type, .projectUuid = uuid,
                                                             .view = v.value}});
            }
        }
    }

    // A project absent from the section map has neither sections nor fences, and its rows end
    // here.
    const auto* list = sections_.value(uuid, nullptr);
    if (!list)
        return;
    // A section whose data has no kind is treated as a plain cross section. Kinds other than
    // "section" and "fence" get no row.
    const auto kindOf = [](const SectionOnDevice& s) { return kit::textOr(s.data(), "kind", QStringLiteral("section")); };
    std::vector<const SectionOnDevice*> crossSections;
    bool sectionsUnsent = false;
    // Collected before anything is written, as the folder row needs both the number of sections
    // and whether one of them is unsent.
    for (const SectionOnDevice& s : *list)
        if (kindOf(s) == QLatin1String("section")) {
            crossSections.push_back(&s);
            sectionsUnsent = sectionsUnsent || s.section.dirty;
        }
    if (!crossSections.empty()) {
        const QString sectionsId = base + QStringLiteral("/sections");
        rows_.push_back({.id = sectionsId, .depth = 2, .label = QStringLiteral("Sections"), .project = p,
                         .detail = QString::number(crossSections.size()), .icon = TreeIcon::section,
                         .expandable = true, .unsent = sectionsUnsent});
        // The children's ids start with "/section:" directly under the project, not under the
        // folder's "/sections".
        if (expanded_.contains(sectionsId))
            for (const SectionOnDevice* s : crossSections)
                rows_.push_back({.id = base + QStringLiteral("/section:") + s->uuid(), .depth = 3,
                                 .label = s->name(), .icon = TreeIcon::section,
                                 .document = DesktopDocument{.kind = DocumentKind::section, .recordType = s->uuid(),
                                                             .projectUuid = uuid},
                                 .unsent = s->section.dirty});
    }
    // Fences follow as rows beside the "Sections" folder, so they show even when it is closed or
    // absent.
    for (const SectionOnDevice& s : *list)
        if (kindOf(s) == QLatin1String("fence"))
            rows_.push_back({.id = base + QStringLiteral("/section:") + s.uuid(), .depth = 2, .label = s.name(),
                             .icon = TreeIcon::cube,
                             .document = DesktopDocument{.kind = DocumentKind::fence, .recordType = s.uuid(),
                                                         .projectUuid = uuid},
                             .unsent = s.section.dirty});
}

} // namespace

// Finds the label by looking up the view's value among the options of the type's view field. The
// preset is the fallback when there is no such field, no matching option or only a blank label.
QString viewLabel(const RecordTypeSchema& type, const SchemaView& view)
{
    if (const FieldSpec* field = type.viewField ? type.field(*type.viewField) : nullptr)
        for (const FieldOption& option : field->options)
            if (option.value == view.value && !option.label.isEmpty())
                return option.label;
    return view.preset;
}

QString treeProjectLabel(const ProjectOnDevice& project)
{
    // A project row without a server id has its number left out, and only the name is shown. A
    // project with no row at all keeps its number.
    const bool numbered = !project.project || project.project->serverId;
    return joined({numbered ? project.number() : QString(), project.name()});
}

// The recent block has to be added before the projects, since it ends with the heading that
// introduces them. Projects keep the order they are given in.
std::vector<TreeNode> buildTree(const HoleCountsByHole& counts, const QSet<QString>& expanded, const TreeHoles& holes,
                                const kit::Json& projectTypes, const std::vector<ProjectOnDevice>& projects,
                                const std::vector<ProjectOnDevice>& recent, const RecordSchema& schema,
                                const QString& search, const TreeSections& sections)
{
    // Room for every hole and, per project, its row, its investigations and its collapsed views.
    size_t projectRows = recent.size() + 2;
    for (const ProjectOnDevice& p : projects)
        projectRows += p.investigations.size() + 2;
    Builder builder(counts, expanded, holes, projectTypes, schema, search, sections, projectRows);
    builder.recentBlock(recent);
    for (const ProjectOnDevice& p : projects)
        builder.project(p);
    return builder.take();
}

} // namespace drelk
