// The repository's photos, field sheets, DCP tests and stored images.
#include "app/data/repository.h"

#include "app/data/repository_internal.h"

#include "app/log/dcp_on_hole.h"
#include "app/log/iso_time.h"
#include "core/src/clock.h"

#include <stdexcept>

namespace drelk {

using namespace repository_internal;

// --- photos, field sheets, DCP tests and stored images ---

namespace {

// Keeps the photos, field sheets and DCP tests of a hole, with image bytes in a separate table
// under the uuid of the photo or sheet they belong to. New photos and sheets are stored with
// uploaded and dirty both false and nothing queued; once a row is marked uploaded, its updates and
// deletion are queued as well. DCP tests carry no image and are queued as soon as they are
// created. Updates and deletions first read the row, then write in a transaction that uses its
// version, parent and uploaded flag.
void storeImage(AppDatabase& db, Connection& c, const QString& uuid, const QByteArray& bytes, long long height,
                long long width)
{
    kit::PhotoFilesCompanion row = kit::PhotoFilesCompanion::insert(uuid, bytes);
    // Height comes before width in the parameters and both are long long, so a call with the two
    // swapped would still compile.
    row.width = width;
    row.height = height;
    // Storing under a uuid that already has an image replaces that image instead of failing.
    db.photoFiles().insertOnConflictUpdate(c, row);
}

// The change of a photo or field sheet: its document updated, dirty only once uploaded
// (before that the uploader sends the whole row), updated-at left as it was.
void writeMediaDocument(Connection& c, const kit::TableInfo& table, const QString& uuid, const Json& document,
                        bool uploaded)
{
    // A table name cannot be a bound parameter in SQL, so it is joined into the text, while the
    // values are bound. The uploaded flag is bound as the new dirty value.
    c.execute(std::string("UPDATE \"") + table.name + "\" SET data = ?, dirty = ? WHERE uuid = ?",
              {kit::encodeDocument(document), uploaded, uuid});
}

} // namespace

QCoro::Task<std::optional<kit::PhotoFile>> Repository::photoFile(QString uuid)
{
    auto step22 = database.call([this, uuid](Connection& c) { return database.photoFiles().single(c, byUuid(uuid)); });
    co_return co_await std::move(step22);
}

// Stores or replaces the image alone; no photo or sheet row is touched and nothing is queued.
QCoro::Task<void> Repository::saveBlob(QString uuid, QByteArray bytes, long long height, long long width)
{
    auto step23 = database.call([this, uuid, bytes, height, width](Connection& c) { storeImage(database, c, uuid, bytes, height, width); });
    co_await std::move(step23);
}

// Removes the image alone, so a photo or sheet with the same uuid keeps its row.
QCoro::Task<void> Repository::deleteBlob(QString uuid)
{
    auto step24 = database.call([this, uuid](Connection& c) { database.photoFiles().remove(c, byUuid(uuid)); });
    co_await std::move(step24);
}

// Stores the image and its photo row under one new uuid, which also overwrites any "uuid" in the
// given document.
QCoro::Task<QString> Repository::addPhoto(QString holeUuid, QByteArray bytes, Json document, long long height, long long width)
{
    const QString uuid = newUuid();
    document["uuid"] = kit::toStdString(uuid);
    // A time given by the caller is kept; a missing or null one becomes the current time as UTC
    // text.
    if (!document.contains("taken_at") || document["taken_at"].is_null())
        document["taken_at"] = kit::toStdString(isoUtcText(clock_.now()));
    const QDateTime now = clock_.now();
    // Image and row share a transaction, so a failure cannot leave one of them stored without the
    // other.
    auto step25 = database.transaction([this, uuid, bytes, height, width, document, holeUuid, now](Connection& c) {
        storeImage(database, c, uuid, bytes, height, width);
        PhotosCompanion row = PhotosCompanion::insert(uuid, kit::encodeDocument(document), holeUuid);
        row.updatedAt = now;
        // An unuploaded row is marked by this flag rather than by dirty, and updatePhoto and
        // deletePhoto look at it to decide whether to queue a change.
        row.uploaded = false;
        row.dirty = false;
        database.photos().insert(c, row);
    });
    co_await std::move(step25);
    co_return uuid;
}

// Lays the fields over the stored document, replacing each given key whole. An unknown uuid
// throws, unlike in deletePhoto, which returns quietly.
QCoro::Task<void> Repository::updatePhoto(QString uuid, Json fields)
{
    auto step26 = database.call([this, uuid](Connection& c) { return database.photos().single(c, byUuid(uuid)); });
    auto row = co_await std::move(step26);
    if (!row)
        throw std::invalid_argument("The photo is not on this device.");
    auto step27 = database.transaction([this, uuid, row, fields](Connection& c) {
        writeMediaDocument(c, photosTable(), uuid, merged(kit::decodeDocument(row->data), fields), row->uploaded);
        // Before the upload there is nothing to queue, since the edited document goes out with the
        // whole row. Afterwards only the changed fields are queued, with the version they were
        // based on.
        if (row->uploaded)
            queue.enqueue(c, "update", Subjects::photos, uuid, fields, {row->locationUuid, baseVersionOf(row->version)});
    });
    co_await std::move(step27);
}

QCoro::Task<void> Repository::deletePhoto(QString uuid)
{
    auto step28 = database.call([this, uuid](Connection& c) { return database.photos().single(c, byUuid(uuid)); });
    auto row = co_await std::move(step28);
    if (!row)
        co_return;
    // The row read earlier is captured by value, because its parent, version and uploaded flag are
    // still needed after the photo has been removed.
    auto step29 = database.transaction([this, row](Connection& c) {
        database.photos().remove(c, byUuid(row->uuid));
        database.photoFiles().remove(c, byUuid(row->uuid));
        if (row->uploaded)
            queue.enqueue(c, "delete", Subjects::photos, row->uuid, Json::object(),
                          {row->locationUuid, baseVersionOf(row->version)});
    });
    co_await std::move(step29);
}

QCoro::Task<QString> Repository::addFieldSheet(QString holeUuid, QByteArray bytes, long long height, QString title,
                                               long long width)
{
    const QString uuid = newUuid();
    // The count of existing sheets decides the place of the new one. The first sheet gets
    // is_active true and sort_order 1; with two sheets already there, the new one is inactive with
    // sort_order 3.
    auto step30 = database.call(
        [holeUuid](Connection& c) { return countOf(c, "SELECT COUNT(*) FROM field_sheets WHERE location_uuid = ?", {holeUuid}); });
    const long long n = co_await std::move(step30);
    const Json document = {{"uuid", kit::toStdString(uuid)}, {"title", kit::toStdString(title)}, {"is_active", n == 0},
                           {"sort_order", n + 1},           {"width", width},                   {"height", height}};
    const QDateTime now = clock_.now();
    auto step31 = database.transaction([this, uuid, bytes, height, width, document, holeUuid, now](Connection& c) {
        storeImage(database, c, uuid, bytes, height, width);
        FieldSheetsCompanion row = FieldSheetsCompanion::insert(uuid, kit::encodeDocument(document), holeUuid);
        row.updatedAt = now;
        row.uploaded = false;
        row.dirty = false;
        database.fieldSheets().insert(c, row);
    });
    co_await std::move(step31);
    // The hole's uuid is passed, not the sheet's, so adding a sheet counts as an edit of the hole.
    edited(holeUuid);
    co_return uuid;
}

// Updates one sheet and, when that makes it the active one, switches off the others of the same
// hole in the same transaction, so no state with two active sheets is committed in between.
QCoro::Task<void> Repository::updateFieldSheet(QString uuid, Json fields)
{
    auto step32 = database.call([this, uuid](Connection& c) { return database.fieldSheets().single(c, byUuid(uuid)); });
    auto row = co_await std::move(step32);
    if (!row)
        throw std::invalid_argument("The field sheet is not on this device.");
    auto step33 = database.transaction([this, uuid, row, fields](Connection& c) {
        writeMediaDocument(c, fieldSheetsTable(), uuid, merged(kit::decodeDocument(row->data), fields), row->uploaded);
        // Only a literal true triggers this. Setting is_active to false, or leaving it out, does
        // not touch the other sheets.
        if (fields.contains("is_active") && fields["is_active"] == true)
            for (const FieldSheet& other : database.fieldSheets().select(c, Condition::equals("location_uuid", row->locationUuid))) {
                Json document = kit::decodeDocument(other.data);
                // Skips the sheet just written, which is by now active in the table, and those
                // already inactive, so only a sheet that really changes is rewritten.
                if (other.uuid == uuid || !kit::flag(document, "is_active"))
                    continue;
                document["is_active"] = false;
                // Just the document of the other sheet changes here; its dirty flag and updated-at
                // stay as they were, and no change is queued for it.
                c.execute("UPDATE field_sheets SET data = ? WHERE uuid = ?", {kit::encodeDocument(document), other.uuid});
            }
        // The queued change names only the sheet that was updated.
        if (row->uploaded)
            queue.enqueue(c, "update", Subjects::fieldSheets, uuid, fields, {row->locationUuid, baseVersionOf(row->version)});
    });
    co_await std::move(step33);
}

// Removes the sheet and the image under its uuid together. A deletion is queued only for an
// uploaded sheet, and a uuid that is not stored is ignored.
QCoro::Task<void> Repository::deleteFieldSheet(QString uuid)
{
    auto step34 = database.call([this, uuid](Connection& c) { return database.fieldSheets().single(c, byUuid(uuid)); });
    auto row = co_await std::move(step34);
    if (!row)
        co_return;
    auto step35 = database.transaction([this, row](Connection& c) {
        database.fieldSheets().remove(c, byUuid(row->uuid));
        database.photoFiles().remove(c, byUuid(row->uuid));
        if (row->uploaded)
            queue.enqueue(c, "delete", Subjects::fieldSheets, row->uuid, Json::object(),
                          {row->locationUuid, baseVersionOf(row->version)});
    });
    co_await std::move(step35);
}

// Reads through photoFile, since sheets and photos share the image table. The result is empty when
// no image is stored under the uuid.
QCoro::Task<std::optional<QByteArray>> Repository::fieldSheetBytes(QString uuid)
{
    auto reading = photoFile(uuid);
    auto file = co_await std::move(reading);
    co_return file ? std::optional<QByteArray>(file->bytes) : std::nullopt;
}

// Turns blow counts, one for each 100 mm, into a draft test. It builds two forms of the data: the
// document kept on the device, with derived values, and the leaner attributes for the queue. Input
// is checked before anything is written.
QCoro::Task<QString> Repository::createDcp(LocationOnDevice hole, DcpInput input)
{
    if (input.blows.empty())
        throw std::invalid_argument("A DCP needs at least one reading.");
    // A count below one is refused; zero would also divide by zero in the mm-per-blow value below.
    for (int blows : input.blows)
        if (blows < 1)
            throw std::invalid_argument("Each 100 mm takes at least one blow.");
    const QString uuid = newUuid();
    // Metres become whole millimetres, so 0.35 is stored as 350.
    const double preDrill = kit::roundHalfAway(input.preDrillDepth * 1000.0);
    Json sent = Json::array(), stored = Json::array();
    for (size_t k = 0; k < input.blows.size(); ++k) {
        const int blows = input.blows[k];
        // Depth reached at the end of this reading: 100 for the first, 300 for the third. The
        // pre-drill depth is not added in.
        const long long reach = 100 * static_cast<long long>(k + 1);
        // Refusal can only mark the last reading. Blows of 3, 5 and 20 with refusal set give
        // normal, normal, refusal.
        const char* observation = input.refusal && k + 1 == input.blows.size() ? "refusal" : "normal";
        sent.push_back({{"blow_increment", blows}, {"scale_reading_mm", reach}, {"observation_type", observation}});
        // The stored form adds a sequence from 1 and the penetration per blow, so 4 blows give 25
        // mm per blow and 5 blows give 20.
        stored.push_back({{"sequence", k + 1},
                          {"blow_increment", blows},
                          {"penetration_increment_mm", 100},
                          {"cumulative_penetration_mm", reach},
                          {"dcpi_mm_per_blow", 100.0 / blows},
                          {"observation_type", observation}});
    }
    Json attributes = {{"pre_drill_depth_mm", preDrill},
                       {"soil_type", kit::toStdString(input.soilType)},
                       {"initial_reading_mm", 0},
                       {"depth_interval_mm", 100}};
    // Without a test time the queued attributes leave the key out, while the stored document holds
    // it as null.
    if (input.testedAt)
        attributes["tested_at"] = kit::toStdString(isoUtcText(*input.testedAt));
    // Notes of nothing but spaces are left out, and others are trimmed.
    if (!input.notes.trimmed().isEmpty())
        attributes["notes"] = kit::toStdString(input.notes.trimmed());
    attributes["readings"] = sent;
    const Json document = {{"uuid", kit::toStdString(uuid)},
                           {"number", "DCP (not yet sent)"},
                           {"location_uuid", kit::toStdString(hole.location.uuid)},
                           {"location_identifier", kit::toStdString(hole.identifier())},
                           {"pre_drill_depth_mm", preDrill},
                           {"method_code", "AS 1289.6.3.2"},
                           {"status", "draft"},
                           {"tested_at", input.testedAt ? Json(kit::toStdString(isoUtcText(*input.testedAt))) : Json()},
                           {"readings", stored}};
    const QDateTime now = clock_.now();
    const QString holeUuid = hole.location.uuid;
    // The document goes into the row and the attributes into the queue, in one transaction, so a
    // stored draft has its creation queued.
    auto step36 = database.transaction([this, uuid, document, holeUuid, now, attributes](Connection& c) {
        DcpTestsCompanion row = DcpTestsCompanion::insert(uuid, kit::encodeDocument(document), holeUuid);
        row.dirty = true;
        row.updatedAt = now;
        database.dcpTests().insert(c, row);
        queue.enqueue(c, "create", Subjects::dcpTests, uuid, attributes, {holeUuid, std::nullopt});
    });
    co_await std::move(step36);
    co_return uuid;
}

// Removes a test whose version is not above zero. A higher version counts as being on the server
// and throws, while a missing row is ignored.
QCoro::Task<void> Repository::deleteUnsentDcp(QString uuid)
{
    auto step37 = database.call([this, uuid](Connection& c) { return database.dcpTests().single(c, byUuid(uuid)); });
    auto row = co_await std::move(step37);
    if (!row)
        co_return;
    if (row->version > 0)
        throw std::logic_error("This DCP is on the server; change it in the web app.");
    auto step38 = database.transaction([this, row](Connection& c) {
        database.dcpTests().remove(c, byUuid(row->uuid));
        // No base version is given, as the check above has ruled out a positive one.
        queue.enqueue(c, "delete", Subjects::dcpTests, row->uuid, Json::object(), {row->locationUuid, std::nullopt});
    });
    co_await std::move(step38);
}

} // namespace drelk
