// Feeds arbitrary bytes through the LandXML surface reader: it must give surfaces or a
// SurfaceFileException, never crash.
#include "app/log/geometry/surface_readers.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        (void)drelk::surfacesFromLandXml(text);
    } catch (const drelk::SurfaceFileException&) {
    }
    return 0;
}
