/*
 * Turns the state of the local changes and the sync engine into one line of text with a painted
 * mark, and a click into a signal. follow() hooks up the engine and its queue; their notices land
 * in refresh(), which fills state_ and hands it to display(). pillStatus() then picks text, mark,
 * emphasis and tap together, and the painting, size hint and click handler read that one result
 * from status_. While a last sync time is known, a timer shows the state again whenever the age
 * text is due to change.
 */
#include "core/src/ui/sync_status_pill.h"

#include "core/src/clock.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/platform_contrast.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace kit {

// The steps must match the limits in syncAge(), or the text would go stale. An age of 90 s gives
// 60 - 30 = 30 s, and one of exactly 3600 s gives a whole hour. The result is at least 1 s, so a
// timer set with it cannot spin. A `then` in the future counts as age 0 and gives 60 s.
std::chrono::milliseconds untilSyncAgeChanges(const QDateTime& then, const QDateTime& now)
{
    const qint64 seconds = std::max<qint64>(0, then.secsTo(now));
    const qint64 step = seconds < 3600 ? 60 : seconds < 86400 ? 3600 : 86400;
    return std::chrono::seconds(step - seconds % step);
}

// Division rounds down, so 3599 s reads "59 min ago" and 86399 s "23 h ago". A `then` later than
// `now` gives negative seconds and reads "just now".
QString syncAge(const QDateTime& then, const QDateTime& now)
{
    const qint64 seconds = then.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("just now");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral(" min ago");
    if (seconds < 86400)
        return QString::number(seconds / 3600) + QStringLiteral(" h ago");
    return QString::number(seconds / 86400) + QStringLiteral(" d ago");
}

// The values carry no alpha, which fromRgb ignores, so the colour is opaque.
QColor systemOrange(bool dark, bool highContrast)
{
    if (highContrast)
        return QColor::fromRgb(dark ? 0xFFB340 : 0xC93400);
    return QColor::fromRgb(dark ? 0xFF9F0A : 0xFF9500);
}

// The first matching case wins, so the order is the priority: a running sync hides refused
// changes, which hide a trust problem, then offline, then the last error. With 3 pending and
// offline set, the text is the offline one even if lastError is set too.
PillStatus pillStatus(const SyncPillState& s, const QDateTime& now)
{
    // The tap follows the same priority as the first two cases below; whatever else is shown, a
    // tap means sync.
    const PillTap tap = s.syncing ? PillTap::none : s.unresolved >= 1 ? PillTap::review : PillTap::sync;
    const QString p = QString::number(s.pending);
    if (s.syncing)
        return {s.pending == 0 ? QStringLiteral("Syncing…") : QStringLiteral("Sending ") + p + QStringLiteral("…"),
            PillMark::activity, false, tap};
    if (s.unresolved >= 1)
        return {QString::number(s.unresolved) + QLatin1Char(' ')
                + (s.unresolved == 1 ? QStringLiteral("change") : QStringLiteral("changes")) + QStringLiteral(" need review"),
            PillMark::warning, true, tap};
    if (s.untrusted)
        return {QStringLiteral("Server not trusted · tap to retry"), PillMark::warning, true, tap};
    if (s.offline)
        return {s.pending == 0 ? QStringLiteral("Offline · everything is saved here")
                               : QStringLiteral("Offline · ") + p + QStringLiteral(" saved on this device"),
            PillMark::wifiOff, true, tap};
    if (!s.lastError && s.pending == 0 && !s.lastSyncedAt)
        return {QStringLiteral("Not synced yet"), PillMark::check, false, tap};
    // The case above has returned for a missing lastSyncedAt, so it can be dereferenced here. Keep
    // the two in this order.
    if (!s.lastError && s.pending == 0)
        return {QStringLiteral("Up to date · ") + syncAge(*s.lastSyncedAt, now), PillMark::check, false, tap};
    if (!s.lastError)
        return {p + QStringLiteral(" to send · tap to sync"), PillMark::cloudUp, false, tap};
    return {QStringLiteral("Sync problem · tap to retry"), PillMark::warning, true, tap};
}

