/*
 * Builds a draft of holes, each with a header and tables of records, from a parsed AGS file or
 * from a JSON document. For AGS, Cells reads a row and remembers the values it had to leave out, a
 * builder function puts the rest into Fields, and Holes files the result under the hole's key.
 * LOCA rows are read first, since they set the order of the holes and the type that later steps
 * look at; the coring break waits for the boring methods. The JSON way copies known header keys
 * and record tables and drops nulls. Both name the tables or groups they did not take in the
 * draft's messages.
 */
#include "app/log/import/import_draft.h"

#include "app/log/import/ags_file.h"
#include "app/log/import/ags_hole_type.h"
#include "app/log/iso_time.h"
#include "app/log/record_kind.h"
#include "app/log/type_codes.h"
#include "core/src/json_values.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>

namespace drelk {

using kit::Json;

// Spelling variants of one hole meet in one key: "BH-01" and "bh 01" both give BH01, while "BH-1"
// gives BH1 and stays apart. A text with no ASCII letter or digit gives an empty key.
QString ImportHole::key(const QString& identifier) {
    QString key;
    for (QChar c : identifier.toUpper())
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            key.append(c);
    return key;
}

// Counts the rows of every table of every hole; headers are not counted.
int ImportDraft::recordCount() const {
    int count = 0;
    for (const ImportHole& hole : holes)
        for (const auto& [table, rows] : hole.records.items())
            count += int(rows.size());
    return count;
}

// Decides in fromCorvek whether an array found in a location is a table of records or goes into
// the message about things not brought in.
bool isRecordKindKey(const QString& key) {
    const auto& kinds = RecordKind::all();
    return std::any_of(kinds.begin(), kinds.end(), [&](const RecordKind& kind) { return kind.key == key; });
}

namespace {

using Text = std::optional<QString>;
using Number = std::optional<double>;

QString notBroughtIn(const QStringList& names) {
    return QStringLiteral("Not brought in (no table for them yet): ") + names.join(QStringLiteral(", ")) + u'.';
}

// A record or header under construction: entries with no value or a blank text are
// not entered.
class Fields {
public:
    // Blankness is tested on a trimmed copy, but the value is stored as it was given, so a caller
    // who wants it trimmed must trim it first.
    void put(const char* key, const Text& value) {
        if (value && !value->trimmed().isEmpty())
            map_[key] = value->toStdString();
    }
    void put(const char* key, const Number& value) {
        if (value)
            map_[key] = *value;
    }
    // For fixed words such as "SPT", entered without a test for blanks.
    void put(const char* key, const char* value) { map_[key] = value; }
    // Enters the value whatever it is, an empty object included; the rule about missing values
    // does not hold here.
    void put(const char* key, Json value) { map_[key] = std::move(value); }
    // Moves the entries out, so it must be the last call on the object.
    Json take() { return std::move(map_); }

private:
    // Begins as an object so that a row with nothing to enter still gives {} and not null.
    Json map_ = Json::object();
};

// Readers of one row's cells; an absent heading counts as no value. A value given that
// does not read as a number or a date is left out, and the reason kept (`unread`).
class Cells {
public:
    // Keeps a reference, so the row must outlive this object.
    explicit Cells(const AgsRow& row) : row_(row) {}

    // "GEOL_BASE "abc" on line 12 is not a number", one for each value left out.
    const QStringList& unread() const { return unread_; }
    // The record with the reasons its values were left out, for the plan to name.
    Json noted(Json record) const {
        // The builder must have run before this, since the reasons gather while it reads. A record
        // with nothing left out gets no such entry.
        if (!unread_.isEmpty()) {
            Json reasons = Json::array();
            for (const QString& reason : unread_)
                reasons.push_back(reason.toStdString());
            record[unreadKey] = std::move(reasons);
        }
        return record;
    }

