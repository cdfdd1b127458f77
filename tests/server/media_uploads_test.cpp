// Photo uploads: written once, committed by the user who made them for a hole the server
// holds, read with a key of their own, and kept with the digests of their keys only,
// also after an upgrade from a server that kept them as they were.
#include "server/crypto.h"
#include "tests/server/fixture/api_client.h"
#include "tests/server/fixture/local_server.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <set>

namespace {

using testing_support::clientOf;
using Json = nlohmann::json;

const std::string photoHole = "2f9c1b7d-0000-4000-8000-00000000e001";
// The space after \xd8 also ends that escape; a hex digit directly behind it would be read as part
// of it.
const std::string photoBytes = "\xff\xd8 the photo \xff\xd9";

// The path and query of a storage URL.
std::string storagePath(const std::string& url)
{
    return url.substr(url.find("/storage/"));
}

// Skips the four characters of "key=" and takes all the rest, so "…?key=abc" gives "abc". This
// holds as long as the key is the last parameter of the URL.
std::string keyOf(const std::string& url)
{
    return url.substr(url.find("key=") + 4);
}

// Follows an upload through its steps: announce returns upload_uuid and an upload_url with the
// write key, put sends the bytes there, commit turns the upload into a photo whose URLs carry a
// read key, and get reads them. Two users are signed in, but only owner pushes the hole, which
// lets a test commit as somebody else.
class MediaUploadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner = testing_support::signInDevice(server, "owner@example.com", "2f9c1b7d-0000-4000-8000-0000000000a1", "Phone");
        other = testing_support::signInDevice(server, "other@example.com", "2f9c1b7d-0000-4000-8000-0000000000b2", "Tablet");
        ASSERT_TRUE(testing_support::pushHole(server, owner, photoHole));
    }

    httplib::Headers as(const std::string& token) const { return { { "Authorization", "Bearer " + token } }; }

    // Announces an upload for `hole` and gives its answer.
    Json announce(const std::string& hole) const
    {
        const Json body { { "subject_type", "geo_subsurface_locations" }, { "subject_uuid", hole }, { "mime_type", "image/jpeg" },
            { "size", static_cast<int>(photoBytes.size()) } };
        const auto res = clientOf(server)->Post("/api/v1/media/uploads", as(owner), body.dump(), "application/json");
        // An EXPECT, because gtest's ASSERT macros can't be used in a function that returns a
        // value. Without an answer the caller gets a null Json.
        EXPECT_TRUE(res && res->status == 200) << (res ? res->body : "no answer");
        return res ? Json::parse(res->body) : Json();
    }

    // Returns -1 when no answer came, so a comparison with an HTTP status fails instead of reading
    // an empty result.
    int put(const std::string& url, const std::string& bytes) const
    {
        const auto res = clientOf(server)->Put(storagePath(url).c_str(), bytes, "image/jpeg");
        return res ? res->status : -1;
    }

    httplib::Result get(const std::string& url) const { return clientOf(server)->Get(storagePath(url).c_str()); }

    // The default photo uuid can serve both commits of the first test, because the refused one
    // must not use it up.
    httplib::Result commit(const Json& upload, const std::string& token, const std::string& photo = "5d0c2a1e-0000-4000-8000-0000000000a1") const
    {
        const std::string path = "/api/v1/media/uploads/" + upload["upload_uuid"].get<std::string>() + "/commit";
        return clientOf(server)->Post(path.c_str(), as(token), Json { { "photo_uuid", photo } }.dump(), "application/json");
    }

    // The database the server works on. Tests open it directly to see what is stored, or to age
    // and replace rows, which the HTTP calls here don't do.
    std::string sqliteFile() const { return server.dataFolder().toStdString() + "/server.sqlite"; }

    testing_support::LocalServer server;
    std::string owner, other;
};

