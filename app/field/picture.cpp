/*
 * Decodes picked images with Qt's readers and re-encodes them in memory as JPEG.
 * preparePictureFile() runs preparePicture() on a pool thread, while pictureSize() stands apart
 * and does not decode the pixels. Unreadable input comes back as an empty optional.
 */
#include "app/field/picture.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

namespace drelk {

namespace {

constexpr int longestSide = 2048;
constexpr int jpegQuality = 85;

} // namespace

std::optional<Picture> preparePicture(const QByteArray& bytes)
{
    QBuffer input;
    input.setData(bytes);
    QImageReader reader(&input);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // The orientation is applied by now, so these are the sides of the upright picture. 4000 ×
    // 3000 becomes 2048 × 1536; 1600 × 1200 keeps its size but is still re-encoded.
    if (image.width() > longestSide || image.height() > longestSide)
        image = image.scaled(longestSide, longestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // JPEG has no alpha: flatten onto white rather than black.
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    QByteArray out;
    QBuffer output(&out);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "jpeg");
    writer.setQuality(jpegQuality);
    if (!writer.write(image))
        return std::nullopt;
    return Picture{.bytes = out, .width = image.width(), .height = image.height()};
}

QCoro::Task<std::optional<Picture>> preparePictureFile(QString path)
{
    QFuture<std::optional<Picture>> work = QtConcurrent::run([path]() -> std::optional<Picture> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return preparePicture(file.readAll());
    });
    std::optional<Picture> picture = co_await work;
    co_return picture;
}

std::optional<QSize> pictureSize(const QByteArray& bytes)
{
    QBuffer input;
    input.setData(bytes);
    QImageReader reader(&input);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid())
        return std::nullopt;
    // size() gives the stored size, before any turn. The quarter-turn bit is also set in the 270°
    // and the mirrored quarter-turn values, so each of them swaps the sides: 4000 × 3000 becomes
    // 3000 × 4000.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

} // namespace drelk
