/*
 * Shows the projects, logs and holes of the device as a searchable tree and ties its selection to
 * the open documents. Data arriving from the repository, the reference store or the search box
 * ends in rebuild(), which makes the whole row list anew and hands it to the model. Selection and
 * expansion are kept as row ids, so they outlive the rows; indexes and references into the rows do
 * not. Mouse and keys enter through eventFilter() and lead to choose() or selectIndex(), which
 * open documents, while followActive() works the other way and moves the selection to the active
 * document.
 */
#include "app/desktop/project_explorer/project_explorer.h"

#include "app/data/repository.h"
#include "app/desktop/desktop_theme.h"
#include "app/desktop/documents_controller.h"
#include "app/desktop/project_explorer/tree_row_view.h"
#include "app/desktop/refused_holes.h"
#include "app/log/reference.h"
#include "app/log/reference_store.h"
#include "core/src/clock.h"
#include "core/src/device_store.h"
#include "core/src/json_values.h"
#include "core/src/office/office_icon.h"
#include "core/src/office/office_icons.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/theme_switch.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// More projects are remembered than the block shows, so when some of them are not on the device,
// older ones can take their places.
constexpr int recentLimit = 12;
constexpr int recentShown = 5;
// The block appears from the seventh project on; with six or fewer the list itself is short
// enough.
constexpr int recentBlockAbove = 6;
constexpr qint64 doubleClickMs = 600;

} // namespace

ProjectExplorer::ProjectExplorer(ExplorerServices services, TreeMenuActions menus, QWidget* parent)
    : QWidget(parent), services_(services), menus_(std::move(menus))
{
    // What is chosen from a menu takes the same path as a double click on a project: choose() with
    // keep set.
    menus_.chooseKept = [this](const TreeNode& row) { choose(row, true); };
    kit::onThemeChange(this, [this] { restyle(); });

    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("Search holes\u2026"));
    searchIcon_ = search_->addAction(QIcon(), QLineEdit::LeadingPosition);
    search_->setClearButtonEnabled(true);
    orderButton_ = new QToolButton(this);
    orderButton_->setAutoRaise(true);
    orderButton_->setPopupMode(QToolButton::InstantPopup);
    auto* orderMenu = new QMenu(orderButton_);
    orderMenu->setFont(font());
    for (ProjectSort sort : allProjectSorts) {
        QAction* action = orderMenu->addAction(projectSortLabel(sort));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, sort] { setOrder(sort); });
    }
    // The ticks are set each time the menu opens, because order_ can also change when the stored
    // order is loaded. Action i belongs to sort i, as both follow allProjectSorts.
    connect(orderMenu, &QMenu::aboutToShow, this, [this, orderMenu] {
        const auto actions = orderMenu->actions();
        for (size_t i = 0; i < allProjectSorts.size(); ++i)
            actions[static_cast<int>(i)]->setChecked(allProjectSorts[i] == order_);
    });
    orderButton_->setMenu(orderMenu);
    orderButton_->setToolTip(QStringLiteral("Order projects: ") + projectSortLabel(order_));

    model_ = new TreeRowsModel([this](int index) { return stateOf(index); }, this);
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("tree"));
    list_->setAccessibleName(QStringLiteral("tree"));
    list_->setModel(model_);
    list_->setItemDelegate(new TreeRowDelegate(list_));
    list_->setUniformItemSizes(true);
    // The view's own selection would be tied to indexes that every rebuild replaces; selection_
    // holds the row's id instead.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // scrollToSelection() reckons in pixels, so the scroll bar's value has to be in pixels too.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setFrameShape(QFrame::NoFrame);
    // Without tracking, mouse moves arrive only while a button is held, and the hovered row would
    // not follow the pointer.
    list_->setMouseTracking(true);
    list_->setFocusPolicy(Qt::StrongFocus);
    // Keys reach the list itself but mouse events reach its viewport, so both are filtered.
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);

    message_ = new QLabel(this);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    message_->setMargin(12);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(6, 6, 6, 6);
    header->setSpacing(4);
    header->addWidget(search_, 1);
    header->addWidget(orderButton_);
    stack_ = new QStackedLayout;
    stack_->addWidget(list_);
    stack_->addWidget(message_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addLayout(stack_, 1);

    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(&services_.reference, &ReferenceStore::changed, this, [this] { rebuild(); });
    // The rows are refreshed even if the selection stays, since a document may have changed
    // between preview and kept.
    connect(&services_.documents, &DocumentsController::changed, this, [this] {
        followActive();
        refreshRows();
    });

    Repository& repository = services_.repository;
    // The lookups follow their streams, not every build: a keystroke in the search would
    // otherwise index every hole again.
    projectsSub_ = repository.watchProjects([this](const std::vector<ProjectOnDevice>& projects) {
        // From here on projects_ is set, even if the list is empty. That is how the message tells
        // "no projects" from "still loading".
        projects_ = projects;
        // Logs of an entry without a project record are left out, so projectOf() finds no project
        // for them.
        projectOfLog_.clear();
        for (const ProjectOnDevice& p : projects)
            if (p.project)
                for (const Investigation& log : p.investigations)
                    projectOfLog_.insert(log.uuid, p.project->uuid);
        rebuild();
    });
    holesSub_ = repository.watchHoles([this](const Repository::HolesByInvestigation& holes) {
        holes_ = holes;
        logOfHole_.clear();
        for (const auto& [log, list] : holes)
            for (const LocationOnDevice& hole : list)
                logOfHole_.insert(hole.location.uuid, log);
        rebuild();
    });
    countsSub_ = repository.watchHoleCounts([this](const std::vector<std::pair<QString, HoleCounts>>& counts) {
        counts_ = counts;
        rebuild();
    });
    sectionsSub_ = repository.watchAllSections([this](const Repository::SectionsByProject& sections) {
        sections_ = sections;
        rebuild();
    });
    refusedSub_ = watchRefusedHoles(repository, [this](const QSet<QString>& holes) {
        refused_ = holes;
        rebuild();
    });
    // Until the projects arrive, this build puts up the loading message.
    rebuild();
}

