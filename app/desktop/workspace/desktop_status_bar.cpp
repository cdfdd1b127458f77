/*
 * Draws the strip along the foot of the window and keeps its texts in step with their sources.
 * Signals and watches feed small update methods: the sync engine and its two queue counts lead to
 * updateSync(), the documents to updateScope() and followHole(), the claims to updateClaim().
 * followHole() keeps one watch on the row of the hole in focus and moves it when the focus
 * changes. A click on the sync area goes through eventFilter() to clicked(). A timer refreshes the
 * sync text when the wording of its age is due to change.
 */
#include "app/desktop/workspace/desktop_status_bar.h"

#include "app/data/repository.h"
#include "app/desktop/desktop_theme.h"
#include "app/desktop/documents_controller.h"
#include "app/desktop/grid/elided_label.h"
#include "app/services.h"
#include "app/sync/claim_keeper.h"
#include "core/src/office/office_theme.h"
#include "core/src/sync/mutation_queue.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/sync_status_pill.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace drelk {

namespace {

const QColor amber700(0xFF, 0xA0, 0x00);
const QColor green600(0x43, 0xA0, 0x47);

// The dot in front of the sync text: 7 across in the colour it is given.
class Dot : public QWidget {
public:
    explicit Dot(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(7, 7);
    }
    void setColour(const QColor& colour)
    {
        colour_ = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour_);
        painter.drawEllipse(rect());
    }

private:
    QColor colour_;
};

// A small spinning ring, 10 pixels square with a thin stroke, while a run is under way.
class Ring : public QWidget {
public:
    explicit Ring(QWidget* parent = nullptr)
        : QWidget(parent)
        , timer_(new QTimer(this))
    {
        setFixedSize(10, 10);
        // A step of 30 degrees per tick of 50 ms makes a full turn in 12 ticks, or 600 ms.
        timer_->setInterval(50);
        connect(timer_, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 30) % 360;
            update();
        });
    }

protected:
    // The timer runs while the ring is visible, so a hidden ring causes no repaints.
    void showEvent(QShowEvent*) override { timer_->start(); }
    void hideEvent(QHideEvent*) override { timer_->stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kit::themeAccent(this), 1.5, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree and grow anticlockwise, so the negative start turns
        // the ring clockwise; 270 * 16 leaves a quarter open. The inset of 1 keeps the 1.5 wide
        // stroke, 0.75 on either side of its line, inside the widget.
        painter.drawArc(QRectF(rect()).adjusted(1, 1, -1, -1), -angle_ * 16, 270 * 16);
    }

private:
    QTimer* timer_;
    int angle_ = 0;
};

// Muted at 11.5; a style sheet, as the office theme styles labels through one.
void mute(QLabel* label)
{
    // The colour is written out as text at this moment, so restyle() has to call this again after
    // a change of theme.
    label->setStyleSheet(QStringLiteral("color:%1;font-size:11.5px;").arg(kit::cssColour(kit::themeMuted(label))));
}

} // namespace

DesktopStatusBar::DesktopStatusBar(DesktopStatusBarFields fields, QWidget* parent)
    : kit::ThemedView(parent)
    , fields_(std::move(fields))
{
    setObjectName(QStringLiteral("desktop-status-bar"));
    setFixedHeight(24);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(0);

    syncState_ = new QWidget(this);
    syncState_->setObjectName(QStringLiteral("sync-state"));
    syncState_->setCursor(Qt::PointingHandCursor);
    // A plain QWidget has no click signal, so the bar watches the mouse events of this area. A
    // release on a child that leaves it unhandled is passed up to here.
    syncState_->installEventFilter(this);
    auto* sync = new QHBoxLayout(syncState_);
    sync->setContentsMargins(0, 0, 0, 0);
    sync->setSpacing(6);
    dotView_ = new Dot(syncState_);
    ring_ = new Ring(syncState_);
    syncLabel_ = new QLabel(syncState_);
    sync->addWidget(dotView_);
    sync->addWidget(ring_);
    sync->addWidget(syncLabel_);
    row->addWidget(syncState_);

    scope_ = new ElidedLabel(QString(), 1, this);
    scope_->setObjectName(QStringLiteral("scope"));
    scope_->setToolTip(scopeTooltip);
    // The label takes the space left over and its text has no say in the width, so a long scope is
    // cut short instead of widening the bar.
    scope_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addSpacing(18);
    row->addWidget(scope_, 1, Qt::AlignVCenter);
    row->addStretch(0);
    // Adding it to the layout makes the bar its parent and so its owner.
    if (fields_.updateIndicator)
        row->addWidget(fields_.updateIndicator);
    claim_ = new QLabel(this);
    claim_->setObjectName(QStringLiteral("claim-state"));
    row->addSpacing(12);
    row->addWidget(claim_);

    kit::SyncEngine& engine = fields_.services.sync();
    connect(&engine, &kit::SyncEngine::changed, this, &DesktopStatusBar::updateSync);
    // The watches come after the label, dot and ring, since their callbacks write to these through
    // updateSync().
    pendingStream_ = engine.queue().watchPendingCount([this](long long count) {
        pending_ = count;
        updateSync();
    });
    unresolvedStream_ = engine.queue().watchUnresolvedCount([this](long long count) {
        unresolved_ = count;
        updateSync();
    });
    connect(&fields_.documents, &DocumentsController::changed, this, [this] {
        updateScope();
        followHole();
    });
    connect(&fields_.services.claims(), &ClaimKeeper::changed, this, &DesktopStatusBar::updateClaim);
    updateSync();
    updateScope();
    followHole();
}

