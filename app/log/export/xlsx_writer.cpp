/*
 * Builds a workbook in memory as a list of XML parts packed into one ZIP archive. writeXlsx
 * settles the sheet names, has each part made as bytes and hands the list to pack, which runs it
 * through libzip. The parts refer to one another by number: the first sheet is sheet1.xml with
 * relationship rId1, so contentTypes, workbook, workbookRelationships and the loop in writeXlsx
 * must number the sheets alike. The small parts are written with PartWriter; worksheets are
 * appended as raw bytes and so do their own escaping.
 */
#include "app/log/export/xlsx_writer.h"

#include "app/log/export/xml_text.h"
#include "core/src/json_values.h"

#include <QSet>
#include <QXmlStreamWriter>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <zip.h>

namespace drelk {

using kit::Json;

namespace {

// The longest sheet name Excel accepts, counted here in QString characters (UTF-16 units).
constexpr int maxSheetName = 31;
const QString mainNamespace = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString relationshipsNamespace = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString officeRelationships =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// One archive entry: its path inside the archive, without a leading slash, and its uncompressed
// content.
struct Part {
    QString name;
    QByteArray bytes;
};

// A writer of one part: the declaration, then elements without line breaks.
class PartWriter : public QXmlStreamWriter {
public:
    // The writer keeps the pointer, so the byte array must outlive it; finish must be given the
    // same array.
    explicit PartWriter(QByteArray* bytes) : QXmlStreamWriter(bytes)
    {
        writeStartDocument(QStringLiteral("1.0"), true);
    }
    // Ends the part without the line break that the writer puts at the end.
    QByteArray finish(QByteArray& bytes)
    {
        // Closes every element still open, which is why the functions below leave their root
        // element, and sometimes an inner one, without an end.
        writeEndDocument();
        if (bytes.endsWith('\n'))
            bytes.chop(1);
        return bytes;
    }
    // An element with attributes and no content. Attributes come out in the order listed, which
    // helps keep the bytes repeatable.
    void element(const QString& name, std::initializer_list<std::pair<QString, QString>> attributes)
    {
        writeStartElement(name);
        for (const auto& [key, value] : attributes)
            writeAttribute(key, value);
        writeEndElement();
    }
};

// Tells a reader what each part holds. The two defaults go by file extension; the overrides name
// the parts that would otherwise count as plain XML. Part names start with a slash here, unlike
// the entry names in the archive.
QByteArray contentTypes(int sheets)
{
    QByteArray bytes;
    PartWriter x(&bytes);
    x.writeStartElement(QStringLiteral("Types"));
    x.writeDefaultNamespace(QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types"));
    x.element(QStringLiteral("Default"),
        {{"Extension", "rels"}, {"ContentType", "application/vnd.openxmlformats-package.relationships+xml"}});
    x.element(QStringLiteral("Default"), {{"Extension", "xml"}, {"ContentType", "application/xml"}});
    x.element(QStringLiteral("Override"),
        {{"PartName", "/xl/workbook.xml"},
            {"ContentType", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"}});
    x.element(QStringLiteral("Override"),
        {{"PartName", "/xl/styles.xml"},
            {"ContentType", "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"}});
    for (int i = 1; i <= sheets; ++i)
        x.element(QStringLiteral("Override"),
            {{"PartName", QStringLiteral("/xl/worksheets/sheet%1.xml").arg(i)},
                {"ContentType", "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"}});
    return x.finish(bytes);
}

// The entry point of the package: a reader follows this relationship to find the workbook. Its
// rId1 is separate from the rId1 of the workbook's own relationships, since ids are scoped to one
// relationships part.
QByteArray packageRelationships()
{
    QByteArray bytes;
    PartWriter x(&bytes);
    x.writeStartElement(QStringLiteral("Relationships"));
    x.writeDefaultNamespace(relationshipsNamespace);
    x.element(QStringLiteral("Relationship"),
        {{"Id", "rId1"}, {"Type", officeRelationships + QStringLiteral("/officeDocument")},
            {"Target", "xl/workbook.xml"}});
    return x.finish(bytes);
}

// The names must already be legal and unique, as xlsxSheetNames returns them; their order is the
// order of the tabs.
QByteArray workbook(const QStringList& names)
{
    QByteArray bytes;
    PartWriter x(&bytes);
    x.writeStartElement(QStringLiteral("workbook"));
    x.writeDefaultNamespace(mainNamespace);
    // Must follow the root's start at once, so that the declaration lands on the root. The "r:id"
    // attribute below is written as a literal name and depends on exactly this prefix.
    x.writeNamespace(officeRelationships, QStringLiteral("r"));
    x.writeStartElement(QStringLiteral("sheets"));
    for (int i = 1; i <= names.size(); ++i)
        x.element(QStringLiteral("sheet"),
            {{"name", xmlSafeText(names[i - 1])}, {"sheetId", QString::number(i)},
                {"r:id", QStringLiteral("rId%1").arg(i)}});
    return x.finish(bytes);
}

// Sheets take the ids 1 to `sheets`, matching the "r:id" values in workbook, and the styles take
// the next one: with three sheets, rId4.
QByteArray workbookRelationships(int sheets)
{
    QByteArray bytes;
    PartWriter x(&bytes);
    x.writeStartElement(QStringLiteral("Relationships"));
    x.writeDefaultNamespace(relationshipsNamespace);
    for (int i = 1; i <= sheets; ++i)
        x.element(QStringLiteral("Relationship"),
            {{"Id", QStringLiteral("rId%1").arg(i)}, {"Type", officeRelationships + QStringLiteral("/worksheet")},
                {"Target", QStringLiteral("worksheets/sheet%1.xml").arg(i)}});
    x.element(QStringLiteral("Relationship"),
        {{"Id", QStringLiteral("rId%1").arg(sheets + 1)}, {"Type", officeRelationships + QStringLiteral("/styles")},
            {"Target", "styles.xml"}});
    return x.finish(bytes);
}

// Formats are referred to by position. Entry 0 of cellXfs is the plain default and entry 1 the
// bold one that worksheet asks for with s="1", so a new entry belongs at the end. Each "count" is
// a literal to be kept in step with the entries written.
QByteArray styles()
{
    QByteArray bytes;
    PartWriter x(&bytes);
    x.writeStartElement(QStringLiteral("styleSheet"));
    x.writeDefaultNamespace(mainNamespace);
    x.writeStartElement(QStringLiteral("fonts"));
    x.writeAttribute(QStringLiteral("count"), QStringLiteral("2"));
    // The order matters: font 0 is the plain one and font 1 the bold one, as the fontId values
    // below expect.
    for (const bool bold : {false, true}) {
        x.writeStartElement(QStringLiteral("font"));
        if (bold)
            x.writeEmptyElement(QStringLiteral("b"));
        x.element(QStringLiteral("sz"), {{"val", "11"}});
        x.element(QStringLiteral("name"), {{"val", "Calibri"}});
        x.writeEndElement();
    }
    x.writeEndElement();
    x.writeStartElement(QStringLiteral("fills"));
    x.writeAttribute(QStringLiteral("count"), QStringLiteral("2"));
    // Spreadsheet programs reserve the first two fills for these patterns, so both are written
    // although no cell format here picks a fill.
    for (const char* pattern : {"none", "gray125"}) {
        x.writeStartElement(QStringLiteral("fill"));
        x.element(QStringLiteral("patternFill"), {{"patternType", pattern}});
        x.writeEndElement();
    }
    x.writeEndElement();
    x.writeStartElement(QStringLiteral("borders"));
    x.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
    x.writeEmptyElement(QStringLiteral("border"));
    x.writeEndElement();
    // The base format that the "Normal" cell style below points to with xfId 0.
    x.writeStartElement(QStringLiteral("cellStyleXfs"));
    x.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
    x.writeEmptyElement(QStringLiteral("xf"));
    x.writeEndElement();
    x.writeStartElement(QStringLiteral("cellXfs"));
    x.writeAttribute(QStringLiteral("count"), QStringLiteral("2"));
    x.element(QStringLiteral("xf"), {{"fontId", "0"}});
    x.element(QStringLiteral("xf"), {{"fontId", "1"}, {"applyFont", "1"}});
    x.writeEndElement();
    x.writeStartElement(QStringLiteral("cellStyles"));
    x.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
    x.element(QStringLiteral("cellStyle"), {{"name", "Normal"}, {"xfId", "0"}, {"builtinId", "0"}});
    return x.finish(bytes);
}

// Bijective base 26: 1 is A, 26 Z, 27 AA, 703 AAA.
QString columnLetters(size_t column)
{
    QString letters;
    // There is no zero digit, hence the n - 1 in both places. For 28, 27 % 26 = 1 gives B, then 27
    // / 26 = 1 gives A, so the text is "AB". Column 0 would give an empty text.
    for (size_t n = column; n >= 1; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + char16_t((n - 1) % 26)));
    return letters;
}

// The number text of a finite number cell; none for values that are text cells.
std::optional<QString> numberText(const Json& value)
{
    // This test also holds for unsigned numbers. They are read as unsigned so that values above
    // the signed 64-bit range do not turn negative.
    if (value.is_number_integer())
        return value.is_number_unsigned() ? QString::number(value.get<unsigned long long>())
                                          : QString::number(value.get<long long>());
    if (value.is_number_float() && std::isfinite(value.get<double>()))
        return kit::formatDouble(value.get<double>());
    // Reached by flags, strings, arrays and objects, and by NaN and infinities, which a number
    // cell cannot hold.
    return std::nullopt;
}

// Text content escaped: "&" first, then "<", ">" and the double quote; a carriage
// return as a character reference, since parsers would read a bare one as a line feed.
void appendEscaped(QByteArray& out, std::string_view utf8)
{
    // Going byte by byte is sound for UTF-8: every byte of a multi-byte character is 0x80 or
    // higher and so never equals one of these ASCII characters.
    for (const char c : utf8) {
        switch (c) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '"': out.append("&quot;"); break;
        case '\r': out.append("&#13;"); break;
        default: out.append(c);
        }
    }
}

// A stored UTF-8 text escaped as it is when it holds nothing that XML may forbid (no
// control characters, no lead byte of a surrogate or of U+FFFE and U+FFFF); other texts
// are made safe first.
void appendText(QByteArray& out, const Json& value)
{
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
            // Where char is signed, bytes from 0x80 on are negative and would pass for control
            // characters without this cast.
            const auto b = static_cast<unsigned char>(c);
            // Lead bytes 0xED and 0xEF also begin permitted characters, such as Korean U+D55C.
            // Such a text merely takes the slower way below and keeps those characters.
            return (b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0xED || b == 0xEF;
        });
        if (plain) {
            appendEscaped(out, text);
            return;
        }
    }
    const QString text = value.is_string() ? kit::toQString(value.get_ref<const std::string&>()) : kit::jsonText(value);
    appendEscaped(out, xmlSafeText(text).toUtf8().toStdString());
}

// Written by hand into one growing buffer: a worksheet may hold millions of cells.
QByteArray worksheet(const XlsxSheet& sheet)
{
    QByteArray x;
    // A rough guess to save early regrowth; wide rows still make the buffer grow.
    x.reserve(qsizetype(sheet.rows.size()) * 64 + 256);
    x.append(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><worksheet xmlns=")");
    x.append(mainNamespace.toUtf8());
    x.append(R"(">)");
    if (sheet.rows.empty()) {
        x.append("<sheetData/></worksheet>");
        return x;
    }
    x.append("<sheetData>");
    // Column letters worked out so far, shared by all rows so that each is computed once per
    // sheet.
    std::vector<QByteArray> columns;
    for (size_t r = 0; r < sheet.rows.size(); ++r) {
        const QByteArray rowNumber = QByteArray::number(qulonglong(r + 1));
        // The first two rows get cell format 1, the bold one in styles.
        const bool header = r < 2;
        const auto& row = sheet.rows[r];
        x.append(R"(<row r=")").append(rowNumber).append('"');
        // The row's start tag stays open until the first cell that has content. A row without any
        // is closed as an empty element, but still written with its number.
        bool empty = true;
        for (size_t m = 0; m < row.size(); ++m) {
            const Json& value = row[m];
            // A skipped cell shifts nothing, since every cell carries its own reference: m = 2 in
            // the row r = 4 is C5 whatever came before it.
            if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty()))
                continue;
            if (empty)
                x.append('>');
            empty = false;
            // A loop, because skipped cells can leave the list several short: a first value at m =
            // 3 adds A to D at once.
            while (columns.size() <= m)
                columns.push_back(columnLetters(columns.size() + 1).toLatin1());
            x.append(R"(<c r=")").append(columns[m]).append(rowNumber).append('"');
            if (const std::optional<QString> number = numberText(value)) {
                if (header)
                    x.append(R"( s="1")");
                x.append("><v>").append(number->toLatin1()).append("</v></c>");
            } else {
                x.append(R"( t="inlineStr")");
                if (header)
                    x.append(R"( s="1")");
                // Without the space attribute, spreadsheet programs may drop spaces at the ends of
                // the text.
                x.append(R"(><is><t xml:space="preserve">)");
                appendText(x, value);
                x.append("</t></is></c>");
            }
        }
        x.append(empty ? "/>" : "</row>");
    }
    x.append("</sheetData></worksheet>");
    return x;
}

