/*
 * Shows a pending paste before it is applied: a title, details and two buttons above a strip with
 * one chip for each pasted column. A refresh reads the controller's pending plan, hides the bar
 * when there is none, and otherwise rebuilds the texts and chips from it. Choosing a field in a
 * chip's menu goes to the controller and leaves the chip as it is, so the new mapping appears with
 * the next refresh. The buttons only run the two callbacks given to the constructor.
 */
#include "app/desktop/grid/view/paste_preview.h"

#include "app/desktop/grid/elided_label.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace drelk {

namespace {

QString rowsText(int count)
{
    return QString::number(count) + QLatin1String(count == 1 ? " row" : " rows");
}

// Used both in text(), which sets the chip's width, and in paintEvent, so the measured and the
// drawn text stay equal.
const QString arrow = QStringLiteral("  \u2192  ");
const QString dropMark = QStringLiteral(" \u25BE");

} // namespace

// The plan is read only while the chip is built and no reference to it is kept, since a new
// mapping may change it. The column index is what ties the chip to the plan afterwards.
PasteColumnChip::PasteColumnChip(GridController& controller, const PastePlan& plan, int column, QWidget* parent)
    : QWidget(parent), controller_(controller), column_(column), name_(nameOf(plan, column))
{
    if (column >= 0 && column < int(plan.columns.size()))
        field_ = plan.columns[size_t(column)].field;
    setToolTip(QStringLiteral("Choose the field this column goes into"));
    setCursor(Qt::PointingHandCursor);
    setFont(kit::themeFont(this, 12));
}

// Picks the name in steps: the trimmed header if the paste has one, else the first row's value in
// quotes, else the position. Index 2 with an empty first cell gives "Column 3".
QString PasteColumnChip::nameOf(const PastePlan& plan, int column)
{
    // A blank header gives an empty name; it does not fall back to the sample value.
    if (plan.hasHeader && column >= 0 && column < int(plan.columns.size()))
        return plan.columns[size_t(column)].header.value_or(QString()).trimmed();
    if (!plan.rows.empty()) {
        const QString first = plan.cell(0, column).trimmed();
        if (!first.isEmpty())
            return QStringLiteral("\u201C") + first + QStringLiteral("\u201D");
    }
    return QStringLiteral("Column ") + QString::number(column + 1);
}

QString PasteColumnChip::text() const
{
    return name_ + arrow + (field_ ? field_->label : QStringLiteral("left out")) + dropMark;
}

QSize PasteColumnChip::sizeHint() const
{
    // The 20 is the 10 pixels paintEvent leaves before the text and as many after it.
    return {fontMetrics().horizontalAdvance(text()) + 20, 26};
}

void PasteColumnChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moving the box in by half a pixel puts the one-pixel border on whole pixels, so it is sharp
    // and not clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(field_ ? kit::themeAccent(this) : kit::themeLine(this), 1));
    painter.setBrush(kit::themeSurface(this));
    painter.drawRoundedRect(box, 6, 6);
    const QFontMetrics metrics = fontMetrics();
    const int baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
    int x = 10;
    // Draws one piece and moves x past it, because the pieces differ in colour. Together they must
    // spell what text() returns, or the width from sizeHint no longer fits.
    const auto run = [&](const QString& part, const QColor& colour) {
        painter.setPen(colour);
        painter.drawText(x, baseline, part);
        x += metrics.horizontalAdvance(part);
    };
    run(name_ + arrow, kit::themeMuted(this));
    if (field_)
        run(field_->label, kit::themeInk(this));
    else
        run(QStringLiteral("left out"), kit::themeMuted(this));
    run(dropMark, kit::themeMuted(this));
}

void PasteColumnChip::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing the button outside the chip does nothing, so a press can be taken back by dragging
    // away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openMenu();
}

QMenu* PasteColumnChip::openMenu()
{
    // The menu deletes itself when it closes. It is also a child of the chip, so it goes too if
    // the chip is deleted first.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    GridController* controller = &controller_;
    const int column = column_;
    // The chip goes with the next rebuild, so the actions reach the controller alone.
    QObject::connect(menu->addAction(QStringLiteral("Leave out")), &QAction::triggered, controller,
                     [controller, column] { controller->mapPasteColumn(column, std::nullopt); });
    menu->addSeparator();
    // Each action copies its field, because the loop's reference is not to be relied on once this
    // method has returned and the menu is still open.
    if (const RecordTypePtr layout = controller_.layout())
        for (const FieldSpec& field : layout->fields)
            QObject::connect(menu->addAction(field.label), &QAction::triggered, controller,
                             [controller, column, field] { controller->mapPasteColumn(column, field); });
    // popup() returns at once and does not wait for a choice, so the caller gets a menu that is
    // still open.
    menu->popup(mapToGlobal(QPoint(0, height())));
    return menu;
}

