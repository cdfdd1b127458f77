/*
 * Builds the sign-in page and drives it from a few state fields: step_, waiting_, busy_ and
 * error_. Event handlers and requests change those fields and then call refresh(), which brings
 * the widgets in line with them. E-mail requests and pasted codes go through runRequest(), while
 * openBrowser() runs its own coroutine; both hold the page by QPointer, because it may be deleted
 * while they wait. The result of a browser sign-in comes back through the shared
 * BrowserSignIn::outcome(), which onOutcome() reads and empties. The widgets must be built before
 * the first refresh().
 */
#include "core/src/ui/sign_in_page.h"

#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/browser_sign_in.h"
#include "core/src/email_sign_in.h"
#include "core/src/session.h"
#include "core/src/ui/alert_dialog.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/filled_button.h"
#include "core/src/ui/input_field.h"
#include "core/src/ui/kelvorand_brand.h"
#include "core/src/ui/shared_views.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace kit {

// A plausibility check: one @, no whitespace inside the trimmed text, something on both sides of
// the @, and a dot in the domain that is neither its first nor its last character.
bool emailLooksValid(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.contains(QRegularExpression(QStringLiteral("\\s"))) || t.count(QLatin1Char('@')) != 1)
        return false;
    const qsizetype at = t.indexOf(QLatin1Char('@'));
    const QString local = t.left(at);
    const QString domain = t.mid(at + 1);
    if (local.isEmpty() || domain.isEmpty())
        return false;
    for (qsizetype i = 1; i + 1 < domain.size(); ++i) {
        if (domain[i] == QLatin1Char('.'))
            return true;
    }
    return false;
}

// Singular wording is used for exactly 1, so 0 reads "0 changes". With 1 the end becomes "Keep it
// to send with the account that made it, or discard it."
QString unsentAtSignInText(long long unsent)
{
    const bool one = unsent == 1;
    return QStringLiteral("This device holds ") + QString::number(unsent)
        + (one ? QStringLiteral(" change that did not reach the server. Signing in now would lose it.")
               : QStringLiteral(" changes that did not reach the server. Signing in now would lose them."))
        + QStringLiteral(" Keep ") + (one ? QStringLiteral("it") : QStringLiteral("them"))
        + QStringLiteral(" to send with the account that made ") + (one ? QStringLiteral("it") : QStringLiteral("them"))
        + QStringLiteral(", or discard ") + (one ? QStringLiteral("it.") : QStringLiteral("them."));
}

QCoro::Task<bool> confirmDiscardUnsent(QWidget* context, long long unsent)
{
    auto asking = showAlert(context, QStringLiteral("Unsent changes"), unsentAtSignInText(unsent),
        {{.label = QStringLiteral("Keep them"), .isDefault = true},
            {.label = QStringLiteral("Discard them"), .destructive = true}});
    const std::optional<int> chosen = co_await std::move(asking);
    // Compares with the position of "Discard them" in the button list, counted from 0, so
    // reordering the buttons would change the meaning of the answer. An empty optional does not
    // equal 1 and therefore counts as keeping the changes.
    co_return chosen == 1;
}

// Rethrows the stored exception to select the text by its type. The pointer must not be null,
// since rethrowing a null exception_ptr is undefined; the callers here pass it only after testing
// it.
QString describeFailure(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        return e.message;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Something went wrong.");
    }
}

namespace {

// The colours are looked up at the parent once, when the button is made, and written into its
// style sheet as fixed values.
QPushButton* textButton(const QString& label, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:%1;font-size:14px;"
                                         "font-weight:600;padding:8px;}QPushButton:disabled{color:%2;}")
                              .arg(cssColour(themeAccent(parent)), cssColour(themeMuted(parent))));
    return button;
}

// A stadium-shaped button with a hairline border in the line colour and the label in ink.
QPushButton* outlinedButton(const QString& label, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    button->setCursor(Qt::PointingHandCursor);
    // The border radius of 26px in the sheet below is half of this height, which makes the ends
    // half circles. Change the two together.
    button->setMinimumHeight(52);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid %2;border-radius:26px;"
                                         "font-size:16px;font-weight:600;padding:0 28px;}"
                                         "QPushButton:pressed{background:%3;}QPushButton:disabled{color:%4;}")
                              .arg(cssColour(themeInk(parent)), cssColour(themeLine(parent)),
                                  cssColour(tertiaryFill(themeIsDark(parent))), cssColour(themeMuted(parent))));
    return button;
}

