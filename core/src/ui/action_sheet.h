#pragma once
// iOS-style modal layers over a window: a dimmed layer holding one card, placed at the
// bottom (action sheets, bottom sheets) or in the middle (alerts). A tap on the dimmed
// part or Escape dismisses it. `showActionSheet` lists a title, the actions (one may be
// the default, any may be destructive) and apart from them a Cancel button.
//
// A layer opened from inside another full-window layer (an office dialog, a bottom
// sheet) stands inside that one, so that the focus and the keys stay with the topmost.

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace kit {

class ModalLayer : public QWidget {
    Q_OBJECT
public:
    enum class Placement {
        // The card as wide as the window up to `maximumWidth`, 8 from the bottom.
        bottom,
        // The card of its own height in the middle.
        centre,
        // A sheet from the bottom edge, `heightFraction` of the window high, full width
        // up to `maximumWidth`.
        sheet,
    };

    // A layer over the window of `context` (or inside the full-window layer holding it).
    ModalLayer(QWidget* context, Placement placement);

    // The card: the caller fills its layout.
    QWidget* card() const { return card_; }
    QVBoxLayout* content() const { return content_; }
    Placement placement() const { return placement_; }
    void setMaximumCardWidth(int width);
    void setHeightFraction(double fraction);
    void setCardRadius(int radius) { radius_ = radius; update(); }
    // Ends the layer; `answer` is none for a dismissal.
    void finish(std::optional<int> answer);
    bool isFinished() const { return finished_; }
    // Escape and a tap outside call this; a dismissal unless set otherwise.
    void setDismissRequest(std::function<void()> request) { dismissRequest_ = std::move(request); }
    void requestDismiss();
    // Completes with the answer once the layer is closed (none when dismissed, or when
    // the window went away). The layer deletes itself after it has finished.
    QCoro::Task<std::optional<int>> answer();
    void place();

signals:
    void finished(std::optional<int> answer);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Placement placement_;
    QWidget* card_;
    QVBoxLayout* content_;
    int maximumWidth_ = 520;
    double heightFraction_ = 0.92;
    int radius_ = 14;
    bool finished_ = false;
    std::optional<int> answer_;
    std::function<void()> dismissRequest_;
};

struct SheetAction {
    QString label;
    // Drawn bold, as the current choice.
    bool isDefault = false;
    // Drawn in the system red.
    bool destructive = false;
};

// The object name of an action sheet's layer, and of its Cancel button.
inline const char* const actionSheetName = "action-sheet";

// Completes with the index of the chosen action; none for Cancel, a tap outside or
// Escape.
QCoro::Task<std::optional<int>> showActionSheet(QWidget* context, QString title, std::vector<SheetAction> actions,
    QString cancel = QStringLiteral("Cancel"));

} // namespace kit
