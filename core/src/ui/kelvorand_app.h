#pragma once
// The core app root: one window whose page follows the session (splash while restoring,
// the start-up error page, the signed-out page or the signed-in content) and, when the
// server has ended the session of the signed-in account, the sign-in page laid over the
// content. It applies the light or dark theme by the preferences' theme mode, a change of
// theme in a shown window with a cross-fade from the old look.

#include "core/src/ui/theme_fade.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QStackedLayout;

namespace kit {

class Preferences;
class Session;
class SignInPage;

// The property of a page that takes a switch of theme in place (theme_switch.h), so that
// the root keeps it rather than building it again.
inline constexpr const char* switchesThemeInPlace = "kitSwitchesThemeInPlace";

// The empty page shown while the session restores.
class StartupSplash : public QWidget {
public:
    explicit StartupSplash(const QString& title, QWidget* parent = nullptr);
};

// The restore failure's text and a "Retry" button that restores the session again.
class StartupError : public QWidget {
public:
    explicit StartupError(Session& session, QWidget* parent = nullptr);
};

// A bare window in the light theme showing the failure's text, centred.
class StartupFailure : public QWidget {
public:
    explicit StartupFailure(const QString& failure, QWidget* parent = nullptr);
};

class KelvorandApp : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* parent)>;

    KelvorandApp(QString title, Session& session, Preferences& preferences, Builder signedInBuilder,
        Builder signedOutBuilder, QWidget* parent = nullptr);

    enum class Shown { splash, error, signedOut, signedIn };
    Shown shown() const { return shown_; }
    QWidget* page() const { return page_; }
    // The session-ended sign-in page over the content, when it is shown.
    SignInPage* expiryPage() const { return expiry_; }
    // The fade from the old theme's look while it runs, else null.
    ThemeFade* themeFade() const { return fade_ && fade_->isVisible() ? fade_.data() : nullptr; }

signals:
    // The page of the root changed (after the new page is in place).
    void pageChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    // Keeps the expiry page above what opens over the window after it (dialogs, sheets).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();
    void applyThemeMode();

    QString title_;
    Session& session_;
    Preferences& preferences_;
    Builder signedInBuilder_;
    Builder signedOutBuilder_;
    QStackedLayout* stack_;
    QWidget* page_ = nullptr;
    SignInPage* expiry_ = nullptr;
    QPointer<ThemeFade> fade_;
    Shown shown_ = Shown::splash;
    bool built_ = false;
};

} // namespace kit