ProjectExplorer::~ProjectExplorer() = default;

const std::vector<TreeNode>& ProjectExplorer::rows() const { return model_->rows(); }

void ProjectExplorer::restyle()
{
    searchIcon_->setIcon(kit::flatIcon(kit::icons::search(), kit::themeMuted(this)));
    // In style sheets: the office window's sheet colours inputs and labels over palettes.
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; }").arg(kit::cssColour(desktopDocument(this))));
    orderButton_->setIcon(kit::flatIcon(kit::icons::arrowsSort(), kit::themeInk(this)));
    // The sort arrows alone (the menu's own arrow would crowd them), on the pane's own
    // colour: a style sheet of its own would otherwise give the button a light face in the
    // dark theme.
    orderButton_->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 3px; }"
                                               "QToolButton:hover { background: %1; border-radius: 4px; }"
                                               "QToolButton::menu-indicator { image: none; width: 0; }")
                                    .arg(kit::cssColour(kit::themeLine(this))));
    message_->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeMuted(this))));
}

void ProjectExplorer::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), kit::themeSurface(this));
}

void ProjectExplorer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Colours of the theme in effect where the pane is shown, and after each switch of it.
    restyle();
    // The stored order and recent projects are read once, at the first showing; later showings
    // only restyle.
    if (loaded_)
        return;
    loaded_ = true;
    kit::runDetached(loadStored(), "tree stored values");
}

// The pane can be destroyed while a read is waiting. The store is therefore held in a local
// reference, so that the second read does not go through this, and members are touched only after
// self is checked.
QCoro::Task<> ProjectExplorer::loadStored()
{
    QPointer<ProjectExplorer> self(this);
    kit::DeviceStore& store = services_.store;
    auto readingSort = store.read(sortKey);
    const std::optional<QString> sort = co_await std::move(readingSort);
    auto readingRecent = store.read(recentKey);
    const std::optional<QString> recent = co_await std::move(readingRecent);
    if (!self)
        co_return;
    if (sort)
        if (auto named = projectSortNamed(*sort)) {
            order_ = *named;
            orderButton_->setToolTip(QStringLiteral("Order projects: ") + projectSortLabel(order_));
        }
    // Nothing stored means an empty list. Text that isn't a JSON array leaves recent_ as it was:
    // parsing without exceptions yields a discarded value, which is_array() rejects.
    if (!recent) {
        recent_.clear();
    } else {
        const kit::Json value = kit::Json::parse(recent->toStdString(), nullptr, false);
        if (value.is_array()) {
            recent_.clear();
            for (const kit::Json& entry : value)
                recent_ << (entry.is_string() ? kit::toQString(entry.get<std::string>()) : kit::jsonText(entry));
        }
    }
    rebuild();
}

