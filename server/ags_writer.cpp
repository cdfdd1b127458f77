#include "server/ags_writer.h"

#include "server/ags_standard_abbreviations.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <map>
#include <set>

namespace server {
namespace {

using Json = nlohmann::ordered_json;

std::string text(const Json& document, const char* key)
{
    if (!document.is_object())
        return {};
    const auto found = document.find(key);
    if (found == document.end() || found->is_null())
        return {};
    if (found->is_string())
        return found->get<std::string>();
    if (found->is_number())
        return found->dump();
    return {};
}

const Json* member(const Json& document, const char* key)
{
    if (!document.is_object())
        return nullptr;
    const auto found = document.find(key);
    return found == document.end() ? nullptr : &*found;
}

// A number with `places` decimals, empty when the value is no number.
std::string fixed(const Json& document, const char* key, int places)
{
    const Json* value = member(document, key);
    double number = 0;
    if (value && value->is_number())
        number = value->get<double>();
    else if (value && value->is_string()) {
        try {
            size_t used = 0;
            number = std::stod(value->get<std::string>(), &used);
            if (used != value->get<std::string>().size())
                return {};
        } catch (const std::exception&) {
            return {};
        }
    } else
        return {};
    if (!std::isfinite(number))
        return {};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", places, number);
    return buffer;
}

// A number as it was given, to the thousandth, without trailing zeros (for the type XN);
// empty when the value is no number.
std::string plain(const Json& document, const char* key)
{
    std::string value = fixed(document, key, 3);
    if (value.find('.') != std::string::npos) {
        value.erase(value.find_last_not_of('0') + 1);
        if (value.back() == '.')
            value.pop_back();
    }
    return value == "-0" ? "0" : value;
}

// Degrees as the AGS type DMS writes them: degrees, minutes and seconds to four decimals
// ("-27:28:04.1243"); empty when the value is no number.
std::string dms(const Json& document, const char* key)
{
    const std::string decimal = fixed(document, key, 9);
    if (decimal.empty())
        return {};
    const double degrees = std::stod(decimal);
    // In ten-thousandths of a second, so that rounding carries into the minutes and degrees.
    const long long units = std::llround(std::fabs(degrees) * 3600 * 10000);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s%lld:%02lld:%02lld.%04lld", degrees < 0 && units > 0 ? "-" : "",
                  units / (3600 * 10000), units / (60 * 10000) % 60, units / 10000 % 60, units % 10000);
    return buffer;
}

std::string dateOf(const Json& document, const char* key)
{
    const std::string value = text(document, key);
    return value.size() >= 10 ? value.substr(0, 10) : std::string();
}

struct TypeCode {
    std::string code, description; // description empty: the standard's or the writer's own
};

// The pick-list code of a hole's or a sample's type: the code its file gave (none when it
// gave none), while the row keeps the type it was read as; else the code of its type; a
// type of no code of ours as it stands; none for a row whose type was never given.
TypeCode typeCode(const Json& row, const char* key, const std::map<std::string, std::string>& codes)
{
    const std::string type = text(row, key);
    if (const Json* ags = member(row, "ags_type"); ags && ags->is_object() && text(*ags, "type") == type)
        return {text(*ags, "code"), text(*ags, "description")};
    if (type.empty())
        return {};
    const auto found = codes.find(type);
    return {found == codes.end() ? type : found->second, {}};
}

TypeCode holeType(const Json& location)
{
    static const std::map<std::string, std::string> codes{
        {"borehole", "BH"}, {"trial_pit", "TP"}, {"test_pit", "TP"}, {"cpt", "CPT"}, {"monitoring_well", "WELL"}};
    return typeCode(location, "location_type", codes);
}

TypeCode sampleType(const Json& sample)
{
    static const std::map<std::string, std::string> codes{
        {"disturbed", "D"}, {"bulk", "B"}, {"undisturbed_100", "U"}, {"undisturbed_50", "U"}, {"split_spoon", "SPT"},
        {"core", "C"}, {"push_tube", "TW"}, {"water", "W"}, {"environmental", "ES"}, {"grab", "G"}};
    return typeCode(sample, "sample_type", codes);
}

// The TRAN_AGS version of the project's "AGS files written as" option: AGS4 NZ is
// 4.0.4, every other choice and the default 4.1.1.
std::string agsVersion(const Json& project)
{
    const Json* options = member(project, "log_options");
    return options && text(*options, "ags_edition") == "nz" ? "4.0.4" : "4.1.1";
}

// What the abbreviations this writer uses stand for, for its ABBR group, where the
// standard's list does not say.
const std::map<std::string, std::string>& codeNames()
{
    static const std::map<std::string, std::string> names{
        {"BH", "Borehole"}, {"CPT", "Cone penetration test"}, {"WELL", "Monitoring well"}, {"SPT", "SPT sample"}};
    return names;
}

struct Heading {
    std::string name, unit, type;
};

struct Group {
    std::string name;
    std::vector<Heading> headings;
    std::vector<std::vector<std::string>> rows;
};

class Writer {
public:
    void group(const Group& group)
    {
        if (!out_.empty())
            out_ += "\r\n";
        line({"GROUP", group.name});
        std::vector<std::string> names{"HEADING"}, units{"UNIT"}, types{"TYPE"};
        for (const Heading& heading : group.headings) {
            names.push_back(heading.name);
            units.push_back(heading.unit);
            types.push_back(heading.type);
        }
        line(names);
        line(units);
        line(types);
        for (const auto& row : group.rows) {
            std::vector<std::string> cells{"DATA"};
            cells.insert(cells.end(), row.begin(), row.end());
            line(cells);
        }
    }
    std::string take() { return std::move(out_); }

private:
    // Quoted, inner quotes doubled; line breaks inside a value become blanks.
    void line(const std::vector<std::string>& cells)
    {
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i)
                out_ += ',';
            out_ += '"';
            for (const char c : cells[i]) {
                if (c == '"')
                    out_ += '"';
                out_ += c == '\r' || c == '\n' ? ' ' : c;
            }
            out_ += '"';
        }
        out_ += "\r\n";
    }
    std::string out_;
};