// The sheet is a bare list of declarations ending in a semicolon, without a selector, so a caller
// can append more to it, as build() does for the line above the welcome title.
QLabel* mutedText(const QString& text, int size, QWidget* parent, Qt::Alignment alignment = Qt::AlignLeft)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    label->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;background:transparent;")
                             .arg(cssColour(themeMuted(parent))).arg(size));
    return label;
}

// The two lines have the same stretch and the word between them has none, so they share the
// remaining width equally.
QWidget* divider(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    auto line = [&] {
        auto* l = new QFrame(row);
        l->setFixedHeight(1);
        l->setStyleSheet(QStringLiteral("background:%1;").arg(cssColour(themeLine(parent))));
        return l;
    };
    layout->addWidget(line(), 1);
    layout->addWidget(mutedText(QStringLiteral("or"), 13, row, Qt::AlignCenter));
    layout->addWidget(line(), 1);
    return row;
}

// The label in muted over the theme's input field, which carries the automation key.
QWidget* labelledField(const QString& label, const QString& hint, const QString& key, QLineEdit*& line, QWidget* parent)
{
    auto* field = new QWidget(parent);
    auto* layout = column(field, 8);
    auto* name = new QLabel(label, field);
    name->setStyleSheet(textStyle(themeMuted(parent), 13));
    layout->addWidget(name);
    // Also hands the field to the caller through the reference, which is how email_, code_ and
    // pasted_ get their values.
    line = new InputField(field);
    line->setPlaceholderText(hint);
    line->setObjectName(key);
    layout->addWidget(line);
    return field;
}

} // namespace

SignInPage::SignInPage(Session& session, QString title, QString subtitle, bool welcome, bool sessionEnded,
    QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , title_(std::move(title))
    , subtitle_(std::move(subtitle))
    , welcome_(welcome)
    , sessionEnded_(sessionEnded)
{
    setObjectName(QStringLiteral("sign-in-page"));
    // A browser sign-in may already be under way when the page is created; the page then starts on
    // the waiting block.
    waiting_ = BrowserSignIn::pending().has_value();
    build();
    connect(&BrowserSignIn::outcome(), &SignInOutcome::changed, this, &SignInPage::onOutcome);
    connect(&session_, &Session::changed, this, &SignInPage::refresh);
    // Picks up an outcome that arrived before the connection above existed. With nothing to report
    // it returns without refreshing, so refresh() is still called after it.
    onOutcome();
    refresh();
}

// Defined here because the header only forward-declares the types held by the unique_ptr members,
// and deleting them needs the complete types.
SignInPage::~SignInPage() = default;

void SignInPage::sizeWelcomeTitle()
{
    // 36 high once the window is 500 wide, 30 in a narrower one.
    const int size = window()->width() >= 500 ? 36 : 30;
    // Runs on each resize, so an unchanged size must not set the style sheet again, which would
    // cost a new polish and layout. The stored size starts at 0, so the first call from build()
    // does set it.
    if (size == welcomeTitleSize_)
        return;
    welcomeTitleSize_ = size;
    welcomeTitle_->setStyleSheet(
        QStringLiteral("color:%1;font-size:%2px;font-weight:700;").arg(cssColour(themeInk(this))).arg(size));
}

// The page's resize is the trigger, but the width tested is that of the whole window.
// welcomeTitle_ must exist by then, which build() ensures in the constructor.
void SignInPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    sizeWelcomeTitle();
}

// Created on first use and owned by the page. The pending state and the outcome are static, so the
// constructor and onOutcome() can read them without creating an object.
BrowserSignIn& SignInPage::browser()
{
    if (!browser_)
        browser_ = std::make_unique<BrowserSignIn>(session_);
    return *browser_;
}

