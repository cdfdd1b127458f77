/*
 * Builds the parts a hole dialog is laid out from. The functions create widgets without a parent,
 * and the layout they are added to takes them over. DialogForm stacks title, body and actions in
 * one column, and MessageLine redraws itself from a stored error flag whenever its text is set.
 */
#include "app/desktop/holes/dialog_parts.h"

#include "core/src/ui/design_colours.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace drelk {

QLabel* dialogTitle(const QString& text)
{
    auto* title = new QLabel(text);
    title->setProperty("officeRole", "dialogTitle");
    return title;
}

QLabel* helperText(const QString& text)
{
    auto* label = new QLabel(text);
    label->setProperty("officeRole", "helper");
    label->setWordWrap(true);
    return label;
}

QWidget* labelled(const QString& label, QWidget* input, const QString& under)
{
    auto* box = new QWidget;
    auto* column = kit::column(box, 4);
    auto* name = new QLabel(label);
    name->setProperty("officeRole", "fieldLabel");
    name->setBuddy(input);
    column->addWidget(name);
    column->addWidget(input);
    if (!under.isEmpty())
        column->addWidget(helperText(under));
    return box;
}

// Counts paragraphs, not wrapped rows, so one long line still counts as one. With bounds 4 and 10,
// two lines give the height of 4, six the height of 6 and twelve the height of 10.
void growWithText(QPlainTextEdit* input, int fewest, int most)
{
    // The border and the padding of the office inputs, top and bottom.
    constexpr int frame = 22;
    auto fit = [input, fewest, most] {
        const int lines = std::clamp(input->document()->blockCount(), fewest, most);
        input->setFixedHeight(input->fontMetrics().lineSpacing() * lines + int(input->document()->documentMargin() * 2) + frame);
        input->updateGeometry();
    };
    // The input is the context of the connection, and of the timer below, so neither calls fit
    // once the input is destroyed.
    QObject::connect(input, &QPlainTextEdit::textChanged, input, fit);
    fit();
    // Again once the input has its font and style in the dialog.
    QTimer::singleShot(0, input, fit);
}

QHBoxLayout* dialogActions(QPushButton* cancel, QPushButton* action)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch();
    cancel->setFlat(true);
    action->setDefault(true);
    // In a QDialog an auto-default button takes over as default when focused. With that off on
    // both buttons, Enter in a field stays with the action.
    action->setAutoDefault(false);
    cancel->setAutoDefault(false);
    row->addWidget(cancel);
    row->addWidget(action);
    return row;
}

DialogForm::DialogForm(QWidget* content, const QString& title, int width)
    : column_(kit::column(content, 12))
{
    column_->addWidget(dialogTitle(title));
    auto* body = new QWidget;
    body->setFixedWidth(width);
    body_ = kit::column(body, 10);
    column_->addWidget(body);
}

void DialogForm::addActions(QPushButton* cancel, QPushButton* action) { column_->addLayout(dialogActions(cancel, action)); }

MessageLine::MessageLine(QWidget* parent)
    : ThemedView(parent)
    , label_(new QLabel(this))
{
    kit::column(this, 0)->addWidget(label_);
    label_->setWordWrap(true);
    setVisible(false);
}

// None and an empty string both hide the line. The flag is stored before restyle(), which picks
// the colour from it.
void MessageLine::show(const std::optional<QString>& text, bool error)
{
    error_ = error;
    shown_ = text && !text->isEmpty();
    label_->setText(text.value_or(QString()));
    setVisible(shown_);
    restyle();
}

QString MessageLine::text() const { return shown_ ? label_->text() : QString(); }

void MessageLine::restyle()
{
    const QColor colour = error_ ? kit::themeAt(this).scheme.error : kit::themeMuted(this);
    label_->setStyleSheet(kit::textStyle(colour, 12));
}

} // namespace drelk
