#include "app/log/import/ags_file.h"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>

namespace drelk {

// One value: a span of the source text, or (with `extraBit` set in `pos`) of the
// buffer of values that the cell rules changed (joined pieces, doubled quotes).
struct AgsCell {
    quint32 pos = 0;
    quint32 len = 0;
};

namespace {
constexpr quint32 extraBit = 0x80000000u;
}

struct AgsRowRef {
    quint32 layout;
    quint32 firstCell;
    quint32 line;
};

struct AgsGroupRows {
    QString name;
    std::vector<AgsRowRef> rows;
};

struct AgsData {
    QString text;
    QString extra;
    std::vector<AgsCell> cells;
    std::vector<QStringList> layouts; // distinct headings of each HEADING line
    std::vector<AgsGroupRows> groups;
    QHash<QString, size_t> groupIndex;

    QStringView view(AgsCell cell) const {
        if (cell.pos & extraBit)
            return QStringView(extra).mid(cell.pos & ~extraBit, cell.len);
        return QStringView(text).mid(cell.pos, cell.len);
    }
};

AgsFormatError::AgsFormatError(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message) {}

const QStringList& AgsRow::headings() const { return data_->layouts[layout_]; }

int AgsRow::size() const { return int(headings().size()); }

QStringView AgsRow::view(int index) const { return data_->view(data_->cells[firstCell_ + size_t(index)]); }

QString AgsRow::value(int index) const { return view(index).toString(); }

std::optional<QString> AgsRow::value(QStringView heading) const {
    const QStringList& names = headings();
    for (int i = 0; i < names.size(); ++i)
        if (names[i] == heading)
            return value(i);
    return std::nullopt;
}

QStringList AgsFile::groups() const {
    QStringList names;
    for (const AgsGroupRows& group : data_->groups)
        names << group.name;
    return names;
}

std::vector<AgsRow> AgsFile::rows(QStringView group) const {
    std::vector<AgsRow> result;
    auto found = data_->groupIndex.constFind(group.toString());
    if (found == data_->groupIndex.constEnd())
        return result;
    const AgsGroupRows& rows = data_->groups[*found];
    result.reserve(rows.rows.size());
    for (const AgsRowRef& ref : rows.rows)
        result.emplace_back(data_, ref.layout, ref.firstCell, int(ref.line));
    return result;
}

namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

// Splits the (trimmed) line text[begin, end) into cells. Outside quotes a comma closes
// a cell and white space is kept except at the ends of the cell; inside quotes "" is
// one quote and everything else is kept. A value that is one unbroken span of the
// source is kept as that span; any other is written to `extra`. Returns false for a
// quote that is never closed.
bool splitCells(const QString& text, qsizetype begin, qsizetype end, QString& extra, std::vector<AgsCell>& cells) {
    const QChar* s = text.constData();
    bool quoted = false;
    // The cell being built: a span [spanStart, spanStart + len) of the source while
    // `inSpan`, else [extraStart, extraStart + len) of extra. `keep` is the length
    // without trailing white space from outside quotes.
    bool inSpan = true;
    qsizetype spanStart = -1;
    qsizetype extraStart = 0;
    qsizetype len = 0;
    qsizetype keep = 0;

    auto add = [&](qsizetype p, bool fromQuotes) {
        if (!fromQuotes && len == 0 && isBlank(s[p]))
            return; // leading white space of the cell
        if (inSpan) {
            if (len == 0) {
                spanStart = p;
            } else if (spanStart + len != p) {
                inSpan = false;
                extraStart = extra.size();
                extra.append(s + spanStart, len);
            }
        }
        if (!inSpan)
            extra.append(s[p]);
        ++len;
        if (fromQuotes || !isBlank(s[p]))
            keep = len;
    };
    auto close = [&] {
        AgsCell cell;
        if (inSpan) {
            cell.pos = quint32(keep == 0 ? 0 : spanStart);
        } else {
            extra.truncate(extraStart + keep);
            cell.pos = quint32(extraStart) | extraBit;
        }
        cell.len = quint32(keep);
        cells.push_back(cell);
        inSpan = true;
        spanStart = -1;
        len = 0;
        keep = 0;
    };

    for (qsizetype p = begin; p < end; ++p) {
        const QChar c = s[p];
        if (quoted) {
            if (c == u'"') {
                if (p + 1 < end && s[p + 1] == u'"') {
                    add(p, true);
                    ++p;
                } else {
                    quoted = false;
                }
            } else {
                add(p, true);
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            close();
        } else {
            add(p, false);
        }
    }
    close();
    return !quoted;
}

bool isSpace(QChar c) { return c.isSpace(); }

// A control character other than tab: the mark of a binary file, not of text.
bool isControl(QChar c) { return c.unicode() < 0x20 && c != u'\t'; }

[[noreturn]] void fail(qsizetype line, const QString& what) {
    throw AgsFormatError(QStringLiteral("Line %1: %2").arg(line).arg(what));
}

} // namespace

AgsFile AgsFile::parse(const QString& text) {
    auto data = std::make_shared<AgsData>();
    data->text = text;
    if (text.size() >= qsizetype(extraBit))
        throw AgsFormatError(QStringLiteral("The file is too large to read."));

    const QChar* s = text.constData();
    const qsizetype size = text.size();
    // Every cell but a line's first follows a comma: room for all of them at once.
    data->cells.reserve(size_t(QStringView(text).count(u',')));

    std::optional<size_t> group;         // index into groups
    constexpr unsigned noLayout = ~0u;
    unsigned layout = noLayout;          // index into layouts
    std::vector<unsigned> slotOfHeading; // cell position → distinct heading slot
    std::vector<AgsCell> lineCells;

    qsizetype lineNumber = 0;
    qsizetype pos = 0;
    while (pos <= size) {
        ++lineNumber;
        qsizetype begin = pos;
        qsizetype end = pos;
        while (end < size && s[end] != u'\n' && s[end] != u'\r')
            ++end;
        if (end == size)
            pos = size + 1;
        else if (s[end] == u'\r' && end + 1 < size && s[end + 1] == u'\n')
            pos = end + 2;
        else
            pos = end + 1;
        while (begin < end && isSpace(s[begin]))
            ++begin;
        while (end > begin && isSpace(s[end - 1]))
            --end;
        if (begin == end)
            continue;
        for (qsizetype p = begin; p < end; ++p)
            if (isControl(s[p]))
                fail(lineNumber, QStringLiteral("the file holds binary data, not AGS text."));

        const qsizetype extraMark = data->extra.size();
        lineCells.clear();
        if (!splitCells(text, begin, end, data->extra, lineCells))
            fail(lineNumber, QStringLiteral("a quoted value is not closed."));
        const QStringView kind = data->view(lineCells[0]);

        if (kind.compare(u"DATA", Qt::CaseInsensitive) == 0) {
            if (!group || layout == noLayout)
                fail(lineNumber, QStringLiteral("a DATA row before its GROUP and HEADING."));
            const size_t values = lineCells.size() - 1;
            if (values != slotOfHeading.size())
                throw AgsFormatError(QStringLiteral("Line %1 (%2): %3 values for %4 headings.")
                                         .arg(lineNumber)
                                         .arg(data->groups[*group].name)
                                         .arg(values)
                                         .arg(slotOfHeading.size()));
            const size_t first = data->cells.size();
            data->cells.resize(first + size_t(data->layouts[layout].size()));
            for (size_t i = 0; i < values; ++i)
                data->cells[first + slotOfHeading[i]] = lineCells[i + 1];
            data->groups[*group].rows.push_back({layout, quint32(first), quint32(lineNumber)});
            continue;
        }
        if (kind.compare(u"GROUP", Qt::CaseInsensitive) == 0) {
            layout = noLayout;
            group.reset();
            const QString name =
                lineCells.size() > 1 ? data->view(lineCells[1]).trimmed().toString().toUpper() : QString();
            if (!name.isEmpty()) {
                auto found = data->groupIndex.constFind(name);
                if (found != data->groupIndex.constEnd()) {
                    group = *found;
                } else {
                    group = data->groups.size();
                    data->groupIndex.insert(name, *group);
                    data->groups.push_back({name, {}});
                }
            }
        } else if (kind.compare(u"HEADING", Qt::CaseInsensitive) == 0) {
            QStringList distinct;
            slotOfHeading.clear();
            for (size_t i = 1; i < lineCells.size(); ++i) {
                const QString name = data->view(lineCells[i]).trimmed().toString().toUpper();
                qsizetype slot = distinct.indexOf(name);
                if (slot < 0) {
                    slot = distinct.size();
                    distinct << name;
                }
                slotOfHeading.push_back(unsigned(slot));
            }
            layout = unsigned(data->layouts.size());
            data->layouts.push_back(std::move(distinct));
        }
        // Cells of lines that are not DATA rows are not kept.
        data->extra.truncate(extraMark);
    }
    if (data->groups.empty())
        throw AgsFormatError(QStringLiteral("No AGS groups were found. Is this an AGS 4 file?"));
    data->extra.squeeze();
    AgsFile file;
    file.data_ = std::move(data);
    return file;
}

namespace {

// Windows-1252 characters of the bytes 0x80 to 0x9F; the rest is Latin-1.
constexpr char16_t cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

QString decodeAgsText(const QByteArray& bytes) {
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    if (std::all_of(view.begin(), view.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(view); // plain ASCII, the common case, read fast
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    if (!utf8.hasError())
        return text;
    text.resize(view.size());
    QChar* out = text.data();
    for (qsizetype i = 0; i < view.size(); ++i) {
        const auto b = static_cast<unsigned char>(view[i]);
        out[i] = b >= 0x80 && b < 0xA0 ? QChar(cp1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

} // namespace drelk
