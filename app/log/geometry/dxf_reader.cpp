/*
 * Reads an ASCII DXF into a site overlay of lines and texts on layers. A LineSource delivers lines
 * from a text or a device, readLines joins them into pairs of code and value, and Walker groups
 * the pairs into records that begin at code 0. Each record is turned into geometry when the next
 * one begins, so finish() has to follow the last pair: it completes the final record, checks the
 * sections and drops unused layers. Bounds on characters, pairs per record and points stop an
 * oversized drawing with a DxfException.
 */
#include "app/log/geometry/dxf_reader.h"

#include "app/log/geometry/geometry_io.h"
#include "core/src/json_values.h"

#include <QHash>
#include <QIODevice>
#include <QLocale>

#include <climits>
#include <cmath>
#include <numbers>

namespace drelk {

DxfException::DxfException(const QString& message)
    : std::runtime_error(message.toStdString())
    , message_(message)
{
}

namespace {

// 1,048,576 bytes; a longer line ends the reading of a device.
constexpr qint64 maxLineBytes = 1 << 20;

const QString binaryMark = QStringLiteral("AutoCAD Binary DXF");

[[noreturn]] void notDxfAtLine(long long line)
{
    throw DxfException(QStringLiteral("Not a DXF file (line %1).").arg(line));
}

[[noreturn]] void tooManyCharacters()
{
    throw DxfException(QStringLiteral("The file has more than %1 characters.").arg(maxFileCharacters));
}

[[noreturn]] void tooLarge()
{
    throw DxfException(QStringLiteral("The drawing is too large to import: it has more than %1 points.")
                           .arg(QLocale(QLocale::English).toString(dxfMaxPoints)));
}

// The lines of a DXF, split at line feeds with a carriage return before each removed.
class LineSource {
public:
    virtual ~LineSource() = default;
    virtual bool next(QString& line) = 0;
};

// Keeps a view of the text, not a copy, so the text must outlive the object.
class TextLines : public LineSource {
public:
    explicit TextLines(const QString& text)
        : text_(text)
    {
    }

    bool next(QString& line) override
    {
        if (done_)
            return false;
        const qsizetype end = text_.indexOf(u'\n', pos_);
        QStringView piece = text_.mid(pos_, end < 0 ? -1 : end - pos_);
        // What follows the last line feed is delivered as a final line, even when empty: "0" and a
        // line feed give two lines, "0" and an empty one.
        if (end < 0)
            done_ = true;
        else
            pos_ = end + 1;
        // The carriage return goes only where a line feed followed it, so done_ has to be set
        // before this test.
        if (piece.endsWith(u'\r') && !done_)
            piece.chop(1);
        line = piece.toString();
        return true;
    }

private:
    QStringView text_;
    qsizetype pos_ = 0;
    bool done_ = false;
};

// Reads one bounded line at a time; the text after the last line feed is a line too,
// as when splitting a whole text.
class DeviceLines : public LineSource {
public:
    // QIODevice::readLine also stores the line feed and a terminating null. The two extra bytes
    // make room for them, so a line of exactly maxLineBytes still fits.
    explicit DeviceLines(QIODevice& device)
        : device_(device)
        , buffer_(maxLineBytes + 2, Qt::Uninitialized)
    {
    }

