#pragma once
// Browser sign-in: an authorisation-code request protected by PKCE (RFC 7636, S256)
// opened in the system browser at the server's "/authorize" page. The browser returns
// through the program's scheme (kelvorand-drelk://auth?state=…&code=…), or shows the
// code for the user to paste. The pending request is kept in memory and under the
// device-store key drelk.pending_sign_in, so it outlives a restart.
#include "core/src/json_fwd.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QCoroTask>
#include <exception>
#include <optional>

namespace kit {

class Session;

struct PendingSignIn {
    QString verifier; // 64 characters
    QString state;    // 32 characters

    Json toJson() const;
    // Nothing unless both members are texts.
    static std::optional<PendingSignIn> fromJson(const Json& map);
};

// The browser came back without a code for the pending request.
class SignInCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "The sign-in was cancelled."; }
};

// The outcome of the last sign-in from a link, shared by all `BrowserSignIn`s:
// nothing, success, or the failure.
class SignInOutcome : public QObject {
    Q_OBJECT
public:
    bool isNothing() const { return !succeeded_ && !failure_; }
    bool succeeded() const { return succeeded_; }
    const std::exception_ptr& failure() const { return failure_; }

    void reset();
    void setSucceeded();
    void setFailure(std::exception_ptr failure);

signals:
    void changed();

private:
    bool succeeded_ = false;
    std::exception_ptr failure_;
};

class BrowserSignIn {
public:
    static inline const QString scheme = QStringLiteral("kelvorand-drelk");
    static inline const QString redirectUri = QStringLiteral("kelvorand-drelk://auth");

    explicit BrowserSignIn(Session& session);

    static SignInOutcome& outcome();
    // The pending sign-in held in memory, if any.
    static const std::optional<PendingSignIn>& pending();

    // Begins a sign-in and opens the browser; fails with "Could not open the browser."
    // when it cannot (the pending sign-in is stored by then).
    QCoro::Task<> start(std::optional<QString> loginHint = std::nullopt, std::optional<QString> provider = std::nullopt);
    QUrl authorizeUrl(const PendingSignIn& pending, const std::optional<QString>& loginHint,
        const std::optional<QString>& provider) const;
    static QString challengeFor(const QString& verifier);

    // Completes the pending sign-in from the redirect link.
    QCoro::Task<> complete(QUrl redirect);
    // As `complete`, reporting through `outcome` instead of throwing.
    QCoro::Task<> completeFromLink(QUrl redirect);
    // Completes the pending sign-in with a code the user pasted.
    QCoro::Task<> completeWithCode(QString pasted);
    // Drops the pending sign-in.
    void cancel();
    // Nothing to resume on this platform.
    QCoro::Task<bool> resumeRedirect();

    // `length` characters drawn uniformly from A–Z, a–z, 0–9 and "-._~" with the
    // system's secure random source.
    static QString randomText(int length);
    static QString storeKey();

private:
    QCoro::Task<std::optional<PendingSignIn>> stored();
    QCoro::Task<std::optional<PendingSignIn>> current();
    QCoro::Task<> clear();
    QCoro::Task<> exchange(PendingSignIn pending, QString code);

    Session& session_;
};

} // namespace kit
