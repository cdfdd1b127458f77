#pragma once
// Where the database of a server lives: one file per server, named after its origin, in
// the user's documents folder.

#include <QString>

class QUrl;

namespace kit {

// "drelk-" and the origin's host (lower case) with every character outside a-z and 0-9
// replaced by "-"; a port other than the scheme's default follows after "_", so two
// servers on one host keep separate databases while default-port names stay as they were.
QString databaseNameFor(const QUrl& origin);

// The file of a database name: the name and ".sqlite" in the documents folder. Fails with
// "Unable to get application documents directory" when the platform names none.
QString databaseFilePath(const QString& name);

} // namespace kit
