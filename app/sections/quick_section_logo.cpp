/*
 * Awaits the logo's bytes, decodes them as PNG only, and throws when there are none or they do not
 * decode, so a caller never receives a null image.
 */
#include "app/sections/quick_section_logo.h"

#include "app/data/log_sheets/log_logo.h"

#include <stdexcept>

namespace drelk {

QCoro::Task<QImage> loadQuickSectionLogo(std::optional<QString> address)
{
    auto loading = logLogo(std::move(address));
    const std::optional<QByteArray> bytes = co_await std::move(loading);
    const QImage image = bytes ? QImage::fromData(*bytes, "PNG") : QImage();
    if (image.isNull())
        throw std::runtime_error("The built-in logo could not be read.");
    co_return image;
}

} // namespace drelk