    // Tells an absent heading (no value) from an empty cell (an empty text), a difference that
    // text() removes.
    Text raw(QStringView heading) const { return row_.value(heading); }
    // The value trimmed; none when blank.
    Text text(QStringView heading) const {
        Text value = raw(heading);
        if (!value)
            return std::nullopt;
        QString trimmed = value->trimmed();
        return trimmed.isEmpty() ? Text() : Text(trimmed);
    }
    Number number(QStringView heading) const {
        Text value = text(heading);
        if (!value)
            return std::nullopt;
        // A blank cell returns before this point and leaves no reason; a cell with text that is no
        // number gives none as well, but is noted.
        const Number read = kit::parseDecimal(*value);
        if (!read)
            leftOut(heading, *value, "a number");
        return read;
    }
    // A latitude or longitude in decimal degrees, or in degrees, minutes and seconds
    // ("-27:28:04.12", the form of the AGS type DMS).
    Number degrees(QStringView heading) const {
        Text value = text(heading);
        if (!value)
            return std::nullopt;
        // Decimal degrees are tried first; the form with colons is for what parseDecimal refuses.
        if (const Number decimal = kit::parseDecimal(*value))
            return decimal;
        static const QRegularExpression dms(QStringLiteral("^([+-]?)(\\d{1,3}):(\\d{1,2}):(\\d{1,2}(?:\\.\\d+)?)$"));
        const QRegularExpressionMatch parts = dms.match(*value);
        if (!parts.hasMatch()) {
            leftOut(heading, *value, "a latitude or longitude");
            return std::nullopt;
        }
        // "-27:28:04.12" gives 27 + 28/60 + 4.12/3600 = 27.46781. The sign is kept apart and
        // applied to the sum, so "-0:30:00" gives -0.5 where a sign on the zero degrees would be
        // lost.
        const double magnitude = parts.captured(2).toDouble() + parts.captured(3).toDouble() / 60 + parts.captured(4).toDouble() / 3600;
        return parts.captured(1) == u"-" ? -magnitude : magnitude;
    }
    // A date (2024-03-05) as it stands, a date and time as UTC ISO 8601 text.
    Text date(QStringView heading) const {
        Text value = text(heading);
        if (!value)
            return std::nullopt;
        QString iso = *value;
        // Turns "2024-03-05 14:30" into "2024-03-05T14:30", the ISO form that is parsed below.
        const qsizetype space = iso.indexOf(u' ');
        if (space >= 0)
            iso[space] = u'T';
        Text read;
        // Ten characters must be a plain date, which is kept without a time; anything longer must
        // hold a time, and is converted. A shorter text is left out with a reason.
        if (iso.size() == 10 && QDate::fromString(iso, Qt::ISODate).isValid())
            read = iso;
        else if (iso.size() > 10)
            if (const QDateTime moment = QDateTime::fromString(iso, Qt::ISODateWithMs); moment.isValid())
                read = isoUtcText(moment);
        if (!read)
            leftOut(heading, *value, "a date");
        return read;
    }

private:
    // Keeps the text the file gave and its line, so that a user can find the cell.
    void leftOut(QStringView heading, const QString& value, const char* what) const {
        unread_ << QStringLiteral("%1 \"%2\" on line %3 is not %4").arg(heading, value).arg(row_.line()).arg(QLatin1String(what));
    }

