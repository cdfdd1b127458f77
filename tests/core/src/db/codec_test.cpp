// The row document codec, the meta values and the database name of a server.

#include "core/src/db/core_tables.h"
#include "core/src/db/database_file.h"
#include "core/src/db/document_codec.h"
#include "core/src/db/sync_database.h"
#include "core/src/json_values.h"
#include "tests/core/src/db/wait_for.h"

#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kit;

namespace {

TEST(DocumentCodec, KeepsLocalKeysAndReadsBackTheSameMap)
{
    // The number 1.0 must not collapse to 1, and the underscore key must not be filtered out.
    // Sorted keys would put "_dirty" first, so the expected text also pins the original order.
    const Json document = parseJson(R"({"b": 1, "a": 1.0, "_dirty": true, "list": [1, "x"]})");
    const QString text = encodeDocument(document);
    EXPECT_EQ(text, R"({"b":1,"a":1.0,"_dirty":true,"list":[1,"x"]})");
    EXPECT_EQ(decodeDocument(text), document);
    EXPECT_EQ(decodeDocument(text).begin().key(), "b");
}

TEST(DocumentCodec, RefusesTextThatIsNotAJsonObject)
{
    // Valid JSON of the wrong kind is a type error, while empty or cut-off text is a parse error.
    EXPECT_THROW(decodeDocument("[1, 2]"), Json::type_error);
    EXPECT_THROW(decodeDocument(""), Json::parse_error);
    EXPECT_THROW(decodeDocument("{\"a\":"), Json::parse_error);
}

TEST(DatabaseName, FollowsTheHostAndANonDefaultPort)
{
    // The host is lowercased and its dots become hyphens. A port is added after an underscore only
    // when it is not the scheme's default: 443 vanishes under https but stays under http, giving
    // drelk-localhost_443.
    const std::pair<const char*, const char*> cases[] = {
        {"https://api.example.com", "drelk-api-example-com"},
        {"https://API.Example.com:443", "drelk-api-example-com"},
        {"http://192.168.1.20", "drelk-192-168-1-20"},
        {"http://192.168.1.20:80", "drelk-192-168-1-20"},
        {"https://localhost:8443", "drelk-localhost_8443"},
        {"https://localhost:9443", "drelk-localhost_9443"},
        {"http://localhost:443", "drelk-localhost_443"},
        {"https://abc123", "drelk-abc123"},
        {"https://a-b.c", "drelk-a-b-c"},
    };
    for (const auto& [origin, name] : cases)
        EXPECT_EQ(databaseNameFor(QUrl(origin)), name) << origin;
}

class MetaDatabase : public SyncDatabase {
public:
    // Creation first drops tables left by an interrupted attempt, so that creating them again does
    // not collide. The step is handed to the base constructor and uses the static tables(), which
    // needs no finished object.
    explicit MetaDatabase(const QString& path)
        : SyncDatabase(path, Schema{1, [](Connection& c, int) {
                                        discardUnfinishedCreation(c, tables());
                                        for (const TableInfo* table : tables())
                                            c.executeScript(table->createSql().c_str());
                                    }})
    {
    }
    static const std::vector<const TableInfo*>& tables()
    {
        static const std::vector<const TableInfo*> list{&photoFilesTable(), &metaTable()};
        return list;
    }
    const std::vector<const TableInfo*>& allTables() const override { return tables(); }
};

TEST(MetaValues, WriteReplacesAndNullDeletes)
{
    QTemporaryDir dir;
    MetaDatabase db(dir.filePath("meta.sqlite"));
    EXPECT_EQ(testing_support::finish(readMeta(db, "sync.cursor")), std::nullopt);
    testing_support::finish(writeMeta(db, "sync.cursor", QString("one")));
    testing_support::finish(writeMeta(db, "sync.cursor", QString("two")));
    EXPECT_EQ(testing_support::finish(readMeta(db, "sync.cursor")), QString("two"));
    // A count of one shows that the second write replaced the row and did not add another.
    EXPECT_EQ(testing_support::finish(db.call([](Connection& c) { return c.queryValue(R"(SELECT count(*) FROM "meta")"); })),
              SqlValue(1));
    testing_support::finish(writeMeta(db, "sync.cursor", std::nullopt));
    // Deleting a key that was never written is not an error.
    testing_support::finish(writeMeta(db, "absent", std::nullopt));
    EXPECT_EQ(testing_support::finish(readMeta(db, "sync.cursor")), std::nullopt);
}

TEST(MetaValues, PrefixDeletionMatchesThePrefixExactly)
{
    QTemporaryDir dir;
    MetaDatabase db(dir.filePath("meta.sqlite"));
    // In SQL LIKE an underscore matches any character, so "labXresults:h3" would be deleted by a
    // careless pattern. "lab_resultsXh4" and "lab_results" lack the colon of the prefix.
    const QStringList keys{"lab_results:h1", "lab_results:h2", "labXresults:h3", "lab_resultsXh4", "lab_results",
                           "open_tabs"};
    for (const QString& key : keys)
        testing_support::finish(writeMeta(db, key, QString("{}")));
    // The last argument lists keys to spare: h1 goes, h2 stays although it has the prefix.
    testing_support::finish(db.transaction([](Connection& c) { deleteMetaWithPrefix(c, "lab_results:", {"lab_results:h2"}); }));
    const auto left = testing_support::finish(db.call([](Connection& c) {
        QStringList out;
        c.query(R"(SELECT "key" FROM "meta" ORDER BY "key")", {}, [&](const SqlRow& r) { out << r.text("key"); });
        return out;
    }));
    // Byte order puts "X" (58 hex) before "_" (5F hex), so "labXresults:h3" comes first.
    EXPECT_EQ(left, (QStringList{"labXresults:h3", "lab_results", "lab_results:h2", "lab_resultsXh4", "open_tabs"}));
}

TEST(CoreTables, DiscardingAnUnfinishedCreationDropsEveryTable)
{
    QTemporaryDir dir;
    MetaDatabase db(dir.filePath("meta.sqlite"));
    testing_support::finish(writeMeta(db, "k", QString("v")));
    const auto count = testing_support::finish(db.call([&](Connection& c) {
        discardUnfinishedCreation(c, db.allTables());
        discardUnfinishedCreation(c, db.allTables()); // nothing left to drop: no error
        return c.queryValue("SELECT count(*) FROM sqlite_master WHERE type = 'table'");
    }));
    EXPECT_EQ(count, SqlValue(0));
}

TEST(CoreTables, RowsReadBackAsWritten)
{
    QTemporaryDir dir;
    MetaDatabase db(dir.filePath("meta.sqlite"));
    const Table<PhotoFile, PhotoFilesCompanion> files(photoFilesTable());
    // The length is given because the data holds a zero byte; without it the text would end after
    // "PNG" and lose two bytes.
    const QByteArray bytes("\x89PNG\0\x01", 6);
    auto row = PhotoFilesCompanion::insert("p1", bytes);
    // Width is set and height left alone, so one optional column reads back as a value and the
    // other as null.
    row.width = 640;
    const auto read = testing_support::finish(db.call([&](Connection& c) {
        files.insert(c, row);
        return files.single(c, Condition::equals("uuid", "p1"));
    }));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (PhotoFile{.uuid = "p1", .bytes = bytes, .width = 640, .height = std::nullopt}));
    EXPECT_EQ(read->toString(), "PhotoFile(uuid: p1, bytes: [137, 80, 78, 71, 0, 1], width: 640, height: null)");
    // An empty companion lacks the uuid and bytes that insert asks for, and must be refused.
    EXPECT_THROW(testing_support::finish(db.call([&](Connection& c) { files.insert(c, PhotoFilesCompanion{}); })),
                 InvalidDataError);
}

} // namespace