SyncStatusPill::SyncStatusPill(QWidget* parent)
    : QPushButton(parent)
{
    setObjectName(QStringLiteral("sync-status-pill"));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(28);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // Runs for the pill's whole life, but asks for a repaint only while the activity mark shows.
    // Steps of 30 degrees each 80 ms make a full turn in 12 ticks, 960 ms.
    auto* timer = new QTimer(this);
    timer->setInterval(80);
    connect(timer, &QTimer::timeout, this, [this] {
        spin_ = (spin_ + 30) % 360;
        if (status_.mark == PillMark::activity)
            QWidget::update();
    });
    timer->start();
    connect(this, &QPushButton::clicked, this, [this] {
        if (status_.tap == PillTap::review)
            emit reviewRequested();
        else if (status_.tap == PillTap::sync)
            emit syncRequested();
    });
    display(SyncPillState {});
}

// Stores no state and sets no timer, so an age shown through this overload alone stays as it is
// until the next call.
void SyncStatusPill::display(const SyncPillState& state, const QDateTime& now)
{
    status_ = pillStatus(state, now);
    setText(status_.text);
    setAccessibleName(QStringLiteral("Sync status: ") + status_.text);
    // A disabled button emits no click, so a running sync cannot be asked for again by tapping.
    setEnabled(status_.tap != PillTap::none);
    // sizeHint() depends on the text, so the layout has to ask for it again.
    updateGeometry();
    QWidget::update();
}

// Defined here because the header only forward-declares TimerHandle, and unique_ptr needs the
// complete type to delete it.
SyncStatusPill::~SyncStatusPill() = default;

// Keeps a pointer to `clock`, which later refreshes and the age timer use, so the clock must
// outlive the pill. One reading of the time serves both the text and the wait, so the two agree.
void SyncStatusPill::display(const SyncPillState& state, Clock& clock)
{
    state_ = state;
    clock_ = &clock;
    const QDateTime now = clock.now();
    display(state_, now);
    // Dropped before the early return, so a state without a last sync leaves no old timer running.
    ageTimer_.reset();
    if (!state_.lastSyncedAt)
        return;
    // Queued: showing again replaces the timer's handle, which must not happen inside its own call.
    ageTimer_ = clock.after(untilSyncAgeChanges(*state_.lastSyncedAt, now), [this] {
        QMetaObject::invokeMethod(this, [this] { display(state_, *clock_); }, Qt::QueuedConnection);
    });
}

// Call it once, with an engine that outlives the pill: a second call would add to the connections
// and subscriptions of the first. engine_ is set first because the count callbacks end in
// refresh(), which does nothing without it.
void SyncStatusPill::follow(SyncEngine& engine)
{
    engine_ = &engine;
    connect(&engine, &SyncEngine::changed, this, &SyncStatusPill::refresh);
    subscriptions_.push_back(engine.queue().watchPendingCount([this](long long n) {
        state_.pending = n;
        refresh();
    }));
    subscriptions_.push_back(engine.queue().watchUnresolvedCount([this](long long n) {
        state_.unresolved = n;
        refresh();
    }));
    connect(this, &SyncStatusPill::syncRequested, this, [this] { runDetached(engine_->sync(), "Sync"); });
    refresh();
}

// Reads the engine's part of the state; pending and unresolved are left alone, as the count
// callbacks in follow() write them.
void SyncStatusPill::refresh()
{
    if (!engine_)
        return;
    state_.syncing = engine_->syncing();
    state_.offline = engine_->offline();
    state_.untrusted = engine_->untrusted();
    state_.lastError = engine_->lastError();
    // The whole sentence of what went wrong, and what to do, where the pill has no room.
    setToolTip(state_.lastError.value_or(QString()));
    state_.lastSyncedAt = engine_->lastSyncedAt();
    // A clock given earlier to display() stays in use; otherwise the system clock is taken, and
    // display() remembers it.
    display(state_, clock_ ? *clock_ : Clock::system());
}

