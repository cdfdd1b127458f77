#pragma once
// Failures of exchanges with the server, and refused checks on the client's side.
// `message` is a sentence that can be shown to the user unchanged.
#include "core/src/json_fwd.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kit {

// Field name → messages, in the order of the server's answer.
using FieldErrors = std::vector<std::pair<QString, QStringList>>;

class ApiException : public std::exception {
public:
    explicit ApiException(QString message, int statusCode = 0, std::optional<QString> code = std::nullopt,
        std::optional<FieldErrors> errors = std::nullopt, std::shared_ptr<const Json> data = nullptr);

    // The message, in UTF-8.
    const char* what() const noexcept override { return text_.c_str(); }

    QString message;
    int statusCode;              // the HTTP status; 0 when no answer came or for client-side checks
    std::optional<QString> code; // the answer's "error" member
    std::optional<FieldErrors> errors;
    std::shared_ptr<const Json> data; // the decoded failed answer ({} when unreadable); null without an answer

private:
    std::string text_;
};

// The server could not be reached: time-out, connection failure, untrusted certificate.
class OfflineException : public ApiException {
public:
    explicit OfflineException(QString message)
        : ApiException(std::move(message))
    {
    }
};

// The server answered, but this device cannot trust its certificate (no authority given
// for it, another authority, an authority file that cannot be read, a certificate that
// does not name the host, or an authority that changed). Still a failure without an answer
// for everything that keeps work on the device; the sync status says what is wrong.
class UntrustedServerException : public OfflineException {
public:
    using OfflineException::OfflineException;
};

// The text form of a failure: an `ApiException`'s message, another exception's what().
QString failureText(const std::exception& failure);
QString failureText(const std::exception_ptr& failure);

} // namespace kit
