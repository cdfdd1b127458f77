#pragma once
// An AGS 4 file read into groups of rows. The reader is lenient: only GROUP, HEADING
// and DATA lines count, every other line is skipped; whether the file keeps the AGS
// format rules is the rule check's business (ags_report.h).
//
// Values are kept as spans of the file's own text where the cell rules leave them
// whole (most cells), so a large file costs little more than its text.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace drelk {

// A file that cannot be read into rows; what() and message() say why, with the line.
class AgsFormatError : public std::runtime_error {
public:
    explicit AgsFormatError(const QString& message);
    const QString& message() const { return message_; }

private:
    QString message_;
};

struct AgsData;

// One DATA row: a map from heading (upper case) to value, in heading order. A heading
// given twice in its HEADING line keeps the later value at the place of the first.
class AgsRow {
public:
    // A row keeps the file's data alive.
    AgsRow(std::shared_ptr<const AgsData> data, unsigned layout, size_t firstCell, int line)
        : data_(std::move(data)), layout_(layout), firstCell_(firstCell), line_(line) {}

    const QStringList& headings() const;
    int size() const;
    QString value(int index) const;
    QStringView view(int index) const;
    // The value under a heading; nothing when the row has no such heading.
    std::optional<QString> value(QStringView heading) const;
    // The row's line in the file, counted from 1 as a user sees them.
    int line() const { return line_; }

private:
    std::shared_ptr<const AgsData> data_;
    unsigned layout_;
    size_t firstCell_;
    int line_;
};

class AgsFile {
public:
    // Reads the whole (decoded) text; throws AgsFormatError.
    static AgsFile parse(const QString& text);

    // The group names (upper case) in the order of their first GROUP line.
    QStringList groups() const;
    // The rows of the group of exactly that name, in file order; empty for no group.
    std::vector<AgsRow> rows(QStringView group) const;

private:
    std::shared_ptr<const AgsData> data_;
};

// The bytes of a file as text: a UTF-8 byte-order mark is dropped; text that is not
// valid UTF-8 is read as Windows-1252.
QString decodeAgsText(const QByteArray& bytes);

} // namespace drelk
