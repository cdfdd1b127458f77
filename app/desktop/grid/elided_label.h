#pragma once
// A text on at most a given number of lines, the last one cut with an ellipsis when the
// text does not fit the label's width.

#include <QColor>
#include <QWidget>
#include <optional>

namespace drelk {

class ElidedLabel : public QWidget {
public:
    explicit ElidedLabel(QString text = {}, int maxLines = 1, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    // The colour of the text; without one, the theme's ink.
    void setColour(std::optional<QColor> colour);
    // The lines as drawn at the label's current width.
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return maxLines_ > 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList linesFor(int width) const;

    QString text_;
    int maxLines_;
    std::optional<QColor> colour_;
};

} // namespace drelk
