/*
 * Turns the text of a point list or a LandXML document into TerrainSurface objects. A point list
 * takes two calls: pointRows splits the text into fields, then surfaceFromRows chooses the
 * columns, parses the numbers and hands the points to TerrainSurface::fromPoints. LandXML is read
 * in one pass over the XML tokens that gathers a draft per Surface element, and the drafts become
 * surfaces after the whole text has parsed without error. An unreadable number drops just its own
 * row or point, while a file with too little left raises SurfaceFileException.
 */
#include "app/log/geometry/surface_readers.h"

#include "app/log/geometry/geometry_io.h"
#include "core/src/json_values.h"

#include <QHash>
#include <QUuid>
#include <QXmlStreamReader>
#include <algorithm>
#include <optional>

namespace drelk {
namespace {

// Unicode white space as the readers trim it: QChar's spaces and the byte-order mark.
bool isWhite(QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; }

// Both loops stop when begin meets end, so a text of nothing but white space gives an empty
// string.
QString trimmedText(QStringView s)
{
    qsizetype begin = 0, end = s.size();
    while (begin < end && isWhite(s[begin]))
        ++begin;
    while (end > begin && isWhite(s[end - 1]))
        --end;
    return s.mid(begin, end - begin).toString();
}

// Splits at runs of the given separators; separators at the ends give empty fields.
QStringList splitRuns(const QString& s, bool (*isSeparator)(QChar))
{
    QStringList fields;
    QString field;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (isSeparator(s[i])) {
            fields.append(field);
            field.clear();
            // A run counts as one separator: "10, 20;;30" gives the fields 10, 20 and 30 with
            // nothing empty between them.
            while (i + 1 < s.size() && isSeparator(s[i + 1]))
                ++i;
        } else {
            field.append(s[i]);
        }
    }
    // The last field is added even when empty, so an empty text gives one empty field and the
    // result is never an empty list.
    fields.append(field);
    return fields;
}

bool isPointSeparator(QChar c)
{
    const char16_t u = c.unicode();
    return u == u',' || u == u'\t' || u == u';' || u == u' ';
}

bool isWhiteOrComma(QChar c) { return isWhite(c) || c.unicode() == u','; }

std::optional<double> numberIn(const QString& field) { return kit::parseDecimal(trimmedText(field)); }

// Both public readers call this before they look at the text, so nothing is parsed from a text
// that textFileProblem reports.
void refuseUnreadable(const QString& text)
{
    if (const auto problem = textFileProblem(text))
        throw SurfaceFileException(*problem);
}

// Keeps the letters a to z in lower case, so that "R.L." becomes "rl" and "X1" becomes "x" before
// the column tests.
QString lettersOf(const QString& field)
{
    QString letters;
    for (const QChar c : trimmedText(field).toLower())
        if (c >= u'a' && c <= u'z')
            letters.append(c);
    return letters;
}

int findColumn(const QStringList& header, bool (*passes)(const QString&))
{
    for (qsizetype i = 0; i < header.size(); ++i)
        if (passes(lettersOf(header[i])))
            return int(i);
    return -1;
}

// The one-letter names must match whole: a prefix test on "e" would take "elevation" for an
// easting.
bool isEasting(const QString& f) { return f == u"e" || f == u"x" || f.startsWith(u"east"); }
bool isNorthing(const QString& f) { return f == u"n" || f == u"y" || f.startsWith(u"north"); }
bool isLevel(const QString& f)
{
    // Prefixes let a unit follow the word, as in "Level (m)", which arrives here as "levelm".
    return f == u"z" || f == u"rl" || f.startsWith(u"elev") || f.startsWith(u"level") || f.startsWith(u"height");
}

// Points of one Surface element, gathered while the XML is read.
struct SurfaceDraft {
    std::optional<QString> name;
    // Point id to position in points; when an id occurs twice, the later point replaces the
    // earlier one here, though both stay in points.
    QHash<QString, int> ids;
    std::vector<QPointF> points;
    // Runs parallel to points: levels[i] belongs to points[i].
    std::vector<double> levels;
    std::vector<Triangle> faces;
};

// An open P or F element: the surfaces it belongs to, its "id" (a point) or "i" (a
// face) attribute and its text.
struct OpenItem {
    bool isPoint = false;
    std::vector<size_t> surfaces;
    std::optional<QString> attribute;
    QString text;
};

void addPoint(SurfaceDraft& s, const OpenItem& item)
{
    const QStringList tokens = splitRuns(trimmedText(item.text), isWhiteOrComma);
    if (tokens.size() < 3)
        return;
    const auto north = numberIn(tokens[0]);
    const auto east = numberIn(tokens[1]);
    const auto level = numberIn(tokens[2]);
    if (!north || !east || !level)
        return;
    // A point without an id is numbered from one by the points accepted so far, so the third
    // accepted point gets "3".
    const QString id = item.attribute.value_or(QString::number(s.points.size() + 1));
    s.ids.insert(id, int(s.points.size()));
    // LandXML writes northing first, whereas points here hold easting as x and northing as y.
    s.points.emplace_back(*east, *north);
    s.levels.push_back(*level);
}

void addFace(SurfaceDraft& s, const OpenItem& item)
{
    const QStringList tokens = splitRuns(trimmedText(item.text), isWhite);
    if (tokens.size() < 3)
        return;
    Triangle t{};
    for (int k = 0; k < 3; ++k) {
        const auto it = s.ids.constFind(tokens[k]);
        // Ids are looked up at once, so a face must follow its points in the text; one unknown id
        // drops the whole face.
        if (it == s.ids.constEnd())
            return;
        t[size_t(k)] = it.value();
    }
    s.faces.push_back(t);
}

// Faces over points in a line hold no level anywhere. A tin of more than 25000 points is
// fitted onto a grid over its bounds, and points in (nearly) a line would make that grid
// one node wide and up to (length / 1 mm) nodes long: both are refused.
void refuseFlatTin(const TerrainSurface& tin)
{
    const QRectF b = tin.bounds();
    // The negated comparisons also count a NaN width or height as flat.
    bool flat = !(b.width() > 0) || !(b.height() > 0);
    if (!flat && tin.points.size() > 25000) {
        // Below one spacing, a side would hold a single column or row of nodes. Bounds of 10000 m
        // by 0.001 m give a spacing of about 0.0075 m, more than the short side, so the tin is
        // refused.
        const double s = std::max(tin.fittedSpacing(), 0.001);
        flat = b.width() < s || b.height() < s;
    }
    if (flat)
        throw SurfaceFileException(QStringLiteral("The points are all in a line."));
}

} // namespace

