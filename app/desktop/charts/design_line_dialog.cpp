/*
 * Builds the form for one design line and turns it into a result. The constructor fills the inputs
 * from a DesignLineForm and form() reads them back into one, so what is typed lives in the widgets
 * until it is saved. Save passes that form to DesignLineForm::save, which gives either a finished
 * line, handed to the OfficeDialog to close with, or a message shown under the inputs while the
 * dialog stays open. editDesignLine wraps all this in a task whose caller awaits the line.
 */
#include "app/desktop/charts/design_line_dialog.h"

#include "app/desktop/desktop_theme.h"
#include "core/src/office/office_theme.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace drelk {

namespace {

constexpr int dialogWidth = 380;

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(kit::themeFont(parent, 11.5, 600));
    return label;
}

} // namespace

DesignLineDialog::DesignLineDialog(kit::OfficeDialog& dialog, std::optional<DesignLine> line)
    : dialog_(dialog), line_(std::move(line))
{
    // Read from the member, because the constructor's parameter has already been moved from.
    const DesignLineForm initial = DesignLineForm::of(line_);
    setFixedWidth(dialogWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* title = new QLabel(line_ ? QStringLiteral("Design line") : QStringLiteral("New design line"));
    title->setProperty("officeRole", "dialogTitle");
    column->addWidget(title);

    // The inputs are made without a parent; adding their box to the column is what makes them
    // children of this dialog.
    const auto field = [&](const QString& label, QWidget* input) {
        auto* box = new QVBoxLayout;
        box->setSpacing(3);
        box->addWidget(fieldLabel(label, this));
        box->addWidget(input);
        column->addLayout(box);
    };

    name_ = new QLineEdit(initial.name);
    name_->setObjectName(QStringLiteral("designLineName"));
    field(QStringLiteral("Name"), name_);

    parameter_ = new QComboBox;
    parameter_->setObjectName(QStringLiteral("designLineParameter"));
    // The label is what the user sees and the key is the item's data; the selection below and
    // form() both go by the key.
    for (const auto& [key, label] : DesignLine::parameters())
        parameter_->addItem(label, key);
    // A stored parameter of another kind stays as it is, shown by its key.
    if (parameter_->findData(initial.parameter) < 0)
        parameter_->addItem(initial.parameter, initial.parameter);
    parameter_->setCurrentIndex(parameter_->findData(initial.parameter));
    field(QStringLiteral("Parameter"), parameter_);

    axis_ = new QComboBox;
    axis_->setObjectName(QStringLiteral("designLineAxis"));
    axis_->addItem(QStringLiteral("Depth (m)"), static_cast<int>(ChartAxis::depth));
    axis_->addItem(QStringLiteral("RL (m)"), static_cast<int>(ChartAxis::rl));
    // The index relies on the order of the two addItem calls above: depth is 0 and RL is 1.
    axis_->setCurrentIndex(initial.axis == ChartAxis::rl ? 1 : 0);
    field(QStringLiteral("Against"), axis_);

    colour_ = new QLineEdit(initial.colour);
    colour_->setObjectName(QStringLiteral("designLineColour"));
    colour_->setPlaceholderText(QStringLiteral("#C0392B"));
    field(QStringLiteral("Colour"), colour_);

    nodes_ = new QPlainTextEdit(initial.nodes);
    nodes_->setObjectName(QStringLiteral("designLineNodes"));
    nodes_->setTabChangesFocus(true);
    // Four to ten lines high, growing with the nodes typed.
    const auto fitNodes = [this] {
        const double lineHeight = QFontMetricsF(nodes_->font()).lineSpacing();
        // Everything but the text: frame and document margin at top and bottom, and 12 pixels
        // more. With a line spacing of 16, a frame of 1 and a margin of 4 this is 2 + 8 + 12 = 22,
        // so two nodes typed, raised to four lines, give 4 * 16 + 22 = 86 pixels.
        const double chrome = 2 * nodes_->frameWidth() + 2 * nodes_->document()->documentMargin() + 12;
        const int lines = std::clamp(nodes_->document()->blockCount(), 4, 10);
        nodes_->setFixedHeight(static_cast<int>(std::ceil(lines * lineHeight + chrome)));
    };
    // The first text was set before the connection below exists, so the height has to be fitted
    // once by hand.
    fitNodes();
    connect(nodes_, &QPlainTextEdit::textChanged, this, fitNodes);
    note_ = new QLabel(initial.nodesNote());
    note_->setObjectName(QStringLiteral("designLineNote"));
    note_->setFont(kit::themeFont(this, 11.5));
    {
        // Laid out by hand and not through field(), as the note has to sit in the same box right
        // under the nodes.
        auto* box = new QVBoxLayout;
        box->setSpacing(3);
        box->addWidget(fieldLabel(QStringLiteral("Nodes"), this));
        box->addWidget(nodes_);
        box->addWidget(note_);
        column->addLayout(box);
    }
    // Connected only once all five inputs exist, since form() reads every one of them to make the
    // note.
    connect(axis_, &QComboBox::currentIndexChanged, this, [this] { note_->setText(form().nodesNote()); });

    message_ = new QLabel;
    message_->setObjectName(QStringLiteral("designLineMessage"));
    message_->setWordWrap(true);
    message_->hide();
    column->addWidget(message_);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setFlat(true);
    save_ = new QPushButton(QStringLiteral("Save"));
    save_->setDefault(true);
    actions->addWidget(cancel_);
    actions->addWidget(save_);
    column->addLayout(actions);
    connect(cancel_, &QPushButton::clicked, this, [this] { dialog_.dismiss(); });
    connect(save_, &QPushButton::clicked, this, [this] { done(); });
}

// Takes the fields as typed; trimming and checking are left to DesignLineForm::save.
DesignLineForm DesignLineDialog::form() const
{
    return {.name = name_->text(),
            .parameter = parameter_->currentData().toString(),
            .axis = static_cast<ChartAxis>(axis_->currentData().toInt()),
            .colour = colour_->text(),
            .nodes = nodes_->toPlainText()};
}

void DesignLineDialog::done()
{
    // The stored line goes along so that an edited line keeps its uuid.
    auto saved = form().save(line_);
    if (auto* made = std::get_if<DesignLine>(&saved)) {
        dialog_.closeWith(std::move(*made));
        return;
    }
    // The error colour is looked up at each refusal, so it follows the theme in effect at that
    // moment.
    message_->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeAt(this).scheme.error)));
    message_->setText(std::get<QString>(saved));
    message_->show();
}

// The lambda holds its own copy of the line, so building the form does not depend on the caller's.
QCoro::Task<std::optional<DesignLine>> editDesignLine(QWidget* context, std::optional<DesignLine> line)
{
    auto showing = showDesktopDialog<DesignLine>(
        context, [line](kit::OfficeDialog& dialog) { return new DesignLineDialog(dialog, line); });
    co_return co_await std::move(showing);
}

} // namespace drelk
