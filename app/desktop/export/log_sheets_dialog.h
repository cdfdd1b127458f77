#pragma once
// The log sheets dialog: the offered holes with their ticks, and the export of the ticked
// ones, in the list's order, into one PDF with a bookmark for each hole. While it draws,
// every control but the progress text is disabled.

#include "app/data/rows_on_device.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kit {
class OfficeDialog;
}

namespace drelk {

class ReferenceStore;
class Repository;

class LogSheetsDialog : public QWidget {
    Q_OBJECT
public:
    // `ticked`: the holes ticked at the start; none ticks all. `logLabels`: investigation
    // uuid to the label shown with its holes.
    LogSheetsDialog(kit::OfficeDialog& dialog, Repository& repository, const ReferenceStore& reference,
                    std::vector<LocationOnDevice> holes, QString title, std::optional<QStringList> ticked,
                    std::vector<std::pair<QString, QString>> logLabels);

    bool busy() const { return busy_; }
    QPushButton* saveButton() const { return save_; }

private:
    QCoro::Task<> exportTicked();
    // Ends the busy state and tells of a failure.
    QCoro::Task<> fail(QString title, QString message);
    void refresh();

    kit::OfficeDialog& dialog_;
    Repository& repository_;
    const ReferenceStore& reference_;
    const std::vector<LocationOnDevice> holes_;
    const QString title_;
    std::vector<bool> chosen_;
    bool busy_ = false;
    std::optional<QString> progress_;

    std::vector<QCheckBox*> ticks_;
    QPushButton* all_ = nullptr;
    QPushButton* none_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* progressLabel_ = nullptr;
};

} // namespace drelk
