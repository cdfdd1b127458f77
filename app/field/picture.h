#pragma once
// A picked picture made ready to keep as a photo: decoded with its orientation applied,
// scaled to fit within 2048 × 2048 pixels (never enlarged) and written as JPEG at
// quality 85. The file picker stands in for the camera, so this is what keeps the stored
// bytes and the upload small.

#include <QByteArray>
#include <QCoroTask>
#include <QSize>
#include <QString>
#include <optional>

namespace drelk {

struct Picture {
    QByteArray bytes{}; // JPEG
    int width = 0;
    int height = 0;
};

// None when the bytes do not decode as an image.
std::optional<Picture> preparePicture(const QByteArray& bytes);
// The picked file read and prepared on a worker thread; none when it cannot be read.
QCoro::Task<std::optional<Picture>> preparePictureFile(QString path);
// The pixel size of the first frame, read from its header; none on any failure.
std::optional<QSize> pictureSize(const QByteArray& bytes);

} // namespace drelk
