/*
 * Builds the root's content, a desktop or phone window or the sign-in page, and carries a link
 * from its arrival to the hole or investigation it names. The link goes from the notifier through
 * linked into pending_, where a newer one replaces it, and open takes it out once an account is
 * signed in and no modal dialog is up. Session changes, a closing dialog and a new link each call
 * open again. The opening coroutines look on the device, sync once if nothing is found, and look
 * again before they give up with a message.
 */
#include "app/drelk_app.h"

#include "app/data/repository.h"
#include "app/desktop/workspace/desktop_workspace.h"
#include "app/screens/hole/location_editor.h"
#include "app/screens/investigation_screen.h"
#include "app/screens/phone_destinations.h"
#include "app/services.h"
#include "core/src/office/app_lifecycle.h"
#include "core/src/office/app_shell.h"
#include "core/src/office/page_stack.h"
#include "core/src/session.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/large_title_page.h"
#include "core/src/ui/shared_views.h"
#include "core/src/ui/sign_in_page.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <QCoroSignal>

namespace drelk {

void LinkNotifier::set(std::optional<QUrl> link)
{
    // The signal goes out on each call, even when the value is the same or is being cleared, so
    // listeners must test for an empty value.
    value_ = std::move(link);
    emit changed();
}

std::optional<QString> linkSegmentAfter(const QUrl& link, const QString& word)
{
    QStringList segments;
    // In a link with a custom scheme the word may sit in the host: host "hole" with path "/abc"
    // gives the segments hole and abc, and asking for "hole" returns "abc". A word in last place
    // has nothing after it and gives none.
    if (!link.host().isEmpty())
        segments << link.host();
    segments << link.path(QUrl::FullyDecoded).split(QLatin1Char('/'));
    segments.removeAll(QString());
    const qsizetype at = segments.indexOf(word);
    if (at < 0 || at + 1 >= segments.size())
        return std::nullopt;
    return segments[at + 1];
}

std::optional<QString> holeUuid(const QUrl& link)
{
    return linkSegmentAfter(link, QStringLiteral("hole"));
}

std::optional<QString> investigationUuid(const QUrl& link)
{
    return linkSegmentAfter(link, QStringLiteral("investigation"));
}

bool usesDesktopLayout(const QStringList& arguments)
{
    return !arguments.contains(QStringLiteral("--layout=phone"));
}

namespace {

class Arrival : public QObject {
    Q_OBJECT
signals:
    void arrived();
};

// The first value of the hole's watch stream: the hole as the device has it, or none.
QCoro::Task<std::optional<LocationOnDevice>> firstLocation(Repository& repository, QString uuid)
{
    auto arrival = std::make_unique<Arrival>();
    // The two levels mean different things: the outer one is empty until the watch has answered,
    // the inner one is empty when the answer is that there is no such hole.
    std::optional<std::optional<LocationOnDevice>> value;
    Arrival* signal = arrival.get();
    kit::Subscription subscription = repository.watchLocation(uuid, [&value, signal](const auto& hole) {
        if (!value) {
            value = hole;
            emit signal->arrived();
        }
    });
    // The watch may answer while watchLocation is still running. That signal has already gone by,
    // and waiting for it would never end, so the value is tested first and awaited only when
    // absent.
    if (!value) {
        auto arrived = qCoro(signal, &Arrival::arrived);
        co_await std::move(arrived);
    }
    // The callback writes to locals of this coroutine, so the watch has to stop before they go
    // away.
    subscription.cancel();
    co_return *value;
}

ScreenServices screenServicesOf(AppServices& services)
{
    return {services.session(), services.repository(), services.sync(), services.reference(), services.claims()};
}

// Shows the page made inside the phone shell's first stack (so that it takes the window's
// theme) on top of it; nothing without a shell in the window.
void pushOnFirstStack(QWidget* root, const std::function<QWidget*(kit::PageStack*)>& make)
{
    auto* shell = root->findChild<kit::AppShell*>();
    if (!shell)
        return;
    shell->select(0);
    kit::PageStack* stack = shell->stack(0);
    stack->push(make(stack));
}

} // namespace

DrelkApp::DrelkApp(AppServices& services, kit::Preferences& preferences, bool desktopLayout, QWidget* parent)
    : kit::KelvorandApp(title, services.session(), preferences,
          [&services, &preferences, desktopLayout](QWidget* p) -> QWidget* {
              // These lambdas are arguments to the base constructor, before services_ and
              // desktopLayout_ are initialised, so they capture the constructor's parameters and
              // not the members.
              if (desktopLayout)
                  return new DesktopWorkspace(services, preferences, builtPages(), nullptr, p);
              return new kit::AppShell(phoneDestinations(screenServicesOf(services), preferences), services.session(),
                  services.sync(), kit::AppLifecycle::system(), p);
          },
          [&services](QWidget* p) -> QWidget* {
              return new kit::SignInPage(services.session(), QStringLiteral("Borehole logging"),
                  QStringLiteral("Sign in or create an account to start logging."), true, false, p);
          },
          parent)
    , services_(services)
    , desktopLayout_(desktopLayout)
{
    connect(&services_.session(), &kit::Session::changed, this, &DrelkApp::open);
    connect(&links(), &LinkNotifier::changed, this, &DrelkApp::linked);
    QTimer::singleShot(0, this, &DrelkApp::open);
}

DrelkApp::~DrelkApp() = default;

LinkNotifier& DrelkApp::links()
{
    static LinkNotifier notifier;
    return notifier;
}

void DrelkApp::linked()
{
    if (!links().value())
        return;
    // The link is copied because the next line empties the notifier. That in turn emits changed
    // and enters linked again, where the test above ends the inner call. Clearing it also keeps
    // the same link from being taken twice.
    const QUrl link = *links().value();
    links().set(std::nullopt);
    pending_ = link;
    open();
}

void DrelkApp::open()
{
    const kit::Session& session = services_.session();
    if (!pending_ || session.restoring() || !session.account())
        return;
    // A link arriving while a modal dialog is open waits for the dialog to close, so that
    // nothing typed there is lost.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        // Several calls to open during one dialog install the filter once; if another dialog has
        // become the active one, the filter moves to it. The link stays in pending_ meanwhile.
        if (heldBy_ != modal) {
            if (heldBy_)
                heldBy_->removeEventFilter(this);
            heldBy_ = modal;
            modal->installEventFilter(this);
        }
        return;
    }
    const QUrl link = *pending_;
    // Cleared before the work starts, so a later session change can't open the same link again. A
    // hole is looked for first, and a link that names neither kind is dropped here.
    pending_.reset();
    if (const auto hole = holeUuid(link))
        kit::runDetached(openHole(*hole), "Opening a linked hole");
    else if (const auto investigation = investigationUuid(link))
        kit::runDetached(openInvestigation(*investigation), "Opening a linked investigation");
}

