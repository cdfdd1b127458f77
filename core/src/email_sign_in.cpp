/*
 * Signs a user in with a mailed code in two requests: start() asks for the code, and verify()
 * sends it back with the device's description and hands the answer to the session. Nothing is kept
 * between the two, so the caller passes the address both times.
 */
#include "core/src/email_sign_in.h"

#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/json_values.h"
#include "core/src/session.h"

#include <nlohmann/json.hpp>

namespace kit {

EmailSignIn::EmailSignIn(Session& session)
    : session_(session)
{
}

QCoro::Task<> EmailSignIn::start(QString address)
{
    const Json body = { { "email", toStdString(address.trimmed()) }, { "app", toStdString(Session::appKey) } };
    try {
        auto step0 = session_.api().request(QStringLiteral("/auth/email/start"), jsonRequest(QByteArray("POST"), body, false));
        co_await std::move(step0);
    } catch (const ApiException& error) {
        // This one code becomes a type of its own, which a handler for ApiException does not
        // catch; other errors go on unchanged.
        if (error.code == QLatin1String("challenge_required"))
            throw ChallengeRequired(error.message);
        throw;
    }
}

QCoro::Task<> EmailSignIn::verify(QString address, QString code)
{
    // The sign-in page that owns this may go while the code is checked (another sign-in
    // ends it): the session, which outlives it, is taken first.
    Session& session = session_;
    // From the first wait on, only locals and the by-value parameters are used, which live in the
    // coroutine's frame.
    auto describing = session.deviceFields();
    const DeviceFields device = co_await std::move(describing);
    const Json body = {
        { "email", toStdString(address.trimmed()) },
        { "code", toStdString(code.trimmed()) },
        { "app", toStdString(Session::appKey) },
        { "device_uuid", toStdString(device.deviceUuid) },
        { "device_name", toStdString(device.deviceName) },
        { "platform", toStdString(device.platform) },
        { "os_version", toStdString(device.osVersion) },
        { "app_version", toStdString(device.appVersion) },
    };
    auto step2 = session.api().request(QStringLiteral("/auth/email/verify"), jsonRequest(QByteArray("POST"), body, false));
    Json answer = co_await std::move(step2);
    // Not reached when the request throws, so a refused code leaves the sign-in uncompleted.
    auto step3 = session.completeTokenSignIn(std::move(answer));
    co_await std::move(step3);
}

} // namespace kit
