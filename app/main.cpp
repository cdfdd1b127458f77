// drelk: the borehole logging program. A second start hands its links to the running
// program, which comes to the front, and exits.
#include "app/startup.h"
#include "core/src/desktop_links.h"
#include "core/src/ui/detached_task.h"

#include <QApplication>
#include <QLocale>
#include <QTimer>

#ifndef API_URL
#error "API_URL must be defined by the build"
#endif

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // English (United States) is the program's only locale, whatever the computer's settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication::setApplicationName(QStringLiteral("drelk"));
    QApplication::setOrganizationName(QStringLiteral("Kelvorand"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kelvorand Borehole Logging"));
    const QStringList arguments = app.arguments().mid(1);

    drelk::Program program;
    QTimer::singleShot(0, [&] {
        kit::runDetached([](drelk::Program& p, QStringList args) -> QCoro::Task<> {
            auto forwarding = kit::forwardDesktopLinks(args);
            if (co_await std::move(forwarding)) {
                QApplication::quit();
                co_return;
            }
            auto starting = drelk::start(p, QStringLiteral(API_URL), args);
            co_await std::move(starting);
        }(program, arguments), "Start-up");
    });
    return app.exec();
}