void ProjectExplorer::setOrder(ProjectSort order)
{
    order_ = order;
    orderButton_->setToolTip(QStringLiteral("Order projects: ") + projectSortLabel(order_));
    kit::runDetached(services_.store.write(sortKey, projectSortName(order)), "tree order");
    rebuild();
}

// The order of steps matters: whatever adds to expanded_ comes before buildTree(), which makes
// rows only under expanded nodes. All row indexes and references taken earlier are stale
// afterwards.
void ProjectExplorer::rebuild()
{
    const std::vector<ProjectOnDevice> ordered = sortProjects(projects_.value_or(std::vector<ProjectOnDevice>{}), order_, recent_);

    std::vector<ProjectOnDevice> recentBlock;
    // The block follows the order of recent_ and skips projects that are not on the device. With
    // A, B, C remembered and B absent it shows A, C.
    if (ordered.size() > static_cast<size_t>(recentBlockAbove))
        for (const QString& uuid : recent_) {
            if (recentBlock.size() >= static_cast<size_t>(recentShown))
                break;
            for (const ProjectOnDevice& p : ordered)
                if (p.project && p.project->uuid == uuid) {
                    recentBlock.push_back(p);
                    break;
                }
        }
    // Only the first build that has projects opens the top one, so a user who collapses it later
    // isn't overruled. An entry without a uuid goes by "project:none".
    if (!firstExpanded_ && !ordered.empty()) {
        firstExpanded_ = true;
        expanded_.insert(QStringLiteral("project:") + ordered.front().uuid().value_or(QStringLiteral("none")));
    }
    // A log starts out open the first time it is seen. Without seenLogs_, each rebuild would
    // reopen the logs the user has closed.
    for (const ProjectOnDevice& p : ordered)
        for (const Investigation& log : p.investigations)
            if (!seenLogs_.contains(log.uuid)) {
                seenLogs_.insert(log.uuid);
                expanded_.insert(QStringLiteral("log:") + log.uuid);
            }
    // If the document's hole or project hasn't arrived yet, pending_ stays set and the next
    // rebuild tries again.
    if (pending_ && reveal(*pending_, ordered)) {
        pending_.reset();
        // Scrolling waits for the event loop, because the model still holds the old rows here.
        QTimer::singleShot(0, this, [self = QPointer(this)] {
            if (self)
                self->scrollToSelection();
        });
    }

    const auto reference = services_.reference.reference();
    // Before the reference data is there, an empty schema lets the tree be built all the same.
    const RecordSchemaPtr schema = reference && reference->schema ? reference->schema : RecordSchema::empty();
    std::vector<TreeNode> rows = buildTree(counts_, expanded_, holes_,
                                           reference ? reference->projectTypes() : kit::Json(), ordered, recentBlock,
                                           *schema, search_->text(), sections_);
    if (!refused_.isEmpty())
        for (TreeNode& row : rows)
            row.refused = row.kind == TreeNodeKind::hole && row.hole && refused_.contains(row.hole->location.uuid);
    model_->setRows(std::move(rows));
    // The old index could now point at another row; the next mouse move sets it again.
    hovered_ = -1;

    if (!model_->rows().empty()) {
        stack_->setCurrentWidget(list_);
    } else {
        // The search comes first: with text in it, an empty tree means no match, whether or not
        // the projects have loaded.
        if (!search_->text().trimmed().isEmpty())
            message_->setText(QStringLiteral("No hole matches \"") + search_->text() + QStringLiteral("\"."));
        else if (projects_)
            message_->setText(QStringLiteral("No projects on this device yet. Create one (Project \u203a New project), "
                                             "or open investigations in the workspace arrive with the next sync."));
        else
            message_->setText(QStringLiteral("Loading\u2026"));
        stack_->setCurrentWidget(message_);
    }
}

// Enough when only selection, hover or preview changed: stateOf() works these out and the row list
// stays as it is.
void ProjectExplorer::refreshRows() { model_->refresh(); }

