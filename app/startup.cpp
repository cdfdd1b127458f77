#include "app/startup.h"

#include "app/db/app_database.h"
#include "app/drelk_app.h"
#include "app/services.h"
#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/browser_sign_in.h"
#include "core/src/desktop_links.h"
#include "core/src/device_store.h"
#include "core/src/preferences.h"
#include "core/src/session.h"
#include "core/src/settings_file_store.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/kelvorand_app.h"
#include "core/src/ui/sign_in_page.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QUrl>

namespace drelk {

Program::Program() = default;

Program::~Program()
{
    root.reset();
    links.reset();
    services.reset();
}

QWidget* Program::window() const
{
    return failure ? failure.get() : static_cast<QWidget*>(root.get());
}

void bringToFront(QWidget* window)
{
    if (!window)
        return;
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
    // A window system that keeps a program in the background from taking the front (as
    // some do against focus stealing) shows the window asking for attention instead.
    if (!window->isActiveWindow())
        QApplication::alert(window);
}

void handleLink(kit::Session& session, const QUrl& link)
{
    if (link.host() == QLatin1String("auth")) {
        auto browser = std::make_shared<kit::BrowserSignIn>(session);
        kit::runDetached([](std::shared_ptr<kit::BrowserSignIn> b, QUrl l) -> QCoro::Task<> {
            auto step0 = b->completeFromLink(l);
            co_await std::move(step0);
        }(browser, link), "Browser sign-in");
        return;
    }
    DrelkApp::links().set(link);
}

namespace {

QString failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const kit::ApiException& e) {
        return e.message;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("The program could not start.");
    }
}

// Where the protected store cannot be reached, sign-in lives for this run only; say so once.
void noticeUnavailableStore()
{
    kit::onDeviceStoreUnavailable([](const QString& reason) {
        static bool told = false;
        if (told)
            return;
        told = true;
        qWarning("Protected store unavailable: %s", qPrintable(reason));
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Sign-in will not be remembered"),
            QStringLiteral("This computer has no protected store for your sign-in, so you will need to sign in "
                           "again next time."),
            QMessageBox::Ok);
        box->setObjectName(QStringLiteral("store-notice"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
    });
}

// The question before a sign-in would forget unsent changes, over the window while it is there.
QCoro::Task<bool> askOver(QPointer<QWidget> window, long long unsent)
{
    if (!window)
        co_return false;
    auto asking = kit::confirmDiscardUnsent(window, unsent);
    co_return co_await std::move(asking);
}

} // namespace

QCoro::Task<> start(Program& program, QString apiUrl, QStringList arguments, std::unique_ptr<kit::DeviceStore> store,
    std::unique_ptr<kit::DeviceStore> settings)
{
    std::exception_ptr failure;
    try {
        const QUrl origin(kit::apiOrigin(apiUrl));
        if (!store) {
            noticeUnavailableStore();
            store = std::make_unique<kit::PlatformDeviceStore>();
        }
        program.store = std::move(store);
        // The theme and the open tabs are no secrets: they outlive a run without a protected
        // store, while the sign-in does not.
        program.settings = settings ? std::move(settings) : std::make_unique<kit::SettingsFileStore>();
        program.api = std::make_unique<kit::Api>(origin.toString());
        program.session = std::make_unique<kit::Session>(*program.api, *program.store);
        // The data owner and the device uuid outlive a run without a protected store too, so
        // the same account finds its unsent work at the next sign-in.
        program.session->settingsStore = program.settings.get();
        program.preferences = std::make_unique<kit::Preferences>(*program.settings);
        auto database = openAppDatabase(origin);
        auto step1 = AppServices::create(*program.session, std::move(database));
        program.services = co_await std::move(step1);
        program.root = std::make_unique<DrelkApp>(*program.services, *program.preferences,
            usesDesktopLayout(arguments));
        // No window size is stored: the window opens at the screen's available size.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            program.root->setGeometry(screen->availableGeometry());
        program.root->show();
        QPointer<QWidget> window(program.root.get());
        program.session->confirmDiscardUnsent = [window](long long unsent) { return askOver(window, unsent); };
        auto restoringPreferences = program.preferences->restore();
        co_await std::move(restoringPreferences);
        auto restoringSession = program.session->restore();
        co_await std::move(restoringSession);
        kit::BrowserSignIn browser(*program.session);
        auto step2 = browser.resumeRedirect();
        co_await std::move(step2);
        kit::Session* session = program.session.get();
        program.links = kit::listenForDesktopLinks(arguments, [session](const QUrl& link) { handleLink(*session, link); });
        // A second start brings the window on show to the front.
        program.links->onRaise = [&program] { bringToFront(program.window()); };
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        program.root.reset();
        program.failure = std::make_unique<kit::StartupFailure>(failureText(failure));
        program.failure->setWindowTitle(DrelkApp::title);
        program.failure->resize(800, 500);
        program.failure->show();
    }
}

} // namespace drelk
