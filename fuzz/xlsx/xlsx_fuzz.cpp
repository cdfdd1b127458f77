// Feeds arbitrary bytes through the XLSX first-sheet reader: the bytes before the first
// NUL become the worksheet and the rest the shared strings of a ZIP made here, so the
// fuzzer reaches the sheet reading rather than the archive checks. The reader must give
// rows or an XlsxError, never crash.
#include "app/log/geometry/xlsx_reader.h"

#include <QByteArray>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

void add(zip_t* zip, const char* name, const QByteArray& bytes)
{
    zip_source_t* file = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    const zip_int64_t index = zip_file_add(zip, name, file, ZIP_FL_OVERWRITE);
    if (index < 0)
        zip_source_free(file);
    else
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
}

QByteArray workbook(const QByteArray& sheet, const QByteArray& shared)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* archive = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(archive);
    zip_t* zip = zip_open_from_source(archive, ZIP_TRUNCATE, &error);
    add(zip, "xl/worksheets/sheet1.xml", sheet);
    add(zip, "xl/sharedStrings.xml", shared);
    zip_close(zip);
    QByteArray bytes;
    if (zip_source_open(archive) == 0) {
        zip_source_seek(archive, 0, SEEK_END);
        bytes.resize(qsizetype(zip_source_tell(archive)));
        zip_source_seek(archive, 0, SEEK_SET);
        zip_source_read(archive, bytes.data(), zip_uint64_t(bytes.size()));
        zip_source_close(archive);
    }
    zip_source_free(archive);
    zip_error_fini(&error);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype cut = input.indexOf('\0');
    const QByteArray sheet = cut < 0 ? input : input.left(cut);
    const QByteArray shared = cut < 0 ? QByteArray() : input.mid(cut + 1);
    try {
        (void)drelk::xlsxFirstSheetRows(workbook(sheet, shared));
    } catch (const drelk::XlsxError&) {
    }
    return 0;
}
