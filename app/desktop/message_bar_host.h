#pragma once
// The message bars of a desktop window: one overlay that the window owns, found from any
// widget inside it. A bar is transient (it goes after its time, 4 s as standard) or
// persistent (it stays until its action is used or it is closed), spans the foot of the
// window or floats at a given width. A new bar takes the place of the one shown.

#include "core/src/clock.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace drelk {

struct MessageBar {
    static constexpr std::chrono::milliseconds standardTime{4000};

    QString text{};
    std::chrono::milliseconds time = standardTime;
    // Stays after its time, until the action is used or the bar is closed.
    bool persist = false;
    // A button on the bar; using it takes the bar down first. Empty: none.
    QString actionLabel{};
    std::function<void()> action{};
    // A floating bar of this width in logical pixels; without, the bar spans the foot.
    std::optional<int> width{};
};

class MessageBarHost : public QWidget {
    Q_OBJECT
public:
    // Lays itself over the foot of `window` (a top-level widget), which owns it.
    explicit MessageBarHost(QWidget* window, kit::Clock& clock = kit::Clock::system());
    ~MessageBarHost() override;

    // The host of the window that holds `context`; null when there is none.
    static MessageBarHost* of(const QWidget* context);

    void showBar(MessageBar bar);
    void hideBar();
    // The shown bar's text and action button; empty and null when no bar is shown.
    QString shownText() const;
    QPushButton* actionButton() const;
    QWidget* closeButton() const;

    kit::Clock& clock() const { return clock_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    void useAction();

    kit::Clock& clock_;
    MessageBar bar_;
    bool shown_ = false;
    std::unique_ptr<kit::TimerHandle> timer_;
    QPointer<QLabel> label_;
    QPointer<QPushButton> action_;
    QPointer<QWidget> close_;
};

} // namespace drelk
