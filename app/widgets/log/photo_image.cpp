/*
 * Shows one picture in a rounded box and loads it only when the box is painted. Setting a photo or
 * bytes raises a generation number and marks a load as pending; the next paint starts the load as
 * a coroutine. It takes the stored bytes or fetches a rendition, decodes on a worker thread, and
 * then sets the image and state for another paint. After each wait it checks that the widget lives
 * and the generation is unchanged, so an overtaken load ends without effect.
 */
#include "app/widgets/log/photo_image.h"

#include "app/data/repository.h"
#include "app/field/photo_tile.h"
#include "app/widgets/log/photo_icons.h"
#include "core/src/db/core_tables.h"
#include "core/src/db/document_codec.h"
#include "core/src/office/empty_state.h"
#include "core/src/sync/media_uploader.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

constexpr int brokenMarkSize = 28;

// One HTTP client for every picture being fetched, made when the first needs it and
// gone with the last.
std::shared_ptr<QNetworkAccessManager> sharedClient()
{
    // Held weakly, so that only running loads keep the client alive. No lock is needed, as loads
    // start from paint events and so stay on the GUI thread.
    static std::weak_ptr<QNetworkAccessManager> kept;
    std::shared_ptr<QNetworkAccessManager> client = kept.lock();
    if (!client) {
        client = std::make_shared<QNetworkAccessManager>();
        kept = client;
    }
    return client;
}

// The picture decoded at about the size it is shown at; null when it does not decode.
QImage decodeFor(const QByteArray& bytes, QSize box, bool cover)
{
    QBuffer input;
    input.setData(bytes);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // This bit is set for turns of both 90 and 270 degrees, where width and height swap. The size
    // read above is the one before turning, so it must not be fitted to the box.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    // Readers that scale while decoding (JPEG) do much less work; a turned picture is
    // scaled after it is turned.
    if (size.isValid() && !box.isEmpty() && !turned) {
        // For a picture of 4000 by 3000 in a box of 400 by 400, cover gives 533 by 400 and contain
        // 400 by 300. The size is used only to shrink; a small picture is decoded as it is.
        const QSize wanted = size.scaled(box, cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        if (wanted.width() < size.width())
            reader.setScaledSize(wanted);
    }
    QImage image = reader.read();
    if (image.isNull() || box.isEmpty())
        return image;
    // Shrinks what the reader could not: turned pictures, and those whose size was unknown before
    // decoding.
    const QSize wanted = image.size().scaled(box, cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    if (wanted.width() < image.width())
        image = image.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

// The repository is kept by reference and must outlive the widget. Until a photo or bytes are set
// nothing is pending, and the box is painted plain.
PhotoImage::PhotoImage(Repository& repository, Fit fit, bool large, QWidget* parent)
    : QWidget(parent)
    , repository_(repository)
    , fit_(fit)
    , large_(large)
{
    setObjectName(QStringLiteral("photo-image"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

PhotoImage::~PhotoImage() = default;

void PhotoImage::setPhoto(const Photo& photo)
{
    // Both comparisons need the old row, so they come before it is replaced. After setBytes there
    // is no old row, and any photo counts as another.
    const bool other = !photo_ || photo_->uuid != photo.uuid;
    const bool renditions = photo_ && photo_->data != photo.data && state_ != State::picture;
    photo_ = photo;
    bytes_.clear();
    if (other || renditions)
        restart();
}

void PhotoImage::setBytes(const QByteArray& bytes)
{
    photo_.reset();
    bytes_ = bytes;
    restart();
}

void PhotoImage::setRadius(int radius)
{
    radius_ = radius;
    update();
}

void PhotoImage::restart()
{
    // Makes a load that is still running stale. The image and the state keep their old values
    // until the new load ends.
    ++generation_;
    pending_ = true;
    update();
}

void PhotoImage::paintEvent(QPaintEvent*)
{
    if (pending_) {
        // Cleared before the load starts, so that further paints during it do not start another.
        pending_ = false;
        kit::runDetached(load(generation_), "Showing a photo");
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), radius_, radius_);
    painter.setClipPath(box);
    if (!image_.isNull()) {
        const QSizeF shown = QSizeF(image_.size()).scaled(QSizeF(size()),
            fit_ == Fit::cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        // Centres the picture. In cover one side may start outside the box: 533 by 400 in 400 by
        // 400 starts at x = -66.5, and the clip path cuts both ends.
        const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
        if (fit_ == Fit::contain)
            painter.fillRect(rect(), kit::themeLine(this));
        painter.drawImage(target, image_);
        return;
    }
    painter.fillRect(rect(), kit::themeLine(this));
    if (state_ == State::broken) {
        const double ratio = devicePixelRatioF();
        const QPixmap mark = kit::oneToneIcon(brokenPictureIcon(), brokenMarkSize, kit::themeMuted(this), ratio);
        painter.drawPixmap(QPointF((width() - brokenMarkSize) / 2.0, (height() - brokenMarkSize) / 2.0), mark);
    }
}

QCoro::Task<> PhotoImage::load(int generation)
{
    QPointer<PhotoImage> self(this);
    // In device pixels: a box of 200 by 150 at a ratio of 2 asks for 400 by 300.
    const QSize box = size() * devicePixelRatioF();
    const bool cover = fit_ == Fit::cover;
    std::optional<QByteArray> bytes;
    std::optional<QString> address;
    if (photo_) {
        // Copied because setPhoto can replace the row during the wait without raising the
        // generation, when the same photo already shows.
        const std::optional<Photo> photo = photo_;
        Repository& repository = repository_;
        auto reading = repository.photoFile(photo->uuid);
        std::optional<kit::PhotoFile> file;
        try {
            file = co_await std::move(reading);
        } catch (const std::exception&) {
            // Shown as a picture that cannot be read.
        }
        // The pointer is tested first, since the generation is a member of the widget.
        if (!self || generation != generation_)
            co_return;
        if (file && !file->bytes.isEmpty())
            bytes = file->bytes;
        else
            address = photoAddress(kit::decodeDocument(photo->data), large_);
        if (!bytes && !address) {
            image_ = QImage();
            state_ = State::plain;
            update();
            co_return;
        }
    } else {
        bytes = bytes_;
    }
    // Reached without bytes only when there is an address, as the case with neither has returned
    // above. Bytes from setBytes count as present even when empty, and then end as broken.
    if (!bytes) {
        // The server's rendition: https only, within the transfer's bounds, no token.
        std::shared_ptr<QNetworkAccessManager> client = sharedClient();
        auto fetching = kit::fetchFromStorage(*client, *address);
        bytes = co_await std::move(fetching);
        if (!self || generation != generation_)
            co_return;
    }
    QImage image;
    if (bytes && !bytes->isEmpty()) {
        // The worker gets its own copies of all it needs and never touches the widget, which may
        // be destroyed while it decodes.
        QFuture<QImage> decoding = QtConcurrent::run([data = *bytes, box, cover] { return decodeFor(data, box, cover); });
        image = co_await decoding;
        if (!self || generation != generation_)
            co_return;
    }
    image_ = std::move(image);
    state_ = image_.isNull() ? State::broken : State::picture;
    update();
}

} // namespace drelk
