#pragma once
// The logo the log sheets carry, as PNG bytes: the image at the office's or workspace's
// logo address (https only, within 5 s and a size bound), else the built-in brand logo
// when there is no address or the fetch fails. Any other failure gives none and is never
// passed on; the sheets are then drawn without a logo.

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

namespace drelk {

QCoro::Task<std::optional<QByteArray>> logLogo(std::optional<QString> address);

} // namespace drelk
