/*
 * Signs in through the system's browser. start makes a random verifier and state, keeps them in
 * memory and in the device store, and opens the authorize page with a challenge derived from the
 * verifier. The answer returns as a link through complete or completeFromLink, or as a pasted code
 * through completeWithCode; exchange then gives code and verifier to the session and forgets the
 * pair. The pending pair and the outcome are static, so every BrowserSignIn shares them, and a
 * start, in this run or an earlier one, must come before any completion.
 */
#include "core/src/browser_sign_in.h"

#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/device_store.h"
#include "core/src/json_values.h"
#include "core/src/session.h"
#include "core/src/system_opener.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

namespace kit {
namespace {

// Holds 66 characters, a number randomText relies on. All are plain ASCII and need no
// percent-encoding in a query.
const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");

std::optional<PendingSignIn>& memory()
{
    static std::optional<PendingSignIn> pending;
    return pending;
}

QByteArray queryPair(const char* name, const QString& value)
{
    // Encoding the value keeps its own separators out of the query: a device name "A&B" is sent as
    // A%26B.
    return QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
}

} // namespace

Json PendingSignIn::toJson() const
{
    return Json { { "verifier", toStdString(verifier) }, { "state", toStdString(state) } };
}

std::optional<PendingSignIn> PendingSignIn::fromJson(const Json& map)
{
    const auto verifier = readString(map, "verifier");
    const auto state = readString(map, "state");
    if (!map.is_object() || !verifier || !state)
        return std::nullopt;
    return PendingSignIn { *verifier, *state };
}

// No success and no failure means the sign-in is still open. This and the two setters below
// replace both fields together, so success and failure are not set at once.
void SignInOutcome::reset()
{
    succeeded_ = false;
    failure_ = nullptr;
    emit changed();
}

void SignInOutcome::setSucceeded()
{
    succeeded_ = true;
    failure_ = nullptr;
    emit changed();
}

void SignInOutcome::setFailure(std::exception_ptr failure)
{
    succeeded_ = false;
    failure_ = std::move(failure);
    emit changed();
}

BrowserSignIn::BrowserSignIn(Session& session)
    : session_(session)
{
}

SignInOutcome& BrowserSignIn::outcome()
{
    static SignInOutcome value;
    return value;
}

const std::optional<PendingSignIn>& BrowserSignIn::pending()
{
    return memory();
}

QString BrowserSignIn::storeKey()
{
    return Session::appKey + QStringLiteral(".pending_sign_in");
}

QString BrowserSignIn::randomText(int length)
{
    QString text;
    text.reserve(length);
    while (text.size() < length) {
        // 198 = 3 × 66: values below it map evenly onto the alphabet.
        const quint32 byte = QRandomGenerator::system()->generate() & 0xff;
        // Byte 140 gives 140 % 66 = 8, the letter I. The 58 values from 198 up are drawn again;
        // taking them too would make the first 58 characters more frequent than the last 8.
        if (byte < 198)
            text.append(alphabet.at(static_cast<int>(byte % 66)));
    }
    return text;
}

// The S256 method of PKCE: the 32 bytes of the hash become 43 characters once the padding is left
// out. Only this goes through the browser; the verifier itself is sent later, by exchange.
QString BrowserSignIn::challengeFor(const QString& verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QUrl BrowserSignIn::authorizeUrl(const PendingSignIn& pending, const std::optional<QString>& loginHint,
    const std::optional<QString>& provider) const
{
    QList<QByteArray> pairs {
        queryPair("app", Session::appKey),
        queryPair("redirect_uri", redirectUri),
        queryPair("code_challenge", challengeFor(pending.verifier)),
        queryPair("code_challenge_method", QStringLiteral("S256")),
        queryPair("state", pending.state),
        queryPair("platform", QStringLiteral("windows")),
        queryPair("device_name", session_.signInDeviceName()),
        queryPair("intent", QStringLiteral("signin")),
    };
    if (loginHint)
        pairs.append(queryPair("login_hint", *loginHint));
    if (provider)
        pairs.append(queryPair("provider", *provider));
    QUrl url(session_.api().origin() + QStringLiteral("/authorize"));
    // The pairs are already percent-encoded, and strict mode does not try to repair them.
    url.setQuery(QString::fromLatin1(pairs.join('&')), QUrl::StrictMode);
    return url;
}

QCoro::Task<> BrowserSignIn::start(std::optional<QString> loginHint, std::optional<QString> provider)
{
    const PendingSignIn pending { randomText(64), randomText(32) };
    // Replaces an earlier sign-in that is still waiting; its link then fails the state check in
    // complete.
    memory() = pending;
    outcome().reset();
    // Built before the wait because it needs the session; after the wait only locals are used.
    const QUrl url = authorizeUrl(pending, loginHint, provider);
    // Stored before the browser opens, so that the redirect can be matched even if the program was
    // restarted meanwhile. If the browser cannot be opened, the pair stays.
    auto step0 = session_.store().write(storeKey(), toQString(dumpJson(pending.toJson())));
    co_await std::move(step0);
    if (!openWithSystem(url))
        throw std::runtime_error("Could not open the browser.");
}

QCoro::Task<std::optional<PendingSignIn>> BrowserSignIn::stored()
{
    auto step1 = session_.store().read(storeKey());
    const auto text = co_await std::move(step1);
    if (!text)
        co_return std::nullopt;
    // Stored text that cannot be parsed counts as no pending sign-in.
    try {
        co_return PendingSignIn::fromJson(parseJson(text->toStdString()));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<PendingSignIn>> BrowserSignIn::current()
{
    // The store is read only when memory is empty, as after a restart.
    if (!memory()) {
        auto reading = stored();
        memory() = co_await std::move(reading);
    }
    // A copy: the promise moves from what it is given.
    co_return std::optional<PendingSignIn>(memory());
}

// The sign-in page that owns a sign-in may go while it waits (another sign-in ends it): what
// a coroutine does after a wait goes through a copy over the same session, in its frame.

QCoro::Task<> BrowserSignIn::complete(QUrl redirect)
{
    BrowserSignIn self(session_);
    auto reading = self.current();
    const auto pending = co_await std::move(reading);
    const QUrlQuery query(redirect);
    // A link with another state is refused without clearing anything, so the right link can still
    // arrive. When the state matches, an "error" item or a missing code ends the sign-in for good.
    if (pending && query.hasQueryItem(QStringLiteral("state"))
        && query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) == pending->state) {
        const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        if (!query.hasQueryItem(QStringLiteral("error")) && !code.isEmpty()) {
            auto step3 = self.exchange(*pending, code);
            co_await std::move(step3);
            co_return;
        }
        auto clearing = self.clear();
        co_await std::move(clearing);
        throw SignInCancelled();
    }
    throw ApiException(QStringLiteral("That sign-in link is not for this request. Choose Sign in again."));
}

QCoro::Task<> BrowserSignIn::completeFromLink(QUrl redirect)
{
    // Failures go to the shared outcome and do not leave the coroutine. The outcome is static, so
    // it can be set even if this object is gone after the wait.
    try {
        auto step5 = complete(std::move(redirect));
        co_await std::move(step5);
        outcome().setSucceeded();
    } catch (...) {
        outcome().setFailure(std::current_exception());
    }
}

QCoro::Task<> BrowserSignIn::completeWithCode(QString pasted)
{
    BrowserSignIn self(session_);
    auto reading = self.current();
    const auto pending = co_await std::move(reading);
    if (!pending)
        throw ApiException(QStringLiteral("Choose Sign in again first."));
    // A pasted code brings no state to compare; the verifier sent with it still ties it to this
    // sign-in. Spaces and line ends picked up while copying are cut off.
    auto step7 = self.exchange(*pending, pasted.trimmed());
    co_await std::move(step7);
}

QCoro::Task<> BrowserSignIn::exchange(PendingSignIn pending, QString code)
{
    BrowserSignIn self(session_);
    auto step8 = session_.completeBrowserSignIn(std::move(code), pending.verifier);
    co_await std::move(step8);
    // Reached only when the session accepted the code; after a failure the pair stays and another
    // attempt is possible.
    auto clearing = self.clear();
    co_await std::move(clearing);
}

QCoro::Task<> BrowserSignIn::clear()
{
    memory().reset();
    auto step10 = session_.store().write(storeKey(), std::nullopt);
    co_await std::move(step10);
}

void BrowserSignIn::cancel()
{
    // Not awaited: the coroutine starts at once, so memory is empty when cancel returns, and the
    // store write goes on by itself.
    clear();
}

QCoro::Task<bool> BrowserSignIn::resumeRedirect()
{
    co_return false;
}

} // namespace kit
