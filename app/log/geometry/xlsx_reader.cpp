/*
 * Opens a ZIP archive held in memory, takes the shared strings and one worksheet out of it as text
 * and streams each through an XML reader. The shared strings must be read first, because cells of
 * type "s" hold only an index into them. Both parsers find their place by counting element depth
 * and remembering the depth at which an element of interest opened, with -1 for none open. Limits
 * on entry size and cell count bound the memory used, and failures found here are thrown as
 * XlsxError.
 */
#include "app/log/geometry/xlsx_reader.h"

#include "app/log/geometry/geometry_io.h"

#include <QXmlStreamReader>

#include <zip.h>

#include <optional>

namespace drelk {

XlsxError::XlsxError(const QString& message)
    : std::runtime_error(message.toStdString())
    , message_(message)
{
}

namespace {

// Excel's last column, XFD.
constexpr int maxColumn = 16384;

// The text is copied before zip_error_fini, which releases the storage it may point into.
[[noreturn]] void zipFailed(zip_error_t* error)
{
    const QString message = QString::fromUtf8(zip_error_strerror(error));
    zip_error_fini(error);
    throw XlsxError(message);
}

// Owns the libzip handle. The bytes are neither copied nor freed by the library, so the array
// given to the constructor must outlive this object.
class Archive {
public:
    explicit Archive(const QByteArray& bytes)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
        if (!source)
            zipFailed(&error);
        zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!zip_) {
            // libzip takes over the source only when the open succeeds; after a failure it still
            // has to be freed here. The destructor does not run when the constructor throws.
            zip_source_free(source);
            zipFailed(&error);
        }
        zip_error_fini(&error);
    }
    // Closes the archive without writing anything back.
    ~Archive() { zip_discard(zip_); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    std::optional<zip_uint64_t> find(const char* name) const
    {
        const zip_int64_t index = zip_name_locate(zip_, name, 0);
        return index < 0 ? std::nullopt : std::optional(zip_uint64_t(index));
    }

    // The first entry whose name begins with `prefix`, in archive order.
    std::optional<zip_uint64_t> firstWithPrefix(const QByteArray& prefix) const
    {
        const zip_int64_t count = zip_get_num_entries(zip_, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* name = zip_get_name(zip_, zip_uint64_t(i), 0);
            if (name && QByteArray(name).startsWith(prefix))
                return zip_uint64_t(i);
        }
        return std::nullopt;
    }

    // The entry's bytes, decoded as UTF-8 with malformed sequences replaced.
    QString text(zip_uint64_t index) const
    {
        zip_file_t* file = zip_fopen_index(zip_, index, 0);
        if (!file)
            throw XlsxError(QString::fromUtf8(zip_strerror(zip_)));
        QByteArray bytes;
        char chunk[65536];
        for (;;) {
            const zip_int64_t n = zip_fread(file, chunk, sizeof chunk);
            if (n < 0) {
                const QString message = QString::fromUtf8(zip_file_strerror(file));
                zip_fclose(file);
                throw XlsxError(message);
            }
            if (n == 0)
                break;
            // Counts the bytes really unpacked and checks before appending, so the buffer stays
            // within the limit whatever size the archive declares.
            if (bytes.size() + n > xlsxMaxEntryBytes) {
                zip_fclose(file);
                throw XlsxError(QStringLiteral("The workbook is too large to read."));
            }
            bytes.append(chunk, qsizetype(n));
        }
        zip_fclose(file);
        return QString::fromUtf8(bytes);
    }

private:
    zip_t* zip_ = nullptr;
};

void checkXml(const QXmlStreamReader& xml)
{
    if (xml.hasError())
        throw XlsxError(QStringLiteral("The workbook could not be read: ") + xml.errorString());
}

// Every "si" gives the texts of all "t" inside it, joined.
QStringList sharedStrings(const QString& text)
{
    QStringList strings;
    QXmlStreamReader xml(text);
    int depth = 0, siDepth = -1, tDepth = -1;
    QString current;
    while (readXmlToken(xml)) {
        if (xml.isStartElement()) {
            ++depth;
            if (siDepth < 0 && xml.qualifiedName() == u"si") {
                siDepth = depth;
                current.clear();
            } else if (siDepth >= 0 && tDepth < 0 && xml.qualifiedName() == u"t") {
                // A "t" may sit at any depth within the "si", so rich text split into the runs
                // "Top" and "soil" is joined to "Topsoil".
                tDepth = depth;
            }
        } else if (xml.isEndElement()) {
            // The depths were noted after counting the start tag, so they are compared before this
            // end tag is counted off.
            if (depth == tDepth)
                tDepth = -1;
            if (depth == siDepth) {
                // An "si" without text still adds an empty string; skipping it would shift the
                // index of every later one.
                strings << current;
                siDepth = -1;
            }
            --depth;
        } else if (xml.isCharacters() && tDepth >= 0) {
            current += xml.text();
        }
    }
    checkXml(xml);
    return strings;
}

// The column of a cell reference from its leading capital letters ("AA7" is 27), or 0.
int columnOf(QStringView reference)
{
    // Base 26 with digits 1 to 26 and no zero: "XFD" is 24 * 676 + 6 * 26 + 4 = 16384. Testing the
    // limit after each letter also keeps a long run of letters from overflowing the int.
    int column = 0;
    for (const QChar c : reference) {
        if (c < u'A' || c > u'Z')
            break;
        column = column * 26 + (c.unicode() - u'A' + 1);
        if (column > maxColumn)
            return 0;
    }
    return column;
}

// Builds the rows as a state machine that goes from row to cell to value text. It keeps a
// reference to the shared strings, which must outlive it, and serves for one read, since the rows
// are moved out at the end.
class SheetReader {
public:
    explicit SheetReader(const QStringList& shared)
        : shared_(shared)
    {
    }

