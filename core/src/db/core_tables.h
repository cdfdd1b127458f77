#pragma once
// The sync machinery's own tables beside the program's: "photo_files" (image bytes) and
// "meta" (named text values), with the operations on "meta". The third, "mutations" (the
// queue of local changes), is described with its row class in core/src/sync/mutation.h.

#include "core/src/db/table.h"

#include <QByteArray>
#include <optional>

namespace kit {

class SyncDatabase;

const TableInfo& photoFilesTable();
const TableInfo& metaTable();

struct PhotoFile {
    QString uuid{};
    QByteArray bytes{};
    std::optional<long long> width{};
    std::optional<long long> height{};

    KIT_ROW_MEMBERS(PhotoFile)
};

struct PhotoFilesCompanion {
    Field<QString> uuid{};
    Field<QByteArray> bytes{};
    Field<long long> width{};
    Field<long long> height{};
    KIT_WRITE_RECORD_MEMBERS

    static PhotoFilesCompanion insert(QString uuid, QByteArray bytes)
    {
        PhotoFilesCompanion row{};
        row.uuid = std::move(uuid);
        row.bytes = std::move(bytes);
        return row;
    }
};

struct MetaData {
    QString key{};
    QString value{};

    KIT_ROW_MEMBERS(MetaData)
};

struct MetaCompanion {
    Field<QString> key{};
    Field<QString> value{};
    KIT_WRITE_RECORD_MEMBERS

    static MetaCompanion insert(QString key, QString value)
    {
        MetaCompanion row{};
        row.key = std::move(key);
        row.value = std::move(value);
        return row;
    }
};

// The text stored under `key`, or nothing when the key is absent.
std::optional<QString> readMeta(Connection& connection, const QString& key);
// Stores `value` under `key` (replacing what was there); nothing deletes the key.
void writeMeta(Connection& connection, const QString& key, const std::optional<QString>& value);
// Deletes every key that begins with `prefix` (matched exactly, "_" and "%" included)
// and is not one of `keep`.
void deleteMetaWithPrefix(Connection& connection, const QString& prefix, const QStringList& keep = {});

QCoro::Task<std::optional<QString>> readMeta(SyncDatabase& database, QString key);
QCoro::Task<void> writeMeta(SyncDatabase& database, QString key, std::optional<QString> value);

} // namespace kit
