/*
 * Shows modal layers inside an existing window, and an action sheet built on them. A layer covers
 * its host widget, dims it and positions one card at the bottom, in the centre or as a sheet.
 * Buttons of the action sheet call `finish`; Escape and presses outside the card go through
 * `requestDismiss`, which does the same unless a handler is set. `finish` keeps the first answer,
 * hides the layer and schedules its deletion, while `answer` lets a coroutine wait for that result
 * or for the layer's destruction.
 */
#include "core/src/ui/action_sheet.h"

#include "core/src/ui/design_colours.h"
#include "core/src/ui/shared_views.h"

#include <QCoroSignal>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kit {

namespace {

// The full-window layer that holds the context (an open dialog or sheet), else the window.
QWidget* hostOf(QWidget* context)
{
    QWidget* window = context->window();
    // Only a visible direct child of the window with exactly the window's area counts. The new
    // layer becomes its child, so it lies above the open dialog and is deleted with it.
    for (QWidget* at = context; at && at != window; at = at->parentWidget())
        if (at->parentWidget() == window && at->geometry() == window->rect() && at->isVisible())
            return at;
    return window;
}

// Paints the background behind a layer's content. It keeps a pointer to the layer's radius, not a
// copy, so each repaint uses the current value; a negative radius paints nothing.
class Card : public QWidget {
public:
    Card(ModalLayer* layer, const int* radius)
        : QWidget(layer)
        , layer_(layer)
        , radius_(radius)
    {
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (*radius_ < 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(layer_->placement() == ModalLayer::Placement::sheet ? themePaper(this) : themeSurface(this));
        const QRectF box(rect());
        QPainterPath path;
        // The box is extended downwards by the radius and clipped back. With radius 12 and height
        // 300 the path is 312 high, so its lower curves fall below the clip and the bottom corners
        // stay square.
        if (layer_->placement() == ModalLayer::Placement::sheet) {
            // Rounded at the top only.
            path.addRoundedRect(box.adjusted(0, 0, 0, *radius_), *radius_, *radius_);
            painter.setClipRect(box);
        } else {
            path.addRoundedRect(box, *radius_, *radius_);
        }
        painter.drawPath(path);
    }
    // Accepting ends the press here instead of letting it propagate to the layer.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    ModalLayer* layer_;
    const int* radius_;
};

// The outcome of one layer, told once, kept by the waiting coroutine.
class LayerEnd : public QObject {
    Q_OBJECT
public:
    std::optional<int> value;
    bool done = false;
    void finish(std::optional<int> v)
    {
        // The layer's destruction also leads here, with no value; the flag keeps that from
        // replacing an answer already given.
        if (done)
            return;
        done = true;
        value = v;
        emit ended();
    }
signals:
    void ended();
};

QPushButton* sheetButton(QWidget* parent, const QString& label, bool bold, bool destructive)
{
    auto* button = new QPushButton(label, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(52);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QColor colour = destructive ? themeAt(parent).scheme.error : themeAccent(parent);
    // `showActionSheet` removes the divider by replacing the literal text "border-top:1px", so
    // both places must change together.
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;border-top:1px solid %1;background:transparent;"
                                         "color:%2;font-size:18px;font-weight:%3;padding:0 12px;}"
                                         "QPushButton:pressed{background:%4;}")
                              .arg(cssColour(themeLine(parent)), cssColour(colour))
                              .arg(bold ? 600 : 400)
                              .arg(cssColour(tertiaryFill(themeIsDark(parent)))));
    return button;
}

} // namespace

ModalLayer::ModalLayer(QWidget* context, Placement placement)
    : QWidget(hostOf(context))
    , placement_(placement)
    , card_(new Card(this, &radius_))
    , content_(new QVBoxLayout(card_))
{
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(0);
    // Both filters feed `eventFilter`, which places the card again when the host is resized or the
    // content's layout changes.
    parentWidget()->installEventFilter(this);
    card_->installEventFilter(this);
}

void ModalLayer::setMaximumCardWidth(int width)
{
    maximumWidth_ = width;
    place();
}

void ModalLayer::setHeightFraction(double fraction)
{
    heightFraction_ = fraction;
    place();
}

void ModalLayer::place()
{
    setGeometry(parentWidget()->rect());
    // Except for sheets, at least 8 px stay free on each side: with a maximum of 420, a 400 px
    // wide layer gives min(420, 384) = 384 and x = 8, an 800 px one gives 420 and x = 190.
    const int width = std::min(maximumWidth_, this->width() - (placement_ == Placement::sheet ? 0 : 16));
    switch (placement_) {
    case Placement::bottom: {
        // Wrapped text makes the height depend on the width. `heightForWidth` gives -1 when the
        // layout has no such dependency, and then the size hint is used.
        const int height = std::min(card_->heightForWidth(width) > 0 ? card_->heightForWidth(width) : card_->sizeHint().height(),
            this->height() - 16);
        card_->setGeometry((this->width() - width) / 2, this->height() - 8 - height, width, height);
        break;
    }
    case Placement::centre: {
        const int height = std::min(card_->sizeHint().height(), this->height() - 16);
        card_->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
        break;
    }
    case Placement::sheet: {
        // The sheet touches the bottom edge: a fraction of 0.5 in a layer 700 px high gives height
        // 350 and y = 350.
        const int height = int(this->height() * heightFraction_);
        card_->setGeometry((this->width() - width) / 2, this->height() - height, width, height);
        break;
    }
    }
}