// Throws, so the caller must have released its archive and buffer before. The message is copied
// first because its characters belong to the error, which is then finished.
[[noreturn]] void zipFailed(zip_error_t* error)
{
    const std::string message = zip_error_strerror(error);
    zip_error_fini(error);
    throw std::runtime_error("The workbook could not be packed: " + message);
}

// The parts deflated, in order, each with the same fixed time (1 January 1980) and mode.
QByteArray pack(const std::vector<Part>& parts)
{
    zip_error_t error;
    zip_error_init(&error);
    // An empty, growable memory buffer in the place of a file; libzip writes the archive into it.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        zipFailed(&error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        // The archive takes over the buffer only when opening succeeds, so here it is still ours
        // to free.
        zip_source_free(buffer);
        zipFailed(&error);
    }
    // A second reference. Closing the archive drops its own, and without this one the finished
    // bytes would be freed before they are read below.
    zip_source_keep(buffer);
    for (const Part& part : parts) {
        // libzip does not copy these bytes (the last argument, 0, leaves them ours) and reads them
        // only in zip_close, so `parts` must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, part.bytes.constData(), zip_uint64_t(part.bytes.size()), 0);
        const QByteArray name = part.name.toUtf8();
        const zip_int64_t index = source ? zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // A source belongs to the archive only once it has been added. After a failure it is
            // freed here, then the archive is discarded, then the kept buffer reference is
            // dropped.
            zip_source_free(source);
            zip_discard(archive);
            zip_source_free(buffer);
            throw std::runtime_error("The workbook could not be packed.");
        }
        const auto entry = zip_uint64_t(index);
        zip_set_file_compression(archive, entry, ZIP_CM_DEFLATE, 1);
        // A DOS date holds the years since 1980, then the month from bit 5 and the day in the low
        // bits: (1 << 5) | 1 is month 1, day 1 of year 0. Left unset, the time of writing would
        // make the bytes differ from run to run.
        zip_file_set_dostime(archive, entry, 0, (1 << 5) | 1, 0);
        // The Unix mode sits in the upper 16 bits: a regular file, readable by all and writable by
        // its owner.
        zip_file_set_external_attributes(archive, entry, 0, ZIP_OPSYS_UNIX, zip_uint32_t(0100644) << 16);
    }
    // The compressing and writing happen here. A failed close leaves the archive open, so its
    // error code is copied first and the archive discarded after, since discarding destroys the
    // error it holds.
    if (zip_close(archive) != 0) {
        zip_error_set(&error, zip_error_code_zip(zip_get_error(archive)), 0);
        zip_discard(archive);
        zip_source_free(buffer);
        zipFailed(&error);
    }
    QByteArray bytes;
    if (zip_source_open(buffer) == 0) {
        // The size is found by going to the end; the source must then go back to the start before
        // it is read.
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        // The position is negative when it cannot be told. The array is then empty and the
        // comparison below fails, as it does for a short read, so these cases end in the one
        // exception at the bottom.
        bytes.resize(qsizetype(std::max<zip_int64_t>(size, 0)));
        const zip_int64_t read = zip_source_read(buffer, bytes.data(), zip_uint64_t(bytes.size()));
        zip_source_close(buffer);
        if (read != size)
            bytes.clear();
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    if (bytes.isEmpty())
        throw std::runtime_error("The workbook could not be packed.");
    return bytes;
}

} // namespace