    const AgsRow& row_;
    // Mutable because the readers are const: the builders take a const Cells& and still have to
    // leave their reasons here.
    mutable QStringList unread_;
};

// The main constituent of a description in the usual form: its first run of words in
// capitals ("Firm brown CLAY with gravel of sandstone" gives CLAY, "MADE GROUND: brick
// and CONCRETE" gives MADE GROUND). None when no word is in capitals or every word is,
// which names no constituent apart.
std::optional<QString> mainConstituent(const QString& description) {
    static const QRegularExpression word(QStringLiteral("[A-Za-z]+"));
    QStringList run;
    bool anyLower = false;
    bool runEnded = false;
    // Words are runs of letters, so punctuation does not end a run of capitals: "Dense SAND (SP)"
    // gives "SAND SP". After the first run, the next word not in capitals ends it for good.
    for (auto it = word.globalMatch(description); it.hasNext();) {
        const QString w = it.next().captured();
        // A single letter counts neither as capitals nor as lower case: it can end a run, but does
        // not show that the text mixes both.
        const bool capitals = w.size() >= 2 && w == w.toUpper();
        anyLower = anyLower || (!capitals && w.size() >= 2);
        if (capitals && !runEnded)
            run << w;
        else if (!run.isEmpty())
            runEnded = true;
    }
    // "STIFF CLAY" has no lower-case word to set the constituent apart, so the caller falls back
    // to the whole text.
    if (run.isEmpty() || !anyLower)
        return std::nullopt;
    return run.join(QLatin1Char(' '));
}

// Fill, rock or soil: from the main constituent where the description names one in
// capitals, else from the whole description. MADE GROUND is fill like FILL.
QString materialType(const Text& description) {
    static const QRegularExpression fill(QStringLiteral("\\b(FILL|MADE GROUND)\\b"));
    static const QRegularExpression rock(QStringLiteral(
        "\\b(SANDSTONE|SILTSTONE|MUDSTONE|CLAYSTONE|SHALE|LIMESTONE|BASALT|DOLERITE|GRANITE|ROCK|CONGLOMERATE|"
        "QUARTZITE|SCHIST|TUFF)\\b"));
    if (!description)
        return QStringLiteral("soil");
    // With "Firm CLAY with gravel of sandstone" only CLAY is searched, which gives soil; a search
    // of the whole text would find SANDSTONE and give rock.
    const QString words = mainConstituent(*description).value_or(description->toUpper());
    // Fill is tested before rock, so "SANDSTONE FILL" is fill.
    if (fill.match(words).hasMatch())
        return QStringLiteral("fill");
    if (rock.match(words).hasMatch())
        return QStringLiteral("rock");
    return QStringLiteral("soil");
}

// Makes a pattern name of the legend: a run of blanks and hyphens becomes one underscore, so "CLAY
// - SILTY" gives clay_silty. A result of more than 40 characters is dropped, not cut.
Text graphicPattern(const Text& legend) {
    if (!legend)
        return std::nullopt;
    static const QRegularExpression runs(QStringLiteral("[\\s-]+"));
    QString pattern = legend->toLower().replace(runs, QStringLiteral("_"));
    return pattern.size() > 40 ? Text() : Text(pattern);
}

Json stratum(const Cells& c) {
    Fields f;
    const Text description = c.text(u"GEOL_DESC");
    const Text classification = c.text(u"GEOL_1SCL");
    Text unit = c.text(u"GEOL_GEOL");
    // A unit that merely repeats the classification code says nothing new, so GEOL_FORM takes its
    // place, even if that leaves no unit. An absent GEOL_GEOL does not bring GEOL_FORM in.
    if (unit && unit == classification)
        unit = c.text(u"GEOL_FORM");
    f.put("top_depth", c.number(u"GEOL_TOP"));
    f.put("bottom_depth", c.number(u"GEOL_BASE"));
    f.put("description", description);
    f.put("graphic_pattern", graphicPattern(c.text(u"GEOL_LEG")));
    f.put("classification_code", classification);
    f.put("geology_unit", unit);
    f.put("geology_unit_2", c.text(u"GEOL_GEO2"));
    f.put("remarks", c.text(u"GEOL_REM"));
    f.put("material_type", Text(materialType(description)));
    f.put("boundary_type", "solid");
    return f.take();
}

// The sample's type from its SAMP_TYPE code ("disturbed" for a code of no type of ours
// and for none), and the code as the file gave it, none included, with its description
// and the type it was read as, so that the AGS file written later gives back what the
// file gave while the sample keeps that type.
void readSampleType(const Text& code, const QHash<QString, QString>& descriptions, Fields& f) {
    const QString type = TypeCodes::sampleType(code.value_or(QString())).value_or(QStringLiteral("disturbed"));
    f.put("sample_type", Text(type));
    // The type is kept beside the code so that it can be seen later whether the sample still has
    // the type it was read as; "code" is missing when the file gave none.
    Json ags{{"type", type.toStdString()}};
    if (code) {
        ags["code"] = code->toStdString();
        // The descriptions are keyed in lower case, so the code must be lowered for the look-up.
        if (const QString description = descriptions.value(code->toLower()); !description.isEmpty())
            ags["description"] = description.toStdString();
    }
    f.put("ags_type", std::move(ags));
}

Json sample(const Cells& c, const QHash<QString, QString>& types) {
    Fields f;
    Text number = c.text(u"SAMP_REF");
    if (!number)
        number = c.text(u"SAMP_ID");
    // With neither reference nor identifier, the number is made from the cells as written: type U
    // at 1.50 gives "U1.50", trailing zero kept. "S" stands in when the SAMP_TYPE heading is
    // absent, not when its cell is empty.
    if (!number)
        number = c.raw(u"SAMP_TYPE").value_or(QStringLiteral("S")) + c.raw(u"SAMP_TOP").value_or(QString());
    f.put("sample_number", number);
    readSampleType(c.text(u"SAMP_TYPE"), types, f);
    f.put("top_depth", c.number(u"SAMP_TOP"));
    f.put("bottom_depth", c.number(u"SAMP_BASE"));
    f.put("recovery_percent", c.number(u"SAMP_RECV"));
    f.put("remarks", c.text(u"SAMP_REM"));
    // The sample's unique identifier in the file, written back as it was read.
    f.put("ags_sample_id", c.text(u"SAMP_ID"));
    return f.take();
}

Json spt(const Cells& c) {
    Fields f;
    std::optional<Json> blows = Json::array();
    // Adds the six increments in pairs: 2, 3, 4, 4, 5, 6 give blows of 5, 8 and 11. One missing
    // increment discards them all and ends the loop, so a partial set is never stored as a result.
    for (int pair = 0; pair < 3 && blows; ++pair) {
        const Number first = c.number(QStringLiteral("ISPT_INC%1").arg(2 * pair + 1));
        const Number second = c.number(QStringLiteral("ISPT_INC%1").arg(2 * pair + 2));
        if (!first || !second)
            blows.reset();
        else
            blows->push_back(static_cast<long long>(kit::roundHalfAway(*first) + kit::roundHalfAway(*second)));
    }
    f.put("test_type", "SPT");
    f.put("depth", c.number(u"ISPT_TOP"));
    // The reported N value is read just when the blows are incomplete; a full set of blows is
    // stored without it.
    if (!blows)
        f.put("result_value", c.number(u"ISPT_NVAL"));
    else
        f.put("result_data", Json{{"blows", *blows},
                                  {"penetrations_mm", {150, 150, 150}},
                                  {"observations", {"normal", "normal", "normal"}}});
    // ISPT_REP comes first; ISPT_REM is used when that is blank or absent.
    Text remarks = c.text(u"ISPT_REP");
    f.put("remarks", remarks ? remarks : c.text(u"ISPT_REM"));
    return f.take();
}

Json vane(const Cells& c) {
    Fields f;
    const Number peak = c.number(u"IVAN_IVAN");
    const Number remoulded = c.number(u"IVAN_IVAR");
    // The peak goes both here and into result_value, while the remoulded strength has no other
    // place. With neither given, the empty object is still entered.
    Json data = Json::object();
    if (peak)
        data["peak_strength_kpa"] = *peak;
    if (remoulded)
        data["remoulded_strength_kpa"] = *remoulded;
    f.put("test_type", "VST");
    f.put("depth", c.number(u"IVAN_DPTH"));
    f.put("result_value", peak);
    f.put("result_unit", "kPa");
    f.put("result_data", std::move(data));
    f.put("remarks", c.text(u"IVAN_REM"));
    return f.take();
}

// A single reading with no further data, so result_value carries the whole result.
Json penetrometer(const Cells& c) {
    Fields f;
    f.put("test_type", "PP");
    f.put("depth", c.number(u"IPEN_DPTH"));
    f.put("result_value", c.number(u"IPEN_IPEN"));
    f.put("result_unit", "kPa");
    f.put("remarks", c.text(u"IPEN_REM"));
    return f.take();
}

Json boringMethod(const Cells& c, const QHash<QString, QString>& abbreviations) {
    static const std::pair<const char*, const char*> methods[] = {
        {"ADT", "Auger drilling"},           {"AD/T", "Auger drilling, TC bit"}, {"AD/V", "Auger drilling, V bit"},
        {"SFA", "Solid flight auger"},       {"HA", "Hand auger"},               {"WB", "Washbore"},
        {"NMLC", "NMLC rock coring"},        {"HMLC", "HMLC rock coring"},       {"HQ", "HQ wireline coring"},
        {"PQ", "PQ wireline coring"},        {"NQ", "NQ wireline coring"},       {"HQ3", "HQ3 triple tube coring"},
        {"NQ3", "NQ3 triple tube coring"},   {"PQ3", "PQ3 triple tube coring"},  {"EXC", "Excavator"},
    };
    const Text code = c.text(u"HDPH_TYPE");
    Text name;
    if (code) {
        // Compares whole codes without regard to case, so HQ does not match HQ3. The fixed names
        // win over the file's own ABBR description, which serves for codes not listed here.
        for (const auto& [methodCode, description] : methods)
            if (code->compare(QLatin1String(methodCode), Qt::CaseInsensitive) == 0) {
                name = QString::fromLatin1(description);
                break;
            }
        if (!name && abbreviations.contains(code->toLower()))
            name = abbreviations.value(code->toLower());
    }
    Fields f;
    f.put("top_depth", c.number(u"HDPH_TOP"));
    f.put("bottom_depth", c.number(u"HDPH_BASE"));
    // The code stays as the file spelled it, even where the name was found by another case: "hq"
    // keeps "hq" beside "HQ wireline coring". An unknown code is stored without a name.
    f.put("method_code", Text(code.value_or(QStringLiteral("other"))));
    f.put("method_name", name);
    f.put("diameter_mm", c.number(u"HDPH_DIAM"));
    f.put("equipment", c.text(u"HDPH_EXC"));
    f.put("remarks", c.text(u"HDPH_REM"));
    return f.take();
}

// `run` is the hole's own count from 1, kept by the caller, because a row cannot tell its place
// among the runs.
Json coreRun(const Cells& c, int run) {
    Fields f;
    f.put("run_number", Text(QStringLiteral("R%1").arg(run)));
    f.put("top_depth", c.number(u"CORE_TOP"));
    f.put("bottom_depth", c.number(u"CORE_BASE"));
    f.put("tcr_percent", c.number(u"CORE_PREC"));
    f.put("scr_percent", c.number(u"CORE_SREC"));
    f.put("rqd_percent", c.number(u"CORE_RQD"));
    f.put("boundary_type", "solid");
    f.put("remarks", c.text(u"CORE_REM"));
    return f.take();
}

Json discontinuity(const Cells& c) {
    Fields f;
    f.put("depth", c.number(u"DISC_TOP"));
    f.put("end_depth", c.number(u"DISC_BASE"));
    // A type that TypeCodes does not know becomes "other"; the file's own code is not kept in the
    // record.
    f.put("defect_type", Text(TypeCodes::defectType(c.raw(u"DISC_TYPE").value_or(QString())).value_or("other")));
    f.put("angle_deg", c.number(u"DISC_DIP"));
    f.put("dip_direction_deg", c.number(u"DISC_DIR"));
    f.put("defect_set", c.text(u"DISC_SET"));
    f.put("remarks", c.text(u"DISC_REM"));
    return f.take();
}

Json weatheringBand(const Cells& c) {
    Fields f;
    const Text grade = c.text(u"WETH_GRAD");
    f.put("top_depth", c.number(u"WETH_TOP"));
    f.put("bottom_depth", c.number(u"WETH_BASE"));
    // Raised to capitals so that one grade is stored in one spelling; a missing grade is not
    // entered.
    f.put("weathering", grade ? Text(grade->toUpper()) : Text());
    f.put("remarks", c.text(u"WETH_REM"));
    return f.take();
}

Json groundwater(const Cells& c) {
    Fields f;
    f.put("depth", c.number(u"WSTG_DPTH"));
    f.put("observation_type", "encountered");
    f.put("observed_at", c.date(u"WSTG_DTIM"));
    f.put("remarks", c.text(u"WSTG_REM"));
    return f.take();
}

Json comment(const Cells& c) {
    Fields f;
    f.put("top_depth", c.number(u"DETL_TOP"));
    f.put("bottom_depth", c.number(u"DETL_BASE"));
    f.put("category", "geology");
    f.put("comment", c.text(u"DETL_DESC"));
    return f.take();
}

// The draft's holes by key, in the order first met.
class Holes {
public:
    // Finds the row's hole or adds it, with the identifier as first spelled. A hole met first
    // outside LOCA starts with an empty header and `listed` false. The reference lasts until
    // another hole is added, since the vector may then move its elements.
    ImportHole& of(const AgsRow& row) {
        const QString id = row.value(u"LOCA_ID").value_or(QString());
        const QString key = ImportHole::key(id);
        auto found = index_.constFind(key);
        if (found != index_.constEnd())
            return holes_[*found];
        // The size before push_back is the position the new hole will have, so the index must be
        // written first. Positions stay valid when the vector grows; pointers would not.
        index_.insert(key, holes_.size());
        holes_.push_back({.identifier = id.trimmed(), .header = Json::object(), .records = Json::object(), .listed = false});
        return holes_.back();
    }
    // The record that `build` makes of the row's cells, with the reasons for any value left out.
    template <typename Build>
    void add(const AgsRow& row, const char* table, Build&& build) {
        const Cells cells(row);
        // The builder runs before noted() looks at the reasons it left in `cells`. The first
        // record of a table finds a null there, which push_back turns into an array.
        of(row).records[table].push_back(cells.noted(build(cells)));
    }
    // The same for every row of the group.
    template <typename Build>
    void addAll(const AgsFile& file, QStringView group, const char* table, Build&& build) {
        for (const AgsRow& row : file.rows(group))
            add(row, table, build);
    }
    std::vector<ImportHole>& all() { return holes_; }

private:
    std::vector<ImportHole> holes_;
    QHash<QString, size_t> index_;
};

// The ABBR group's descriptions of the codes under one heading, by code trimmed and in
// lower case; a later row of a code overwrites an earlier one.
QHash<QString, QString> abbreviationsOf(const AgsFile& file, QStringView heading) {
    QHash<QString, QString> descriptions;
    for (const AgsRow& row : file.rows(u"ABBR")) {
        const Cells cells(row);
        const Text code = cells.text(u"ABBR_CODE");
        const Text description = cells.text(u"ABBR_DESC");
        // ABBR holds the codes of many headings, so the row's own heading is compared first,
        // exactly as it stands; a row without a code or a description is passed over.
        if (cells.raw(u"ABBR_HDNG") == heading && code && description)
            descriptions.insert(code->toLower(), *description);
    }
    return descriptions;
}

// The hole's type from its LOCA_TYPE code, and the code itself (none included) with its
// description and the type it was read as, so that the AGS file written later gives the
// code back, or none, while the hole keeps that type.
void readHoleType(const Text& code, const QHash<QString, QString>& descriptions, Fields& f) {
    if (!code) {
        // Shown as a borehole, as every hole of no type is; written back without a type.
        f.put("location_type", "borehole");
        f.put("ags_type", Json{{"type", "borehole"}});
        return;
    }
    const QString description = descriptions.value(code->toLower());
    // The description helps where the code itself is not in the known list, so it has to be looked
    // up first.
    const QString type = holeTypeOfAgsCode(*code, description);
    f.put("location_type", Text(type));
    Json ags{{"code", code->toStdString()}, {"type", type.toStdString()}};
    if (!description.isEmpty())
        ags["description"] = description.toStdString();
    f.put("ags_type", std::move(ags));
}

void readLocation(const Cells& c, const QHash<QString, QString>& holeTypes, Json& header) {
    Fields f;
    readHoleType(c.text(u"LOCA_TYPE"), holeTypes, f);
    f.put("easting", c.number(u"LOCA_NATE"));
    f.put("northing", c.number(u"LOCA_NATN"));
    f.put("latitude", c.degrees(u"LOCA_LAT"));
    f.put("longitude", c.degrees(u"LOCA_LON"));
    f.put("ground_level", c.number(u"LOCA_GL"));
    f.put("final_depth", c.number(u"LOCA_FDEP"));
    f.put("started_at", c.date(u"LOCA_STAR"));
    f.put("completed_at", c.date(u"LOCA_ENDD"));
    f.put("remarks", c.text(u"LOCA_REM"));
    const Json fields = f.take();
    // Merges entry by entry instead of replacing the header: a LOCA row with no ground level
    // leaves the level that an earlier row of the same hole gave.
    for (const auto& [key, value] : fields.items())
        header[key] = value;
    if (const Text termination = c.text(u"LOCA_TERM")) {
        // Needs the location_type merged just above to choose the object. The assignment replaces
        // the whole object, so anything else to go into it, such as the coring break, must be
        // added afterwards.
        const char* data = header.value("location_type", "") == "trial_pit" ? "test_pit_data" : "borehole_data";
        header[data] = Json{{"termination_reason", termination->toStdString()}};
    }
}

// Sets the depth where coring begins to the least top depth among the hole's coring methods: tops
// of 9.0 and 6.2 give 6.2. Trial pits and holes without boring methods are left alone.
void setCoringBreak(ImportHole& hole) {
    if (hole.header.value("location_type", "") == "trial_pit" || !hole.records.contains("boring_methods"))
        return;
    std::optional<double> least;
    for (const Json& method : hole.records["boring_methods"]) {
        const Json none;
        const Number top = method.contains("top_depth") ? kit::readNumber(method["top_depth"]) : std::nullopt;
        // A method without a top depth cannot place the break and is passed over; a missing code
        // or name is handed on as null.
        if (top && TypeCodes::isCoringMethod(method.value("method_code", none), method.value("method_name", none)))
            least = least ? std::min(*least, *top) : *top;
    }
    if (!least)
        return;
    // The header may have no borehole_data yet, in which case [] adds a null that is then made an
    // object; a termination reason already there is kept.
    Json& data = hole.header["borehole_data"];
    if (!data.is_object())
        data = Json::object();
    // A depth that is already given stands.
    if (!data.contains("corehole_break_depth") || data["corehole_break_depth"].is_null())
        data["corehole_break_depth"] = *least;
}

} // namespace

ImportDraft ImportDraft::fromAgs(const AgsFile& file) {
    Holes holes;
    const QHash<QString, QString> holeTypes = abbreviationsOf(file, u"LOCA_TYPE");
    QHash<QString, int> locaLine; // the first LOCA row of each hole key
    // First of all groups, so that the draft follows the order of the LOCA rows and a hole known
    // just from other groups comes after them.
    for (const AgsRow& row : file.rows(u"LOCA")) {
        const Cells cells(row);
        if (!cells.text(u"LOCA_ID"))
            continue;
        // The reference may be held through the loop body because nothing there adds another hole.
        ImportHole& hole = holes.of(row);
        const QString key = ImportHole::key(hole.identifier);
        // Matched by key, so "BH-1" and "bh1" on two rows count as the same hole; the line named
        // first is that of its first LOCA row.
        if (const auto first = locaLine.constFind(key); first != locaLine.constEnd())
            hole.notes << QStringLiteral("LOCA rows on lines %1 and %2 both name this hole: line %2's values are taken, "
                                         "line %1's only where line %2 has none.")
                              .arg(*first)
                              .arg(row.line());
        else
            locaLine.insert(key, row.line());
        // Tells a hole with a LOCA row from one that was made by a record row alone.
        hole.listed = true;
        readLocation(cells, holeTypes, hole.header);
        // A header has no record to carry the reasons, so they become notes of the hole; those of
        // the other groups travel inside their records.
        for (const QString& reason : cells.unread())
            hole.notes << reason + QStringLiteral("; the hole comes in without it.");
    }
    holes.addAll(file, u"GEOL", "strata", [](const Cells& c) { return stratum(c); });
    const QHash<QString, QString> sampleTypes = abbreviationsOf(file, u"SAMP_TYPE");
    holes.addAll(file, u"SAMP", "samples", [&](const Cells& c) { return sample(c, sampleTypes); });
    // ISPT, IVAN and IPEN share the "tests" table, in this order; test_type tells them apart.
    holes.addAll(file, u"ISPT", "tests", [](const Cells& c) { return spt(c); });
    holes.addAll(file, u"IVAN", "tests", [](const Cells& c) { return vane(c); });
    holes.addAll(file, u"IPEN", "tests", [](const Cells& c) { return penetrometer(c); });

    const QHash<QString, QString> abbreviations = abbreviationsOf(file, u"HDPH_TYPE");
    holes.addAll(file, u"HDPH", "boring_methods", [&](const Cells& c) { return boringMethod(c, abbreviations); });
    // After HDPH, whose records it reads, and after LOCA, which gives the type and may have set
    // borehole_data.
    for (ImportHole& hole : holes.all())
        setCoringBreak(hole);

    QHash<QString, int> runs;
    for (const AgsRow& row : file.rows(u"CORE")) {
        // Counts by key and not by row, so the runs are numbered per hole even where the CORE rows
        // of several holes are mixed.
        const int run = ++runs[ImportHole::key(row.value(u"LOCA_ID").value_or(QString()))];
        holes.add(row, "core_runs", [run](const Cells& c) { return coreRun(c, run); });
    }
    holes.addAll(file, u"DISC", "discontinuities", [](const Cells& c) { return discontinuity(c); });
    holes.addAll(file, u"WETH", "weathering_bands", [](const Cells& c) { return weatheringBand(c); });
    holes.addAll(file, u"WSTG", "groundwater", [](const Cells& c) { return groundwater(c); });
    holes.addAll(file, u"DETL", "comments", [](const Cells& c) { return comment(c); });

    // The project's identifier and its other fields in the file, kept with each hole for
    // the AGS file written later.
    Text projectId;
    Json project = Json::object();
    for (const AgsRow& row : file.rows(u"PROJ")) {
        const Cells cells(row);
        // Stops once a row has given an identifier. Rows before it still add their fields, and a
        // later one overwrites the same field.
        if (projectId)
            break;
        projectId = cells.text(u"PROJ_ID");
        for (const char16_t* heading : {u"PROJ_NAME", u"PROJ_LOC", u"PROJ_CLNT", u"PROJ_CONT", u"PROJ_ENG", u"PROJ_MEMO"})
            if (const Text value = cells.text(heading))
                project[QString::fromUtf16(heading).toStdString()] = value->toStdString();
    }
    ImportDraft draft;
    // A hole with a blank identifier is left out together with its records. The others are moved,
    // so `holes` is not to be used after this loop.
    for (ImportHole& hole : holes.all())
        if (!hole.identifier.isEmpty()) {
            if (projectId)
                hole.header["ags_project_id"] = projectId->toStdString();
            if (!project.empty())
                hole.header["ags_project"] = project;
            draft.holes.push_back(std::move(hole));
        }

    // The groups read above, and those such as TRAN or DICT that hold no hole records, so that the
    // user is not told of them. A newly supported group must be added here, or it is still
    // reported as not brought in.
    static const QStringList known{"LOCA", "GEOL", "SAMP", "ISPT", "IVAN", "IPEN", "HDPH", "CORE", "DISC", "WETH",
                                   "WSTG", "DETL", "PROJ", "TRAN", "UNIT", "TYPE", "ABBR", "DICT", "FILE"};
    QStringList left;
    for (const QString& group : file.groups())
        if (!known.contains(group))
            left << group;
    if (!left.isEmpty())
        draft.messages << notBroughtIn(left);
    return draft;
}

ImportDraft ImportDraft::fromCorvek(const Json& document, const QStringList& messages) {
    // Keys copied into the header as they stand. They are checked before the tables, so whatever
    // is listed here is never taken for a table of records.
    static const std::vector<std::string> headerKeys{
        "location_type", "status",   "started_at", "completed_at", "ground_level",  "final_depth",  "drilling_method",
        "easting",       "northing", "latitude",   "longitude",    "contractor",    "remarks",      "borehole_data",
        "test_pit_data"};
    ImportDraft draft;
    draft.messages = messages;
    QStringList unknown;
    const Json empty = Json::object();
    // A document that is not an object is read as one without locations and gives a draft without
    // holes.
    for (const Json* location : kit::objectsIn(document.is_object() ? kit::listAt(document, "locations") : empty)) {
        const Json id = location->value("identifier", Json());
        // An identifier stored as a number is accepted and turned into text; a missing or null one
        // is blank, and the location is skipped below.
        const QString identifier = (id.is_string() ? kit::toQString(id.get<std::string>()) : id.is_null() ? QString() : kit::jsonText(id)).trimmed();
        if (identifier.isEmpty())
            continue;
        // Every location makes a hole of its own; unlike the AGS way, equal identifiers are not
        // merged here.
        ImportHole hole{identifier, Json::object(), Json::object()};
        for (const auto& [key, value] : location->items()) {
            if (std::find(headerKeys.begin(), headerKeys.end(), key) != headerKeys.end()) {
                if (!value.is_null())
                    hole.header[key] = value;
                continue;
            }
            // Other single values and empty arrays hold no records, so they are passed over
            // without a message.
            if (!value.is_array() || value.empty())
                continue;
            const QString table = kit::toQString(key);
            if (!isRecordKindKey(table)) {
                // Several locations may carry the same unknown table; it is named once.
                if (!unknown.contains(table))
                    unknown << table;
                continue;
            }
            Json rows = Json::array();
            for (const Json* record : kit::objectsIn(value)) {
                Json copy = Json::object();
                // The stored id and uuid are not copied, so a record comes in without the identity
                // it had in the document. Nulls are dropped, which makes "no value" look the same
                // as in AGS records.
                for (const auto& [field, fieldValue] : record->items())
                    if (!fieldValue.is_null() && field != "id" && field != "uuid")
                        copy[field] = fieldValue;
                rows.push_back(std::move(copy));
            }
            hole.records[key] = std::move(rows);
        }
        draft.holes.push_back(std::move(hole));
    }
    // Added after the caller's own messages, which keep their place at the front.
    if (!unknown.isEmpty())
        draft.messages << notBroughtIn(unknown);
    return draft;
}

} // namespace drelk
