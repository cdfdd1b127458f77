/*
 * Lays out a titled card around a form body and turns clicks and keys into the callbacks it was
 * given. busy_ decides which buttons are enabled and whether saving and paging run, and message_
 * decides the footer's text and colour; the setters change that state and then refresh the view.
 * An event filter on the whole application catches the keyboard shortcuts and watches for resizes
 * and layout changes, which lead to fitCard. That method asks sizeHint for the wanted size and
 * centres the surrounding office dialog's card.
 */
#include "app/desktop/preview/form_dialog_frame.h"

#include "app/desktop/grid/elided_label.h"
#include "core/src/office/empty_state.h"
#include "core/src/office/office_dialog.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/office_theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace drelk {

namespace {

constexpr int bodyPadding = 16;
constexpr double radius = 8;

QToolButton* iconButton(const QString& tooltip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setFixedSize(30, 30);
    button->setIconSize(QSize(18, 18));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

FormDialogFrame::FormDialogFrame(QString title, QString subtitle, std::optional<QString> message, QWidget* body,
    std::function<void()> previous, std::function<void()> next, std::function<void()> save,
    std::function<void()> close, bool busy, QWidget* parent)
    : kit::ThemedView(parent)
    , onPrevious_(std::move(previous))
    , onNext_(std::move(next))
    , onSave_(std::move(save))
    , onClose_(std::move(close))
    , busy_(busy)
    , body_(body)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(bodyPadding, 10, 10, 10);
    headerRow->setSpacing(4);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    title_ = new ElidedLabel(std::move(title), 1, header_);
    title_->setFont(kit::themeFont(this, 15, 600));
    subtitle_ = new ElidedLabel(std::move(subtitle), 1, header_);
    subtitle_->setFont(kit::themeFont(this, 12));
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    headerRow->addLayout(titles, 1);
    // Both buttons are made or neither: restyle tests previous_ alone before it uses next_. With
    // only a next callback, the previous button is there but disabled.
    if (onPrevious_ || onNext_) {
        previous_ = iconButton(QStringLiteral("Previous (saves this one)"), header_);
        next_ = iconButton(QStringLiteral("Next (saves this one)"), header_);
        connect(previous_, &QToolButton::clicked, this, [this] {
            if (onPrevious_ && !busy_)
                onPrevious_();
        });
        connect(next_, &QToolButton::clicked, this, [this] {
            if (onNext_ && !busy_)
                onNext_();
        });
        headerRow->addWidget(previous_);
        headerRow->addWidget(next_);
    }
    close_ = iconButton(QStringLiteral("Close (Esc)"), header_);
    connect(close_, &QToolButton::clicked, this, [this] {
        if (onClose_)
            onClose_();
    });
    headerRow->addWidget(close_);
    column->addWidget(header_);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* padded = new QWidget;
    auto* paddedColumn = new QVBoxLayout(padded);
    paddedColumn->setContentsMargins(bodyPadding, bodyPadding, bodyPadding, bodyPadding);
    if (body_)
        paddedColumn->addWidget(body_);
    paddedColumn->addStretch(1);
    scroll_->setWidget(padded);
    // QScrollArea::setWidget turns the widget's background filling on, so it is turned off after
    // that call. The surface drawn by paintEvent then shows through.
    padded->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);

    auto* footer = footerBand_ = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(bodyPadding, 10, bodyPadding, 12);
    footerRow->setSpacing(8);
    footer_ = new ElidedLabel({}, 2, footer);
    footer_->setFont(kit::themeFont(this, 12));
    footerRow->addWidget(footer_, 1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), footer);
    cancel_->setFlat(true);
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (onClose_)
            onClose_();
    });
    save_ = new QPushButton(QStringLiteral("Save"), footer);
    save_->setDefault(true);
    save_->setAutoDefault(false);
    connect(save_, &QPushButton::clicked, this, [this] {
        if (onSave_ && !busy_)
            onSave_();
    });
    footerRow->addWidget(cancel_);
    footerRow->addWidget(save_);
    column->addWidget(footer);

    // setMessage already calls restyle, which uses close_, subtitle_ and footer_ unchecked, so
    // these widgets must exist by now.
    setMessage(std::move(message));
    refreshButtons();
    restyle();
    // Installed on the application because key presses go to the focused input, not to the frame.
    // It comes last since eventFilter reads scroll_; Qt removes the filter when the frame is
    // destroyed.
    qApp->installEventFilter(this);
}

void FormDialogFrame::setBusy(bool busy)
{
    busy_ = busy;
    refreshButtons();
}

void FormDialogFrame::setMessage(std::optional<QString> message)
{
    message_ = std::move(message);
    footer_->setText(message_.value_or(QStringLiteral("Ctrl+Enter saves · Esc closes")));
    restyle();
}

void FormDialogFrame::setTitles(const QString& title, const QString& subtitle)
{
    title_->setText(title);
    subtitle_->setText(subtitle);
}

void FormDialogFrame::refreshButtons()
{
    save_->setEnabled(!busy_);
    if (previous_)
        previous_->setEnabled(onPrevious_ && !busy_);
    if (next_)
        next_->setEnabled(onNext_ && !busy_);
}

