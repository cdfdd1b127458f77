/*
 * Produces the logo of the log sheets as PNG bytes, whatever format the picture came in. An
 * address that is not blank is fetched and decoded within the limits below; when that leaves no
 * image, the built-in resource is loaded instead, and the result is encoded anew. An exception at
 * any step skips that fallback and gives no logo.
 */
#include "app/data/log_sheets/log_logo.h"

#include "core/src/sync/media_uploader.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>

// The resource lives in this static library; naming it here links it in.
static void initLogBrandResources() { Q_INIT_RESOURCE(log_brand); }

namespace drelk {

namespace {

const kit::TransferLimits logoLimits{.connectTimeout = std::chrono::seconds(5),
                                     .idleTimeout = std::chrono::seconds(5),
                                     .maxDownloadBytes = 8LL * 1024 * 1024};

// A logo is at most this many pixels a side; larger images from outside are refused.
constexpr int largestSide = 8192;

QImage decodeLogo(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The size is asked for before the pixels are decoded, so an oversized picture is refused
    // early: 8192 by 8192 passes, 8193 by 10 does not. A picture whose size cannot be told is
    // refused too.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > largestSide || size.height() > largestSide)
        return {};
    return reader.read();
}

} // namespace

QCoro::Task<std::optional<QByteArray>> logLogo(std::optional<QString> address)
{
    try {
        QImage image;
        const QString url = address.value_or(QString()).trimmed();
        if (!url.isEmpty()) {
            QNetworkAccessManager client;
            auto fetched = kit::fetchFromStorage(client, url, logoLimits);
            const std::optional<QByteArray> bytes = co_await std::move(fetched);
            if (bytes)
                image = decodeLogo(*bytes);
        }
        if (image.isNull()) {
            // The call goes through a function at global scope because Q_INIT_RESOURCE cannot be
            // used inside a namespace.
            initLogBrandResources();
            image.load(QStringLiteral(":/assets/brand/kelvorand_logo.png"));
        }
        if (image.isNull())
            co_return std::nullopt;
        QByteArray png;
        QBuffer out(&png);
        if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG"))
            co_return std::nullopt;
        co_return png;
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace drelk
