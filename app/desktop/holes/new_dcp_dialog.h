#pragma once
// The new DCP test dialog: a run of the dynamic cone penetrometer beside a hole typed up
// from its field sheet (start depth, material, blows for each 100 mm, refusal, the day
// tested, notes) and created on this computer. A hole locked in the office or held
// elsewhere is shown read-only.

#include "app/data/rows_on_device.h"
#include "app/desktop/holes/dialog_save.h"
#include "app/desktop/holes/hole_services.h"

#include <QCoroTask>
#include <QDate>
#include <QWidget>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace drelk {

class NewDcpDialog : public QWidget {
    Q_OBJECT
public:
    NewDcpDialog(kit::OfficeDialog& dialog, HoleServices services, LocationOnDevice hole, std::optional<QString> lock);

    QLineEdit* startInput() const { return start_; }
    QComboBox* materialChoice() const { return material_; }
    QPlainTextEdit* blowsInput() const { return blows_; }
    MessageLine* summaryLine() const { return summary_; }
    QCheckBox* refusalBox() const { return refusal_; }
    QLabel* testedLabel() const { return tested_; }
    QPushButton* setButton() const { return set_; }
    QLineEdit* notesInput() const { return notes_; }
    MessageLine* messageLine() const { return message_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    QCoro::Task<> save();
    QCoro::Task<std::optional<std::any>> write(double start, std::vector<int> blows);
    QCoro::Task<> pickDay();
    void refresh();

    kit::OfficeDialog& dialog_;
    HoleServices services_;
    const LocationOnDevice hole_;
    std::optional<QString> lock_;
    std::optional<QDate> day_;

    QLineEdit* start_;
    QComboBox* material_;
    QPlainTextEdit* blows_;
    MessageLine* summary_;
    QCheckBox* refusal_;
    QLabel* tested_;
    QPushButton* set_;
    QLineEdit* notes_;
    MessageLine* message_;
    QPushButton* cancel_;
    QPushButton* add_;
    DialogSave saving_;
};

// Completes with the new test's uuid, none when cancelled.
QCoro::Task<std::optional<QString>> showNewDcpDialog(QWidget* context, LocationOnDevice hole, HoleServices services);

} // namespace drelk