// Both callbacks are copied into the button handlers and called without a check. They must not be
// empty, as calling an empty std::function throws.
PastePreview::PastePreview(GridController& controller, std::function<void()> apply, std::function<void()> cancel,
                           QWidget* parent)
    : QWidget(parent), controller_(controller)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 6, 8, 6);
    column->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    title_ = new ElidedLabel(QString(), 1, this);
    title_->setFont(kit::themeFont(this, 13, 600));
    details_ = new ElidedLabel(QString(), 1, this);
    details_->setColour(kit::themeMuted(this));
    line->addWidget(title_, 2);
    line->addWidget(details_, 3);
    cancel_ = new QPushButton(QStringLiteral("Cancel (Esc)"), this);
    cancel_->setFlat(true);
    apply_ = new QPushButton(QStringLiteral("Paste (Enter)"), this);
    apply_->setDefault(true);
    for (QPushButton* button : {cancel_, apply_}) {
        // A click leaves the keyboard focus where it was, so Enter and Esc still reach the grid's
        // own key handling for a pending paste.
        button->setFocusPolicy(Qt::NoFocus);
        line->addWidget(button);
    }
    connect(cancel_, &QPushButton::clicked, this, [cancel] { cancel(); });
    connect(apply_, &QPushButton::clicked, this, [apply] { apply(); });
    column->addLayout(line);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(30);
    // The chips stand on the bar's colour.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    strip_ = new QWidget;
    strip_->setAutoFillBackground(false);
    auto* chips = new QHBoxLayout(strip_);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    // The stretch stays last: refresh inserts the chips in front of it, which keeps them packed to
    // the left.
    chips->addStretch();
    scroll->setWidget(strip_);
    column->addWidget(scroll);
    refresh();
}

// Effects with a count of zero are not mentioned. Five rows with 2 added and 3 updated read "Paste
// 5 rows: adds 2 rows and writes over 3 rows".
QString PastePreview::titleText(const PasteSummary& summary, int rows)
{
    QStringList effects;
    if (summary.added > 0)
        effects << QStringLiteral("adds ") + rowsText(summary.added);
    if (summary.updated > 0)
        effects << QStringLiteral("writes over ") + rowsText(summary.updated);
    return QStringLiteral("Paste ") + rowsText(rows) + QStringLiteral(": ") + effects.join(QStringLiteral(" and "));
}

QString PastePreview::detailsText(const PasteSummary& summary, bool hasHeader)
{
    QStringList parts{hasHeader ? QStringLiteral("columns matched by name") : QStringLiteral("columns by position")};
    if (summary.flagged > 0)
        parts << QString::number(summary.flagged) + QStringLiteral(" not in a catalogue (kept, flagged)");
    if (summary.unreadable > 0)
        parts << QString::number(summary.unreadable) + QStringLiteral(" not readable (their rows are held)");
    if (summary.leftOut > 0)
        parts << QString::number(summary.leftOut) + QStringLiteral(" left out");
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString PastePreview::title() const
{
    return title_->text();
}

QString PastePreview::details() const
{
    return details_->text();
}

void PastePreview::refresh()
{
    const std::optional<PastePlan>& plan = controller_.pendingPaste;
    setVisible(plan.has_value());
    // deleteLater waits for the event loop, so a chip whose menu is still delivering a choice is
    // not destroyed in the middle of it. The old chips go even when no plan follows.
    for (PasteColumnChip* chip : chips_)
        chip->deleteLater();
    chips_.clear();
    if (!plan)
        return;
    const PasteSummary summary = controller_.pasteSummary();
    title_->setText(titleText(summary, int(plan->rows.size())));
    details_->setText(detailsText(summary, plan->hasHeader));
    // The cast relies on the constructor having given the strip a QHBoxLayout.
    auto* chips = static_cast<QHBoxLayout*>(strip_->layout());
    for (int i = 0; i < int(plan->columns.size()); ++i) {
        auto* chip = new PasteColumnChip(controller_, *plan, i, strip_);
        // Old chips can still be in the layout until the event loop deletes them. Inserting at i
        // puts the new ones ahead of them, in column order.
        chips->insertWidget(i, chip);
        chips_.push_back(chip);
    }
}

void PastePreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The scroll area and the strip are transparent, so this one fill is also the background
    // behind the chips.
    painter.fillRect(rect(), kit::themeSelected(this));
}

} // namespace drelk
