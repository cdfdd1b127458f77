#pragma once
// The "New project" dialog: the project form with the coordinate system and datum, the
// projects already on this computer that look like the one being typed (any of which
// can be opened instead), and the creation of the project with its first investigation.

#include "app/data/repository.h"
#include "app/data/rows_on_device.h"
#include "app/desktop/project/project_fields.h"
#include "app/desktop/project/project_services.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>
#include <variant>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kit {
class OfficeDialog;
}

namespace drelk {

class ProjectFormFields;

struct ProjectCreated {
    QString projectUuid;
};
struct OpenExistingProject {
    QString projectUuid;
};
using CreateProjectResult = std::variant<ProjectCreated, OpenExistingProject>;

// The uuid of either kind of result.
QString projectUuidOf(const CreateProjectResult& result);

// Waits for the projects on this computer and the last investigation's coordinate system
// and datum, then shows the dialog at `context`; none when it is cancelled or `context`
// went away meanwhile.
QCoro::Task<std::optional<CreateProjectResult>> showCreateProjectDialog(QWidget* context, ProjectServices services);

class CreateProjectDialog : public QWidget {
    Q_OBJECT
public:
    CreateProjectDialog(kit::OfficeDialog& dialog, ProjectServices services, std::vector<ProjectOnDevice> projects,
        LogDefaults defaults);

    const ProjectFields& fields() const { return fields_; }
    ProjectFormFields* form() const { return form_; }
    bool saving() const { return saving_; }
    const std::optional<QString>& error() const { return error_; }
    QLabel* errorLabel() const { return errorLabel_; }
    QWidget* similarBox() const { return similarBox_; }
    QPushButton* createButton() const { return create_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    QCoro::Task<> createProject();
    void refresh();
    void showSimilar();

    kit::OfficeDialog& dialog_;
    ProjectServices services_;
    const std::vector<ProjectOnDevice> projects_;
    ProjectFields fields_;
    bool saving_ = false;
    std::optional<QString> error_;

    ProjectFormFields* form_ = nullptr;
    QWidget* similarBox_ = nullptr;
    QVBoxLayout* similarRows_ = nullptr;
    QString similarKey_;
    QLabel* errorLabel_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* create_ = nullptr;
};

} // namespace drelk
