#pragma once
// Modal dialogs of the desktop under the compact office theme: a card over a dimmed
// barrier that covers the window. A click on the barrier or Escape dismisses it.

#include <QCoroTask>
#include <QMargins>
#include <QWidget>
#include <any>
#include <functional>
#include <optional>

namespace kit {

// The dialog's own card; the builder's content lives in it and closes it.
// How a dialog sits over its window.
struct OfficeDialogFrame {
    int barrierAlpha = 138;
    // The card's height on a scale from -1 (top) to 1 (bottom): its own point at that
    // relative height lies on the window's point at that height.
    double alignY = 0;
    QMargins margins{24, 20, 24, 16};
    std::optional<QSize> maximum = std::nullopt;
    // A floating panel in the page colour with a shadow, instead of the surface colour.
    bool floating = false;
};

class OfficeDialog : public QWidget {
    Q_OBJECT
public:
    OfficeDialog(QWidget* barrier, bool floating = false);

    // Ends the dialog with a value (the value's type is the one the dialog was opened for).
    template <typename T> void closeWith(T value) { finish(std::any(std::move(value))); }
    // Ends the dialog without a value.
    void dismiss() { finish(std::any()); }
    bool isFinished() const { return finished_; }
    // Escape and a click on the barrier call this instead of dismissing, so that a dialog
    // holding unsaved work can ask first (and dismiss itself when the user agrees).
    void setDismissRequest(std::function<void()> request) { dismissRequest_ = std::move(request); }
    // What Escape and the barrier do: the dismiss request when one is set, else dismiss.
    void requestDismiss();

signals:
    void finished(const std::any& value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void finish(std::any value);
    bool finished_ = false;
    bool floating_;
    std::function<void()> dismissRequest_;
};

using OfficeDialogBuilder = std::function<QWidget*(OfficeDialog& dialog)>;

// Opens the dialog at the context's window under the office theme of the theme in
// effect at the context; completes with the value it was closed with (empty when
// dismissed, or when the window went away), once the dialog is no longer shown.
QCoro::Task<std::any> showOfficeDialogAny(QWidget* context, OfficeDialogBuilder builder, OfficeDialogFrame frame = {});

template <typename T>
QCoro::Task<std::optional<T>> showOfficeDialog(QWidget* context, OfficeDialogBuilder builder,
    OfficeDialogFrame frame = {})
{
    auto shown = showOfficeDialogAny(context, std::move(builder), frame);
    std::any value = co_await std::move(shown);
    if (auto* result = std::any_cast<T>(&value))
        co_return std::move(*result);
    co_return std::nullopt;
}

} // namespace kit
