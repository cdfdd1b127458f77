/*
 * Shows a popup list of choices that narrows as the user types, and hands back the chosen text or
 * nothing. showChoiceList() puts the list in a popup layer and waits; the list's callback finishes
 * the layer, which ends the wait. The filter field holds the keyboard focus, and an event filter
 * on it turns arrows, Enter, Tab and Escape into moving, choosing and closing. The rows are
 * painted straight from shown_ and highlight_, so a change to either needs a relayout() or
 * update() after it.
 */
#include "app/desktop/grid/choice_list.h"

#include "app/desktop/grid/popup_layer.h"
#include "app/desktop/grid/reveal_row.h"
#include "core/src/office/office_theme.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace drelk {

namespace {

constexpr int filterBand = 48;

} // namespace

// The rows of the shown choices, the highlighted one in the selection colour.
class ChoiceRows : public QWidget {
public:
    explicit ChoiceRows(ChoiceList& list)
        : list_(list)
    {
        setAutoFillBackground(false);
    }
    void relayout()
    {
        // The fixed height gives the scroll area its range, so it must follow every change in the
        // number of shown rows.
        setFixedHeight(int(list_.shown_.size()) * ChoiceList::rowHeight);
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        // Only rows that touch the exposed area are painted. With nothing shown, last is -1 and
        // the loop does not run.
        const int first = event->rect().top() / ChoiceList::rowHeight;
        const int last = std::min(int(list_.shown_.size()) - 1, event->rect().bottom() / ChoiceList::rowHeight);
        painter.setPen(kit::themeInk(this));
        for (int i = first; i <= last; ++i) {
            const QRect row = list_.rowRect(i);
            if (i == list_.highlight_)
                painter.fillRect(row, kit::themeSelected(this));
            const QRect text = row.adjusted(10, 0, -10, 0);
            painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                metrics.elidedText(list_.shown_[i], Qt::ElideRight, text.width()));
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // A press in the space below the last row gives an index past the end and is ignored.
        const int index = int(event->position().y()) / ChoiceList::rowHeight;
        if (event->button() == Qt::LeftButton && index >= 0 && index < int(list_.shown_.size()))
            list_.choose(index);
    }

private:
    ChoiceList& list_;
};

ChoiceList::ChoiceList(QStringList choices, const QString& current,
    std::function<void(std::optional<QString>)> onClose, QWidget* parent)
    : QWidget(parent)
    , choices_(std::move(choices))
    , shown_(choices_)
    , onClose_(std::move(onClose))
{
    setAutoFillBackground(false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* band = new QWidget(this);
    band->setFixedHeight(filterBand);
    auto* bandLayout = new QVBoxLayout(band);
    bandLayout->setContentsMargins(8, 6, 8, 6);
    filter_ = new QLineEdit(band);
    filter_->setPlaceholderText(QStringLiteral("Type to narrow"));
    filter_->installEventFilter(this);
    bandLayout->addWidget(filter_);
    column->addWidget(band);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the focus in the filter field when the list is clicked or scrolled, so typing goes on
    // working.
    scroll_->setFocusPolicy(Qt::NoFocus);
    rows_ = new ChoiceRows(*this);
    scroll_->setWidget(rows_);
    rows_->setAutoFillBackground(false); // setWidget turned it on
    scroll_->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);
    rows_->relayout();

    // Starts on the current value, compared without regard to case; the first match wins.
    for (int i = 0; i < choices_.size(); ++i)
        if (choices_[i].toLower() == current.toLower()) {
            highlight_ = i;
            break;
        }
    connect(filter_, &QLineEdit::textChanged, this, [this] { narrow(); });
    setFocusProxy(filter_);
}

QSize ChoiceList::sizeFor(int choices, int anchorWidth)
{
    // The filter band and one row for each choice, up to a limit beyond which the rows scroll. The
    // width is at least that of the anchor.
    return QSize(std::max(anchorWidth, minWidth), std::min(filterBand + rowHeight * choices, maxHeight));
}

QRect ChoiceList::rowRect(int index) const
{
    return QRect(0, index * rowHeight, rows_->width(), rowHeight);
}

QWidget* ChoiceList::rows() const
{
    return rows_;
}

void ChoiceList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // After the first layout the list has its scroll range.
    QTimer::singleShot(0, this, [self = QPointer<ChoiceList>(this)] {
        if (self)
            self->reveal();
    });
}

void ChoiceList::narrow()
{
    const QString query = filter_->text().trimmed().toLower();
    if (query.isEmpty()) {
        shown_ = choices_;
    } else {
        // Choices that start with the query come before those that only contain it, each group in
        // its original order: "cl" turns "Silty clay", "Clay", "Sand" into "Clay", "Silty clay".
        QStringList starting, containing;
        for (const QString& choice : choices_) {
            const QString lower = choice.toLower();
            if (lower.startsWith(query))
                starting.push_back(choice);
            else if (lower.contains(query))
                containing.push_back(choice);
        }
        shown_ = starting + containing;
    }
    // The old index means nothing in the new list; the first row is the best match, so Enter takes
    // it.
    highlight_ = 0;
    rows_->relayout();
}

void ChoiceList::move(int step)
{
    // Stops at both ends without wrapping. The inner maximum keeps the upper bound at 0 for an
    // empty list, as clamp needs bounds in order.
    highlight_ = std::clamp(highlight_ + step, 0, std::max(0, int(shown_.size()) - 1));
    rows_->update();
    QTimer::singleShot(0, this, [self = QPointer<ChoiceList>(this)] {
        if (self)
            self->reveal();
    });
}

void ChoiceList::choose(int index)
{
    // With no match there is nothing to hand back, so Enter leaves the popup open for further
    // typing.
    if (shown_.isEmpty() || !onClose_)
        return;
    onClose_(shown_[std::clamp(index, 0, int(shown_.size()) - 1)]);
}

void ChoiceList::reveal()
{
    revealRow(*scroll_, highlight_ * rowHeight, rowHeight);
}

bool ChoiceList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != filter_ || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    // Returning true consumes the key, so Tab chooses instead of moving the focus; other keys go
    // on to the field as text.
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Down:
        move(1);
        return true;
    case Qt::Key_Up:
        move(-1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        choose(highlight_);
        return true;
    case Qt::Key_Escape:
        // An empty optional marks a cancel and stays distinct from a choice.
        if (onClose_)
            onClose_(std::nullopt);
        return true;
    default:
        return false;
    }
}

QCoro::Task<std::optional<QString>> showChoiceList(QWidget* context, QRect anchor, QStringList choices,
    QString current)
{
    auto* layer = new PopupLayer(context);
    // Measured before the choices are moved into the list, which would leave none to count.
    const QSize size = ChoiceList::sizeFor(int(choices.size()), anchor.width());
    // The layer is the list's parent, so the pointer captured by the callback stays valid as long
    // as the list does.
    auto* list = new ChoiceList(std::move(choices), current,
        [layer](std::optional<QString> value) { layer->finish(std::move(value)); }, layer);
    layer->open(list, PopupLayer::placement(anchor, size, layer->size(), 0));
    list->filter()->setFocus(Qt::PopupFocusReason);
    auto closing = PopupLayer::closed(layer);
    co_return co_await std::move(closing);
}

} // namespace drelk
