#pragma once
// The "Log options" panel of a project's details: how SPT refusals are reported, the unit
// weights and design water depth of the overburden correction, and the settings of the
// project's log sheets and exports, edited on a working copy and saved into the
// project's "log_options" and "office_uuid".

#include "app/data/rows_on_device.h"
#include "app/desktop/project/log_options_model.h"
#include "app/desktop/project/project_services.h"
#include "app/log/geometry/site_alignment.h"
#include "core/src/db/subscription.h"
#include "core/src/ui/shared_views.h"

#include <QCoroTask>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace drelk {

class ElidedLabel;
class WrapLayout;

class LogOptionsEditor : public kit::ThemedView {
    Q_OBJECT
public:
    // `project` has its row.
    LogOptionsEditor(ProjectServices services, const ProjectOnDevice& project, QWidget* parent = nullptr);

    // The project came again: what saving would change is worked out against it.
    void setProject(const ProjectOnDevice& project);

    const LogOptionsModel& model() const { return model_; }
    bool saving() const { return saving_; }
    QComboBox* styleChoice() const { return style_; }
    QLineEdit* numberInput(const char* key) const { return numbers_.at(key); }
    // The drop-down of a sheet key or of "office_uuid"; null when not shown.
    QComboBox* choice(const char* key) const;
    QCheckBox* eohTick() const { return eoh_; }
    QLabel* message() const { return message_; }
    QPushButton* saveButton() const { return save_; }

    QCoro::Task<> save();

protected:
    void restyle() override { refresh(); }

private:
    void buildSheetChoices();
    QComboBox* addChoice(const char* key, const QString& label, std::vector<ChoiceEntry> entries);
    void refresh();

    ProjectServices services_;
    ProjectOnDevice project_;
    LogOptionsModel model_;
    std::vector<SiteAlignment> alignments_;
    bool saving_ = false;
    std::optional<QString> messageText_;

    ElidedLabel* note_ = nullptr;
    QComboBox* style_ = nullptr;
    std::map<std::string, QLineEdit*> numbers_;
    std::vector<QLabel*> hints_;
    WrapLayout* sheetWrap_ = nullptr;
    std::map<std::string, QComboBox*> choices_;
    std::map<std::string, std::vector<ChoiceEntry>> entries_;
    QCheckBox* eoh_ = nullptr;
    QLabel* eohNote_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* save_ = nullptr;
    kit::Subscription alignmentsStream_;
};

} // namespace drelk
