/*
 * Builds the list of items a tree row offers and pops it up as a menu. Which items appear depends
 * on the row's kind, on the optional parts it carries and on whether its investigation is still
 * open. Each item's action holds copies of what it needs, so it still works after the tree has
 * been rebuilt under an open menu. The make button and the make menu filter this same list by its
 * isNew mark, so they agree with the full menu.
 */
#include "app/desktop/project_explorer/tree_menu.h"

#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"

#include <QMenu>

namespace drelk {

namespace {

bool isOpen(const std::optional<Investigation>& log)
{
    // Any status but "final" counts as open; a row without an investigation does not.
    return log && kit::textOr(kit::decodeDocument(log->data), "status") != QLatin1String("final");
}

// The base of a whole project's file names: its number once it is on the server.
QString projectBaseName(const ProjectOnDevice& project)
{
    return project.project && project.project->serverId ? project.number() : project.name();
}

} // namespace

QString logNumber(const Investigation& log)
{
    const kit::Json document = kit::decodeDocument(log.data);
    auto number = document.find("number");
    // A missing number and an explicit null are treated alike, so file names and labels get a word
    // in either case.
    if (number == document.end() || number->is_null())
        return QStringLiteral("log");
    return kit::jsonText(*number);
}

std::vector<TreeMenuItem> treeMenu(const TreeNode& row, const TreeMenuActions& a)
{
    std::vector<TreeMenuItem> items;
    const auto add = [&](const QString& label, std::function<void()> action, bool isNew = false) {
        items.push_back({label, std::move(action), isNew});
    };
    // A project row can offer new holes too, but only when it carries an investigation of its own;
    // that one receives the hole.
    const bool makeHoles = (row.kind == TreeNodeKind::project || row.kind == TreeNodeKind::log) && isOpen(row.log);
    if (makeHoles) {
        const Investigation log = *row.log;
        add(QStringLiteral("New borehole"), [a, log] { a.newHole(log, QStringLiteral("borehole")); }, true);
        add(QStringLiteral("New test pit"), [a, log] { a.newHole(log, QStringLiteral("trial_pit")); }, true);
    }
    // The group without a project row fails the last test and gets none of these items, since they
    // need a project uuid or a project to act on.
    if (row.kind == TreeNodeKind::project && row.project && row.project->project) {
        const ProjectOnDevice p = *row.project;
        const QString uuid = p.project->uuid;
        add(QStringLiteral("New investigation (stage)\u2026"), [a, p] { a.newLog(p); }, true);
        add(QStringLiteral("New cross-section\u2026"), [a, p] { a.newSection(p); }, true);
        add(QStringLiteral("New fence diagram\u2026"), [a, p] { a.newFence(p); }, true);
        add(QStringLiteral("Holes table"),
            [a, uuid] { a.showKept({.kind = DocumentKind::holes, .projectUuid = uuid}); });
        add(QStringLiteral("Site map"), [a, uuid] { a.showKept({.kind = DocumentKind::siteMap, .projectUuid = uuid}); });
        add(QStringLiteral("Project details"), [a, p] { a.openProject(p); });
        if (!p.investigations.empty()) {
            QStringList logs;
            std::vector<std::pair<QString, QString>> labels;
            // The uuids and labels are gathered in the same order. Labels are needed here because
            // one file covers several investigations; the export of a single one passes none.
            for (const Investigation& log : p.investigations) {
                logs << log.uuid;
                labels.emplace_back(log.uuid, logNumber(log));
            }
            const QString name = projectBaseName(p);
            add(QStringLiteral("Log sheets PDF\u2026"),
                [a, name, logs, labels] { a.logSheets(name + QStringLiteral("-log-sheets"), logs, labels); });
        }
        // The AGS export takes one investigation, so the project row offers it only when there is
        // no choice to make. With two or more, it is found on each investigation's own row.
        if (p.investigations.size() == 1) {
            const QString name = projectBaseName(p);
            const QString log = p.investigations.front().uuid;
            add(QStringLiteral("Export AGS4\u2026"), [a, name, log] { a.exportAgs(name, log, {}); });
        }
        add(QStringLiteral("Archive project\u2026"), [a, p] { a.archiveProject(p); });
    }
    if (row.kind == TreeNodeKind::log && row.log) {
        const QString number = logNumber(*row.log);
        const QString log = row.log->uuid;
        add(QStringLiteral("Log sheets PDF\u2026"),
            [a, number, log] { a.logSheets(number + QStringLiteral("-log-sheets"), {log}, {}); });
        add(QStringLiteral("Export AGS4\u2026"), [a, number, log] { a.exportAgs(number, log, {}); });
    }
    if (row.kind == TreeNodeKind::hole && row.hole) {
        const TreeNode node = row;
        const LocationOnDevice hole = *row.hole;
        add(QStringLiteral("Open location details"), [a, node] { a.chooseKept(node); });
        if (isOpen(row.log))
            add(QStringLiteral("Replicate hole\u2026"), [a, hole] { a.replicate(hole); }, true);
        // `editing` may be unset, and then the item is left out. The claim is looked up when the
        // menu is built, not when the item is chosen.
        if (a.editing && a.editing(hole.location.uuid))
            add(QStringLiteral("Release to other devices"), [a, uuid = hole.location.uuid] { a.release(uuid); });
        const QString identifier = hole.identifier();
        // The hole's export is named after both: investigation "12" and hole "BH3" give "12-BH3",
        // and a row without an investigation gives just "BH3".
        const QString name = row.log ? logNumber(*row.log) + QLatin1Char('-') + identifier : identifier;
        add(QStringLiteral("Export AGS4\u2026"),
            [a, name, log = hole.location.investigationUuid, uuid = hole.location.uuid] {
                a.exportAgs(name, log, {uuid});
            });
    }
    if (row.kind == TreeNodeKind::item && row.document) {
        const TreeNode node = row;
        add(QStringLiteral("Open in a new tab"), [a, node] { a.chooseKept(node); });
    }
    return items;
}

bool treeMakes(const TreeNode& row, const TreeMenuActions& actions)
{
    // Needed although the loop tests isNew: a hole's replicate item carries that mark too, but
    // hole rows get no button.
    if (row.kind != TreeNodeKind::project && row.kind != TreeNodeKind::log)
        return false;
    for (const TreeMenuItem& item : treeMenu(row, actions))
        if (item.isNew)
            return true;
    return false;
}

QMenu* showTreeMenu(QWidget* parent, const TreeNode& row, const TreeMenuActions& actions, QPoint global, bool onlyNew)
{
    if (row.kind == TreeNodeKind::heading)
        return nullptr;
    std::vector<TreeMenuItem> items = treeMenu(row, actions);
    // Filtering comes before the empty check, so a row with items but no make items shows nothing
    // here.
    if (onlyNew)
        std::erase_if(items, [](const TreeMenuItem& item) { return !item.isNew; });
    if (items.empty())
        return nullptr;
    auto* menu = new QMenu(parent);
    // The menu deletes itself when closed, so a caller that keeps the pointer must hold it in a
    // QPointer.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A popup is a window of its own and takes no font from the pane: give it the pane's.
    if (parent)
        menu->setFont(parent->font());
    for (size_t i = 0; i < items.size(); ++i) {
        // A separator goes in wherever a make item is followed by another kind: on a project row
        // that is before "Holes table". The first item has no predecessor, hence the check of `i`.
        if (i > 0 && items[i - 1].isNew && !items[i].isNew)
            menu->addSeparator();
        // The action is copied into the connection because `items` is gone by the time the user
        // chooses; popup() returns at once.
        QObject::connect(menu->addAction(items[i].label), &QAction::triggered, menu,
                         [action = items[i].action] { action(); });
    }
    menu->popup(global);
    return menu;
}

} // namespace drelk
