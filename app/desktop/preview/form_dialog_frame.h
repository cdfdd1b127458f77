#pragma once
// The frame of the dialogs that edit a form: a header in the office chrome colour (title,
// subtitle, previous and next when given, close), the body (scrolling when taller than
// the room left) and a footer (a message or the key hint, Cancel and Save). At most
// 680 × 640, kept 32 from the window's edges. Ctrl+Enter (or Enter with the Meta key)
// saves unless busy; Escape closes.

#include "core/src/ui/shared_views.h"

#include <QString>
#include <functional>
#include <optional>

class QAbstractButton;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace drelk {

class ElidedLabel;

class FormDialogFrame : public kit::ThemedView {
public:
    static constexpr int maxWidth = 680;
    static constexpr int maxHeight = 640;
    static constexpr int windowMargin = 32;

    // An empty `previous` or `next` has its button disabled; without both there are none.
    FormDialogFrame(QString title, QString subtitle, std::optional<QString> message, QWidget* body,
        std::function<void()> previous, std::function<void()> next, std::function<void()> save,
        std::function<void()> close, bool busy, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool busy() const { return busy_; }
    // The footer's message in the error colour; without one the key hint is shown.
    void setMessage(std::optional<QString> message);
    void setTitles(const QString& title, const QString& subtitle);

    QWidget* body() const { return body_; }
    QScrollArea* bodyArea() const { return scroll_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    QToolButton* closeButton() const { return close_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }
    // The footer's left text: the message, else the hint.
    ElidedLabel* footerText() const { return footer_; }

    QSize sizeHint() const override;

protected:
    void restyle() override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshButtons();
    // Inside an office dialog: its card loses its margins and takes the frame's size.
    void fitCard();

    std::function<void()> onPrevious_, onNext_, onSave_, onClose_;
    bool busy_;
    std::optional<QString> message_;
    QWidget* header_;
    ElidedLabel* title_;
    ElidedLabel* subtitle_;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    QToolButton* close_;
    QScrollArea* scroll_;
    QWidget* body_;
    QWidget* footerBand_;
    ElidedLabel* footer_;
    QPushButton* cancel_;
    QPushButton* save_;
};

} // namespace drelk
