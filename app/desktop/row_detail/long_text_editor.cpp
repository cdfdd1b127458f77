#include "app/desktop/row_detail/long_text_editor.h"

#include "app/desktop/spelling/spelling.h"
#include "app/desktop/text_tools/smart_punctuation.h"
#include "app/desktop/text_tools/text_tools.h"
#include "app/desktop/text_tools/text_tools_shortcuts.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"

#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>

namespace drelk {

QString LongTextEditor::hint()
{
    return QStringLiteral("F3 expands a text macro · ") + TextTools::upperCaseKeys().toString(QKeySequence::NativeText) +
           QStringLiteral(" capitals · right-click a red word for spellings");
}

LongTextEditor::LongTextEditor(const QString& label, const QString& text, TextMacros& macros, Spelling& spelling,
                               bool enabled, std::function<void(const QString&)> onChange,
                               std::function<void()> onLeave, QWidget* parent)
    : QWidget(parent), edit_(new QPlainTextEdit), onChange_(std::move(onChange)), onLeave_(std::move(onLeave))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto* title = new QLabel(label);
    title->setFont(kit::themeFont(this, 11.5, 600));
    column->addWidget(title);

    edit_->setAccessibleName(label);
    edit_->setFont(kit::themeFont(this, 13));
    edit_->setPlainText(text);
    edit_->setEnabled(enabled);
    edit_->setTabChangesFocus(true);
    edit_->installEventFilter(this);
    attachSmartPunctuation(edit_);
    spelling.attach(edit_);
    connect(edit_, &QPlainTextEdit::textChanged, this, [this] {
        fitHeight();
        if (!setting_ && onChange_)
            onChange_(edit_->toPlainText());
    });
    // The text tools set the input's text, which reports the change above.
    column->addWidget(new TextToolsShortcuts(edit_, macros, [](const QString&) {}));

    auto* keys = new QLabel(hint());
    keys->setFont(kit::themeFont(this, 11));
    keys->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(keys);
    fitHeight();
}

void LongTextEditor::offer(const QString& text)
{
    if (edit_->hasFocus() || edit_->toPlainText() == text)
        return;
    setting_ = true;
    edit_->setPlainText(text);
    setting_ = false;
}

void LongTextEditor::setEditable(bool enabled) { edit_->setEnabled(enabled); }

bool LongTextEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_ && event->type() == QEvent::FocusOut && onLeave_)
        onLeave_();
    return QWidget::eventFilter(watched, event);
}

void LongTextEditor::fitHeight()
{
    int lines = 0;
    for (QTextBlock block = edit_->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    const int shown = std::clamp(lines, 2, 8);
    const QFontMetrics metrics(edit_->font());
    const int frame = 2 * edit_->frameWidth() + static_cast<int>(2 * edit_->document()->documentMargin());
    edit_->setFixedHeight(shown * metrics.lineSpacing() + frame);
}

} // namespace drelk
