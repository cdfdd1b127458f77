#pragma once
// The write behind a hole dialog's action. While it runs the dialog is saving (its
// refresh keeps the actions from starting another); a write that fails leaves the dialog
// open with "Not saved: …" on its message line; one that completes asks the sync engine
// for a run and closes the dialog with what the write gave. The dialog may be closed, or
// destroyed, while the write runs.

#include <QCoroTask>
#include <any>
#include <functional>
#include <optional>

class QWidget;

namespace kit {
class OfficeDialog;
class SyncEngine;
}

namespace drelk {

class MessageLine;

class DialogSave {
public:
    // `owner`: the dialog's content, which holds this; `refresh` shows it saving or not.
    DialogSave(QWidget& owner, kit::OfficeDialog& dialog, kit::SyncEngine& sync, MessageLine* message,
               std::function<void()> refresh);

    bool running() const { return running_; }

    // Marks the dialog saving, then starts `write`. It completes with the value the dialog
    // closes with, or none when it stopped without writing (the dialog showing why, or
    // gone); after each of its own waits it checks that the dialog is still there.
    QCoro::Task<> run(std::function<QCoro::Task<std::optional<std::any>>()> write);

private:
    QWidget& owner_;
    kit::OfficeDialog& dialog_;
    kit::SyncEngine& sync_;
    MessageLine* message_;
    std::function<void()> refresh_;
    bool running_ = false;
};

} // namespace drelk
