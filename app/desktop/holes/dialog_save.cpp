#include "app/desktop/holes/dialog_save.h"

#include "app/desktop/holes/dialog_parts.h"
#include "core/src/office/office_dialog.h"
#include "core/src/sync/sync_engine.h"

#include <QPointer>
#include <exception>

namespace drelk {

DialogSave::DialogSave(QWidget& owner, kit::OfficeDialog& dialog, kit::SyncEngine& sync, MessageLine* message,
                       std::function<void()> refresh)
    : owner_(owner)
    , dialog_(dialog)
    , sync_(sync)
    , message_(message)
    , refresh_(std::move(refresh))
{
}

QCoro::Task<> DialogSave::run(std::function<QCoro::Task<std::optional<std::any>>()> write)
{
    // Nothing of this (a part of the dialog) is read once the dialog has gone; the engine
    // outlives it, and the write is sent all the same.
    QPointer<QWidget> self(&owner_);
    kit::SyncEngine& sync = sync_;
    running_ = true;
    refresh_();
    std::optional<std::any> result;
    try {
        auto writing = write();
        result = co_await std::move(writing);
    } catch (const std::exception& failure) {
        if (!self)
            co_return;
        running_ = false;
        refresh_();
        message_->show(QStringLiteral("Not saved: ") + QString::fromUtf8(failure.what()), true);
        co_return;
    }
    if (!result) {
        if (self) {
            running_ = false;
            refresh_();
        }
        co_return;
    }
    sync.scheduleSync();
    // The value as it came, not wrapped in another `std::any`.
    if (self && !dialog_.isFinished())
        dialog_.closeWith(std::move(*result));
}

} // namespace drelk