bool DrelkApp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == heldBy_ && (event->type() == QEvent::Hide || event->type() == QEvent::Close)) {
        heldBy_->removeEventFilter(this);
        heldBy_.clear();
        // The dialog has not yet handled this event and may even refuse to close, so the retry
        // waits for the event loop. If a modal dialog is still up by then, open installs the
        // filter again.
        QTimer::singleShot(0, this, &DrelkApp::open);
    }
    return kit::KelvorandApp::eventFilter(watched, event);
}

QCoro::Task<> DrelkApp::openHole(QString uuid)
{
    // The window can be destroyed during any of the waits below, so self is tested after each
    // co_await before a member is touched.
    QPointer<DrelkApp> self(this);
    AppServices& services = services_;
    auto step0 = firstLocation(services.repository(), uuid);
    auto hole = co_await std::move(step0);
    if (!self)
        co_return;
    // The hole may exist on the server and not here yet, so one sync is awaited and the device is
    // asked a second time. Only a second miss shows the message.
    if (!hole) {
        auto syncing = services.sync().sync();
        co_await std::move(syncing);
        if (!self)
            co_return;
        auto step2 = firstLocation(services.repository(), uuid);
        hole = co_await std::move(step2);
        if (!self)
            co_return;
    }
    if (!hole) {
        showNotHere(QStringLiteral("Hole not on this device"),
            QStringLiteral("This hole is not in a log this device holds, or you no longer have access to it. "
                           "Open its project on this device, then try again."));
        co_return;
    }
    if (!desktopLayout_) {
        pushOnFirstStack(this, [&services, uuid](kit::PageStack* stack) -> QWidget* {
            return new LocationEditor(screenServicesOf(services), uuid, stack);
        });
        co_return;
    }
    // The desktop workspace takes the value and opens the hole's details.
    services.setLinkedHole(uuid);
}

QCoro::Task<> DrelkApp::openInvestigation(QString uuid)
{
    QPointer<DrelkApp> self(this);
    AppServices& services = services_;
    auto step3 = services.repository().investigation(uuid);
    auto investigation = co_await std::move(step3);
    if (!self)
        co_return;
    if (!investigation) {
        auto syncing = services.sync().sync();
        co_await std::move(syncing);
        if (!self)
            co_return;
        auto step5 = services.repository().investigation(uuid);
        investigation = co_await std::move(step5);
        if (!self)
            co_return;
    }
    if (!investigation) {
        showNotHere(QStringLiteral("Investigation not on this device"),
            QStringLiteral("This investigation is not in an open job on this device, or has not been downloaded yet."));
        co_return;
    }
    if (desktopLayout_)
        co_return;
    pushOnFirstStack(this, [&services, uuid](kit::PageStack* stack) -> QWidget* {
        auto* screen = new InvestigationScreen(screenServicesOf(services), uuid, stack);
        // The back action can be called long after this function returns, so it holds the stack
        // through a QPointer and does nothing once the stack is gone.
        QPointer<kit::PageStack> guard(stack);
        screen->page()->setOnBack([guard] {
            if (guard)
                guard->pop();
        });
        return screen;
    });
}

void DrelkApp::showNotHere(const QString& title, const QString& message)
{
    emit notHere(title, message);
    auto* box = new QMessageBox(QMessageBox::NoIcon, title, message, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("not-here"));
    box->setDefaultButton(QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, unlike exec(), so the coroutine that called this is not held up; the
    // box deletes itself when closed.
    box->open();
}

} // namespace drelk

#include "drelk_app.moc"
