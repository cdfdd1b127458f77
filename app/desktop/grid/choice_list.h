#pragma once
// The choice list: the small popup under a cell that offers a fixed set of texts. Typing
// narrows the list, the arrows move the highlight, Enter, Tab or a click take a row.

#include <QCoroTask>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QScrollArea;

namespace drelk {

class ChoiceRows;

// Opens the list over the window of `context` next to `anchor` (window coordinates) and
// completes with the chosen text, or none when the user closes it without choosing.
QCoro::Task<std::optional<QString>> showChoiceList(QWidget* context, QRect anchor, QStringList choices,
    QString current);

class ChoiceList : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 26;
    static constexpr int maxHeight = 320;
    static constexpr int minWidth = 220;

    ChoiceList(QStringList choices, const QString& current, std::function<void(std::optional<QString>)> onClose,
        QWidget* parent = nullptr);

    // The popup's size for a number of choices and an anchor width.
    static QSize sizeFor(int choices, int anchorWidth);

    // The choices shown for the filter text, in order.
    const QStringList& shown() const { return shown_; }
    int highlight() const { return highlight_; }
    QLineEdit* filter() const { return filter_; }
    QScrollArea* list() const { return scroll_; }
    // A row's rectangle in the list's content coordinates.
    QRect rowRect(int index) const;
    QWidget* rows() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class ChoiceRows;
    void narrow();
    void move(int step);
    void choose(int index);
    void reveal();

    QStringList choices_;
    QStringList shown_;
    int highlight_ = 0;
    std::function<void(std::optional<QString>)> onClose_;
    QLineEdit* filter_;
    QScrollArea* scroll_;
    ChoiceRows* rows_;
};

} // namespace drelk
