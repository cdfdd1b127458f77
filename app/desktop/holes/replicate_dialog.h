#pragma once
// The replicate hole dialog: new planned holes in the source's log that copy its
// drilling set-up, from typed identifiers, lists and ranges checked as they are typed,
// all written in one transaction.

#include "app/data/rows_on_device.h"
#include "app/desktop/holes/dialog_save.h"
#include "app/desktop/holes/hole_services.h"
#include "app/desktop/holes/replicate_plan.h"

#include <QCoroTask>
#include <QSet>
#include <QWidget>
#include <optional>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace drelk {

class ReplicateHoleDialog : public QWidget {
    Q_OBJECT
public:
    ReplicateHoleDialog(kit::OfficeDialog& dialog, HoleServices services, LocationOnDevice source);

    QPlainTextEdit* input() const { return input_; }
    QCheckBox* sameDepthBox() const { return sameDepth_; }
    QCheckBox* samePositionBox() const { return samePosition_; }
    MessageLine* parseLine() const { return line_; }
    QPushButton* makeButton() const { return make_; }
    QPushButton* cancelButton() const { return cancel_; }
    bool busy() const { return saving_.running(); }
    // True once the log's holes have been read.
    bool knowsLog() const { return knowsLog_; }

private:
    QCoro::Task<> readLog();
    QCoro::Task<> make();
    QCoro::Task<std::optional<std::any>> write(std::vector<kit::Json> holes);
    ReplicatePlan plan() const;
    void refresh();

    kit::OfficeDialog& dialog_;
    HoleServices services_;
    const LocationOnDevice source_;
    const QString firstSuggestion_;
    QSet<QString> existing_;
    bool knowsLog_ = false;

    QPlainTextEdit* input_;
    QCheckBox* sameDepth_;
    QCheckBox* samePosition_;
    MessageLine* line_;
    QPushButton* cancel_;
    QPushButton* make_;
    DialogSave saving_;
};

// Completes with the number of holes made, none when closed without making any.
QCoro::Task<std::optional<int>> showReplicateHoleDialog(QWidget* context, LocationOnDevice source, HoleServices services);

} // namespace drelk
