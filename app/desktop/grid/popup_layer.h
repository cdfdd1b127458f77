#pragma once
// The layer of a popup that chooses a text: a transparent child over the whole top-level
// window (inside an office dialog: over the dialog's barrier) holding one panel. A click outside the panel closes the popup with none (the
// layer's accessible name is "Close"); the window's shortcuts wait while it is open; it
// opens and closes at once, without animation.

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

namespace drelk {

class PopupEnd;

class PopupLayer : public QWidget {
    Q_OBJECT
public:
    // Made over the window of `context`; the panel is drawn under the office theme of the
    // theme in force at the context.
    explicit PopupLayer(QWidget* context);
    ~PopupLayer() override;

    // Shows the panel at a rectangle in window coordinates and gives it the focus chain.
    void open(QWidget* panel, const QRect& geometry);
    QWidget* panel() const { return panel_; }

    // Closes the popup with a value (none: closed without choosing) and gives the focus
    // back to the view that had it when the popup opened. Only the first call counts.
    void finish(std::optional<QString> value);

    // Completes with the value the popup closed with; none when the window went away
    // first. The layer is deleted afterwards.
    static QCoro::Task<std::optional<QString>> closed(PopupLayer* layer);

    // Where a popup of `size` opens for an anchor (window coordinates) in a window of
    // `window`: its left edge at the anchor's, kept 8 from the sides; below the anchor,
    // `gap` under it, or above it, `gap` over it and at least 8 from the top, when it
    // would come closer than 8 to the bottom.
    static QRect placement(const QRect& anchor, QSize size, QSize window, int gap);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab moves never leave the popup.
    bool focusNextPrevChild(bool) override { return true; }

private:
    QPointer<QWidget> panel_;
    QPointer<QWidget> previousFocus_;
    std::shared_ptr<PopupEnd> end_;
};

} // namespace drelk
