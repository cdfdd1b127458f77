/*
 * Converts tables of points and LandXML documents into SiteAlignment values. A table first becomes
 * Rows, from delimited text or a workbook, and alignmentFromRows then finds the columns and
 * measures the chainage of each level along the points. LandXML is streamed token by token into
 * raw alignments whose points may be references by name. These are resolved only after the last
 * token, so a point may be defined after its use. Input that gives no alignment ends in an
 * AlignmentFileException.
 */
#include "app/log/geometry/alignment_readers.h"

#include "app/log/geometry/geometry_io.h"
#include "app/log/geometry/xlsx_reader.h"
#include "core/src/json_values.h"

#include <QHash>
#include <QIODevice>
#include <QRegularExpression>
#include <QLineF>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace drelk {

// The text is held twice: as a standard string for what() and as the QString that message()
// returns.
AlignmentFileException::AlignmentFileException(const QString& message)
    : std::runtime_error(message.toStdString())
    , message_(message)
{
}

namespace {



// Column -1, a role the table does not have, and a row that is too short both give no number, so
// callers pass columns unchecked.
std::optional<double> numberIn(const QStringList& row, int column)
{
    if (column < 0 || column >= row.size())
        return std::nullopt;
    return kit::parseDecimal(row.at(column));
}

// A header cell in lower case with only the letters a to z left.
QString headerKey(const QString& cell)
{
    QString key;
    for (const QChar c : cell.toLower().trimmed())
        if (c >= u'a' && c <= u'z')
            key += c;
    return key;
}

// Zero-based column positions; -1 marks a role without a column.
struct Columns {
    int easting = -1;
    int northing = -1;
    int level = -1;
    int chainage = -1;
};

Columns columnsOfHeader(const QStringList& header)
{
    Columns columns;
    // The first matching column keeps the role and later matches are ignored.
    const auto take = [](int& role, int column, bool matches) {
        if (role < 0 && matches)
            role = column;
    };
    for (int i = 0; i < header.size(); ++i) {
        const QString key = headerKey(header.at(i));
        // One-letter and two-letter names must equal the whole key, so "Name" is not taken for a
        // northing, while longer words match as prefixes: "Easting (m)" is reduced to "eastingm"
        // and is found by "east".
        take(columns.easting, i, key == u"e" || key == u"x" || key.startsWith(u"east"));
        take(columns.northing, i, key == u"n" || key == u"y" || key.startsWith(u"north"));
        take(columns.level, i, key == u"z" || key == u"rl" || key.startsWith(u"level") || key.startsWith(u"elev"));
        take(columns.chainage, i, key == u"ch" || key.startsWith(u"chain") || key.startsWith(u"sta"));
    }
    return columns;
}

// A LandXML coordinate "northing easting [elevation]" as a plan point (easting, northing).
std::optional<QPointF> northEast(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    const QStringList parts = text.trimmed().split(separators, Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return std::nullopt;
    const std::optional<double> north = kit::parseDecimal(parts.at(0));
    const std::optional<double> east = kit::parseDecimal(parts.at(1));
    if (!north || !east)
        return std::nullopt;
    // The order is swapped here: "5000 300" becomes the point with x 300 and y 5000.
    return QPointF(*east, *north);
}

// Where a piece's Start, End or Center lies: a named point or a coordinate text.
struct PointSpec {
    bool present = false;
    // When set, resolve() looks the name up and does not use the coordinate text.
    std::optional<QString> reference;
    std::optional<QPointF> point;
};

// One child element of CoordGeom. A piece that is no curve contributes just its start and end.
struct Piece {
    bool curve = false;
    bool clockwise = false;
    PointSpec start{}, end{}, centre{};
};

struct RawAlignment {
    std::optional<QString> name;
    // Kept as text until alignments() parses it; a missing or unreadable value gives chainage 0.
    QString staStart;
    std::vector<Piece> pieces;
    std::vector<ProfilePoint> profile;
};

// Gathers plan points, leaving out missing ones and those within 1e-6 m of the last.
struct PlanPoints {
    std::vector<QPointF> points;
    // The distance is taken from the last point kept, so the joint shared by two consecutive
    // pieces appears once.
    void add(const std::optional<QPointF>& p)
    {
        if (p && (points.empty() || QLineF(points.back(), *p).length() > 1e-6))
            points.push_back(*p);
    }
};

// Replaces an arc by chords of at most 2 degrees each. The angles run counter-clockwise from the
// easting axis. From 0 to 90 degrees, a counter-clockwise arc sweeps 90 degrees in 45 steps; a
// clockwise one sweeps -270 degrees in 135 steps.
void addArc(PlanPoints& plan, QPointF start, QPointF end, QPointF centre, bool clockwise)
{
    constexpr double pi = std::numbers::pi;
    const double a0 = std::atan2(start.y() - centre.y(), start.x() - centre.x());
    const double a1 = std::atan2(end.y() - centre.y(), end.x() - centre.x());
    // Both angles come from atan2, so the difference is within one turn either way and a single
    // correction by 2 pi gives it the sign of the direction.
    double sweep = a1 - a0;
    if (clockwise && sweep > 0)
        sweep -= 2 * pi;
    if (!clockwise && sweep < 0)
        sweep += 2 * pi;
    // The allowance keeps whole multiples of 2 degrees from gaining a step by rounding.
    const int n = std::max(1, int(std::ceil(std::abs(sweep) / (pi / 90) - 1e-9)));
    // The radius comes from the start alone. The given end is added as it stands, not computed, so
    // the next piece joins on exactly.
    const double radius = QLineF(centre, start).length();
    plan.add(start);
    for (int k = 1; k < n; ++k) {
        const double angle = a0 + sweep * k / n;
        plan.add(QPointF(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle)));
    }
    plan.add(end);
}

// Follows the document by element depth: a depth field holds the level of the element it tracks
// while that is open. start() and end() keep depth_ in step, text is gathered for one element at a
// time, and alignments() builds the result at the end. State is not reset between documents, so an
// instance serves one read().
class LandXmlReader {
public:
    explicit LandXmlReader(bool boundCharacters)
        : boundCharacters_(boundCharacters)
    {
    }

