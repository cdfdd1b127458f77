#pragma once
// Runs events until a condition holds, or until what is already queued has run.

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>

namespace testing_support {

// Runs events until `done` holds, at most `ms` (20 s by default: the sanitized build on a
// loaded machine is slow).
template <class F> bool settle(F done, int ms = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Runs what is already queued (posted events, deferred deletes, layout and paint requests,
// timers that are due, and whatever they queue in turn) until three passes in a row find
// nothing to do. Bound by the work, not by a time: for the moment before a screenshot or a
// check of what a click or key has already done, where nothing later is awaited.
inline void runQueued()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (int quiet = 0, pass = 0; quiet < 3 && pass < 100000; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quiet = dispatcher->processEvents(QEventLoop::AllEvents) ? 0 : quiet + 1;
    }
}

} // namespace testing_support
