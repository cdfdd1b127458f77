#pragma once
// The project details document: the project's name and number with its actions, the
// project form with "Save changes", its investigations with their hole counts and quick
// actions, and the project's geology units and log options editors, made afresh from
// the repository's streams of projects and holes. Typing survives every new list: the
// form's values stay until the page is made for another project.

#include "app/data/repository.h"
#include "app/desktop/project/project_details_model.h"
#include "app/desktop/project/project_fields.h"
#include "app/desktop/project/project_services.h"
#include "core/src/db/subscription.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace drelk {

class GeologyUnitsEditor;
class LogOptionsEditor;
class ProjectFormFields;

// What the page asks of the workspace.
struct ProjectPageActions {
    // An investigation uuid and "borehole" or "trial_pit".
    std::function<void(const QString& investigationUuid, const QString& locationType)> newHole;
    std::function<void(const ProjectOnDevice& project)> newLog;
    std::function<void(const ProjectOnDevice& project)> archiveProject;
    // The AGS 4 export of an investigation under a file name; empty in a build without
    // one, where the page says so instead.
    std::function<void(QWidget* context, const QString& fileName, const QString& investigationUuid)> exportAgs;
};

class ProjectDetailsPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString gone =
        QStringLiteral("This project is no longer on this computer (archived, or taken off in the office).");
    static inline const QString agsMissing = QStringLiteral("AGS export is not in this build yet.");

    ProjectDetailsPage(ProjectServices services, QString projectUuid, ProjectPageActions actions,
        QWidget* parent = nullptr);
    ~ProjectDetailsPage() override;

    const QString& projectUuid() const { return projectUuid_; }
    // What is shown; none before the first list and when the project is gone.
    const std::optional<ProjectDetailsModel>& shown() const { return model_; }
    bool saving() const { return saving_; }
    QLabel* goneNote() const { return gone_; }
    ProjectFormFields* form() const { return form_; }
    QWidget* header() const { return header_; }
    QMenu* moreMenu() const { return more_; }
    QLabel* dirtyNote() const { return dirty_; }
    QPushButton* saveButton() const { return save_; }
    QWidget* investigationRows() const { return rows_; }
    GeologyUnitsEditor* unitsEditor() const { return units_; }
    LogOptionsEditor* optionsEditor() const { return options_; }

    // Writes the changed values: the project patch to the project, the investigation
    // patch to its first investigation.
    QCoro::Task<> save();

private:
    void rebuild();
    void buildHeader(const ProjectDetailsModel& model);
    void buildForm(const ProjectDetailsModel& model);
    void buildRows(const ProjectDetailsModel& model);
    void buildEditors(const ProjectDetailsModel& model);
    void refreshSave();
    void tell(const QString& text);

    ProjectServices services_;
    QString projectUuid_;
    ProjectPageActions actions_;

    std::optional<std::vector<ProjectOnDevice>> projects_;
    Repository::HolesByInvestigation holes_;
    std::optional<ProjectDetailsModel> model_;
    std::optional<ProjectFields> fields_;
    bool formCoordinates_ = false;
    bool saving_ = false;

    QLabel* gone_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* content_ = nullptr;
    QWidget* header_ = nullptr;
    QMenu* more_ = nullptr;
    ProjectFormFields* form_ = nullptr;
    QLabel* dirty_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* investigationsNote_ = nullptr;
    QWidget* rows_ = nullptr;
    GeologyUnitsEditor* units_ = nullptr;
    LogOptionsEditor* options_ = nullptr;

    kit::Subscription projectsStream_;
    kit::Subscription holesStream_;
};

} // namespace drelk
