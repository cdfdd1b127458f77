// Feeds arbitrary bytes through the DXF reader, as a whole text and as a stream: both
// must give an overlay or a DxfException, never crash.
#include "app/log/geometry/dxf_reader.h"

#include <QBuffer>
#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        (void)drelk::readDxf(QString::fromUtf8(bytes), "f", "u");
    } catch (const drelk::DxfException&) {
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        (void)drelk::readDxf(buffer, "f", "u");
    } catch (const drelk::DxfException&) {
    }
    return 0;
}
