#pragma once
// Waiting on the screens in tests: the queued events run and the widgets left for
// deletion go, then a condition is awaited for up to 20 s.
#include <QApplication>
#include <QTest>
#include <functional>

namespace screens_test {

inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

inline bool waitFor(const std::function<bool()>& done)
{
    return QTest::qWaitFor([&] { settle(); return done(); }, 20000);
}

} // namespace screens_test
