#pragma once
// The downhole survey dialog: a hole's plunge, azimuth and survey stations, checked as
// they are typed, with where the bottom of the hole lies relative to the collar. Saving
// sets those three keys on the hole's "borehole_data" as stored when the write runs. A
// hole locked in the office or held elsewhere is shown read-only.

#include "app/data/rows_on_device.h"
#include "app/desktop/holes/dialog_save.h"
#include "app/desktop/holes/hole_services.h"
#include "app/desktop/holes/survey_form.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace drelk {

class DownholeSurveyDialog : public QWidget {
    Q_OBJECT
public:
    DownholeSurveyDialog(kit::OfficeDialog& dialog, HoleServices services, LocationOnDevice hole,
                         std::optional<QString> lock);

    QLineEdit* plungeInput() const { return plunge_; }
    QLineEdit* azimuthInput() const { return azimuth_; }
    QPlainTextEdit* stationsInput() const { return stations_; }
    MessageLine* summaryLine() const { return summary_; }
    MessageLine* messageLine() const { return message_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    SurveyEntry entry() const;

private:
    QCoro::Task<> save();
    QCoro::Task<std::optional<std::any>> write(SurveyEntry typed);
    void refresh();

    kit::OfficeDialog& dialog_;
    HoleServices services_;
    const LocationOnDevice hole_;
    std::optional<QString> lock_;

    QLineEdit* plunge_;
    QLineEdit* azimuth_;
    QPlainTextEdit* stations_;
    MessageLine* summary_;
    MessageLine* message_;
    QPushButton* cancel_;
    QPushButton* save_;
    DialogSave saving_;
};

// Reads the hole afresh, then shows the dialog; completes with true when saved, none
// when cancelled.
QCoro::Task<std::optional<bool>> showDownholeSurveyDialog(QWidget* context, LocationOnDevice hole, HoleServices services);

} // namespace drelk
