#pragma once
// The program's lifecycle as the windows need it: a notice each time the program comes
// back to the foreground. The system one follows the application's state; tests resume
// a fake.

#include <QObject>

namespace kit {

class AppLifecycle : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Follows the running application's state: active again after being inactive.
    static AppLifecycle& system();

signals:
    void resumed();
};

class FakeAppLifecycle : public AppLifecycle {
public:
    void resume() { emit resumed(); }
};

} // namespace kit
