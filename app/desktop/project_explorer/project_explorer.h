#pragma once
// The project tree pane: a search field and the order of projects above the tree's rows.
// Clicks show a row's document as the preview tab, double clicks (under 600 ms apart)
// and Enter keep it; holes and groups open and close; the row of the active tab is
// selected and revealed. The order and the recently opened projects are kept in the
// device store ("drelk.tree.project_sort", "drelk.tree.recent_projects").

#include "app/desktop/project_explorer/build_tree.h"
#include "app/desktop/project_explorer/project_sort.h"
#include "app/desktop/project_explorer/tree_menu.h"
#include "app/desktop/project_explorer/tree_row_view.h"
#include "core/src/db/subscription.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>

#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QStackedLayout;
class QToolButton;

namespace kit {
class Clock;
class DeviceStore;
} // namespace kit

namespace drelk {

class DocumentsController;
class ReferenceStore;
class Repository;
class TreeRowsModel;

struct ExplorerServices {
    Repository& repository;
    ReferenceStore& reference;
    kit::DeviceStore& store;
    DocumentsController& documents;
    kit::Clock& clock;
};

class ProjectExplorer final : public QWidget {
    Q_OBJECT
public:
    static inline const QString sortKey = QStringLiteral("drelk.tree.project_sort");
    static inline const QString recentKey = QStringLiteral("drelk.tree.recent_projects");

    // The menus' `chooseKept` is the pane's own.
    ProjectExplorer(ExplorerServices services, TreeMenuActions menus, QWidget* parent = nullptr);
    ~ProjectExplorer() override;

    const std::vector<TreeNode>& rows() const;
    const QSet<QString>& expanded() const { return expanded_; }
    const std::optional<QString>& selection() const { return selection_; }
    ProjectSort order() const { return order_; }
    const QStringList& recent() const { return recent_; }
    QLineEdit* searchBox() const { return search_; }
    QToolButton* orderButton() const { return orderButton_; }
    QListView* list() const { return list_; }
    QLabel* message() const { return message_; }
    // The rectangle of the row of that id in the list's viewport; empty when not listed.
    QRect rowRect(const QString& id) const;
    // The menu popped up last, while it is open.
    QMenu* openMenu() const { return menu_; }

    void setOrder(ProjectSort order);
    // The row chosen as a click or Enter chooses it.
    void choose(const TreeNode& row, bool keep = false);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The pane's own colour under the search row, whatever the window behind it is.
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();
    void rebuild();
    void refreshRows();
    void click(int index);
    bool key(int key);
    void selectIndex(int index);
    void toggle(const QString& id);
    void pick(const TreeNode& row);
    void touch(const std::optional<QString>& project);
    std::optional<QString> projectOf(const TreeNode& row) const;
    void followActive();
    bool reveal(const DesktopDocument& document, const std::vector<ProjectOnDevice>& projects);
    void scrollToSelection();
    void popMenu(int index, QPoint global, bool onlyNew);
    QCoro::Task<> loadStored();
    TreeRowState stateOf(int index) const;

    ExplorerServices services_;
    TreeMenuActions menus_;
    kit::Subscription projectsSub_, holesSub_, countsSub_, sectionsSub_, refusedSub_;
    std::optional<std::vector<ProjectOnDevice>> projects_;
    // New holes whose creation the server refused.
    QSet<QString> refused_;
    TreeHoles holes_;
    HoleCountsByHole counts_;
    TreeSections sections_;

    QSet<QString> expanded_;
    std::optional<QString> selection_;
    bool firstExpanded_ = false;
    bool loaded_ = false;
    std::optional<DesktopDocument> pending_;
    ProjectSort order_ = ProjectSort::newest;
    QStringList recent_;
    QHash<QString, QString> projectOfLog_;
    QHash<QString, QString> logOfHole_;
    std::optional<QString> holesTableOf_;
    QSet<QString> seenLogs_;
    std::optional<std::pair<QDateTime, QString>> lastClick_;
    int hovered_ = -1;

    QLineEdit* search_;
    QAction* searchIcon_;
    QToolButton* orderButton_;
    QListView* list_;
    QLabel* message_;
    QStackedLayout* stack_;
    TreeRowsModel* model_;
    QPointer<QMenu> menu_;
};

} // namespace drelk
