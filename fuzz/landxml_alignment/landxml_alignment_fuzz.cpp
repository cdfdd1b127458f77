// Feeds arbitrary bytes through the LandXML alignment reader, as a text and from a
// device: both must give alignments or an AlignmentFileException, never crash.
#include "app/log/geometry/alignment_readers.h"

#include <QBuffer>
#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        (void)drelk::alignmentsFromLandXml(QString::fromUtf8(bytes));
    } catch (const drelk::AlignmentFileException&) {
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        (void)drelk::alignmentsFromLandXml(buffer);
    } catch (const drelk::AlignmentFileException&) {
    }
    return 0;
}