    std::vector<SiteAlignment> read(QXmlStreamReader& xml)
    {
        while (readXmlToken(xml)) {
            // Only device input is bounded here, while it is being read; the QString overload
            // checks its text before parsing.
            if (boundCharacters_ && xml.characterOffset() > maxFileCharacters)
                throw AlignmentFileException(
                    QStringLiteral("The file has more than %1 characters.").arg(maxFileCharacters));
            // The text of one element can arrive in several tokens, so it is appended until the
            // element ends.
            if (xml.isStartElement())
                start(xml);
            else if (xml.isEndElement())
                end();
            else if (xml.isCharacters() && collectDepth_ >= 0)
                text_ += xml.text();
        }
        if (xml.hasError())
            throw AlignmentFileException(QStringLiteral("Not a LandXML file: ") + xml.errorString());
        return alignments();
    }

private:
    enum class Collect { cgPoint, start, end, centre, pvi };

    // Starts gathering the text of the element just opened. start() has already raised depth_, so
    // end() finds the same depth when that element closes.
    void collect(Collect what)
    {
        collectDepth_ = depth_;
        collecting_ = what;
        text_.clear();
    }

    void start(const QXmlStreamReader& xml)
    {
        // Counted before the early return, since end() lowers the depth for every element,
        // including those nested in one being collected.
        ++depth_;
        if (collectDepth_ >= 0)
            return;
        const QStringView name = xml.qualifiedName();
        const QXmlStreamAttributes attributes = xml.attributes();
        // Tested before the alignment branches so that named points are gathered outside
        // alignments as well as inside them.
        if (name == u"CgPoint" && attributes.hasAttribute(QLatin1String("name"))) {
            pointName_ = attributes.value(QLatin1String("name")).toString();
            collect(Collect::cgPoint);
        } else if (alignmentDepth_ < 0) {
            if (name == u"Alignment") {
                alignmentDepth_ = depth_;
                raw_ = RawAlignment{};
                if (attributes.hasAttribute(QLatin1String("name")))
                    raw_.name = attributes.value(QLatin1String("name")).toString();
                raw_.staStart = attributes.value(QLatin1String("staStart")).toString();
                sawGeometry_ = false;
            }
        } else if (!sawGeometry_ && depth_ == alignmentDepth_ + 1 && name == u"CoordGeom") {
            // Stays set after the element closes, so just the first CoordGeom directly below an
            // alignment is read.
            sawGeometry_ = true;
            geometryDepth_ = depth_;
        } else if (geometryDepth_ >= 0 && depth_ == geometryDepth_ + 1) {
            inPiece_ = true;
            // A rotation other than "cw", or none, counts as counter-clockwise.
            piece_ = Piece{.curve = xml.name() == u"Curve", .clockwise = attributes.value(QLatin1String("rot")) == u"cw"};
        } else if (inPiece_ && depth_ == geometryDepth_ + 2 && pieceEnd(name)) {
            const auto [spec, what] = *pieceEnd(name);
            // The first Start, End or Center of a piece wins, even if its text turns out to be
            // unreadable.
            if (spec->present)
                return;
            spec->present = true;
            if (attributes.hasAttribute(QLatin1String("pntRef")))
                spec->reference = attributes.value(QLatin1String("pntRef")).toString();
            else
                collect(what);
        } else if (name == u"PVI") {
            // A PVI is matched by name, however deep below the alignment it stands.
            collect(Collect::pvi);
        }
    }

