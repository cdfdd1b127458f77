/*
 * Marks the spans that Spelling::check returns with a wavy line in the theme's error colour. A
 * multi-line input gets a syntax highlighter that formats its document block by block; a line
 * input gets a transparent child widget that paints the wave over it. Both hold the checker by
 * reference, so it must outlive them, and both redo their work when it emits changed.
 */
#include "app/desktop/spelling/spell_underline.h"

#include "app/desktop/spelling/spelling.h"
#include "core/src/ui/design_colours.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QTextEdit>
#include <QTextLayout>

namespace drelk {

namespace {

QColor underlineColour(const QWidget* input)
{
    return kit::themeAt(input).scheme.error;
}

class UnknownWordHighlighter final : public QSyntaxHighlighter {
public:
    // The document becomes the parent and so owns the highlighter. The colour is fixed here, while
    // LineUnderline asks for it at each paint.
    UnknownWordHighlighter(QTextDocument* document, Spelling& spelling, QColor colour)
        : QSyntaxHighlighter(document), spelling_(spelling)
    {
        format_.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        format_.setUnderlineColor(colour);
        connect(&spelling, &Spelling::changed, this, &QSyntaxHighlighter::rehighlight);
    }

protected:
    // Qt passes one block at a time, so the span offsets count from the block's start, as
    // setFormat expects.
    void highlightBlock(const QString& text) override
    {
        for (const SuggestionSpan& span : spelling_.check(text))
            setFormat(span.start, span.end - span.start, format_);
    }

private:
    Spelling& spelling_;
    QTextCharFormat format_;
};

// Paints over the line input: the text's x positions come from a layout of its text
// in its font, shifted to where the input shows its caret.
class LineUnderline final : public QWidget {
public:
    LineUnderline(QLineEdit* input, Spelling& spelling)
        : QWidget(input), input_(input), spelling_(spelling)
    {
        // The layer covers the whole input, so clicks have to fall through to it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(input->rect());
        input->installEventFilter(this);
        connect(input, &QLineEdit::textChanged, this, qOverload<>(&QWidget::update));
        connect(input, &QLineEdit::cursorPositionChanged, this, qOverload<>(&QWidget::update));
        connect(&spelling, &Spelling::changed, this, qOverload<>(&QWidget::update));
        // A child made after its parent is already visible stays hidden until it is shown.
        show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == input_ && event->type() == QEvent::Resize)
            setGeometry(input_->rect());
        // False lets the input handle its own event as well.
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        const QString text = input_->text();
        const std::vector<SuggestionSpan> spans = spelling_.check(text);
        // In the other echo modes the input does not simply show its text, so positions laid out
        // from the text would not match.
        if (spans.empty() || input_->echoMode() != QLineEdit::Normal)
            return;
        QTextLayout layout(text, input_->font());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        if (!line.isValid())
            return;
        // The input reports its caret as a rectangle 5 pixels left of the caret's x.
        const QRect caret = input_->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // Follows the input's scrolling: with the caret rectangle at 45 and the caret at 120 in
        // the layout, the shift is -70, and a word at 100 in the layout is drawn from 30.
        const qreal shift = caret.x() + 5 - line.cursorToX(input_->cursorPosition());
        const qreal baseline = caret.y() + line.ascent() + 2;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(input_->rect().adjusted(2, 0, -2, 0));
        painter.setPen(QPen(underlineColour(input_), 1));
        for (const SuggestionSpan& span : spans) {
            const qreal from = shift + line.cursorToX(span.start);
            const qreal to = shift + line.cursorToX(span.end);
            QPainterPath wave(QPointF(from, baseline));
            bool up = true;
            // A word from x 10 to 16 gets points at 12 (up), 14 (down) and 16 (up); the half pixel
            // keeps the last point when rounding leaves the end slightly short.
            for (qreal x = from + 2; x <= to + 0.5; x += 2, up = !up)
                wave.lineTo(x, baseline + (up ? -1.5 : 0));
            painter.drawPath(wave);
        }
    }

private:
    QLineEdit* input_;
    Spelling& spelling_;
};

} // namespace

// The input or its document owns what is made here, so nothing is returned to delete. Other kinds
// of widget are left as they are.
void underlineUnknownWords(QWidget* input, Spelling& spelling)
{
    if (auto* line = qobject_cast<QLineEdit*>(input))
        new LineUnderline(line, spelling);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(input))
        new UnknownWordHighlighter(plain->document(), spelling, underlineColour(input));
    else if (auto* rich = qobject_cast<QTextEdit*>(input))
        new UnknownWordHighlighter(rich->document(), spelling, underlineColour(input));
}

} // namespace drelk
