#pragma once
// Each test program gets a temporary folder of its own (TMPDIR), so that the programs CTest
// runs side by side share nothing there: the local socket a second start hands over on (one
// name per user), temporary files, and what the servers they start keep.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace testing_support {

inline std::unique_ptr<QTemporaryDir> privateTemporaryFolder()
{
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/drelk-test-XXXXXX"));
    if (folder->isValid())
        qputenv("TMPDIR", QFile::encodeName(folder->path()));
    return folder;
}

} // namespace testing_support
