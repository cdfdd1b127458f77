// Feeds arbitrary bytes through the point-file surface reader and the delimited
// alignment reader: each must give a result or its reader's exception, never crash.
#include "app/log/geometry/alignment_readers.h"
#include "app/log/geometry/surface_readers.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        (void)drelk::surfaceFromRows(drelk::pointRows(text), "f");
    } catch (const drelk::SurfaceFileException&) {
    }
    try {
        (void)drelk::alignmentFromRows(drelk::delimitedRows(text), "f");
    } catch (const drelk::AlignmentFileException&) {
    }
    return 0;
}
