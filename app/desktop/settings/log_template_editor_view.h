#pragma once
// The widgets of the sheet template editor over its model: the mode switch, the form
// with the sheet picker, the preview with the hole picker, the layout view and the
// actions. Unsaved edits are not dropped without a question (choosing another template,
// closing, removing), and the form is read-only while a save is under way.

#include "app/desktop/settings/log_template_editor_model.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace kit {
class Clock;
class OfficeDialog;
}

namespace drelk {

class PageImages;
class TemplateLayoutView;

class LogTemplateEditorView : public QWidget {
    Q_OBJECT
public:
    LogTemplateEditorView(kit::OfficeDialog& dialog, SettingsServices services, kit::Clock& clock);
    ~LogTemplateEditorView() override;

    LogTemplateEditorModel& model() { return *model_; }
    QPushButton* saveButton() const { return save_; }
    TemplateLayoutView* layoutView() const { return layout_; }
    PageImages* pages() const { return pages_; }

    // Asks first when there are unsaved edits.
    QCoro::Task<> chooseTemplate(QString key);
    QCoro::Task<> close();

private:
    void refresh();
    void rebuildForm();
    void refreshPreview();
    void refreshLayout();
    QComboBox* makeSheetPicker();
    QComboBox* makeHolePicker();
    QCoro::Task<> removeChosen();
    QCoro::Task<> importChosenFile();
    QCoro::Task<> exportShown();
    QCoro::Task<bool> mayDropEdits();

    kit::OfficeDialog& dialog_;
    std::unique_ptr<LogTemplateEditorModel> model_;
    int builtEpoch_ = -1;
    QString builtKey_;
    bool builtEditable_ = false;
    int drawnGeneration_ = -1;
    int layoutGeneration_ = -1;

    QStackedWidget* stack_ = nullptr;
    QButtonGroup* modes_ = nullptr;
    QLabel* modeNote_ = nullptr;
    QStackedWidget* modeStack_ = nullptr;
    QScrollArea* formScroll_ = nullptr;
    QLabel* problem_ = nullptr;
    QPointer<QComboBox> formPicker_;
    QComboBox* previewHoles_ = nullptr;
    QLabel* noHole_ = nullptr;
    QWidget* drawing_ = nullptr;
    QScrollArea* pagesScroll_ = nullptr;
    PageImages* pages_ = nullptr;
    QComboBox* layoutPicker_ = nullptr;
    QComboBox* layoutHoles_ = nullptr;
    QWidget* layoutHost_ = nullptr;
    TemplateLayoutView* layout_ = nullptr;
    QString layoutKey_;
    QLabel* error_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* save_ = nullptr;
};

} // namespace drelk