// The index must be one of the model's current rows. During a search, rows other than holes and
// items count as expanded without being added to expanded_, so clearing the text brings back the
// user's own state.
TreeRowState ProjectExplorer::stateOf(int index) const
{
    const TreeNode& node = model_->rows()[static_cast<size_t>(index)];
    const bool searching = !search_->text().trimmed().isEmpty();
    return {.expanded = expanded_.contains(node.id) ||
                        (searching && node.kind != TreeNodeKind::hole && node.kind != TreeNodeKind::item),
            .selected = selection_ == node.id,
            .preview = node.document && services_.documents.isPreview(*node.document),
            .hovered = index == hovered_,
            .makes = treeMakes(node, menus_)};
}

// In viewport coordinates. An id without a row, such as one under a collapsed node, gives an empty
// rectangle.
QRect ProjectExplorer::rowRect(const QString& id) const
{
    const auto& rows = model_->rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id)
            return list_->visualRect(model_->index(static_cast<int>(i)));
    return {};
}

// Moves the project to the front of the recent list and stores it: A, B, C touched with C becomes
// C, A, B. A project already in front costs no write. The tree isn't rebuilt here, so the new
// order shows at the next rebuild.
void ProjectExplorer::touch(const std::optional<QString>& project)
{
    if (!project || (!recent_.isEmpty() && recent_.front() == *project))
        return;
    recent_.removeAll(*project);
    recent_.prepend(*project);
    while (recent_.size() > recentLimit)
        recent_.removeLast();
    kit::Json array = kit::Json::array();
    for (const QString& uuid : recent_)
        array.push_back(uuid.toStdString());
    kit::runDetached(services_.store.write(recentKey, kit::toQString(array.dump())), "tree recent projects");
}

// The id may be a reference into the model's rows, so it must not be read after rebuild().
void ProjectExplorer::toggle(const QString& id)
{
    if (!expanded_.remove(id))
        expanded_.insert(id);
    rebuild();
}

// The row's own project wins. Otherwise the row's log, or the log of its hole, is looked up in
// projectOfLog_; nothing is returned when that fails too.
std::optional<QString> ProjectExplorer::projectOf(const TreeNode& row) const
{
    if (row.project && row.project->project)
        return row.project->project->uuid;
    QString log = row.log ? row.log->uuid : (row.hole ? row.hole->location.investigationUuid : QString());
    if (projectOfLog_.contains(log))
        return projectOfLog_.value(log);
    return std::nullopt;
}

// Tells the controller the narrowest thing the row stands for: the hole alone, else a log with its
// project, else just the project, which may be none.
void ProjectExplorer::pick(const TreeNode& row)
{
    DocumentsController& documents = services_.documents;
    if (row.hole)
        documents.choose(row.hole->location.uuid);
    else if (row.kind == TreeNodeKind::log && row.log)
        documents.choose(std::nullopt, row.log->uuid, projectOf(row));
    else
        documents.choose(std::nullopt, std::nullopt, projectOf(row));
}

// Pass a copy of the row, not a reference into the model: the rebuild under toggle() replaces the
// rows, and pick() still reads this one afterwards.
void ProjectExplorer::choose(const TreeNode& row, bool keep)
{
    if (row.kind == TreeNodeKind::heading)
        return;
    if (row.kind == TreeNodeKind::project && row.project && row.project->project) {
        const QString p = row.project->project->uuid;
        // Built from the uuid rather than taken from the row, so the selection is on the project's
        // main id whichever row was chosen. That row may be out of view, hence the scroll below.
        selection_ = QStringLiteral("project:") + p;
        expanded_.insert(*selection_);
        // Set before show(), so that followActive() recognises the table as opened from the
        // project row and leaves the selection there instead of moving it to the "/holes" row.
        holesTableOf_ = p;
        touch(p);
        rebuild();
        services_.documents.show({.kind = DocumentKind::holes, .projectUuid = p}, keep);
        QTimer::singleShot(0, this, [self = QPointer(this)] {
            if (self)
                self->scrollToSelection();
        });
        return;
    }
    holesTableOf_.reset();
    selection_ = row.id;
    // An expandable row with a document opens it only when it is to be kept; a plain choice
    // expands or collapses the row instead.
    if (row.document && (!row.expandable || keep)) {
        refreshRows();
        services_.documents.show(*row.document, keep);
    } else if (row.expandable && !keep) {
        // Choosing a log opens it but never closes it; the chevron or the left key does that.
        // Other expandable rows toggle.
        if (row.kind == TreeNodeKind::log) {
            expanded_.insert(row.id);
            rebuild();
        } else {
            toggle(row.id);
        }
        pick(row);
    } else {
        refreshRows();
    }
}