// One object, created on first use, serves both start() in sendCode() and the verify() that
// follows.
EmailSignIn& SignInPage::emailSignIn()
{
    if (!emailSignIn_)
        emailSignIn_ = std::make_unique<EmailSignIn>(session_);
    return *emailSignIn_;
}

void SignInPage::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* backdrop = new Backdrop(this);
    outer->addWidget(backdrop);
    auto* backdropLayout = new QVBoxLayout(backdrop);
    backdropLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(backdrop);
    // Lets the holder grow to the size of the viewport; without this it would keep its own size
    // and the content could not be centred in the window.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    backdropLayout->addWidget(scroll);
    auto* holder = new QWidget;
    holder->setStyleSheet(QStringLiteral("background:transparent;"));
    scroll->setWidget(holder);
    auto* centring = new QHBoxLayout(holder);
    auto* content = new QWidget(holder);
    content->setMaximumWidth(420);
    content->setMinimumWidth(360);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    // The content has stretch 1 and the spacers 0, so the content takes width first, up to its
    // limit of 420, and the spacers share what is left.
    centring->addStretch();
    centring->addWidget(content, 1, Qt::AlignVCenter);
    centring->addStretch();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 32, 24, 32);
    column->setSpacing(12);

    column->addWidget(new KelvorandBrand(false, 200, content), 0, Qt::AlignHCenter);

    // This block and heading_ are both built, and refresh() shows one of them at a time.
    welcomeBlock_ = new QWidget(content);
    auto* welcomeLayout = new QVBoxLayout(welcomeBlock_);
    welcomeLayout->setContentsMargins(0, 0, 0, 16);
    auto* eyebrow = mutedText(title_.toUpper(), 12, welcomeBlock_, Qt::AlignCenter);
    eyebrow->setStyleSheet(eyebrow->styleSheet() + QStringLiteral("letter-spacing:2px;font-weight:600;"));
    welcomeTitle_ = new QLabel(QStringLiteral("Welcome to Kelvorand"), welcomeBlock_);
    welcomeTitle_->setAlignment(Qt::AlignCenter);
    welcomeTitle_->setWordWrap(true);
    welcomeTitle_->setObjectName(QStringLiteral("welcome-title"));
    sizeWelcomeTitle();
    welcomeLayout->addWidget(eyebrow);
    welcomeLayout->addWidget(welcomeTitle_);
    auto* welcomeSubtitle = mutedText(subtitle_, 16, welcomeBlock_, Qt::AlignCenter);
    // Replaces the whole sheet set by mutedText(), its font size included; the wrapping and the
    // alignment stay.
    welcomeSubtitle->setStyleSheet(textStyleSheet(themeAt(this).text.bodyLarge, themeMuted(this)));
    welcomeLayout->addWidget(welcomeSubtitle);
    column->addWidget(welcomeBlock_);

    heading_ = new PageHeading(title_, subtitle_, content);
    column->addWidget(heading_);

    revoked_ = new MessageBox(std::nullopt, false, content);
    revoked_->setObjectName(QStringLiteral("revoked-notice"));
    column->addWidget(revoked_);
    errorBox_ = new MessageBox(std::nullopt, true, content);
    errorBox_->setObjectName(QStringLiteral("sign-in-error"));
    column->addWidget(errorBox_);

    // Must be created before the three builders run, because they use it as the parent of their
    // pages.
    steps_ = new QStackedWidget(content);
    emailStep_ = buildEmailStep();
    codeStep_ = buildCodeStep();
    waitingBlock_ = buildWaiting();
    steps_->addWidget(emailStep_);
    steps_->addWidget(codeStep_);
    steps_->addWidget(waitingBlock_);
    column->addWidget(steps_);

    // Shows just the host of the server's origin, without scheme or port.
    column->addWidget(mutedText(QUrl(session_.api().origin()).host(), 12, content, Qt::AlignCenter));
}