    // The pointer leads into piece_, so writing through it fills the piece being read.
    std::optional<std::pair<PointSpec*, Collect>> pieceEnd(QStringView name)
    {
        if (name == u"Start")
            return std::pair(&piece_.start, Collect::start);
        if (name == u"End")
            return std::pair(&piece_.end, Collect::end);
        if (name == u"Center")
            return std::pair(&piece_.centre, Collect::centre);
        return std::nullopt;
    }

    void end()
    {
        // The steps run from the innermost element outwards: collected text must reach piece_
        // before the piece is stored, and the piece must reach raw_ before the alignment is moved
        // away. depth_ drops last because the comparisons use the depth of the closing element.
        if (depth_ == collectDepth_) {
            collectDepth_ = -1;
            finishCollect();
        }
        if (inPiece_ && depth_ == geometryDepth_ + 1) {
            inPiece_ = false;
            raw_.pieces.push_back(piece_);
        }
        if (depth_ == geometryDepth_)
            geometryDepth_ = -1;
        if (depth_ == alignmentDepth_) {
            alignmentDepth_ = -1;
            raws_.push_back(std::move(raw_));
        }
        --depth_;
    }

    void finishCollect()
    {
        switch (collecting_) {
        case Collect::cgPoint:
            // Inserting replaces an earlier entry, so the last readable point of a name wins.
            if (const std::optional<QPointF> p = northEast(text_))
                named_.insert(pointName_, *p);
            break;
        case Collect::start:
            piece_.start.point = northEast(text_);
            break;
        case Collect::end:
            piece_.end.point = northEast(text_);
            break;
        case Collect::centre:
            piece_.centre.point = northEast(text_);
            break;
        case Collect::pvi: {
            static const QRegularExpression space(QStringLiteral("\\s+"));
            const QStringList parts = text_.trimmed().split(space, Qt::SkipEmptyParts);
            // "120 35.4" gives chainage 120 and level 35.4. With fewer than two values, or an
            // unreadable one, the PVI is left out.
            if (parts.size() < 2)
                break;
            const std::optional<double> chainage = kit::parseDecimal(parts.at(0));
            const std::optional<double> level = kit::parseDecimal(parts.at(1));
            if (chainage && level)
                raw_.profile.push_back(ProfilePoint{.chainage = *chainage, .level = *level});
            break;
        }
        }
    }

    // An unknown name gives no point, just like an absent element, and PlanPoints::add then leaves
    // it out.
    std::optional<QPointF> resolve(const PointSpec& spec) const
    {
        if (!spec.present)
            return std::nullopt;
        if (spec.reference) {
            const auto it = named_.constFind(*spec.reference);
            return it == named_.cend() ? std::nullopt : std::optional(*it);
        }
        return spec.point;
    }

    std::vector<SiteAlignment> alignments() const
    {
        std::vector<SiteAlignment> out;
        for (const RawAlignment& raw : raws_) {
            PlanPoints plan;
            for (const Piece& piece : raw.pieces) {
                const std::optional<QPointF> start = resolve(piece.start), end = resolve(piece.end),
                                             centre = resolve(piece.centre);
                // A curve that lacks its start, end or centre falls back to the straight line
                // between the ends it has.
                if (piece.curve && start && end && centre) {
                    addArc(plan, *start, *end, *centre, piece.clockwise);
                } else {
                    plan.add(start);
                    plan.add(end);
                }
            }
            if (plan.points.size() < 2)
                continue;
            std::vector<ProfilePoint> profile = raw.profile;
            // A stable sort keeps levels at the same chainage in document order.
            std::stable_sort(profile.begin(), profile.end(),
                             [](const ProfilePoint& a, const ProfilePoint& b) { return a.chainage < b.chainage; });
            // A default name counts the alignments kept, not those read: if the first is dropped
            // for too few points, an unnamed second one is "Alignment 1".
            out.push_back(SiteAlignment{
                .uuid = newUuid(),
                .name = raw.name.value_or(QStringLiteral("Alignment %1").arg(out.size() + 1)),
                .points = std::move(plan.points),
                .startChainage = kit::parseDecimal(raw.staStart).value_or(0),
                .rightPositive = true,
                .profile = std::move(profile),
            });
        }
        if (out.empty())
            throw AlignmentFileException(QStringLiteral("The file has no alignment with two or more points."));
        return out;
    }

