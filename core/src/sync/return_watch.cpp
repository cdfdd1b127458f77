#include "core/src/sync/return_watch.h"

#include "core/src/clock.h"
#include "core/src/sync/sync_engine.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QEvent>
#include <QPointer>
#include <exception>

namespace kit {

ReturnWatch::ReturnWatch(SyncEngine& engine, Clock& clock, QObject* parent)
    : QObject(parent)
    , engine_(engine)
    , clock_(clock)
    , lastInput_(clock.now())
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

void ReturnWatch::userInput()
{
    const QDateTime now = clock_.now();
    const bool back = lastInput_.secsTo(now) >= quietSpell.count();
    lastInput_ = now;
    if (!back)
        return;
    // Nobody waits for the run; a failure that is not the server's is logged.
    [](QPointer<SyncEngine> engine) -> QCoro::Task<> {
        try {
            auto syncing = engine->syncIfStale();
            co_await std::move(syncing);
        } catch (const std::exception& failure) {
            qWarning("Sync after a quiet spell failed: %s", failure.what());
        }
    }(QPointer<SyncEngine>(&engine_));
}

bool ReturnWatch::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::Wheel:
        // Each input reaches the filter once per widget it passes through; only the first
        // of them after a quiet spell counts.
        userInput();
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kit
