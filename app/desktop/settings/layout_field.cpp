/*
 * Wraps a caption and one editor, either a single-line or a multi-line one, behind a common
 * interface. Both editors lead to submit, which calls the callback only if the text differs from
 * the text given at construction. That reference text is never updated, so a changed field can
 * submit again while it lives.
 */
#include "app/desktop/settings/layout_field.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace drelk {

// Exactly one of line_ and lines_ is set here, and the other methods choose by testing line_.
LayoutField::LayoutField(const QString& label, const QString& text, std::function<void(const QString&)> onSubmit,
                         bool readOnly, const QString& hint, int maxLines)
    : made_(text), onSubmit_(std::move(onSubmit))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* caption = new QLabel(label);
    caption->setProperty("officeRole", "fieldLabel");
    column->addWidget(caption);
    if (maxLines > 1) {
        lines_ = new QPlainTextEdit(text);
        lines_->setPlaceholderText(hint);
        lines_->setReadOnly(readOnly);
        lines_->setFixedHeight(lines_->fontMetrics().lineSpacing() * maxLines + 22);
        // QPlainTextEdit has no editingFinished signal, so its loss of focus is caught through
        // eventFilter.
        lines_->installEventFilter(this);
        lines_->setAccessibleName(label);
        column->addWidget(lines_);
    } else {
        line_ = new QLineEdit(text);
        line_->setPlaceholderText(hint);
        line_->setReadOnly(readOnly);
        line_->setAccessibleName(label);
        connect(line_, &QLineEdit::editingFinished, this, &LayoutField::submit);
        column->addWidget(line_);
    }
}

QString LayoutField::text() const { return line_ ? line_->text() : lines_->toPlainText(); }

void LayoutField::setText(const QString& text)
{
    if (line_)
        line_->setText(text);
    else
        lines_->setPlainText(text);
}

QWidget* LayoutField::input() const { return line_ ? static_cast<QWidget*>(line_) : lines_; }

void LayoutField::submit()
{
    if (text() != made_)
        onSubmit_(text());
}

bool LayoutField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lines_ && event->type() == QEvent::FocusOut)
        submit();
    // The event is passed on rather than consumed, so the editor still handles its own focus
    // change.
    return QWidget::eventFilter(watched, event);
}

} // namespace drelk
