#pragma once
// Backing up and restoring a server's data folder. A backup is a folder holding a
// consistent copy of the database (SQLite's online backup, so the server may go on
// serving while it is made), which holds every stored file too, and the certificate
// authority with its key and the server's certificate, so that a restored or moved
// server is trusted by the devices as before.
#include <cstdint>
#include <filesystem>

namespace server {

// Copies the data folder `data` into `backup` (made when missing; a backup already there
// is replaced). Gives the size of the database copied. Throws std::runtime_error.
std::uintmax_t backupData(const std::filesystem::path& data, const std::filesystem::path& backup);

// Puts the backup `backup` in place in the data folder `data` (made when missing), the
// server being stopped: the database and its write-ahead files are replaced, the
// certificate files taken from the backup, the log kept. Throws std::runtime_error.
void restoreData(const std::filesystem::path& backup, const std::filesystem::path& data);

} // namespace server