    bool next(QString& line) override
    {
        if (done_)
            return false;
        // Into one buffer: reading into a new array would allocate the bound per line.
        qint64 n = device_.readLine(buffer_.data(), buffer_.size());
        ++number_;
        // A negative count means nothing could be read; it is handled as an empty line.
        if (n < 0)
            n = 0;
        QByteArrayView bytes(buffer_.constData(), n);
        if (bytes.endsWith('\n')) {
            bytes.chop(1);
            if (bytes.endsWith('\r'))
                bytes.chop(1);
        } else if (!device_.atEnd()) {
            notDxfAtLine(number_); // a line longer than any DXF value
        } else {
            done_ = true; // end of the device
        }
        line = QString::fromUtf8(bytes);
        // One is added per line for its line feed. The last line has none, which is why the limit
        // below is one higher.
        characters_ += line.size() + 1;
        if (characters_ > maxFileCharacters + 1)
            tooManyCharacters();
        return true;
    }

private:
    QIODevice& device_;
    QByteArray buffer_;
    long long number_ = 0;
    qsizetype characters_ = 0;
    bool done_ = false;
};

// The sign is dropped, as DXF uses a negative colour number for a layer that is switched off: -3
// gives the third colour. A missing number or one outside 1 to 9 gives grey.
QString colourOf(std::optional<int> aci)
{
    static const char* const colours[] = {"#E11D48", "#CA8A04", "#16A34A", "#0891B2", "#2563EB",
                                          "#C026D3", "#404040", "#808080", "#B0B0B0"};
    if (aci) {
        const int index = std::abs(*aci);
        if (index >= 1 && index <= 9)
            return QString::fromLatin1(colours[index - 1]);
    }
    return QStringLiteral("#808080");
}

std::optional<long long> wholeNumber(const QString& text)
{
    bool ok = false;
    const long long value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

using Pairs = std::vector<std::pair<int, QString>>;

// The pointer leads into the pairs and holds only until they change.
const QString* firstValue(const Pairs& pairs, int code)
{
    for (const auto& [c, value] : pairs)
        if (c == code)
            return &value;
    return nullptr;
}

std::optional<double> firstNumber(const Pairs& pairs, int code)
{
    const QString* value = firstValue(pairs, code);
    return value ? kit::parseDecimal(*value) : std::nullopt;
}

// The fallback serves both a missing value and one that is no number.
double numberOr(const Pairs& pairs, int code, double fallback)
{
    return firstNumber(pairs, code).value_or(fallback);
}

// Only the last pair with the code is tried; if its value is unreadable, earlier ones are not
// consulted.
std::optional<double> lastNumber(const Pairs& pairs, int code)
{
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
        if (it->first == code)
            return kit::parseDecimal(it->second);
    return std::nullopt;
}

bool oddFlag(const Pairs& pairs)
{
    const QString* value = firstValue(pairs, 70);
    const long long flags = value ? wholeNumber(*value).value_or(0) : 0;
    // Bit 1 of group 70 marks a closed polyline. The other bits are masked out: 129 is closed, 128
    // is open.
    return (flags & 1) != 0;
}

// Walks the pairs once, record by record, keeping only the current record's pairs.
class Walker {
public:
    void pair(int code, QString value, long long line)
    {
        // Code 0 opens a record and thereby completes the one before it, whose pairs must be used
        // before they are cleared. Pairs ahead of the first code 0 are ignored.
        if (code == 0) {
            if (haveRecord_)
                finishRecord();
            haveRecord_ = true;
            recordLine_ = line;
            kind_ = std::move(value);
            pairs_.clear();
        } else if (haveRecord_) {
            // Bounds the memory of a single record, since its pairs are held until the next record
            // begins.
            if ((long long)pairs_.size() >= dxfMaxRecordPairs)
                throw DxfException(QStringLiteral("The drawing has an entity too large to import (%1 at line %2).")
                                       .arg(kind_)
                                       .arg(recordLine_));
            pairs_.emplace_back(code, std::move(value));
        }
    }

    DxfResult finish(const QString& name, const QString& uuid)
    {
        // The last record comes first because it may be a vertex of the polyline that is still
        // open.
        if (haveRecord_)
            finishRecord();
        if (inPolyline_)
            endPolyline();
        if (!sawSection_)
            throw DxfException(QStringLiteral("Not a DXF file."));
        if (sectionOpen_)
            throw DxfException(QStringLiteral("The file ends inside a section: it may be cut short."));
        if (lines_.empty() && texts_.empty())
            throw DxfException(QStringLiteral("The drawing has no lines or text in model space."));

        // Lines and texts refer to layers by their position in layerNames_. Unused layers are left
        // out, so the positions are renumbered: of layers A, B and C with B unused, A becomes 0
        // and C becomes 1.
        std::vector<int> used(layerNames_.size(), 0);
        for (const OverlayLine& line : lines_)
            used[size_t(line.layer)] = 1;
        for (const OverlayText& text : texts_)
            used[size_t(text.layer)] = 1;
        SiteOverlay overlay{.uuid = uuid, .name = name};
        std::vector<int> newPosition(layerNames_.size(), -1);
        for (size_t i = 0; i < layerNames_.size(); ++i) {
            if (!used[i])
                continue;
            newPosition[i] = int(overlay.layers.size());
            const auto colour = layerColours_.constFind(layerNames_[i]);
            overlay.layers.push_back(OverlayLayer{
                .name = layerNames_[i],
                .colour = colourOf(colour == layerColours_.cend() ? std::nullopt : std::optional(*colour)),
                .visible = true,
            });
        }
        // Each layer referred to here was marked as used above, so -1 is never assigned.
        for (OverlayLine& line : lines_)
            line.layer = newPosition[size_t(line.layer)];
        for (OverlayText& text : texts_)
            text.layer = newPosition[size_t(text.layer)];
        // The contents are moved out, so the walker is spent after this call.
        overlay.lines = std::move(lines_);
        overlay.texts = std::move(texts_);
        return DxfResult{.overlay = SiteOverlay::fitted(overlay), .skipped = skipped_};
    }

private:
    void finishRecord()
    {
        // A section's name is expected as group 2 in the first pair of its record.
        const bool named = !pairs_.empty() && pairs_.front().first == 2;
        if (kind_ == u"SECTION") {
            sawSection_ = true;
            if (named) {
                // Kept up to date even while a polyline is open, when section_ stays as it is, so
                // that finish() can still tell a file that ends inside a section.
                sectionOpen_ = true;
                if (!inPolyline_)
                    section_ = pairs_.front().second;
                return;
            }
        } else if (kind_ == u"ENDSEC") {
            sectionOpen_ = false;
            if (!inPolyline_)
                section_.reset();
            return;
        }

        if (inPolyline_) {
            if (kind_ == u"VERTEX") {
                // The last coordinate pair of the vertex record is used; a vertex without two
                // readable numbers is left out.
                const std::optional<double> x = lastNumber(pairs_, 10);
                const std::optional<double> y = lastNumber(pairs_, 20);
                if (x && y) {
                    countPoints(1);
                    polyline_.points.emplace_back(*x, *y);
                }
                return;
            }
            // Other records between the vertices are passed over until SEQEND closes the polyline.
            if (kind_ != u"SEQEND")
                return;
            endPolyline();
        }

        // Records in other sections draw nothing. Geometry in block definitions is therefore not
        // read, and the INSERT entities that place it are counted as skipped.
        if (section_ == u"TABLES") {
            if (kind_ == u"LAYER")
                tableLayer();
        } else if (section_ == u"ENTITIES") {
            entity();
        }
    }

    void tableLayer()
    {
        const QString* name = firstValue(pairs_, 2);
        if (!name)
            return;
        const QString* colour = firstValue(pairs_, 62);
        const std::optional<long long> aci = colour ? wholeNumber(*colour) : std::nullopt;
        // Colour 7 stands in for a missing, unreadable or very large number; the bound keeps the
        // conversion to int in range.
        layerColours_[*name] = aci && std::abs(*aci) < 1'000'000 ? int(*aci) : 7;
        // Registering the layer here makes the overlay list its layers in table order, with those
        // known only from entities after them.
        layerPosition(*name);
    }

    // Finds the layer or appends it. The position is provisional, as finish() renumbers the layers
    // that are used.
    int layerPosition(const QString& name)
    {
        const auto it = layerIndex_.constFind(name);
        if (it != layerIndex_.cend())
            return *it;
        layerIndex_.insert(name, int(layerNames_.size()));
        layerNames_.push_back(name);
        return int(layerNames_.size()) - 1;
    }

    // Called before the points are stored, so the total stays bounded while the file is still
    // being read.
    void countPoints(long long n)
    {
        points_ += n;
        if (points_ > dxfMaxPoints)
            tooLarge();
    }

    void addLine(std::vector<QPointF> points, bool closed, int layer)
    {
        countPoints((long long)points.size());
        lines_.push_back(OverlayLine{.closed = closed, .layer = layer, .points = std::move(points)});
    }

    void entity()
    {
        const QString* layerName = firstValue(pairs_, 8);
        // An entity without a layer name goes on layer "0", the DXF default.
        const int layer = layerPosition(layerName ? *layerName : QStringLiteral("0"));

        if (kind_ == u"LINE") {
            addLine({QPointF(numberOr(pairs_, 10, 0), numberOr(pairs_, 20, 0)),
                     QPointF(numberOr(pairs_, 11, 0), numberOr(pairs_, 21, 0))},
                    false, layer);
        } else if (kind_ == u"LWPOLYLINE") {
            std::vector<double> xs, ys;
            // Codes 10 and 20 repeat for each vertex, so x and y are gathered separately and
            // matched by position. An unreadable value becomes 0 instead of being dropped, which
            // would shift the vertices after it.
            for (const auto& [code, value] : pairs_) {
                if (code == 10)
                    xs.push_back(kit::parseDecimal(value).value_or(0));
                else if (code == 20)
                    ys.push_back(kit::parseDecimal(value).value_or(0));
            }
            // A last x without its y, or the reverse, is left out.
            const size_t n = std::min(xs.size(), ys.size());
            if (n < 2)
                return;
            std::vector<QPointF> points;
            points.reserve(n);
            for (size_t i = 0; i < n; ++i)
                points.emplace_back(xs[i], ys[i]);
            addLine(std::move(points), oddFlag(pairs_), layer);
        } else if (kind_ == u"POLYLINE") {
            // Only opens the polyline: its points arrive in the VERTEX records that follow.
            inPolyline_ = true;
            polyline_ = OverlayLine{.closed = oddFlag(pairs_), .layer = layer, .points = {}};
        } else if (kind_ == u"CIRCLE" || kind_ == u"ARC") {
            curve(kind_ == u"CIRCLE", layer);
        } else if (kind_ == u"TEXT" || kind_ == u"MTEXT") {
            QString content;
            // Long MTEXT is split into code 3 chunks followed by the rest under code 1. They are
            // joined before cleaning because a format code may run across two chunks.
            if (kind_ == u"MTEXT")
                for (const auto& [code, value] : pairs_)
                    if (code == 3)
                        content += value;
            if (const QString* main = firstValue(pairs_, 1))
                content += *main;
            content = cleanDxfText(content);
            if (content.isEmpty())
                return;
            countPoints(1);
            texts_.push_back(OverlayText{.at = QPointF(numberOr(pairs_, 10, 0), numberOr(pairs_, 20, 0)),
                                         .height = numberOr(pairs_, 40, 1),
                                         .layer = layer,
                                         .text = content});
        } else if (kind_ == u"INSERT" || kind_ == u"HATCH" || kind_ == u"SPLINE" || kind_ == u"ELLIPSE"
                   || kind_ == u"DIMENSION" || kind_ == u"SOLID" || kind_ == u"3DFACE") {
            // Counted for the result's skipped number; kinds named in no branch are ignored
            // without being counted.
            ++skipped_;
        }
    }

    void curve(bool circle, int layer)
    {
        const QPointF centre(numberOr(pairs_, 10, 0), numberOr(pairs_, 20, 0));
        const double r = numberOr(pairs_, 40, 0);
        // Written as a negation so that a radius that is not a number is rejected too.
        if (!(r > 0))
            return;
        // DXF arcs run counter-clockwise from the start angle to the end angle, in
        // degrees of any size: both are brought into one turn first, so the sweep is
        // within (0, 360] and the segment count stays small.
        const auto turn = [](double degrees) {
            const double d = std::fmod(degrees, 360.0);
            return d < 0 ? d + 360 : d;
        };
        const double start = circle ? 0 : turn(numberOr(pairs_, 50, 0));
        const double end = circle ? 360 : turn(numberOr(pairs_, 51, 360));
        // std::fmod of an infinite angle is not a number, which would otherwise spread into each
        // point.
        if (!std::isfinite(start) || !std::isfinite(end))
            return;
        double sweepDegrees = end - start;
        // An arc from 350 to 10 degrees gives -340 and becomes 20. Equal angles give 0 and become
        // a full turn, as with the defaults 0 and 360, since 360 is first reduced to 0.
        if (!(sweepDegrees > 0))
            sweepDegrees += 360;
        // The small allowance keeps whole multiples of 5 degrees from gaining a segment
        // through rounding.
        const int n = std::max(8, int(std::ceil(sweepDegrees / 5 - 1e-9)));
        constexpr double pi = std::numbers::pi;
        const double a = start * pi / 180;
        const double sweep = sweepDegrees * pi / 180;
        std::vector<QPointF> points;
        // A circle is stored as closed, so its first point is not repeated: 72 segments need 72
        // points. An arc needs both ends: 90 degrees make 18 segments and 19 points.
        const int last = circle ? n - 1 : n;
        points.reserve(size_t(last) + 1);
        for (int k = 0; k <= last; ++k) {
            const double angle = a + sweep * k / n;
            points.emplace_back(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
        }
        addLine(std::move(points), circle, layer);
    }

    // The points were already counted vertex by vertex, so the line is stored directly; addLine
    // would count them again. A polyline with fewer than two points is dropped.
    void endPolyline()
    {
        inPolyline_ = false;
        if (polyline_.points.size() >= 2)
            lines_.push_back(std::move(polyline_));
        polyline_ = {};
    }

    std::optional<QString> section_;
    bool sawSection_ = false;
    bool sectionOpen_ = false;
    // Layers in order of first appearance; layerIndex_ maps each name back to its position here
    // and must grow with it.
    std::vector<QString> layerNames_;
    QHash<QString, int> layerIndex_;
    // Colour numbers from the layer table, by name; a layer that is missing here gets the grey of
    // colourOf.
    QHash<QString, int> layerColours_;
    std::vector<OverlayLine> lines_;
    std::vector<OverlayText> texts_;
    int skipped_ = 0;
    long long points_ = 0;

    bool haveRecord_ = false;
    QString kind_;
    long long recordLine_ = 0;
    Pairs pairs_;

    bool inPolyline_ = false;
    OverlayLine polyline_;
};

DxfResult readLines(LineSource& source, const QString& name, const QString& uuid)
{
    Walker walker;
    QString codeLine, valueLine;
    long long lineNumber = 0;
    while (source.next(codeLine)) {
        ++lineNumber;
        if (!source.next(valueLine))
            break; // an odd last line is ignored
        const std::optional<long long> code = wholeNumber(codeLine);
        // A code line that is no whole number in the range of int means the file is not made of
        // code and value pairs.
        if (!code || *code < INT_MIN || *code > INT_MAX)
            notDxfAtLine(lineNumber);
        // Keeps the number of the code line for messages and then counts the value line.
        const long long codeLineNumber = lineNumber++;
        qsizetype end = valueLine.size();
        // Only trailing white space is removed, because leading spaces can belong to a text.
        while (end > 0 && valueLine.at(end - 1).isSpace())
            --end;
        valueLine.truncate(end);
        walker.pair(int(*code), std::move(valueLine), codeLineNumber);
    }
    return walker.finish(name, uuid);
}

} // namespace

// Reduces MTEXT formatting to plain text in one pass: {\H2.5;Depth}\P12 m becomes "Depth 12 m".
// Codes without an argument are tested before the general letter case, which would otherwise
// swallow the text up to the next semicolon.
QString cleanDxfText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'{' || c == u'}')
            continue;
        // A backslash at the very end has no code after it and is kept as text.
        if (c != u'\\' || i + 1 == n) {
            out += c;
            continue;
        }
        const QChar code = text.at(i + 1);
        if (code == u'\\' || code == u'{' || code == u'}') {
            out += code; // an escaped character
            ++i;
        } else if (code == u'P' || code == u'p' || code == u'N') {
            out += u' '; // paragraph or column break
            ++i;
        } else if (QStringView(u"LlOoKk").contains(code)) {
            ++i; // underline, overline or strike-through on or off
        } else if (code.isLetter() && code.unicode() < 128) {
            // A code with an argument (font, height, colour, ...) runs to its ";".
            const qsizetype end = text.indexOf(u';', i + 2);
            // Without a closing semicolon it is no complete code, so the backslash stays and the
            // letter follows as ordinary text.
            if (end < 0)
                out += c;
            else
                i = end;
        } else {
            out += c;
        }
    }
    return out.trimmed();
}

DxfResult readDxf(const QString& text, const QString& name, const QString& uuid)
{
    // Checked first so that the user is told how to save the drawing instead of getting a line
    // error.
    if (text.startsWith(binaryMark))
        throw DxfException(QStringLiteral("This is a binary DXF. Save it from CAD as an ASCII DXF."));
    if (text.size() > maxFileCharacters)
        tooManyCharacters();
    TextLines lines(text);
    return readLines(lines, name, uuid);
}

DxfResult readDxf(QIODevice& device, const QString& name, const QString& uuid)
{
    // Peeking leaves the bytes in the device, so DeviceLines still starts at the first line.
    if (device.peek(binaryMark.size()) == binaryMark.toLatin1())
        throw DxfException(QStringLiteral("This is a binary DXF. Save it from CAD as an ASCII DXF."));
    DeviceLines lines(device);
    return readLines(lines, name, uuid);
}

} // namespace drelk