TEST_F(MediaUploadsTest, AnUploadIsWrittenOnceAndCommittedByItsMaker)
{
    const Json upload = announce(photoHole);
    const std::string writeUrl = upload["upload_url"];
    // Keeps the URL up to "key=" and swaps only the key, so the upload itself is known and the 403
    // is due to the key alone.
    EXPECT_EQ(put(writeUrl.substr(0, writeUrl.find("key=")) + "key=wrong", photoBytes), 403);
    // Nine bytes are accepted although announce gave the size of photoBytes, 15. The next put
    // replaces them, as the read further down expects photoBytes.
    ASSERT_EQ(put(writeUrl, "first try"), 200);
    ASSERT_EQ(put(writeUrl, photoBytes), 200) << "before its commit an upload may be sent again";

    // The refusal must leave the upload as it was, since the owner commits the same one right
    // after.
    const auto foreign = commit(upload, other);
    EXPECT_EQ(foreign->status, 403) << "only the maker commits: " << foreign->body;
    const auto made = commit(upload, owner);
    ASSERT_EQ(made->status, 200) << made->body;
    const std::string readUrl = Json::parse(made->body)["photo"]["large_url"];
    EXPECT_NE(keyOf(readUrl), keyOf(writeUrl)) << "the pulled URL does not carry the write key";

    // Written once: no key writes it again, and the read URL reads the first bytes.
    EXPECT_EQ(put(readUrl, "replaced"), 409);
    // The right write key now gets 409, not the 403 of a wrong key: the commit closes the upload
    // to writing, whatever key is sent.
    EXPECT_EQ(put(writeUrl, "replaced"), 409);
    const auto read = get(readUrl);
    ASSERT_EQ(read->status, 200);
    EXPECT_EQ(read->body, photoBytes);
    EXPECT_EQ(get(writeUrl)->status, 403) << "the write key does not read";

    // The keys are stored as digests only.
    SQLite::Database db(sqliteFile(), SQLite::OPEN_READONLY);
    SQLite::Statement keys(db, "SELECT key_hash, read_key_hash FROM media_uploads");
    ASSERT_TRUE(keys.executeStep());
    // The expected digest is taken over the key text from the URL alone. Adding a salt or the uuid
    // to the hash in the server would break this comparison.
    EXPECT_EQ(keys.getColumn(0).getString(), server::sha256Hex(keyOf(writeUrl)));
    EXPECT_EQ(keys.getColumn(1).getString(), server::sha256Hex(keyOf(readUrl)));
}

// Every device fetches the stored URLs: they name the server's own origin, never the Host
// header of the client that uploaded.
TEST_F(MediaUploadsTest, TheURLsOfAnUploadNameTheServersOwnOrigin)
{
    // as() returns a fresh set of headers, so the forged Host stays within this test. httplib
    // fills in its own Host only when the request has none.
    httplib::Headers spoofed = as(owner);
    spoofed.emplace("Host", "evil.example");
    const Json body { { "subject_type", "geo_subsurface_locations" }, { "subject_uuid", photoHole }, { "mime_type", "image/jpeg" },
        { "size", static_cast<int>(photoBytes.size()) } };
    const auto announced = clientOf(server)->Post("/api/v1/media/uploads", spoofed, body.dump(), "application/json");
    ASSERT_TRUE(announced && announced->status == 200);
    const Json upload = Json::parse(announced->body);
    const std::string origin = server.origin().toStdString() + "/storage/";
    // rfind with position 0 can match only at the start, so the result is 0 exactly when the URL
    // begins with the origin, and npos otherwise.
    EXPECT_EQ(upload["upload_url"].get<std::string>().rfind(origin, 0), 0u) << upload.dump();
    ASSERT_EQ(put(upload["upload_url"], photoBytes), 200);
    const std::string path = "/api/v1/media/uploads/" + upload["upload_uuid"].get<std::string>() + "/commit";
    // Posted by hand because commit() builds its own headers. The forged Host has to be sent here
    // as well, since this answer carries the photo's URLs.
    const auto made = clientOf(server)->Post(path.c_str(), spoofed, Json { { "photo_uuid", "5d0c2a1e-0000-4000-8000-0000000000a1" } }.dump(), "application/json");
    ASSERT_TRUE(made && made->status == 200);
    const Json photo = Json::parse(made->body)["photo"];
    // A missing URL falls back to "", which fails the prefix check and names the key in the
    // message.
    for (const char* key : { "preview_url", "large_url", "original_url" })
        EXPECT_EQ(photo.value(key, "").rfind(origin, 0), 0u) << key << ": " << photo.dump();
}

