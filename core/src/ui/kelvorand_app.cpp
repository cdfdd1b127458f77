/*
 * Shows one page at a time in a stacked layout, chosen from the session's state, and lays a
 * sign-in page over it when a signed-in session has expired. Both the session's and the
 * preferences' change signals lead here: the first to update, the second to applyThemeMode, which
 * calls update itself when the page must be rebuilt. The flag built_ tells whether the current
 * page may stay; clearing it forces a new page even if the state is the same. The expiry page and
 * the theme fade lie outside the layout, so resizing and stacking them is done by hand.
 */
#include "core/src/ui/kelvorand_app.h"

#include "core/src/preferences.h"
#include "core/src/session.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/filled_button.h"
#include "core/src/ui/shared_views.h"
#include "core/src/ui/sign_in_page.h"
#include "core/src/ui/theme_switch.h"

#include <QChildEvent>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kit {

StartupSplash::StartupSplash(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("startup-splash"));
    setAccessibleName(QStringLiteral("Loading ") + title);
}

StartupError::StartupError(Session& session, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("startup-error"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* content = new QWidget(this);
    content->setMaximumWidth(420);
    auto* column = new QVBoxLayout(content);
    column->addWidget(new MessageBox(session.restoreError(), true, content));
    // The callback keeps a plain pointer, so the session must outlive this page.
    Session* s = &session;
    column->addWidget(
        new FilledButton(QStringLiteral("Retry"), [s] { runDetached(s->restore(), "Restoring the session"); }, content));
    layout->addWidget(content, 0, Qt::AlignHCenter);
    layout->addStretch();
}

StartupFailure::StartupFailure(const QString& failure, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("startup-failure"));
    // Must come before themeAt(this) below, which styles the label from the theme set on this
    // window.
    applyTheme(this, appTheme());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    auto* label = new QLabel(failure, this);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setStyleSheet(textStyleSheet(themeAt(this).text.bodyLarge));
    layout->addWidget(label);
}

KelvorandApp::KelvorandApp(QString title, Session& session, Preferences& preferences, Builder signedInBuilder,
    Builder signedOutBuilder, QWidget* parent)
    : QWidget(parent)
    , title_(std::move(title))
    , session_(session)
    , preferences_(preferences)
    , signedInBuilder_(std::move(signedInBuilder))
    , signedOutBuilder_(std::move(signedOutBuilder))
    , stack_(new QStackedLayout(this))
{
    setWindowTitle(title_);
    stack_->setContentsMargins(0, 0, 0, 0);
    // The theme goes on before the first page is built, so builders already see it. As built_ is
    // still false, there is neither an early return nor a fade.
    applyThemeMode();
    connect(&session_, &Session::changed, this, &KelvorandApp::update);
    connect(&preferences_, &Preferences::changed, this, &KelvorandApp::applyThemeMode);
    update();
}

void KelvorandApp::applyThemeMode()
{
    bool dark = false;
    switch (preferences_.themeMode()) {
    case ThemeMode::light: dark = false; break;
    case ThemeMode::dark: dark = true; break;
    case ThemeMode::system: dark = systemBrightness() == Brightness::dark; break;
    }
    if (built_ && themeIsDark(this) == dark)
        return;
    // A shown window fades from a picture of its old look (taken before the switch) to the new.
    ThemeFade* fade = built_ && isVisible() ? new ThemeFade(this) : nullptr;
    // A fade still running is dropped in favour of the new one; the QPointer then reads null by
    // itself.
    delete fade_;
    // The page shown switches in place with the window (it keeps its state); one that
    // styles itself only when built is built again.
    applyTheme(this, appTheme(dark ? Brightness::dark : Brightness::light));
    // With built_ cleared, update replaces the page although the session's state has not changed.
    if (built_ && !(page_ && page_->property(switchesThemeInPlace).toBool())) {
        built_ = false;
        update();
    }
    if (fade) {
        fade_ = fade;
        fade->start();
    }
}

void KelvorandApp::update()
{
    // The order matters: restoring wins over everything, and a restore error counts only without
    // an account. With both an error and an account, the signed-in page is shown.
    Shown next = Shown::signedIn;
    if (session_.restoring())
        next = Shown::splash;
    else if (session_.restoreError() && !session_.account())
        next = Shown::error;
    else if (!session_.account())
        next = Shown::signedOut;

    if (!built_ || next != shown_) {
        built_ = true;
        shown_ = next;
        QWidget* old = page_;
        switch (next) {
        case Shown::splash: page_ = new StartupSplash(title_, this); break;
        case Shown::error: page_ = new StartupError(session_, this); break;
        case Shown::signedOut: page_ = signedOutBuilder_(this); break;
        case Shown::signedIn: page_ = signedInBuilder_(this); break;
        }
        stack_->addWidget(page_);
        stack_->setCurrentWidget(page_);
        if (old) {
            stack_->removeWidget(old);
            // Deletion waits for the event loop, since the change may have been set off from
            // within the old page, as by its Retry button.
            old->deleteLater();
        }
        // The new page would otherwise come with an expiry page laid over its predecessor. It goes
        // before the signal, so listeners see none, and the check below makes a fresh one if the
        // session is still expired.
        if (expiry_) {
            delete expiry_;
            expiry_ = nullptr;
        }
        emit pageChanged();
    }

    // Checked on every call, not just on a page change, because a session can expire or be renewed
    // while the signed-in page stays.
    const bool expired = session_.sessionExpired() && session_.account() && next == Shown::signedIn;
    if (expired && !expiry_) {
        expiry_ = new SignInPage(session_, QStringLiteral("Kelvorand"),
            QStringLiteral("Enter your email to sign in or create an account."), false, true, this);
        expiry_->setGeometry(rect());
        expiry_->show();
        expiry_->raise();
        emit pageChanged();
    } else if (!expired && expiry_) {
        expiry_->deleteLater();
        expiry_ = nullptr;
        emit pageChanged();
    }
}

bool KelvorandApp::event(QEvent* event)
{
    // Every view laid over the window is a child of it: each is watched for being shown or
    // raised, so that the expiry page can stay above it.
    if (event->type() == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType())
            child->installEventFilter(this);
    }
    return QWidget::event(event);
}

bool KelvorandApp::eventFilter(QObject* watched, QEvent* event)
{
    // Raising the expiry page sends it a ZOrderChange too, so it is left out to avoid answering
    // itself. The fade is left out so that it can stay on top while it runs.
    if (expiry_ && watched != expiry_ && watched != fade_
        && (event->type() == QEvent::Show || event->type() == QEvent::ZOrderChange) && watched->parent() == this)
        expiry_->raise();
    return QWidget::eventFilter(watched, event);
}

void KelvorandApp::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (expiry_)
        expiry_->setGeometry(rect());
    if (fade_)
        fade_->setGeometry(rect());
}

} // namespace kit
