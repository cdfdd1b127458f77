/*
 * Builds the exception that carries a failed exchange, and turns a caught failure into text for
 * the user.
 */
#include "core/src/api_exception.h"

namespace kit {

// text_ is filled from the member, since the parameter of the same name has already been moved
// from; what() can then return a pointer that lives as long as the exception.
ApiException::ApiException(QString message, int statusCode, std::optional<QString> code,
    std::optional<FieldErrors> errors, std::shared_ptr<const Json> data)
    : message(std::move(message))
    , statusCode(statusCode)
    , code(std::move(code))
    , errors(std::move(errors))
    , data(std::move(data))
    , text_(this->message.toStdString())
{
}

QString failureText(const std::exception& failure)
{
    if (const auto* api = dynamic_cast<const ApiException*>(&failure))
        return api->message;
    return QString::fromUtf8(failure.what());
}

QString failureText(const std::exception_ptr& failure)
{
    // The pointer must hold an exception; rethrowing a null one is undefined.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return failureText(error);
    } catch (...) {
        return QStringLiteral("Unknown failure.");
    }
}

} // namespace kit