QWidget* SignInPage::buildEmailStep()
{
    auto* step = new QWidget(steps_);
    auto* layout = new QVBoxLayout(step);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* field = labelledField(welcome_ ? QStringLiteral("Work email") : QStringLiteral("Email address"),
        QStringLiteral("name@company.com"), QStringLiteral("sign-in-email"), email_, step);
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // After an ended session the user signs in again to the same account, so its address is filled
    // in and locked. Without a known account the field stays editable.
    if (sessionEnded_ && session_.account()) {
        email_->setText(session_.account()->email);
        email_->setReadOnly(true);
    }
    // Connected after the setText() above on purpose: refresh() touches widgets of all three
    // steps, and most of them do not exist yet at this point.
    connect(email_, &QLineEdit::textChanged, this, &SignInPage::refresh);
    // Enter works even while the button has no action, so busy_ is tested here; sendCode() checks
    // the address itself.
    connect(email_, &QLineEdit::returnPressed, this, [this] {
        if (!busy_)
            sendCode();
    });
    layout->addWidget(field);
    send_ = new FilledButton(QString(), [this] { sendCode(); }, step);
    send_->setObjectName(QStringLiteral("sign-in"));
    layout->addWidget(send_);
    if (welcome_)
        layout->addWidget(mutedText(QStringLiteral("We’ll email you a sign-in code. No password needed."), 13, step,
            Qt::AlignCenter));
    layout->addWidget(divider(step));
    // Passes no address. openBrowser() adds the account's own address as the hint when the session
    // has ended.
    const auto google = [this] { openBrowser(std::nullopt, QStringLiteral("google")); };
    if (welcome_) {
        google_ = outlinedButton(QStringLiteral("Continue with Google"), step);
        google_->setIcon(QIcon(QStringLiteral(":/assets/brand/google-mark.svg")));
        google_->setIconSize(QSize(20, 20));
        connect(google_, &QPushButton::clicked, this, google);
    } else {
        google_ = new AppButton(QStringLiteral("Continue with Google"), google, false, step);
    }
    google_->setObjectName(QStringLiteral("sign-in-google"));
    layout->addWidget(google_);
    if (sessionEnded_) {
        auto* signOut = textButton(QStringLiteral("Sign out instead"), step);
        connect(signOut, &QPushButton::clicked, this, [this] { runDetached(session_.signOut(), "Sign-out"); });
        // Stays null unless the session has ended, which is why refresh() tests it before use.
        signOut_ = signOut;
        layout->addWidget(signOut, 0, Qt::AlignCenter);
    } else {
        layout->addWidget(mutedText(welcome_ ? QStringLiteral("New here? Your account is created when you sign in.")
                                             : QStringLiteral("New here? Enter your email and we set up your workspace."),
            13, step, Qt::AlignCenter));
    }
    return step;
}

QWidget* SignInPage::buildCodeStep()
{
    auto* step = new QWidget(steps_);
    auto* layout = new QVBoxLayout(step);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* field = labelledField(
        QStringLiteral("Sign-in code"), QStringLiteral("123456"), QStringLiteral("sign-in-code"), code_, step);
    code_->setMaxLength(6);
    code_->setInputMethodHints(Qt::ImhDigitsOnly);
    // textEdited rather than textChanged: it is not emitted for setText() or clear(), so
    // codeEdited() can rewrite the field without calling itself, and the clear() in sendCode()
    // does not reach it.
    connect(code_, &QLineEdit::textEdited, this, &SignInPage::codeEdited);
    connect(code_, &QLineEdit::returnPressed, this, [this] {
        if (!busy_)
            verify();
    });
    layout->addWidget(field);
    verify_ = new FilledButton(QString(), [this] { verify(); }, step);
    verify_->setObjectName(QStringLiteral("sign-in-verify"));
    layout->addWidget(verify_);
    auto* row = new QHBoxLayout;
    auto* different = textButton(QStringLiteral("Use a different email"), step);
    // The address stays in its field for correcting. step_ is set first because setError()
    // refreshes the page and so performs the switch.
    connect(different, &QPushButton::clicked, this, [this] {
        step_ = Step::email;
        setError(std::nullopt);
    });
    differentEmail_ = different;
    auto* resend = textButton(QStringLiteral("Resend code"), step);
    // Sends to the address still held by the e-mail field, which is hidden at this step but keeps
    // its text.
    connect(resend, &QPushButton::clicked, this, &SignInPage::sendCode);
    resend_ = resend;
    // The address is fixed to the account here, so there is no other one to go back to.
    if (sessionEnded_)
        different->hide();
    row->addWidget(different);
    row->addStretch();
    row->addWidget(resend);
    layout->addLayout(row);
    return step;
}