const std::map<std::string, std::string>& unitNames()
{
    static const std::map<std::string, std::string> names{
        {"m", "metre"}, {"%", "percentage"}, {"yyyy-mm-dd", "date"}, {"kPa", "kilopascal"}};
    return names;
}

const std::map<std::string, std::string>& typeNames()
{
    static const std::map<std::string, std::string> names{
        {"ID", "Unique identifier"}, {"X", "Text"}, {"PA", "Text listed in ABBR group"},
        {"2DP", "Value; 2 decimal places"}, {"0DP", "Value; 0 decimal places"}, {"DT", "Date time"},
        {"U", "Value with a variable format"}, {"XN", "Text or numeric value"}};
    return names;
}

} // namespace

std::string agsLeftOutText(const std::vector<std::string>& leftOut)
{
    if (leftOut.empty())
        return {};
    std::string text = "Not in the file: ";
    for (size_t i = 0; i < leftOut.size(); ++i)
        text += (i ? ", " : "") + leftOut[i];
    return text + ".";
}

AgsWritten writeAgs(const AgsSource& source)
{
    // The PROJ_ID of the file the holes were read from, so that a file goes out under the
    // name it came in with; else the investigation's number or the project's (which the
    // server gives); "1" only when none of them gives one.
    const std::string projectId = [&] {
        std::string id;
        for (const AgsHole& hole : source.holes)
            if (id.empty())
                id = text(hole.location, "ags_project_id");
        if (id.empty())
            id = text(source.investigation, "number");
        if (id.empty())
            id = text(source.project, "number");
        return id.empty() ? std::string("1") : id;
    }();
    const std::string version = agsVersion(source.project);
    // A field of the project, else of the PROJ group of the file the holes were read from.
    const auto fromFile = [&](const char* heading) {
        for (const AgsHole& hole : source.holes)
            if (const Json* project = member(hole.location, "ags_project"); project && !text(*project, heading).empty())
                return text(*project, heading);
        return std::string();
    };
    const auto projectField = [&](const char* key, const char* heading) {
        const std::string value = text(source.project, key);
        return value.empty() ? fromFile(heading) : value;
    };
    std::string name = text(source.project, "name");
    if (name.empty())
        name = text(source.investigation, "title");
    if (name.empty())
        name = fromFile("PROJ_NAME");
    const std::string client = projectField("client_name", "PROJ_CLNT");
    const std::string recipient = client.empty() ? std::string("Not stated") : client;
    const Group proj{"PROJ",
                     {{"PROJ_ID", "", "ID"}, {"PROJ_NAME", "", "X"}, {"PROJ_LOC", "", "X"}, {"PROJ_CLNT", "", "X"},
                      {"PROJ_CONT", "", "X"}, {"PROJ_ENG", "", "X"}, {"PROJ_MEMO", "", "X"}},
                     {{projectId, name, projectField("location", "PROJ_LOC"), client, fromFile("PROJ_CONT"),
                       fromFile("PROJ_ENG"), fromFile("PROJ_MEMO")}}};
    const Group tran{"TRAN",
                     {{"TRAN_ISNO", "", "X"}, {"TRAN_DATE", "yyyy-mm-dd", "DT"}, {"TRAN_PROD", "", "X"},
                      {"TRAN_STAT", "", "X"}, {"TRAN_AGS", "", "X"}, {"TRAN_RECV", "", "X"}, {"TRAN_DLIM", "", "X"},
                      {"TRAN_RCON", "", "X"}},
                     {{"1", source.date, "Kelvorand Borehole Logging", "DRAFT", version, recipient, "|", "+"}}};
    Group loca{"LOCA",
               {{"LOCA_ID", "", "ID"}, {"LOCA_TYPE", "", "PA"}, {"LOCA_NATE", "m", "2DP"}, {"LOCA_NATN", "m", "2DP"},
                {"LOCA_GL", "m", "2DP"}, {"LOCA_REM", "", "X"}, {"LOCA_FDEP", "m", "2DP"},
                {"LOCA_STAR", "yyyy-mm-dd", "DT"}, {"LOCA_ENDD", "yyyy-mm-dd", "DT"}, {"LOCA_LAT", "", "DMS"},
                {"LOCA_LON", "", "DMS"}},
               {}};
    Group geol{"GEOL",
               {{"LOCA_ID", "", "ID"}, {"GEOL_TOP", "m", "2DP"}, {"GEOL_BASE", "m", "2DP"}, {"GEOL_DESC", "", "X"},
                {"GEOL_GEOL", "", "X"}, {"GEOL_REM", "", "X"}},
               {}};
    Group samp{"SAMP",
               {{"LOCA_ID", "", "ID"}, {"SAMP_TOP", "m", "2DP"}, {"SAMP_REF", "", "X"}, {"SAMP_TYPE", "", "PA"},
                {"SAMP_ID", "", "ID"}, {"SAMP_BASE", "m", "2DP"}, {"SAMP_REM", "", "X"}},
               {}};
    Group ispt{"ISPT", {{"LOCA_ID", "", "ID"}, {"ISPT_TOP", "m", "2DP"}, {"ISPT_NVAL", "", "0DP"}, {"ISPT_REP", "", "X"}},
               {}};
    // Vane and pocket penetrometer tests, numbered within their hole and depth (IVAN_TESN,
    // IPEN_TESN) so that their keys differ.
    Group ivan{"IVAN",
               {{"LOCA_ID", "", "ID"}, {"IVAN_DPTH", "m", "2DP"}, {"IVAN_TESN", "", "X"}, {"IVAN_IVAN", "kPa", "XN"},
                {"IVAN_IVAR", "kPa", "XN"}, {"IVAN_REM", "", "X"}},
               {}};
    Group ipen{"IPEN",
               {{"LOCA_ID", "", "ID"}, {"IPEN_DPTH", "m", "2DP"}, {"IPEN_TESN", "", "X"}, {"IPEN_IPEN", "kPa", "XN"},
                {"IPEN_REM", "", "X"}},
               {}};
    std::map<std::vector<std::string>, int> testNumbers;
    const auto testNumber = [&](const Group& group, const std::string& hole, const std::string& depth) {
        return std::to_string(++testNumbers[{group.name, hole, depth}]);
    };
    // Descriptions a hole brought with its code, for the ABBR group, the first one a code met.
    std::map<std::pair<std::string, std::string>, std::string> described;
    std::vector<std::string> sampleUuids;      // of the SAMP rows, in their order
    std::map<std::string, size_t> otherTests; // tests of no group written, by type
    for (const AgsHole& hole : source.holes) {
        const Json& location = hole.location;
        const std::string id = text(location, "identifier");
        const TypeCode type = holeType(location);
        if (!type.description.empty())
            described.insert({{"LOCA_TYPE", type.code}, type.description});
        loca.rows.push_back({id, type.code, fixed(location, "easting", 2),
                             fixed(location, "northing", 2), fixed(location, "ground_level", 2),
                             text(location, "remarks"), fixed(location, "final_depth", 2),
                             dateOf(location, "started_at"), dateOf(location, "completed_at"), dms(location, "latitude"),
                             dms(location, "longitude")});
        for (const Json& stratum : hole.strata)
            geol.rows.push_back({id, fixed(stratum, "top_depth", 2), fixed(stratum, "bottom_depth", 2),
                                 text(stratum, "description"), text(stratum, "geology_unit"), text(stratum, "remarks")});
        for (const Json& sample : hole.samples) {
            const TypeCode kind = sampleType(sample);
            if (!kind.description.empty())
                described.insert({{"SAMP_TYPE", kind.code}, kind.description});
            samp.rows.push_back({id, fixed(sample, "top_depth", 2), text(sample, "sample_number"), kind.code,
                                 text(sample, "ags_sample_id"), fixed(sample, "bottom_depth", 2), text(sample, "remarks")});
            sampleUuids.push_back(text(sample, "uuid"));
        }
        for (const Json& test : hole.tests) {
            std::string type = text(test, "test_type");
            for (char& c : type)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const Json* data = member(test, "result_data");
            if (type == "VST" || type == "PP") {
                const std::string depth = fixed(test, "depth", 2);
                std::string peak = plain(test, "result_value");
                if (type == "VST") {
                    if (data && peak.empty())
                        peak = plain(*data, "peak_strength_kpa");
                    ivan.rows.push_back({id, depth, testNumber(ivan, id, depth), peak,
                                         data ? plain(*data, "remoulded_strength_kpa") : std::string(), text(test, "remarks")});
                } else {
                    ipen.rows.push_back({id, depth, testNumber(ipen, id, depth), peak, text(test, "remarks")});
                }
                continue;
            }
            if (type != "SPT") {
                ++otherTests[text(test, "test_type").empty() ? std::string("no type") : text(test, "test_type")];
                continue;
            }
            std::string nValue = fixed(test, "result_value", 0);
            if (data && nValue.empty())
                nValue = fixed(*data, "n60_value", 0);
            std::string reported = data ? text(*data, "field_notation") : std::string();
            if (reported.empty())
                reported = text(test, "remarks");
            ispt.rows.push_back({id, fixed(test, "depth", 2), nValue, reported});
        }
    }
    // SAMP_ID, the sample's identifier unique in the file: the one its file gave, else the
    // hole and the sample's number, else (no number, or one that repeats) its uuid.
    const auto idOf = [](const std::vector<std::string>& row) {
        return !row[4].empty() ? row[4] : row[2].empty() ? std::string() : row[0] + "-" + row[2];
    };
    std::map<std::string, int> sampleIds;
    for (const auto& row : samp.rows)
        ++sampleIds[idOf(row)];
    for (size_t i = 0; i < samp.rows.size(); ++i) {
        const std::string id = idOf(samp.rows[i]);
        samp.rows[i][4] = id.empty() || sampleIds[id] > 1 ? sampleUuids[i] : id;
    }
    std::vector<const Group*> groups{&proj, &tran, &loca};
    for (const Group* group : {&geol, &samp, &ispt, &ivan, &ipen})
        if (!group->rows.empty())
            groups.push_back(group);

    // The UNIT and TYPE groups list what the file uses, their own headings included.
    std::set<std::string> units, types{"X"};
    for (const Group* group : groups)
        for (const Heading& heading : group->headings) {
            if (!heading.unit.empty())
                units.insert(heading.unit);
            types.insert(heading.type);
        }
    Group unit{"UNIT", {{"UNIT_UNIT", "", "X"}, {"UNIT_DESC", "", "X"}}, {}};
    for (const std::string& name : units)
        unit.rows.push_back({name, unitNames().count(name) ? unitNames().at(name) : name});
    Group type{"TYPE", {{"TYPE_TYPE", "", "X"}, {"TYPE_DESC", "", "X"}}, {}};
    for (const std::string& name : types)
        type.rows.push_back({name, typeNames().count(name) ? typeNames().at(name) : name});
    // Every code written under a heading of type PA is listed in ABBR, once; a value that
    // joins codes with "+" (the file's concatenation character) lists each of them.
    Group abbr{"ABBR", {{"ABBR_HDNG", "", "X"}, {"ABBR_CODE", "", "X"}, {"ABBR_DESC", "", "X"}}, {}};
    std::set<std::pair<std::string, std::string>> codes;
    for (const Group* group : groups)
        for (size_t column = 0; column < group->headings.size(); ++column)
            if (group->headings[column].type == "PA")
                for (const auto& row : group->rows)
                    for (size_t start = 0; start < row[column].size();) {
                        const size_t end = std::min(row[column].find('+', start), row[column].size());
                        if (end > start)
                            codes.insert({group->headings[column].name, row[column].substr(start, end - start)});
                        start = end + 1;
                    }
    // A code is described as its file described it, else as the standard's list of the
    // version written does, else by the writer's own words.
    for (const auto& [heading, code] : codes) {
        std::string description = code;
        if (const auto given = described.find({heading, code}); given != described.end())
            description = given->second;
        else if (const auto standard = standardAbbreviation(version, heading, code))
            description = std::string(*standard);
        else if (codeNames().count(code))
            description = codeNames().at(code);
        abbr.rows.push_back({heading, code, description});
    }
    groups.insert(groups.begin() + 2, {&unit, &type});
    if (!abbr.rows.empty())
        groups.insert(groups.begin() + 4, &abbr);

    Writer writer;
    for (const Group* group : groups)
        writer.group(*group);
    AgsWritten written{writer.take(), {}};
    for (const auto& [type, count] : otherTests)
        written.leftOut.push_back(std::to_string(count) + (count == 1 ? " test of type " : " tests of type ") + type);
    return written;
}

} // namespace server
