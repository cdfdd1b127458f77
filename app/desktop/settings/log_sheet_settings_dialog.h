#pragma once
// The dialog "Log sheet settings": the workspace-wide sheet layout, footnote, sample
// codes, defect and weathering codes, placeholder words, header fields and defect types,
// kept on the server. Every user may look; only when the server answers "can_edit" is
// the form editable and saving on. A sync follows a save before the dialog closes.

#include "app/desktop/settings/settings_services.h"
#include "app/desktop/settings/sheet_settings_form.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kit {
class OfficeDialog;
}

namespace drelk {

class LogSheetSettingsDialog : public QWidget {
    Q_OBJECT
public:
    LogSheetSettingsDialog(kit::OfficeDialog& dialog, SettingsServices services);

    const SheetSettingsForm& form() const { return form_; }
    bool loading() const { return loading_; }
    bool saving() const { return saving_; }

private:
    // GET the settings; with `keepEdits` and unsaved edits only the layout choices change.
    QCoro::Task<> load(bool keepEdits);
    QCoro::Task<> save();
    QCoro::Task<> editTemplates();
    void rebuild();
    void refreshActions();
    void fillLayouts();
    void edited();
    QWidget* makeForm();

    kit::OfficeDialog& dialog_;
    SettingsServices services_;
    SheetSettingsForm form_;
    bool loading_ = true;
    bool saving_ = false;
    bool dirty_ = false;
    QString errorText_;

    QScrollArea* scroll_ = nullptr;
    QWidget* spinner_ = nullptr;
    QPointer<QComboBox> layouts_;
    QLabel* error_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
};

QCoro::Task<> showLogSheetSettingsDialog(QWidget* context, SettingsServices services);

} // namespace drelk