void FormDialogFrame::restyle()
{
    const QColor ink = kit::themeInk(this);
    const QColor muted = kit::themeMuted(this);
    subtitle_->setColour(muted);
    footer_->setColour(message_ ? kit::themeAt(this).scheme.error : muted);
    close_->setIcon(QIcon(kit::oneToneIcon(kit::icons::x(), 18, ink, devicePixelRatioF())));
    if (previous_) {
        previous_->setIcon(QIcon(kit::oneToneIcon(kit::icons::chevronLeft(), 18, ink, devicePixelRatioF())));
        next_->setIcon(QIcon(kit::oneToneIcon(kit::icons::chevronRight(), 18, ink, devicePixelRatioF())));
    }
    update();
}

QSize FormDialogFrame::sizeHint() const
{
    // Polishing first applies the style's fonts and paddings, which the measures below depend on.
    ensurePolished();
    const QLayout* padded = scroll_->widget()->layout();
    // The inner layout is measured because a QScrollArea caps its own size hint. With a header of
    // 60, a footer of 50 and a body of 300 the height is 410; a body of 900 gives 1010, cut to
    // 640, and the rest scrolls. In a 600 × 500 window the 680 × 410 result shrinks to 536 × 410.
    const int bodyHeight = padded->hasHeightForWidth() ? padded->totalHeightForWidth(maxWidth) : padded->totalSizeHint().height();
    const int height = header_->sizeHint().height() + bodyHeight + footerBand_->sizeHint().height();
    QSize size(maxWidth, std::min(height, maxHeight));
    if (const QWidget* w = window(); w && w != this)
        size = size.boundedTo(w->size() - QSize(2 * windowMargin, 2 * windowMargin));
    return size;
}

void FormDialogFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), radius, radius);
    painter.setClipPath(outline);
    painter.fillRect(rect(), kit::themeSurface(this));
    painter.fillRect(header_->geometry(), kit::officeChrome(this));
    painter.setPen(kit::themeLine(this));
    // bottom() is the last row inside the header: 59 for a header 60 high at the top. The added
    // 0.5 centres the one-pixel line on that row, so antialiasing doesn't smear it over two.
    painter.drawLine(QPointF(0, header_->geometry().bottom() + 0.5), QPointF(width(), header_->geometry().bottom() + 0.5));
}

void FormDialogFrame::fitCard()
{
    auto* card = qobject_cast<kit::OfficeDialog*>(parentWidget());
    if (!card || !card->parentWidget())
        return;
    if (card->layout() && card->layout()->contentsMargins() != QMargins())
        card->layout()->setContentsMargins(0, 0, 0, 0);
    const QSize room = card->parentWidget()->size();
    // A room smaller than the margins would give a negative size, hence the floor of 1 × 1. In a
    // room of 1000 × 800, a 680 × 410 card lands at (160, 195).
    const QSize size = sizeHint().boundedTo(room - QSize(2 * windowMargin, 2 * windowMargin)).expandedTo(QSize(1, 1));
    const QRect wanted(QPoint((room.width() - size.width()) / 2, (room.height() - size.height()) / 2), size);
    // setGeometry sends the card's resize and move events back through eventFilter into fitCard.
    // The comparison ends that loop.
    if (card->geometry() != wanted)
        card->setGeometry(wanted);
}

void FormDialogFrame::showEvent(QShowEvent* event)
{
    kit::ThemedView::showEvent(event);
    restyle();
    // Once shown, the styled inputs have their sizes.
    QTimer::singleShot(0, this, [self = QPointer<FormDialogFrame>(this)] {
        if (self)
            self->fitCard();
    });
}

// Sees events from the whole application, so it returns true, which swallows the event, only for
// the shortcuts pressed inside this frame.
bool FormDialogFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The card of an office dialog is placed by its barrier; the frame keeps it its own size.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        fitCard();
        return false;
    }
    // The body grew or shrank (a message under an input, say): the card follows it.
    if (event->type() == QEvent::LayoutRequest && (watched == body_ || watched == scroll_->widget())) {
        // The filter runs before the widget handles the request, so the layout is still the old
        // one here; the timer lets it be redone first.
        QTimer::singleShot(0, this, [self = QPointer<FormDialogFrame>(this)] {
            if (self)
                self->fitCard();
        });
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* target = qobject_cast<QWidget*>(watched);
    // isAncestorOf stops at window borders, so a popup that is a window of its own keeps its own
    // Escape and Enter.
    if (!target || (target != this && !isAncestorOf(target)))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad's Enter carries KeypadModifier; if it stayed, Ctrl with that key would fail the
    // exact comparison below. Ctrl+Shift+Enter passes through unhandled.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        if (onClose_)
            onClose_();
        return true;
    }
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && (modifiers == Qt::ControlModifier || modifiers == Qt::MetaModifier)) {
        if (onSave_ && !busy_)
            onSave_();
        // Swallowed even while busy, so that the key doesn't reach the focused input.
        return true;
    }
    return false;
}

} // namespace drelk
