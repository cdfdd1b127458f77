#include "server/backup.h"

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace server {
namespace fs = std::filesystem;
namespace {

// The files besides the database that a server needs to be the same server.
constexpr const char* certificateFiles[] = { "ca.pem", "ca-key.pem", "server-cert.pem", "server-key.pem" };

using Handle = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

Handle open(const fs::path& file, int flags)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    Handle handle(db, sqlite3_close);
    if (rc != SQLITE_OK)
        throw std::runtime_error("could not open " + file.string() + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    sqlite3_busy_timeout(db, 5000);
    return handle;
}

// Copies the database `from` into `to` in one read of it: the copy is the database as one
// commit left it, whatever the server writes meanwhile.
void copyDatabase(const fs::path& from, const fs::path& to)
{
    Handle source = open(from, SQLITE_OPEN_READONLY);
    Handle target = open(to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_backup* copy = sqlite3_backup_init(target.get(), "main", source.get(), "main");
    if (!copy)
        throw std::runtime_error(std::string("could not start the copy: ") + sqlite3_errmsg(target.get()));
    int rc = SQLITE_OK;
    for (int tries = 0; tries < 600; ++tries) {
        rc = sqlite3_backup_step(copy, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    sqlite3_backup_finish(copy);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(std::string("the copy of the database failed: ") + sqlite3_errstr(rc));
}

void copyFile(const fs::path& from, const fs::path& to)
{
    if (!fs::exists(from))
        throw std::runtime_error(from.string() + " is missing");
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::status(from).permissions(), fs::perm_options::replace);
}

void removeDatabase(const fs::path& file)
{
    for (const char* ending : { "", "-wal", "-shm", "-journal" })
        fs::remove(file.string() + ending);
}

} // namespace

std::uintmax_t backupData(const fs::path& data, const fs::path& backup)
{
    const fs::path database = data / "server.sqlite";
    if (!fs::exists(database))
        throw std::runtime_error("no server data in " + data.string());
    fs::create_directories(backup);
    fs::permissions(backup, fs::perms::owner_all, fs::perm_options::replace);
    // Made beside its place and moved there whole, so that a cut backup never looks like one.
    const fs::path made = backup / "server.sqlite.new";
    removeDatabase(made);
    copyDatabase(database, made);
    removeDatabase(backup / "server.sqlite");
    fs::rename(made, backup / "server.sqlite");
    for (const char* name : certificateFiles)
        copyFile(data / name, backup / name);
    return fs::file_size(backup / "server.sqlite");
}

void restoreData(const fs::path& backup, const fs::path& data)
{
    if (!fs::exists(backup / "server.sqlite"))
        throw std::runtime_error("no backup in " + backup.string());
    for (const char* name : certificateFiles)
        if (!fs::exists(backup / name))
            throw std::runtime_error(name + std::string(" is missing from the backup"));
    fs::create_directories(data);
    fs::permissions(data, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path made = data / "server.sqlite.restored";
    removeDatabase(made);
    copyDatabase(backup / "server.sqlite", made);
    // The write-ahead files of the database replaced belong to it, never to the copy.
    removeDatabase(data / "server.sqlite");
    fs::rename(made, data / "server.sqlite");
    for (const char* name : certificateFiles)
        copyFile(backup / name, data / name);
}

} // namespace server