QWidget* SignInPage::buildWaiting()
{
    auto* block = new QWidget(steps_);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* activity = new QProgressBar(block);
    // A range of 0 to 0 makes Qt show a moving busy indicator instead of a percentage.
    activity->setRange(0, 0);
    activity->setTextVisible(false);
    activity->setMaximumHeight(4);
    layout->addWidget(activity);
    layout->addWidget(mutedText(QStringLiteral("Continue in your browser…"), 16, block, Qt::AlignCenter));
    layout->addWidget(mutedText(
        QStringLiteral("If the browser shows a sign-in code instead of opening the app, paste it here."), 13, block));
    auto* field = labelledField(
        QStringLiteral("Code from the browser"), QString(), QStringLiteral("sign-in-pasted-code"), pasted_, block);
    connect(pasted_, &QLineEdit::returnPressed, this, [this] {
        if (!busy_)
            submitPastedCode();
    });
    layout->addWidget(field);
    pastedContinue_ = new FilledButton(QString(), [this] { submitPastedCode(); }, block);
    layout->addWidget(pastedContinue_);
    auto* cancel = textButton(QStringLiteral("Cancel"), block);
    // Leaves the waiting block at once, without waiting for the coroutine in openBrowser() to
    // finish. The page returns to whichever step step_ still names.
    connect(cancel, &QPushButton::clicked, this, [this] {
        browser().cancel();
        waiting_ = false;
        setError(std::nullopt);
    });
    cancel_ = cancel;
    layout->addWidget(cancel, 0, Qt::AlignCenter);
    return block;
}

// Trims as emailLooksValid() does, so the address that is sent is the one that was checked.
QString SignInPage::trimmedEmail() const
{
    return email_->text().trimmed();
}

// Derives everything visible from the state fields, the session and the field texts. It can be
// called repeatedly and at any time after build(); code that changes the state must call it, or
// setError(), afterwards.
void SignInPage::refresh()
{
    const bool welcomeLayout = welcome_ && step_ == Step::email && !waiting_ && !sessionEnded_;
    welcomeBlock_->setVisible(welcomeLayout);
    heading_->setVisible(!welcomeLayout);
    // Without an account the sentence reads "Sign in again as before to keep working".
    const QString accountEmail = session_.account() ? session_.account()->email : QStringLiteral("before");
    // The code step comes before the ended session, so the user is told where the code went in
    // both cases.
    if (step_ == Step::code)
        heading_->setTexts(QStringLiteral("Check your email"),
            QStringLiteral("We sent a 6-digit code to ") + trimmedEmail() + QStringLiteral("."));
    else if (sessionEnded_)
        heading_->setTexts(QStringLiteral("Welcome back"),
            QStringLiteral("Your session ended. Sign in again as ") + accountEmail
                + QStringLiteral(" to keep working; everything on this device is kept."));
    else
        heading_->setTexts(title_, subtitle_);

    const auto& notice = session_.revokedNotice();
    revoked_->setText(notice ? std::optional<QString>(QStringLiteral("You were signed out: ") + *notice
                                      + QStringLiteral(" Contact your office if this is unexpected."))
                             : std::nullopt,
        false);
    errorBox_->setText(error_, true);
    // waiting_ outranks step_ without changing it, so a cancelled browser sign-in that began at
    // the code step returns there.
    steps_->setCurrentWidget(waiting_ ? waitingBlock_ : step_ == Step::code ? codeStep_ : emailStep_);
    // A stacked widget otherwise takes the height of its tallest page and leaves a gap under the
    // shorter ones. This must follow the switch above, as it measures the current page.
    steps_->setFixedHeight(steps_->currentWidget()->sizeHint().height());

    send_->setText(busy_ ? QStringLiteral("Sending code…")
                         : welcome_ ? QStringLiteral("Continue with email  →") : QStringLiteral("Continue with email"));
    // On the welcome page the button keeps its action whatever is typed, and a bad address gets
    // the message from sendCode(). Elsewhere it has no action until the address looks valid.
    const bool canSend = !busy_ && (welcome_ || emailLooksValid(email_->text()));
    send_->setOnPressed(canSend ? std::function<void()>([this] { sendCode(); }) : nullptr);
    google_->setEnabled(!busy_);
    if (welcome_)
        email_->setEnabled(!busy_);
    if (signOut_)
        signOut_->setEnabled(!busy_);
    verify_->setText(busy_ ? QStringLiteral("Signing in…") : QStringLiteral("Continue"));
    // Five characters leave the button without an action; the sixth gives it one.
    verify_->setOnPressed(!busy_ && code_->text().trimmed().size() == 6 ? std::function<void()>([this] { verify(); }) : nullptr);
    differentEmail_->setEnabled(!busy_);
    resend_->setEnabled(!busy_);
    pastedContinue_->setText(busy_ ? QStringLiteral("Signing in…") : QStringLiteral("Continue"));
    pastedContinue_->setOnPressed(busy_ ? nullptr : std::function<void()>([this] { submitPastedCode(); }));
    cancel_->setEnabled(!busy_);
}