// Tells double clicks by row id and time, not by index, because the first click may rebuild the
// tree and shift the rows.
void ProjectExplorer::click(int index)
{
    const TreeNode row = model_->rows()[static_cast<size_t>(index)];
    const QDateTime now = services_.clock.now();
    const bool isDouble =
        lastClick_ && lastClick_->second == row.id && lastClick_->first.msecsTo(now) < doubleClickMs;
    // A double click clears the memory, so clicks at 0, 300 and 500 ms count as single, double,
    // single.
    if (isDouble)
        lastClick_.reset();
    else
        lastClick_ = std::pair(now, row.id);
    if (row.kind == TreeNodeKind::heading)
        return;
    if (isDouble && row.kind == TreeNodeKind::project) {
        choose(row, true);
    } else if (isDouble) {
        // The first click has already toggled an expandable row. Going through choose() without
        // keep would toggle it back, so only the document is opened here.
        selection_ = row.id;
        refreshRows();
        if (row.document)
            services_.documents.show(*row.document, true);
    } else {
        choose(row);
    }
}

// The step of the arrow keys. An index outside the rows is ignored, so moving past either end
// keeps the selection. Expandable rows are picked without being toggled and a heading is merely
// selected.
void ProjectExplorer::selectIndex(int index)
{
    const auto& rows = model_->rows();
    if (index < 0 || index >= static_cast<int>(rows.size()))
        return;
    const TreeNode row = rows[static_cast<size_t>(index)];
    selection_ = row.id;
    refreshRows();
    if (row.document && !row.expandable)
        services_.documents.show(*row.document);
    else if (row.kind != TreeNodeKind::heading)
        pick(row);
    list_->scrollTo(model_->index(index));
}

// Returns whether the key was used; false lets the list view handle it.
bool ProjectExplorer::key(int key)
{
    const auto& rows = model_->rows();
    std::optional<int> selected;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == selection_)
            selected = static_cast<int>(i);
    switch (key) {
    // With nothing selected, both arrows start at the first row.
    case Qt::Key_Down: selectIndex(selected ? *selected + 1 : 0); return true;
    case Qt::Key_Up: selectIndex(selected ? *selected - 1 : 0); return true;
    case Qt::Key_Right: {
        if (!selected || !rows[static_cast<size_t>(*selected)].expandable)
            return false;
        // A copy, since the rebuild below replaces the row it comes from.
        const QString id = rows[static_cast<size_t>(*selected)].id;
        if (!expanded_.contains(id)) {
            expanded_.insert(id);
            rebuild();
        }
        return true;
    }
    case Qt::Key_Left: {
        if (!selected)
            return false;
        const TreeNode& row = rows[static_cast<size_t>(*selected)];
        if (expanded_.contains(row.id)) {
            toggle(row.id);
            return true;
        }
        // The parent is the nearest row above with a smaller depth. For depths 0, 1, 2, 2 and the
        // last row selected, this passes the other 2 and stops at 1. No document is opened, and a
        // top-level row stays selected.
        for (int i = *selected - 1; i >= 0; --i)
            if (rows[static_cast<size_t>(i)].depth < row.depth) {
                selection_ = rows[static_cast<size_t>(i)].id;
                refreshRows();
                list_->scrollTo(model_->index(i));
                break;
            }
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!selected)
            return false;
        // choose() needs its own copy of the row, as it may rebuild the tree.
        choose(TreeNode(rows[static_cast<size_t>(*selected)]), true);
        return true;
    default: return false;
    }
}

// The row is copied because the tree can be rebuilt while the menu is open. A menu still open is
// closed first.
void ProjectExplorer::popMenu(int index, QPoint global, bool onlyNew)
{
    const TreeNode row = model_->rows()[static_cast<size_t>(index)];
    if (menu_)
        menu_->close();
    menu_ = showTreeMenu(this, row, menus_, global, onlyNew);
}

