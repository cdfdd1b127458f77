#pragma once
// E-mail code sign-in: the server mails a 6-digit code, the user types it in.
#include <QString>
#include <QCoroTask>
#include <exception>
#include <string>

namespace kit {

class Session;

// The server asks for the browser route instead ("challenge_required").
class ChallengeRequired : public std::exception {
public:
    explicit ChallengeRequired(QString message)
        : message(std::move(message))
        , text_(this->message.toStdString())
    {
    }
    const char* what() const noexcept override { return text_.c_str(); }
    QString message;

private:
    std::string text_;
};

class EmailSignIn {
public:
    explicit EmailSignIn(Session& session);

    // Asks the server to mail a code; "challenge_required" becomes `ChallengeRequired`.
    QCoro::Task<> start(QString address);
    // Sends the code with this device's description and completes the sign-in.
    QCoro::Task<> verify(QString address, QString code);

private:
    Session& session_;
};

} // namespace kit
