#pragma once
// The "Geology units" panel of a project's details: a line of inputs per unit (code,
// name, colour with its swatch, notes) with a move-up and a remove button, the list's
// first problem shown live, the copying of another project's units, and the saving of
// the whole list into the project's "geology_units".

#include "app/data/rows_on_device.h"
#include "app/desktop/project/geology_units_model.h"
#include "app/desktop/project/project_services.h"
#include "core/src/ui/shared_views.h"

#include <QCoroTask>
#include <QWidget>
#include <map>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace drelk {

class ElidedLabel;

class GeologyUnitsEditor : public kit::ThemedView {
    Q_OBJECT
public:
    // `project` has its row; `projects` are all on this computer, to copy from.
    GeologyUnitsEditor(ProjectServices services, const ProjectOnDevice& project, std::vector<ProjectOnDevice> projects,
        QWidget* parent = nullptr);

    // The project and the projects came again from the repository.
    void setProject(const ProjectOnDevice& project, std::vector<ProjectOnDevice> projects);

    struct RowView {
        QWidget* line = nullptr;
        QLineEdit* code = nullptr;
        QLineEdit* name = nullptr;
        QLineEdit* colour = nullptr;
        QLineEdit* notes = nullptr;
        QToolButton* up = nullptr;
        QToolButton* remove = nullptr;
    };
    // The lines in the rows' order.
    std::vector<const RowView*> rowViews() const;
    const GeologyUnitsModel& model() const { return model_; }
    bool saving() const { return saving_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* copyButton() const { return copy_; }
    QLabel* status() const { return status_; }
    QLabel* emptyNote() const { return empty_; }

    // Writes the rows' units as the project's list.
    QCoro::Task<> save();

protected:
    void restyle() override { refresh(); }

private:
    void placeRows();
    RowView makeRow(const UnitRow& row);
    void edited();
    void refresh();

    ProjectServices services_;
    QString projectUuid_;
    std::vector<ProjectOnDevice> projects_;
    GeologyUnitsModel model_;
    bool saving_ = false;
    std::optional<QString> failure_;

    std::map<int, RowView> views_;
    QVBoxLayout* rows_ = nullptr;
    ElidedLabel* note_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* add_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* save_ = nullptr;
};

} // namespace drelk
