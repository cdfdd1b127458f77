/*
 * Turns Qt's application state changes into a `resumed` signal, sent when the state becomes active
 * after being something else.
 */
#include "core/src/office/app_lifecycle.h"

#include <QGuiApplication>

namespace kit {

AppLifecycle& AppLifecycle::system()
{
    // Made on the first call, so the application object must exist by then; it becomes the parent
    // and owner.
    static AppLifecycle* lifecycle = [] {
        auto* made = new AppLifecycle(qApp);
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, made,
            [made, was = QGuiApplication::applicationState()](Qt::ApplicationState state) mutable {
                const bool back = state == Qt::ApplicationActive && was != Qt::ApplicationActive;
                was = state;
                if (back)
                    emit made->resumed();
            });
        return made;
    }();
    return *lifecycle;
}

} // namespace kit