    std::vector<QStringList> read(const QString& text)
    {
        QXmlStreamReader xml(text);
        while (readXmlToken(xml)) {
            if (xml.isStartElement())
                start(xml);
            else if (xml.isEndElement())
                end();
            else if (xml.isCharacters()) {
                if (vDepth_ >= 0)
                    value_ += xml.text();
                else if (tDepth_ >= 0)
                    inline_ += xml.text();
            }
        }
        checkXml(xml);
        return std::move(rows_);
    }

private:
    void start(const QXmlStreamReader& xml)
    {
        ++depth_;
        const QStringView name = xml.qualifiedName();
        if (rowDepth_ < 0) {
            if (name == u"row") {
                rowDepth_ = depth_;
                rows_.emplace_back();
            }
        } else if (cellDepth_ < 0) {
            // Only a direct child of the row counts as a cell, and below only a direct child of
            // the cell as its value, while inline text may be nested deeper.
            if (depth_ == rowDepth_ + 1 && name == u"c") {
                cellDepth_ = depth_;
                reference_ = xml.attributes().value(QLatin1String("r")).toString();
                type_ = xml.attributes().value(QLatin1String("t")).toString();
                sawValue_ = false;
                value_.clear();
                inline_.clear();
            }
        } else if (vDepth_ < 0 && tDepth_ < 0) {
            if (depth_ == cellDepth_ + 1 && name == u"v" && !sawValue_) {
                sawValue_ = true;
                vDepth_ = depth_;
            } else if (name == u"t") {
                tDepth_ = depth_;
            }
        }
    }

    // Closes from the inside out, so a cell is finished while its row is still the last one in the
    // list.
    void end()
    {
        if (depth_ == vDepth_)
            vDepth_ = -1;
        if (depth_ == tDepth_)
            tDepth_ = -1;
        if (depth_ == cellDepth_) {
            finishCell();
            cellDepth_ = -1;
        }
        if (depth_ == rowDepth_)
            rowDepth_ = -1;
        --depth_;
    }

    void finishCell()
    {
        // A "v" element wins over inline text even when it is empty.
        QString text = sawValue_ ? value_ : inline_;
        if (type_ == u"s") {
            bool ok = false;
            const long long index = text.trimmed().toLongLong(&ok);
            // An index that is no number or out of range gives an empty cell instead of failing
            // the workbook.
            text = ok && index >= 0 && index < shared_.size() ? shared_.at(qsizetype(index)) : QString();
        }
        QStringList& row = rows_.back();
        const int column = columnOf(reference_);
        // Fills the gap left by cells the sheet omits: with one cell in the row, "D5" is column 4,
        // so two empty texts go in first. Without a usable reference, or with one pointing back,
        // the cell simply goes at the end.
        while (column > 0 && row.size() < column - 1) {
            // Padding counts towards the limit too. A lone cell in column XFD costs 16384, so the
            // 123rd such row exceeds 2000000.
            countCell();
            row << QString();
        }
        countCell();
        row << text;
    }

    void countCell()
    {
        if (++cells_ > xlsxMaxCells)
            throw XlsxError(QStringLiteral("The worksheet has more than %1 cells.").arg(xlsxMaxCells));
    }

    const QStringList& shared_;
    std::vector<QStringList> rows_;
    qint64 cells_ = 0;
    int depth_ = 0, rowDepth_ = -1, cellDepth_ = -1, vDepth_ = -1, tDepth_ = -1;
    QString reference_, type_, value_, inline_;
    bool sawValue_ = false;
};

} // namespace

std::vector<QStringList> xlsxFirstSheetRows(const QByteArray& bytes)
{
    const Archive archive(bytes);
    QStringList shared;
    // A workbook may lack this entry; the list then stays empty.
    if (const auto entry = archive.find("xl/sharedStrings.xml"))
        shared = sharedStrings(archive.text(*entry));
    std::optional<zip_uint64_t> sheet = archive.find("xl/worksheets/sheet1.xml");
    // The fallback follows the order of entries in the archive, which need not be the order of the
    // tabs.
    if (!sheet)
        sheet = archive.firstWithPrefix("xl/worksheets/sheet");
    if (!sheet)
        throw XlsxError(QStringLiteral("The workbook has no sheet."));
    return SheetReader(shared).read(archive.text(*sheet));
}

} // namespace drelk