void ModalLayer::finish(std::optional<int> answer)
{
    if (finished_)
        return;
    // Set before the signal, so a nested call returns at once and a later `answer` finds the
    // stored result. Deletion is deferred because the caller can be a click on one of the layer's
    // own buttons.
    finished_ = true;
    answer_ = answer;
    hide();
    emit finished(answer);
    deleteLater();
}

void ModalLayer::requestDismiss()
{
    // A handler takes over the decision: the layer then stays open until something calls `finish`.
    if (dismissRequest_)
        dismissRequest_();
    else
        finish(std::nullopt);
}

QCoro::Task<std::optional<int>> ModalLayer::answer()
{
    auto end = std::make_unique<LayerEnd>();
    // A layer that has already finished will not emit again, so waiting for the signal here would
    // never end.
    if (finished_)
        co_return answer_;
    connect(this, &ModalLayer::finished, end.get(), &LayerEnd::finish);
    // Covers a layer deleted without `finish`, for example along with its window. The queued call
    // resumes the waiting coroutine from the event loop, not in the middle of the layer's
    // destructor.
    connect(this, &QObject::destroyed, end.get(), [e = end.get()] {
        QMetaObject::invokeMethod(e, [e] { e->finish(std::nullopt); }, Qt::QueuedConnection);
    });
    auto ended = qCoro(end.get(), &LayerEnd::ended);
    co_await std::move(ended);
    // Read from the local object, because the layer may be gone by now.
    co_return end->value;
}

void ModalLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 102));
}

void ModalLayer::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // The gap between the action sheet's two boxes belongs to the card, so a press there does not
    // dismiss.
    if (!card_->geometry().contains(event->position().toPoint()))
        requestDismiss();
}

void ModalLayer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        requestDismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ModalLayer::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == parentWidget() && event->type() == QEvent::Resize)
        || (watched == card_ && event->type() == QEvent::LayoutRequest))
        place();
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<std::optional<int>> showActionSheet(QWidget* context, QString title, std::vector<SheetAction> actions,
    QString cancel)
{
    QPointer<ModalLayer> layer = new ModalLayer(context, ModalLayer::Placement::bottom);
    layer->setObjectName(QString::fromLatin1(actionSheetName));
    QWidget* card = layer->card();
    auto* group = new QWidget(card);
    group->setObjectName(QStringLiteral("action-sheet-group"));
    group->setAttribute(Qt::WA_StyledBackground);
    group->setStyleSheet(QStringLiteral("#action-sheet-group{background:%1;border-radius:14px;}")
                             .arg(cssColour(themeSurface(context))));
    auto* rows = column(group, 0);
    if (!title.isEmpty()) {
        auto* heading = new QLabel(title, group);
        heading->setAlignment(Qt::AlignCenter);
        heading->setWordWrap(true);
        heading->setContentsMargins(16, 14, 16, 14);
        heading->setStyleSheet(textStyle(themeMuted(context), 13, 600));
        rows->addWidget(heading);
    }
    for (int i = 0; i < int(actions.size()); ++i) {
        QPushButton* button = sheetButton(group, actions[i].label, actions[i].isDefault, actions[i].destructive);
        // The answer is the action's index in `actions`; Cancel and a plain dismissal give
        // nothing.
        QObject::connect(button, &QPushButton::clicked, layer, [l = layer.data(), i] { l->finish(i); });
        rows->addWidget(button);
        // Without a title the first row has nothing above it to be divided from.
        if (title.isEmpty() && i == 0)
            button->setStyleSheet(button->styleSheet().replace(QStringLiteral("border-top:1px"), QStringLiteral("border-top:0px")));
    }
    // The card itself is transparent: the group and the Cancel button are two rounded boxes.
    layer->setCardRadius(-1);
    auto* cancelBox = new QWidget(card);
    cancelBox->setObjectName(QStringLiteral("action-sheet-cancel"));
    cancelBox->setAttribute(Qt::WA_StyledBackground);
    cancelBox->setStyleSheet(QStringLiteral("#action-sheet-cancel{background:%1;border-radius:14px;}")
                                 .arg(cssColour(themeSurface(context))));
    QPushButton* cancelButton = sheetButton(cancelBox, cancel, true, false);
    cancelButton->setObjectName(QStringLiteral("action-sheet-cancel-button"));
    cancelButton->setStyleSheet(cancelButton->styleSheet().replace(QStringLiteral("border-top:1px"), QStringLiteral("border-top:0px")));
    column(cancelBox, 0)->addWidget(cancelButton);
    QObject::connect(cancelButton, &QPushButton::clicked, layer, [l = layer.data()] { l->finish(std::nullopt); });
    layer->content()->addWidget(group);
    layer->content()->addSpacing(8);
    layer->content()->addWidget(cancelBox);
    layer->setMaximumCardWidth(420);
    layer->place();
    layer->show();
    layer->raise();
    // Key presses go to the focused widget, so Escape works without a click first.
    layer->setFocus(Qt::OtherFocusReason);
    auto answering = layer->answer();
    co_return co_await std::move(answering);
}

} // namespace kit

#include "action_sheet.moc"
