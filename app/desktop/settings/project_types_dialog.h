#pragma once
// The dialog "Project types": for each of the five project types, which tables, test
// views and tools projects of that type hide. Saved for the whole workspace on the
// server, which decides who may; a sync follows before the dialog closes.

#include "app/desktop/settings/project_types_model.h"

#include <QCoroTask>
#include <QWidget>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;

namespace kit {
class Api;
class OfficeDialog;
class SyncEngine;
}

namespace drelk {

class Reference;
class ReferenceStore;

class ProjectTypesDialog : public QWidget {
    Q_OBJECT
public:
    ProjectTypesDialog(kit::OfficeDialog& dialog, kit::Api& api, kit::SyncEngine& sync, const Reference& reference,
                       std::vector<ProjectTypeTool> tools);

    const ProjectTypesModel& model() const { return model_; }
    bool saving() const { return saving_; }

private:
    struct Box {
        QCheckBox* box;
        ProjectTypesModel::Set set;
        QString key;
    };
    QWidget* section(const QString& title, ProjectTypesModel::Set set, const std::vector<std::pair<QString, QString>>& keys);
    QCoro::Task<> save(bool defaults);
    void refresh();

    kit::OfficeDialog& dialog_;
    kit::Api& api_;
    kit::SyncEngine& sync_;
    ProjectTypesModel model_;
    QString selected_ = QStringLiteral("contamination");
    bool saving_ = false;
    QString errorText_;

    std::vector<Box> boxes_;
    QButtonGroup* segments_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* restore_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
};

// Opens the dialog over the window of `context`; completes when it has closed. `tools`
// are the commands a type may hide, in their order.
QCoro::Task<> showProjectTypesDialog(QWidget* context, kit::Api& api, kit::SyncEngine& sync,
                                     const ReferenceStore& reference, std::vector<ProjectTypeTool> tools);

} // namespace drelk