    bool boundCharacters_;
    int depth_ = 0;
    QHash<QString, QPointF> named_;
    std::vector<RawAlignment> raws_;

    // The root element has depth 1, so -1 can stand for an element that is not open and never
    // equals depth_ in end().
    int alignmentDepth_ = -1;
    RawAlignment raw_;
    bool sawGeometry_ = false;
    int geometryDepth_ = -1;
    bool inPiece_ = false;
    Piece piece_;

    int collectDepth_ = -1;
    Collect collecting_ = Collect::pvi;
    QString pointName_;
    QString text_;
};

} // namespace

Rows delimitedRows(const QString& text)
{
    if (const std::optional<QString> problem = textFileProblem(text))
        throw AlignmentFileException(*problem);
    static const QRegularExpression separators(QStringLiteral("[,\\t;]"));
    Rows rows;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        // Quotes do not protect a separator, as the split comes first and the quotes are removed
        // afterwards: "100.5";200 gives the cells 100.5 and 200.
        QStringList cells = line.toString().split(separators);
        for (QString& cell : cells)
            cell = cell.trimmed().remove(u'"');
        rows.push_back(std::move(cells));
    }
    return rows;
}

Rows xlsxRows(const QByteArray& bytes)
{
    try {
        return xlsxFirstSheetRows(bytes);
    } catch (const XlsxError& e) {
        // Translated so that callers handle one exception type for both kinds of table.
        throw AlignmentFileException(e.message());
    }
}

SiteAlignment alignmentFromRows(const Rows& rows, const QString& name)
{
    // The first row is a header when none of its cells reads as a number: "E,N,RL" is one,
    // "300,5000" is data.
    const bool header = !rows.empty() && !rows.front().isEmpty()
        && std::none_of(rows.front().begin(), rows.front().end(),
                        [](const QString& cell) { return kit::parseDecimal(cell).has_value(); });
    Columns columns;
    if (header) {
        columns = columnsOfHeader(rows.front());
        if (columns.easting < 0 || columns.northing < 0)
            throw AlignmentFileException(QStringLiteral("The header has no easting and northing columns."));
    } else {
        // Without a header the order is easting, northing, level, and the first row alone decides
        // whether there is a level column.
        columns = Columns{.easting = 0, .northing = 1, .level = !rows.empty() && rows.front().size() > 2 ? 2 : -1};
    }

    std::vector<QPointF> points;
    std::vector<std::optional<double>> levels;
    std::optional<double> startChainage;
    for (size_t r = header ? 1 : 0; r < rows.size(); ++r) {
        const QStringList& row = rows[r];
        const std::optional<double> e = numberIn(row, columns.easting), n = numberIn(row, columns.northing);
        // Rows without both coordinates, such as notes between the points, are passed over.
        if (!e || !n)
            continue;
        const QPointF p(*e, *n);
        if (!points.empty() && QLineF(points.back(), p).length() < 1e-9)
            continue;
        points.push_back(p);
        // One entry per point, empty when the row has no level, so that both lists share their
        // index in the loop below.
        levels.push_back(numberIn(row, columns.level));
        // The first readable chainage becomes the start; further values in that column are not
        // used.
        if (!startChainage)
            startChainage = numberIn(row, columns.chainage);
    }
    if (points.size() < 2)
        throw AlignmentFileException(QStringLiteral("Fewer than two points with an easting and northing were found."));

    SiteAlignment alignment{.uuid = newUuid(), .name = name, .points = {}, .startChainage = startChainage.value_or(0)};
    double along = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        // Measured over all points, including those without a level. With start chainage 100 and
        // points (0, 0) and (3, 4), a level at the second point lies at chainage 105.
        if (i > 0)
            along += QLineF(points[i - 1], points[i]).length();
        if (levels[i])
            alignment.profile.push_back(ProfilePoint{.chainage = alignment.startChainage + along, .level = *levels[i]});
    }
    // Moved only now because the loop above still measures between the points.
    alignment.points = std::move(points);
    return alignment;
}

std::vector<SiteAlignment> alignmentsFromLandXml(const QString& text)
{
    if (const std::optional<QString> problem = textFileProblem(text))
        throw AlignmentFileException(*problem);
    QXmlStreamReader xml(text);
    return LandXmlReader(false).read(xml);
}

std::vector<SiteAlignment> alignmentsFromLandXml(QIODevice& device)
{
    // The size of a device is not known beforehand, so the reader is told to watch the character
    // bound itself.
    QXmlStreamReader xml(&device);
    return LandXmlReader(true).read(xml);
}

} // namespace drelk
