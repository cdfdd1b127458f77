#pragma once
// The sign-in page: the e-mail step, the code step and the wait for the browser, on one
// page over the backdrop. A successful sign-in needs no page change: the session notifies
// and the root replaces (or removes) the page.

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace kit {

class BrowserSignIn;
class EmailSignIn;
class FilledButton;
class MessageBox;
class PageHeading;
class Session;

bool emailLooksValid(const QString& text);
// The sentence shown for a failure: an ApiException's message, else its text.
QString describeFailure(const std::exception_ptr& failure);

// "This device holds 3 changes that did not reach the server. …"
QString unsentAtSignInText(long long unsent);
// Asks over `context` before a sign-in forgets unsent changes: true only when the user
// chose "Discard them"; "Keep them", or closing the question, cancels the sign-in.
QCoro::Task<bool> confirmDiscardUnsent(QWidget* context, long long unsent);

class SignInPage : public QWidget {
    Q_OBJECT
public:
    SignInPage(Session& session, QString title, QString subtitle, bool welcome, bool sessionEnded,
        QWidget* parent = nullptr);
    ~SignInPage() override;

    enum class Step { email, code };
    Step step() const { return step_; }
    bool waiting() const { return waiting_; }
    bool busy() const { return busy_; }
    const std::optional<QString>& error() const { return error_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void sizeWelcomeTitle();
    void refresh();
    QWidget* buildEmailStep();
    QWidget* buildCodeStep();
    QWidget* buildWaiting();
    void sendCode();
    void verify();
    void openBrowser(std::optional<QString> loginHint, std::optional<QString> provider);
    void submitPastedCode();
    void onOutcome();
    void codeEdited(const QString& text);
    QString trimmedEmail() const;
    BrowserSignIn& browser();
    EmailSignIn& emailSignIn();
    void fail(std::exception_ptr failure);
    void setError(std::optional<QString> error);

    Session& session_;
    QString title_;
    QString subtitle_;
    bool welcome_;
    bool sessionEnded_;
    std::unique_ptr<BrowserSignIn> browser_;
    std::unique_ptr<EmailSignIn> emailSignIn_;
    Step step_ = Step::email;
    bool waiting_ = false;
    bool busy_ = false;
    std::optional<QString> error_;

    QWidget* welcomeBlock_ = nullptr;
    QLabel* welcomeTitle_ = nullptr;
    int welcomeTitleSize_ = 0;
    PageHeading* heading_ = nullptr;
    MessageBox* revoked_ = nullptr;
    MessageBox* errorBox_ = nullptr;
    QStackedWidget* steps_ = nullptr;
    QWidget* emailStep_ = nullptr;
    QWidget* codeStep_ = nullptr;
    QWidget* waitingBlock_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* code_ = nullptr;
    QLineEdit* pasted_ = nullptr;
    FilledButton* send_ = nullptr;
    QPushButton* google_ = nullptr;
    FilledButton* verify_ = nullptr;
    FilledButton* pastedContinue_ = nullptr;
    QWidget* differentEmail_ = nullptr;
    QWidget* resend_ = nullptr;
    QWidget* cancel_ = nullptr;
    QWidget* signOut_ = nullptr;
};

} // namespace kit
