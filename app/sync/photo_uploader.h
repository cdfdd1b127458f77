#pragma once
// Photos and field-sheet pages travel outside the mutation queue: after every sync run
// the uploader sends each photo and page whose image has not reached the server (once
// its hole is on the server and its bytes are on this device) through the media
// uploader, notes a refusal on the row under "_upload_error", and fetches the page
// images of field sheets this device lacks. Each row's update commits on its own.
//
// Downloads go only to https addresses the server gives, within a size bound and with
// connect and idle time-outs; a failed download is tried again on the next run.

#include "core/src/sync/media_uploader.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QNetworkAccessManager;

namespace drelk {

class AppDatabase;

class PhotoUploader {
public:
    // `client` is the uploader's own HTTP client for downloads (not owned).
    PhotoUploader(AppDatabase& database, kit::MediaUploader& media, QNetworkAccessManager& client);

    kit::TransferLimits limits;

    // Uploads photos, then field sheets, then downloads missing sheet images; gives the
    // number of photos and sheets uploaded. An unreachable server (or any failure other
    // than a refusal) ends the call at once.
    QCoro::Task<int> uploadPending();

private:
    // A photo or field sheet whose file has not reached the server.
    struct PendingFile {
        QString uuid;
        QString holeUuid;
        QString data;
    };
    using Send = QCoro::Task<void> (PhotoUploader::*)(PendingFile, QByteArray);

    QCoro::Task<void> downloadSheets();
    // Sends each row of `table` (photos or field sheets) not uploaded yet whose hole is
    // on the server and whose bytes are on this device; a refusal is noted under
    // "_upload_error" of the row and the next one follows. Gives the number sent.
    QCoro::Task<int> uploadEach(const char* table, Send send);
    QCoro::Task<void> uploadPhoto(PendingFile photo, QByteArray bytes);
    QCoro::Task<void> uploadSheet(PendingFile sheet, QByteArray bytes);
    // The bytes to upload for a row: none when its hole is not on the server yet or its
    // image is not on this device.
    QCoro::Task<std::optional<QByteArray>> pendingBytes(QString uuid, QString holeUuid);

    AppDatabase& database_;
    kit::MediaUploader& media_;
    QNetworkAccessManager& client_;
};

} // namespace drelk
