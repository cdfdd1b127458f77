#pragma once
// Sending a hole's samples to a laboratory: what the server lets this account send, why
// nothing can be sent when that is so, and the dialog where the user picks the
// laboratory, the priority, the due date and the tests and ticks them against the
// samples that are on the server.

#include "app/data/rows_on_device.h"
#include "app/lab/lab_options.h"
#include "app/lab/lab_request.h"

#include <QCoroTask>
#include <QDate>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kit {
class OfficeDialog;
}

namespace drelk {

class AppServices;
class LabResultsService;

inline const QString sendToLabTitle = QStringLiteral("Send to lab");
inline const QString labUnreachable = QStringLiteral("The laboratory could not be reached");

// The request number, or none when nothing was sent.
QCoro::Task<std::optional<QString>> showSendToLabDialog(QWidget* context, LocationOnDevice hole,
                                                        LabResultsService& results, QStringList preselected,
                                                        AppServices& services);

struct SendToLabParts {
    ServerRequest request;
    LabResultsService& results;
    std::function<void()> scheduleSync;
};

class SendToLabDialog : public QWidget {
    Q_OBJECT
public:
    SendToLabDialog(kit::OfficeDialog& dialog, SendToLabParts parts, LocationOnDevice hole, LabOptions options,
                    kit::Json samples, QStringList preselected);

    const LabSchedule& schedule() const { return schedule_; }
    void setDue(std::optional<QDate> due);

private:
    void scheduleRefresh();
    void refresh();
    void fillMethods();
    QWidget* table();
    void send();
    QCoro::Task<> sending();
    QCoro::Task<> pickDue();

    kit::OfficeDialog& dialog_;
    SendToLabParts parts_;
    LocationOnDevice hole_;
    LabOptions options_;
    kit::Json samples_;
    QStringList all_;
    QStringList sendable_;
    QStringList ticks_;
    LabSchedule schedule_;
    std::optional<QDate> due_;
    bool sending_ = false;
    std::optional<QString> error_;
    bool pending_ = false;

    QComboBox* laboratory_;
    QComboBox* priority_;
    QPushButton* dueButton_;
    QPushButton* clearDue_;
    QLineEdit* reference_;
    QLineEdit* find_;
    QVBoxLayout* methods_;
    QWidget* methodList_ = nullptr;
    QScrollArea* right_;
    QPlainTextEdit* instructions_;
    QLabel* note_;
    QPushButton* cancel_;
    QPushButton* send_;
};

} // namespace drelk
