#pragma once
// The projects page: the projects held on this computer with their count, a search box,
// "Create project", and one row per project (Number, Name, Client, Site, Holes); a click
// on a row opens the project's details through the workspace.

#include "app/desktop/projects/projects_list.h"
#include "app/desktop/workspace/project_actions.h"
#include "core/src/db/subscription.h"

#include <QWidget>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace drelk {

class Repository;

class ProjectsPage final : public QWidget {
    Q_OBJECT
public:
    ProjectsPage(Repository& repository, const ProjectActions& actions, QWidget* parent = nullptr);

    QLineEdit* searchBox() const { return search_; }
    QPushButton* createButton() const { return create_; }
    QLabel* countLabel() const { return count_; }
    QLabel* emptyText() const { return empty_; }
    // The row widgets in order; each is clickable.
    const std::vector<QWidget*>& rowWidgets() const { return rowWidgets_; }
    const ProjectList& list() const { return list_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void restyle();
    void rebuild();

    const ProjectActions& actions_;
    kit::Subscription projectsSub_, holesSub_;
    std::vector<ProjectOnDevice> projects_;
    HolesOfInvestigations holes_;
    ProjectList list_;

    QLabel* count_;
    QLineEdit* search_;
    QAction* searchIcon_ = nullptr;
    QPushButton* create_;
    QLabel* empty_;
    std::vector<QLabel*> heads_;
    QWidget* rowsHost_;
    QVBoxLayout* rows_;
    std::vector<QWidget*> rowWidgets_;
};

} // namespace drelk