DesktopStatusBar::~DesktopStatusBar() = default;

QString DesktopStatusBar::syncText() const { return syncLabel_->text(); }

QString DesktopStatusBar::scopeText() const { return scope_->text(); }

QString DesktopStatusBar::claimText() const { return claim_->text(); }

void DesktopStatusBar::updateSync()
{
    const kit::SyncEngine& engine = fields_.services.sync();
    const QDateTime now = fields_.clock.now();
    syncLabel_->setText(syncStatusText(engine.lastError(), engine.lastSyncedAt(), engine.offline(), unresolved_,
        engine.syncing(), pending_, now));
    // The whole message where the bar cuts it short.
    syncLabel_->setToolTip(engine.lastError().value_or(QString()));
    // The old timer goes first, so at most one is pending, and there is none without a last sync
    // time.
    ageTimer_.reset();
    if (const auto& last = engine.lastSyncedAt())
        // Queued: showing again replaces the timer's handle, which must not happen inside its own call.
        ageTimer_ = fields_.clock.after(kit::untilSyncAgeChanges(*last, now), [this] {
            QMetaObject::invokeMethod(this, &DesktopStatusBar::updateSync, Qt::QueuedConnection);
        });
    ring_->setVisible(engine.syncing());
    dotView_->setVisible(!engine.syncing());
    if (engine.syncing()) {
        dot_.reset();
        return;
    }
    dot_ = syncDot(engine.lastError(), engine.offline(), unresolved_, pending_);
    static_cast<Dot*>(dotView_)->setColour(
        *dot_ == SyncDot::amber ? amber700 : *dot_ == SyncDot::green ? green600 : kit::themeMuted(this));
}

void DesktopStatusBar::updateScope()
{
    const QString label = fields_.scopeLabel ? fields_.scopeLabel() : QString();
    scope_->setText(label.isEmpty() ? QString() : QStringLiteral("Working on: ") + label);
    scope_->setVisible(!label.isEmpty());
}

void DesktopStatusBar::followHole()
{
    const std::optional<QString> hole = fields_.documents.activeLocation();
    // The controller's signal may also come for changes that leave the hole as it was; returning
    // here keeps the running watch.
    if (hole == holeUuid_)
        return;
    holeUuid_ = hole;
    // The old row is dropped before the new watch opens, so the claim of the previous hole isn't
    // shown for the new one and an early answer isn't wiped afterwards.
    hole_.reset();
    holeStream_.cancel();
    if (hole)
        holeStream_ = fields_.services.repository().watchLocation(*hole, [this](const std::optional<LocationOnDevice>& row) {
            // An answer without a row leaves hole_ empty, and updateClaim() then hides the text.
            hole_ = row;
            updateClaim();
        });
    updateClaim();
}

void DesktopStatusBar::updateClaim()
{
    claim_->setText(hole_ ? claimStatusText(*hole_, fields_.services.claims().editing(hole_->location.uuid)) : QString());
    claim_->setVisible(hole_.has_value());
}

void DesktopStatusBar::clicked()
{
    // The choice rests on the unresolved count and on whether a run is under way. Without a review
    // callback, a click that would open the review does nothing.
    switch (syncClick(unresolved_, fields_.services.sync().syncing())) {
    case SyncClick::review:
        if (fields_.onReview)
            fields_.onReview();
        break;
    case SyncClick::sync:
        kit::runDetached(fields_.services.sync().sync(), "Sync from the status bar");
        break;
    case SyncClick::nothing:
        break;
    }
}

bool DesktopStatusBar::eventFilter(QObject* watched, QEvent* event)
{
    // A release of the left button is acted on and ends here; other events go on to the base
    // class.
    if (watched == syncState_ && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        clicked();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Theme colours are stored in the style sheets, the scope label and the dot, so they must be set
// again when the theme changes. updateSync() does it for the dot.
void DesktopStatusBar::restyle()
{
    mute(syncLabel_);
    mute(claim_);
    scope_->setFont(kit::themeFont(this, 11.5));
    scope_->setColour(kit::themeMuted(this));
    updateSync();
}

void DesktopStatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), desktopChrome(this));
    // Painted after the background, which would otherwise cover this top row of pixels.
    painter.fillRect(QRect(0, 0, width(), 1), kit::themeLine(this));
}

} // namespace drelk