std::vector<QStringList> pointRows(const QString& text)
{
    refuseUnreadable(text);
    std::vector<QStringList> rows;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = trimmedText(line);
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        QStringList fields = splitRuns(trimmed, isPointSeparator);
        // Quotes go after the split, so they don't protect separators: a quoted "A 1" still
        // becomes two fields.
        for (QString& f : fields)
            f.remove(u'"');
        rows.push_back(std::move(fields));
    }
    return rows;
}

TerrainSurface surfaceFromRows(const std::vector<QStringList>& rows, const QString& name)
{
    // The first row is a header only when none of its fields is a number; "P1 100 200 5" is
    // therefore read as data.
    const bool header = !rows.empty() && !rows[0].isEmpty() &&
                        std::none_of(rows[0].begin(), rows[0].end(),
                                     [](const QString& f) { return numberIn(f.toLower()).has_value(); });
    int e = 0, n = 1, z = 2;
    if (header) {
        e = findColumn(rows[0], isEasting);
        n = findColumn(rows[0], isNorthing);
        z = findColumn(rows[0], isLevel);
        if (e < 0 || n < 0 || z < 0)
            throw SurfaceFileException(QStringLiteral("The header has no easting, northing and level columns."));
    }
    // The highest column position in use; a row must have more fields than this to be read.
    const int needed = std::max({e, n, z});
    std::vector<QPointF> points;
    std::vector<double> levels;
    for (size_t r = header ? 1 : 0; r < rows.size(); ++r) {
        const QStringList& row = rows[r];
        if (row.size() <= needed)
            continue;
        const auto x = numberIn(row[e]);
        const auto y = numberIn(row[n]);
        const auto level = numberIn(row[z]);
        if (!x || !y || !level)
            continue;
        points.emplace_back(*x, *y);
        levels.push_back(*level);
    }
    if (points.size() < 3)
        throw SurfaceFileException(
            QStringLiteral("Fewer than three points with an easting, northing and level were found."));
    return TerrainSurface::fromPoints(points, levels, name).fitted();
}