// Uploads cut off before their commit (a lost link, a kill, a stop) are removed with their
// bytes once their day is up; a committed one and a fresh one stay.
TEST_F(MediaUploadsTest, UploadsNeverCommittedGoWhenTheirTimeIsUp)
{
    // Sets up one upload of each kind: cut has bytes but no commit, the next has neither, done has
    // both, and fresh is announced after the ageing below.
    const Json cut = announce(photoHole);
    ASSERT_EQ(put(cut["upload_url"], photoBytes), 200);
    announce(photoHole); // announced, its transfer never begun
    const Json done = announce(photoHole);
    ASSERT_EQ(put(done["upload_url"], photoBytes), 200);
    ASSERT_EQ(commit(done, owner)->status, 200);
    {
        // The server is still running on this file, so the block closes the test's writing
        // connection before the next request.
        SQLite::Database db(sqliteFile(), SQLite::OPEN_READWRITE);
        // 86401 is 24 * 3600 + 1, one second more than a day. Without a WHERE the committed upload
        // ages too, which shows that its commit spares it and not its age.
        SQLite::Statement age(db, "UPDATE media_uploads SET announced_at = announced_at - 86401");
        age.exec();
    }
    const Json fresh = announce(photoHole);
    EXPECT_EQ(put(cut["upload_url"], photoBytes), 404) << "a lapsed upload takes no bytes";
    SQLite::Database db(sqliteFile(), SQLite::OPEN_READONLY);
    std::set<std::string> kept;
    SQLite::Statement rows(db, "SELECT uuid FROM media_uploads");
    while (rows.executeStep())
        kept.insert(rows.getColumn(0).getString());
    // Two of the four uploads remain. They are compared as sets because the SELECT sets no order.
    EXPECT_EQ(kept, (std::set<std::string> { done["upload_uuid"], fresh["upload_uuid"] }));
}

TEST_F(MediaUploadsTest, AnUploadForAHoleTheServerDoesNotHoldIsNotCommitted)
{
    // This uuid is never pushed. Announcing and sending bytes still succeed; the hole is checked
    // at the commit, which answers 404.
    const Json upload = announce("2f9c1b7d-0000-4000-8000-00000000e0ff");
    ASSERT_EQ(put(upload["upload_url"], photoBytes), 200);
    const auto res = commit(upload, owner);
    EXPECT_EQ(res->status, 404) << res->body;
    const auto pulled = clientOf(server)->Get("/api/v1/sync/pull", as(owner));
    EXPECT_EQ(pulled->body.find("photo-1"), std::string::npos) << "no photo row was made";
}

TEST_F(MediaUploadsTest, KeysKeptAsTheyWereByAnEarlierServerAreHashedAndStillRead)
{
    // The server must be down while its table is swapped, so that it meets the old layout at its
    // next start.
    server.stop();
    {
        SQLite::Database db(sqliteFile(), SQLite::OPEN_READWRITE);
        db.exec("DROP TABLE media_uploads");
        // The old layout has a single plain key, secret, and neither the digest columns nor
        // announced_at, so the upgrade has to do without them.
        db.exec("CREATE TABLE media_uploads (uuid TEXT PRIMARY KEY, secret TEXT NOT NULL, subject_uuid TEXT NOT NULL, "
                "mime_type TEXT NOT NULL, size INTEGER NOT NULL, bytes BLOB)");
        SQLite::Statement insert(db, "INSERT INTO media_uploads VALUES (?, ?, ?, 'image/jpeg', ?, ?)");
        insert.bind(1, "2f9c1b7d-0000-4000-8000-0000000000f1");
        insert.bind(2, "the-old-plain-key");
        insert.bind(3, photoHole);
        insert.bind(4, static_cast<int64_t>(photoBytes.size()));
        // Bound with pointer and length, which stores a blob of exactly these bytes.
        insert.bind(5, photoBytes.data(), static_cast<int>(photoBytes.size()));
        insert.exec();
    }
    server.restart();
    // The origin is read after the restart, so the URL names the server as it runs now, while uuid
    // and key are those of the old row.
    const std::string url = server.origin().toStdString() + "/storage/2f9c1b7d-0000-4000-8000-0000000000f1?key=the-old-plain-key";
    const auto read = get(url);
    ASSERT_EQ(read->status, 200) << "a URL pulled before the upgrade still reads";
    EXPECT_EQ(read->body, photoBytes);
    // An old row counts as already committed: its one key reads, and writing with it gives 409.
    EXPECT_EQ(put(url, "replaced"), 409);

    server.stop();
    SQLite::Database db(sqliteFile(), SQLite::OPEN_READONLY);
    // Looks in both digest columns, as a migration that copied the key instead of hashing it could
    // leave it in either.
    SQLite::Statement plain(db, "SELECT COUNT(*) FROM media_uploads WHERE key_hash = 'the-old-plain-key' "
                                "OR read_key_hash = 'the-old-plain-key'");
    plain.executeStep();
    EXPECT_EQ(plain.getColumn(0).getInt(), 0);
    SQLite::Statement columns(db, "SELECT COUNT(*) FROM pragma_table_info('media_uploads') WHERE name = 'secret'");
    columns.executeStep();
    EXPECT_EQ(columns.getColumn(0).getInt(), 0) << "the plain column is gone";
}

} // namespace