bool ProjectExplorer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress)
        return key(static_cast<QKeyEvent*>(event)->key());
    if (watched != list_->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    // Qt sends the second press of a double click as its own event type. Both are treated as
    // presses, since click() does its own timing, and both are consumed so that the view doesn't
    // act on them as well.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = list_->indexAt(mouse->position().toPoint());
        list_->setFocus(Qt::MouseFocusReason);
        if (!index.isValid())
            return true;
        const TreeNode& row = model_->rows()[static_cast<size_t>(index.row())];
        const QRect rect = list_->visualRect(index);
        const QPoint at = mouse->position().toPoint();
        if (mouse->button() == Qt::RightButton) {
            popMenu(index.row(), mouse->globalPosition().toPoint(), false);
        } else if (mouse->button() == Qt::LeftButton) {
            // The chevron is tested first, then the new button, which counts only on a hovered or
            // selected row; anywhere else on the row is a click. Each branch may replace the rows,
            // so row isn't used after it.
            const TreeRowState state = stateOf(index.row());
            if (row.expandable && TreeRowDelegate::chevronRect(rect, row.depth).contains(at))
                toggle(row.id);
            else if (state.makes && (state.hovered || state.selected) && TreeRowDelegate::newButtonRect(rect).contains(at))
                popMenu(index.row(), list_->viewport()->mapToGlobal(TreeRowDelegate::newButtonRect(rect).bottomLeft()), true);
            else
                click(index.row());
        }
        return true;
    }
    case QEvent::MouseMove: {
        // Off the rows the index is invalid and its row is -1, the same value that stands for no
        // hover.
        const int index = list_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).row();
        if (index != hovered_) {
            hovered_ = index;
            refreshRows();
        }
        return false;
    }
    case QEvent::ToolTip: {
        // Each mark at a row's end says what it means.
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = list_->indexAt(help->pos());
        QString tip;
        QRect area;
        if (index.isValid()) {
            const TreeNode& row = model_->rows()[static_cast<size_t>(index.row())];
            const TreeRowMarks marks = TreeRowDelegate::marks(list_->visualRect(index), row, stateOf(index.row()));
            const std::pair<QRect, QString> tips[] = {
                {marks.lock, row.lockedBy ? QStringLiteral("Held by ") + *row.lockedBy : QString()},
                {marks.refused, refusedHoleTip},
                {marks.dot, QStringLiteral("Not yet on the server")},
                {marks.newButton, QStringLiteral("New\u2026")},
            };
            // The first mark under the pointer gives the tip. A lock without a known holder has an
            // empty text, which hides the tip. The area passed on makes Qt hide it once the
            // pointer leaves the mark.
            for (const auto& [rect, text] : tips)
                if (rect.contains(help->pos())) {
                    area = rect;
                    tip = text;
                    break;
                }
        }
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, list_->viewport(), area);
        return true;
    }
    case QEvent::Leave:
        hovered_ = -1;
        refreshRows();
        return false;
    default: return QWidget::eventFilter(watched, event);
    }
}