// Stores or, with nullopt, clears the error and always refreshes. Callers therefore set step_ or
// waiting_ first and need no refresh of their own.
void SignInPage::setError(std::optional<QString> error)
{
    error_ = std::move(error);
    refresh();
}

void SignInPage::fail(std::exception_ptr failure)
{
    setError(describeFailure(failure));
}

// Keeps digits only: typing "12a" puts "12" back in the field. The sixth digit submits the code
// without a button press, unless a request is already running.
void SignInPage::codeEdited(const QString& text)
{
    QString digits = text;
    digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    if (digits != text) {
        code_->setText(digits);
        code_->setCursorPosition(int(digits.size()));
    }
    refresh();
    if (digits.size() == 6 && !busy_)
        verify();
}

// Runs one request of the page: busy while it runs; a challenge opens the browser with
// the typed address as login hint; any other failure shows in the error box.
namespace {

// The parameters are taken by value because they must live in the coroutine's frame after the
// caller has returned. The callbacks use the page without testing it, so they may run only while
// it exists.
QCoro::Task<> runRequest(QPointer<SignInPage> page, std::function<QCoro::Task<>()> request,
    std::function<void(bool busy)> setBusy, std::function<void(std::exception_ptr)> fail,
    std::function<void()> challenged, std::function<void()> succeeded)
{
    // A QCoro task starts running when it is called, so busy_ is set before control returns to the
    // event loop and a second Enter finds it set.
    setBusy(true);
    std::exception_ptr failure;
    bool challenge = false;
    try {
        auto requesting = request();
        co_await std::move(requesting);
    } catch (const ChallengeRequired&) {
        // Only recorded here, like other failures, so that all results pass the page check and the
        // end of the busy state before they are acted on.
        challenge = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // The page may have been deleted during the wait. Without this return the callbacks below
    // would use a null pointer.
    if (!page)
        co_return;
    // Comes before the result is handled, so that openBrowser(), the error or the next step is
    // shown with the controls enabled again.
    setBusy(false);
    if (challenge)
        challenged();
    else if (failure)
        fail(failure);
    else
        succeeded();
}

} // namespace

// Reached from Enter, the button and "Resend code". The address is checked again because the first
// of these, and the welcome page's button, allow any text through.
void SignInPage::sendCode()
{
    if (!emailLooksValid(email_->text())) {
        setError(QStringLiteral("Enter a valid email address."));
        return;
    }
    // A copy, so that a later challenge opens the browser with the address this request was made
    // for, even if the field has changed.
    const QString address = trimmedEmail();
    QPointer<SignInPage> self(this);
    runDetached(runRequest(
                    self, [self, address]() { return self->emailSignIn().start(address); },
                    [self](bool busy) {
                        self->busy_ = busy;
                        if (busy)
                            self->error_.reset();
                        self->refresh();
                    },
                    [self](std::exception_ptr f) { self->fail(f); },
                    [self, address] { self->openBrowser(address, std::nullopt); },
                    [self] {
                        self->step_ = Step::code;
                        self->code_->clear();
                        self->refresh();
                        // Follows refresh(), which has by then made the code step the current
                        // page.
                        self->code_->setFocus();
                    }),
        "Sending the sign-in code");
}

// Success needs no action here beyond the end of the busy state; step_ stays on the code step.
void SignInPage::verify()
{
    const QString code = code_->text().trimmed();
    if (code.size() != 6) {
        setError(QStringLiteral("Enter the 6-digit code from the email."));
        return;
    }
    const QString address = trimmedEmail();
    QPointer<SignInPage> self(this);
    runDetached(runRequest(
                    self, [self, address, code]() { return self->emailSignIn().verify(address, code); },
                    [self](bool busy) {
                        self->busy_ = busy;
                        if (busy)
                            self->error_.reset();
                        self->refresh();
                    },
                    [self](std::exception_ptr f) { self->fail(f); },
                    [self, address] { self->openBrowser(address, std::nullopt); }, [] {}),
        "Verifying the sign-in code");
}

// Sets waiting_ but not busy_, so "Cancel" and the field for a pasted code stay usable while the
// browser is open.
void SignInPage::openBrowser(std::optional<QString> loginHint, std::optional<QString> provider)
{
    waiting_ = true;
    error_.reset();
    refresh();
    if (!loginHint && sessionEnded_ && session_.account())
        loginHint = session_.account()->email;
    QPointer<SignInPage> self(this);
    // The lambda captures nothing and gets its values as parameters. Parameters are copied into
    // the coroutine's frame, whereas captures would be lost with the temporary lambda at the first
    // suspension.
    runDetached([](QPointer<SignInPage> self, std::optional<QString> hint, std::optional<QString> provider) -> QCoro::Task<> {
        std::exception_ptr failure;
        bool cancelled = false;
        try {
            auto step1 = self->browser().start(hint, provider);
            co_await std::move(step1);
        } catch (const SignInCancelled&) {
            cancelled = true;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        // A normal return from start() need not end the wait: the page keeps waiting for as long
        // as a sign-in is pending. After a cancellation or failure it goes back to the step, and
        // only a failure shows a message.
        self->waiting_ = !cancelled && !failure && BrowserSignIn::pending().has_value();
        if (failure)
            self->fail(failure);
        else
            self->refresh();
    }(self, loginHint, provider), "Browser sign-in");
}

// Empty input is ignored without a message. A failure appears in the error box, and waiting_ is
// not changed here, so another code can be pasted.
void SignInPage::submitPastedCode()
{
    const QString pasted = pasted_->text().trimmed();
    if (pasted.isEmpty())
        return;
    QPointer<SignInPage> self(this);
    runDetached(runRequest(
                    self, [self, pasted]() { return self->browser().completeWithCode(pasted); },
                    [self](bool busy) {
                        self->busy_ = busy;
                        if (busy)
                            self->error_.reset();
                        self->refresh();
                    },
                    [self](std::exception_ptr f) { self->fail(f); }, [] {}, [] {}),
        "Pasted sign-in code");
}

// Takes the shared outcome and empties it, so that a page created later does not report it again.
// Both values are read before reset() for that reason.
void SignInPage::onOutcome()
{
    SignInOutcome& outcome = BrowserSignIn::outcome();
    if (outcome.isNothing())
        return;
    const bool succeeded = outcome.succeeded();
    const std::exception_ptr failure = outcome.failure();
    outcome.reset();
    waiting_ = BrowserSignIn::pending().has_value();
    bool cancelled = false;
    // Rethrown only to learn its type. The empty catch-all keeps other exceptions from leaving
    // this slot; their text is produced below.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const SignInCancelled&) {
            cancelled = true;
        } catch (...) {
        }
    }
    // Success and cancellation clear the error box. describeFailure() is reached only with a
    // failure present, and the refresh in setError() also shows the new waiting_.
    setError(succeeded || cancelled || !failure ? std::nullopt : std::optional<QString>(describeFailure(failure)));
}

} // namespace kit
