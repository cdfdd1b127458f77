// Feeds arbitrary bytes through the AGS reader and the local rule check: both must
// either read or fail with a format error, never crash.
#include "app/log/import/ags_file.h"
#include "app/log/import/ags_report.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = drelk::decodeAgsText(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    try {
        const drelk::AgsFile file = drelk::AgsFile::parse(text);
        for (const QString& group : file.groups())
            for (const drelk::AgsRow& row : file.rows(group))
                for (int i = 0; i < row.size(); ++i)
                    (void)row.value(row.headings()[i]);
    } catch (const drelk::AgsFormatError&) {
    }
    const drelk::AgsReport report = drelk::AgsReport::local(text);
    (void)report.byRule();
    return 0;
}