std::vector<TerrainSurface> surfacesFromLandXml(const QString& text)
{
    refuseUnreadable(text);
    QXmlStreamReader xml(text);
    std::vector<SurfaceDraft> drafts;
    // Holds positions in drafts rather than pointers, which would dangle when drafts grows.
    std::vector<size_t> openSurfaces;
    std::vector<std::optional<OpenItem>> open; // one per open element; P and F carry an item
    while (readXmlToken(xml)) {
        if (xml.isStartElement()) {
            const QStringView tag = xml.qualifiedName();
            const QXmlStreamAttributes attributes = xml.attributes();
            const auto attribute = [&](const QString& key) {
                return attributes.hasAttribute(key) ? std::optional<QString>(attributes.value(key).toString())
                                                    : std::nullopt;
            };
            std::optional<OpenItem> item;
            if (tag == u"Surface") {
                openSurfaces.push_back(drafts.size());
                drafts.emplace_back();
                drafts.back().name = attribute(QStringLiteral("name"));
            } else if (!openSurfaces.empty() && (tag == u"P" || tag == u"F")) {
                // Copies the whole stack, so a point or face inside nested Surface elements goes
                // to each of them.
                item = OpenItem{.isPoint = tag == u"P",
                                .surfaces = openSurfaces,
                                .attribute = tag == u"P" ? attribute(QStringLiteral("id")) : attribute(QStringLiteral("i")),
                                .text = {}};
            }
            // Other elements push an empty entry, which keeps this stack in step with the pop at
            // each end tag.
            open.push_back(std::move(item));
        } else if (xml.isCharacters()) {
            // The reader may deliver one text in several pieces, and text inside child elements
            // counts too, so pieces are appended to each open item.
            for (auto& item : open)
                if (item)
                    item->text += xml.text();
        } else if (xml.isEndElement() && !open.empty()) {
            std::optional<OpenItem> item = std::move(open.back());
            open.pop_back();
            if (xml.qualifiedName() == u"Surface" && !openSurfaces.empty())
                openSurfaces.pop_back();
            if (!item)
                continue;
            for (size_t s : item->surfaces) {
                if (item->isPoint)
                    addPoint(drafts[s], *item);
                else if (item->attribute != QStringLiteral("1")) // i="1" marks a hidden face
                    addFace(drafts[s], *item);
            }
        }
    }
    if (xml.hasError())
        throw SurfaceFileException(QStringLiteral("Not a LandXML file: ") + xml.errorString());

    std::vector<TerrainSurface> surfaces;
    for (SurfaceDraft& d : drafts) {
        if (d.points.size() < 3)
            continue;
        // The default number counts the surfaces kept so far, not the elements passed over.
        const QString name = d.name.value_or(QStringLiteral("Surface %1").arg(surfaces.size() + 1));
        // Also reached when each face was hidden or named an unknown point; the points are then
        // triangulated afresh.
        if (d.faces.empty()) {
            surfaces.push_back(TerrainSurface::fromPoints(d.points, d.levels, name).fitted());
            continue;
        }
        TerrainSurface tin(QUuid::createUuid().toString(QUuid::WithoutBraces), name, SurfaceRole::ground,
                           std::move(d.points), std::move(d.levels), std::move(d.faces));
        // Must come before fitted(), which would build the long, narrow grid. The branch above
        // needs no such call because fromPoints refuses points in a line itself.
        refuseFlatTin(tin);
        surfaces.push_back(tin.fitted());
    }
    if (surfaces.empty())
        throw SurfaceFileException(QStringLiteral("The file has no surface with three or more points."));
    return surfaces;
}

} // namespace drelk
