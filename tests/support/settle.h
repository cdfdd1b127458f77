#pragma once
// Runs events until a condition holds.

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

} // namespace testing_support