// Left margin 8, icon 14, gap 6, text and right margin 8: a text 100 wide asks for 136. The font
// must be the one paintEvent() sets, or the text would be elided at its own preferred width.
QSize SyncStatusPill::sizeHint() const
{
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(status_.warning ? QFont::DemiBold : QFont::Normal);
    return {8 + 14 + 6 + QFontMetrics(f).horizontalAdvance(status_.text) + 8, 28};
}

void SyncStatusPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = themeIsDark(this);
    const QColor colour = status_.warning ? systemOrange(dark, platformHighContrast()) : themeMuted(this);
    QPen pen(colour, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    const QRectF icon(8, (height() - 14) / 2.0, 14, 14);
    const QPointF c = icon.center();
    switch (status_.mark) {
    // Arc angles are in sixteenths of a degree and grow counter-clockwise, so the negated spin_
    // turns the three-quarter arc clockwise.
    case PillMark::activity:
        // An indicator of radius 7: the whole icon box.
        p.drawArc(icon, -spin_ * 16, 270 * 16);
        break;
    case PillMark::check:
        p.drawEllipse(icon.adjusted(1, 1, -1, -1));
        p.drawPolyline(QPolygonF({c + QPointF(-3, 0), c + QPointF(-0.5, 2.5), c + QPointF(3.5, -2.5)}));
        break;
    case PillMark::warning: {
        p.drawPolygon(QPolygonF({QPointF(c.x(), icon.top() + 1), QPointF(icon.right() - 1, icon.bottom() - 1),
            QPointF(icon.left() + 1, icon.bottom() - 1)}));
        p.drawLine(c + QPointF(0, -2), c + QPointF(0, 1.5));
        p.drawPoint(c + QPointF(0, 4));
        break;
    }
    case PillMark::wifiOff:
        // The arcs share a centre 4 below the middle of the icon and span 45 to 135 degrees, the
        // upper quarter of each circle.
        for (double r : {6.0, 4.0, 2.0})
            p.drawArc(QRectF(c.x() - r, c.y() + 4 - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
        p.drawLine(icon.topLeft() + QPointF(1, 1), icon.bottomRight() - QPointF(1, 1));
        break;
    case PillMark::cloudUp: {
        // Three clockwise half circles, joined by the short lines arcTo adds. The outline stays
        // open at the bottom, where the arrow's shaft passes through.
        QPainterPath cloud;
        cloud.moveTo(icon.left() + 3, icon.bottom() - 3);
        cloud.arcTo(QRectF(icon.left(), icon.top() + 5, 6, 6), 270, -180);
        cloud.arcTo(QRectF(icon.left() + 3, icon.top() + 2, 8, 8), 180, -180);
        cloud.arcTo(QRectF(icon.right() - 6, icon.top() + 5, 6, 6), 90, -180);
        p.drawPath(cloud);
        p.drawLine(c + QPointF(0, 4), c + QPointF(0, -1));
        p.drawPolyline(QPolygonF({c + QPointF(-2, 1), c + QPointF(0, -1), c + QPointF(2, 1)}));
        break;
    }
    }
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(status_.warning ? QFont::DemiBold : QFont::Normal);
    p.setFont(f);
    p.setPen(colour);
    // Starts at 8 + 14 + 6 = 28 and stops 4 short of the right edge, so at the hinted width the
    // text has 4 pixels to spare before it is elided.
    const QRectF textRect(icon.right() + 6, 0, width() - icon.right() - 6 - 4, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(f).elidedText(status_.text, Qt::ElideRight, int(textRect.width())));
}

} // namespace kit
