#pragma once
// The fracture spacing dialog: the defect spacing bands of a cored hole worked out from
// its defects, by core run or in fixed bands, with chosen defect types left out. Writing
// replaces the bands worked out before and never touches bands typed by hand, in one
// transaction. A hole locked in the office or held elsewhere is shown read-only.

#include "app/data/rows_on_device.h"
#include "app/desktop/holes/dialog_save.h"
#include "app/desktop/holes/fracture_plan.h"
#include "app/desktop/holes/hole_services.h"

#include <QCoroTask>
#include <QSet>
#include <QWidget>
#include <optional>
#include <vector>

class QPushButton;
class QRadioButton;

namespace drelk {

struct FractureRecords {
    // With their defect types read as standard types.
    std::vector<kit::Json> defects{};
    std::vector<kit::Json> runs{};
    std::vector<kit::Json> bands{};
};

class FractureSpacingDialog : public QWidget {
    Q_OBJECT
public:
    // `lock`: the hole's write lock as read on opening.
    FractureSpacingDialog(kit::OfficeDialog& dialog, HoleServices services, LocationOnDevice hole, FractureRecords records,
                          std::optional<QString> lock);

    QRadioButton* runsChoice() const { return runs_; }
    QRadioButton* metreChoice() const { return metre_; }
    QRadioButton* halfChoice() const { return half_; }
    // The chip of a defect type, in the order of `fractureChipTypes`.
    QPushButton* chip(const QString& type) const;
    MessageLine* summaryLine() const { return summary_; }
    MessageLine* messageLine() const { return message_; }
    QPushButton* writeButton() const { return write_; }
    QPushButton* cancelButton() const { return cancel_; }
    FracturePlan plan() const;

private:
    QCoro::Task<> write();
    QCoro::Task<std::optional<std::any>> replaceBands(std::vector<kit::Json> bands);
    void refresh();

    kit::OfficeDialog& dialog_;
    HoleServices services_;
    const LocationOnDevice hole_;
    const FractureRecords records_;
    std::optional<QString> lock_;
    bool byRuns_;
    double band_ = 1.0;
    QSet<QString> leftOut_ = defaultLeftOut();

    QRadioButton* runs_;
    QRadioButton* metre_;
    QRadioButton* half_;
    std::vector<QPushButton*> chips_;
    MessageLine* summary_;
    MessageLine* message_;
    QPushButton* cancel_;
    QPushButton* write_;
    DialogSave saving_;
};

// Reads the hole's records and lock, then shows the dialog; completes with the number
// of bands written, none when closed without writing (or when the context went).
QCoro::Task<std::optional<int>> showFractureSpacingDialog(QWidget* context, LocationOnDevice hole, HoleServices services);

} // namespace drelk
