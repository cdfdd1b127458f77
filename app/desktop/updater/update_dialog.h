#pragma once
// The update dialog: the update on offer with its notes, the download's progress, the
// failure, and the buttons of the service's state; rebuilt at every change of the
// service. A required update cannot be put off: no "Later", and neither Escape nor a
// click beside the dialog closes it.

#include <QCoroTask>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace kit {
class OfficeDialog;
}

namespace drelk {

class UpdateService;

using BeforeInstall = std::function<QCoro::Task<>()>;

class UpdateDialogContent : public QWidget {
    Q_OBJECT
public:
    UpdateDialogContent(kit::OfficeDialog& dialog, UpdateService& service, BeforeInstall beforeInstall,
        QString currentVersion);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    QCoro::Task<> restart();

    kit::OfficeDialog& dialog_;
    UpdateService& service_;
    BeforeInstall beforeInstall_;
    QString current_;
    QWidget* body_ = nullptr;
    QVBoxLayout* column_;
};

// Completes when the dialog closes.
QCoro::Task<> showUpdateDialog(QWidget* context, UpdateService& service, BeforeInstall beforeInstall,
    QString currentVersion);

} // namespace drelk