// Moves the selection to the active document's row. A hidden pane does nothing, so it neither
// reorders the recent projects nor rebuilds.
void ProjectExplorer::followActive()
{
    DocumentsController& documents = services_.documents;
    const std::optional<DesktopDocument> active = documents.activeDocument();
    if (!active || !isVisible())
        return;
    std::optional<QString> project = active->projectUuid;
    // A hole's document may carry no project; then it is found from hole to log and from log to
    // project.
    if (!project && logOfHole_.contains(active->locationUuid)) {
        const QString log = logOfHole_.value(active->locationUuid);
        if (projectOfLog_.contains(log))
            project = projectOfLog_.value(log);
    }
    touch(project);
    // While the controller holds a choice of a hole, log or project, the selection stays on it.
    // The recent list has been updated by then.
    const TreeChoice& choice = documents.choice();
    if (choice.hole || choice.log || choice.project)
        return;
    // The table was opened from the project's own row, which stays selected.
    if (active->kind == DocumentKind::holes && project && holesTableOf_ == project)
        return;
    holesTableOf_.reset();
    const QString h = active->locationUuid;
    const QString p = project.value_or(QString());
    const QString view = active->view ? QLatin1Char('/') + *active->view : QString();
    const QString type = active->recordType.value_or(QString());
    std::optional<QString> id;
    // These ids must match those of buildTree() letter for letter, or no row shows as selected.
    // Type T with view V in hole H gives "hole:H/table:T/V"; without a view it ends at T.
    switch (active->kind) {
    case DocumentKind::details: id = QStringLiteral("hole:") + h + QStringLiteral("/details"); break;
    case DocumentKind::page:
    case DocumentKind::visualLog: id = QStringLiteral("hole:") + h + QStringLiteral("/page"); break;
    case DocumentKind::photos: id = QStringLiteral("hole:") + h + QStringLiteral("/photos"); break;
    case DocumentKind::dcp: id = QStringLiteral("hole:") + h + QStringLiteral("/dcp"); break;
    case DocumentKind::table: id = QStringLiteral("hole:") + h + QStringLiteral("/table:") + type + view; break;
    case DocumentKind::project: id = QStringLiteral("project:") + p; break;
    case DocumentKind::holes: id = QStringLiteral("project:") + p + QStringLiteral("/holes"); break;
    case DocumentKind::projectTable: id = QStringLiteral("project:") + p + QStringLiteral("/all/") + type + view; break;
    case DocumentKind::siteMap: id = QStringLiteral("project:") + p + QStringLiteral("/map"); break;
    case DocumentKind::charts: id = QStringLiteral("project:") + p + QStringLiteral("/charts"); break;
    case DocumentKind::summary: id = QStringLiteral("project:") + p + QStringLiteral("/summary"); break;
    case DocumentKind::site3d: id = QStringLiteral("project:") + p + QStringLiteral("/site3d"); break;
    case DocumentKind::section:
    case DocumentKind::fence: id = QStringLiteral("project:") + p + QStringLiteral("/section:") + type; break;
    // These belong to no project or hole row, so the selection is left alone.
    case DocumentKind::projects:
    case DocumentKind::materialSymbols: break;
    }
    // Only a new target costs a rebuild. pending_ must be set before it, as rebuild() is what
    // expands the way to the row.
    if (id && id != selection_) {
        selection_ = id;
        pending_ = *active;
        rebuild();
    }
}

// Expands the nodes above the document's row. Returns false when its hole or project isn't known
// yet, so the caller can keep it pending. It only changes expanded_; the rows follow from the
// build that called it.
bool ProjectExplorer::reveal(const DesktopDocument& document, const std::vector<ProjectOnDevice>& projects)
{
    if (document.isHole()) {
        for (const auto& [log, holes] : holes_)
            for (const LocationOnDevice& hole : holes)
                if (hole.location.uuid == document.locationUuid)
                    for (const ProjectOnDevice& p : projects)
                        for (const Investigation& i : p.investigations)
                            if (i.uuid == log) {
                                expanded_.insert(QStringLiteral("project:") + p.uuid().value_or(QStringLiteral("none")));
                                expanded_.insert(QStringLiteral("log:") + log);
                                expanded_.insert(QStringLiteral("hole:") + hole.location.uuid);
                                return true;
                            }
        return false;
    }
    // Without a project there is nothing to expand or wait for, so this counts as done.
    if (!document.projectUuid)
        return true;
    const QString p = *document.projectUuid;
    const bool found = std::any_of(projects.begin(), projects.end(),
                                   [&](const ProjectOnDevice& project) { return project.uuid() == p; });
    if (!found)
        return false;
    const QString base = QStringLiteral("project:") + p;
    expanded_.insert(base);
    // Rows below a project sit in nested groups, and each level has to be open. A project table of
    // P needs "project:P", "project:P/views" and "project:P/all".
    if (document.kind != DocumentKind::project)
        expanded_.insert(base + QStringLiteral("/views"));
    if (document.kind == DocumentKind::projectTable)
        expanded_.insert(base + QStringLiteral("/all"));
    if (document.kind == DocumentKind::section)
        expanded_.insert(base + QStringLiteral("/sections"));
    return true;
}

// Scrolls just far enough to bring the selected row fully into view, and not at all if it already
// is. Were rows 20 pixels high, row 30 would end at 620, and a viewport of 400 would scroll down
// to 220. Without a row for the selection nothing moves.
void ProjectExplorer::scrollToSelection()
{
    if (!isVisible() || !selection_)
        return;
    const auto& rows = model_->rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].id != *selection_)
            continue;
        QScrollBar* bar = list_->verticalScrollBar();
        const int top = static_cast<int>(i) * treeRowHeight;
        const int height = list_->viewport()->height();
        if (top < bar->value())
            bar->setValue(top);
        else if (top + treeRowHeight > bar->value() + height)
            bar->setValue(std::clamp(top + treeRowHeight - height, 0, bar->maximum()));
        return;
    }
}

} // namespace drelk