QStringList xlsxSheetNames(const QStringList& wished)
{
    static const QRegularExpression forbidden(QStringLiteral("[\\[\\]:*?/\\\\]"));
    QSet<QString> taken;
    QStringList names;
    // Earlier names win: "Logs" followed by "logs" gives "Logs" and "logs (2)".
    for (const QString& name : wished) {
        const QString cleaned = QString(name).replace(forbidden, QStringLiteral(" ")).trimmed();
        QString candidate = cleaned.isEmpty() ? QStringLiteral("Sheet") : cleaned.left(maxSheetName);
        for (int k = 2; taken.contains(candidate.toLower()); ++k) {
            const QString suffix = QStringLiteral(" (%1)").arg(k);
            // Built from the cleaned name each time, so suffixes never pile up, and cut to leave
            // them room: a taken name of 31 characters keeps 27 of them before " (2)".
            candidate = cleaned.left(maxSheetName - suffix.size()) + suffix;
        }
        // Kept in lower case because spreadsheet programs treat names that differ only in case as
        // the same.
        taken.insert(candidate.toLower());
        names << candidate;
    }
    return names;
}

QByteArray writeXlsx(const std::vector<XlsxSheet>& sheets)
{
    QStringList wished;
    for (const XlsxSheet& sheet : sheets)
        wished << sheet.name;
    // The one count behind the content types, the relationships and the loop below.
    const int count = int(sheets.size());
    std::vector<Part> parts{
        {QStringLiteral("[Content_Types].xml"), contentTypes(count)},
        {QStringLiteral("_rels/.rels"), packageRelationships()},
        {QStringLiteral("xl/workbook.xml"), workbook(xlsxSheetNames(wished))},
        {QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRelationships(count)},
        {QStringLiteral("xl/styles.xml"), styles()},
    };
    // Part numbers start at 1 while the vector starts at 0; sheet1.xml holds sheets[0].
    for (int i = 1; i <= count; ++i)
        parts.push_back({QStringLiteral("xl/worksheets/sheet%1.xml").arg(i), worksheet(sheets[size_t(i - 1)])});
    return pack(parts);
}

} // namespace drelk
