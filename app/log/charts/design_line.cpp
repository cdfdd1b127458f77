/*
 * Reads design lines from stored JSON, writes them back, turns typed node text into nodes and
 * decides which charts a line belongs on. Stored data is read leniently: a field that cannot be
 * used falls back or is dropped, and nodes without two numbers are skipped. Typed text is read
 * strictly, so one bad line refuses the whole entry. The keys in parameters() are plain text
 * matched by equality, both for labels and for choosing charts.
 */
#include "app/log/charts/design_line.h"

#include "core/src/json_values.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUuid>
#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

namespace {

// A missing key and a JSON null both give empty text, so fromJson can test for emptiness alone.
QString textOf(const Json& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() || it->is_null() ? QString() : kit::jsonText(*it);
}

} // namespace

const std::vector<std::pair<QString, QString>>& DesignLine::parameters()
{
    // Built once and kept for the life of the program, so the returned reference stays valid for
    // callers that hold it.
    static const std::vector<std::pair<QString, QString>> list{
        {"spt_n", "SPT N"},
        {"spt_n60", "SPT N60"},
        {"spt_n160", "SPT (N1)60"},
        {"moisture_content", "Moisture content (%)"},
        {"liquid_limit", "Liquid limit (%)"},
        {"plastic_limit", "Plastic limit (%)"},
        {"is50", "Is50 (MPa)"},
    };
    return list;
}

QString DesignLine::parameterLabel(const QString& key)
{
    for (const auto& [k, label] : parameters())
        if (k == key)
            return label;
    return key;
}

DesignLine DesignLine::fromJson(const Json& map, int place)
{
    DesignLine line;
    line.uuid = textOf(map, "uuid");
    if (line.uuid.isEmpty()) {
        // A version 5 UUID is computed from the namespace and the name alone, so the same place
        // gives the same id on each read. Place 2 hashes "design_lines/2". Changing the namespace
        // or the name pattern would change the ids of lines stored without one.
        static const QUuid space(QStringLiteral("{5b0e6a52-8f0c-4d8e-9a7e-3c1f2d4b6a10}"));
        line.uuid = QUuid::createUuidV5(space, QStringLiteral("design_lines/%1").arg(place)).toString(QUuid::WithoutBraces);
    }
    line.name = textOf(map, "name");
    line.parameter = textOf(map, "parameter");
    const auto axis = map.find("axis");
    // Only the exact text "rl" selects reduced levels. A missing axis, another type or another
    // spelling such as "RL" reads as depth.
    line.axis = axis != map.end() && axis->is_string() && axis->get<std::string>() == "rl" ? ChartAxis::rl
                                                                                           : ChartAxis::depth;
    // A colour that is not text is no colour: the line draws in ink.
    line.colour = kit::readString(map, "colour");
    for (const Json* node : kit::objectsIn(kit::listAt(map, "nodes"))) {
        const auto z = node->find("z");
        const auto value = node->find("value");
        // The end checks must come first, since z and value are dereferenced after them. A number
        // stored as text, such as "2.0", does not count, and only that node is lost.
        if (z == node->end() || value == node->end() || !z->is_number() || !value->is_number())
            continue;
        line.nodes.push_back({z->get<double>(), value->get<double>()});
    }
    return line;
}

Json DesignLine::toJson() const
{
    Json out = Json::object();
    out["uuid"] = kit::toStdString(uuid);
    out["name"] = kit::toStdString(name);
    out["parameter"] = kit::toStdString(parameter);
    out["axis"] = axis == ChartAxis::rl ? "rl" : "depth";
    // An absent colour leaves the key out instead of writing a null.
    if (colour)
        out["colour"] = kit::toStdString(*colour);
    Json list = Json::array();
    for (const DesignNode& node : nodes)
        list.push_back(Json{{"z", node.z}, {"value", node.value}});
    out["nodes"] = std::move(list);
    return out;
}

bool DesignLine::drawsOn(ChartKind kind) const
{
    // The axis is compared before the parameter, so a moisture line given by RL stays off a
    // moisture chart drawn against depth.
    const ChartKindInfo& info = chartKindInfo(kind);
    if (info.axis != axis)
        return false;
    if (info.parameter && *info.parameter == parameter)
        return true;
    // The index chart takes lines of two parameters, which a single info.parameter cannot express,
    // so both limits are named here.
    return kind == ChartKind::indexDepth &&
           (parameter == QLatin1String("liquid_limit") || parameter == QLatin1String("plastic_limit"));
}

std::optional<std::vector<DesignNode>> DesignLine::parseNodes(const QString& text)
{
    // A run of separators counts as one, so "2.0, 15.0" splits into two pieces. The comma is a
    // separator and never a decimal mark: "2,5 10" gives three pieces and is refused.
    static const QRegularExpression separators(QStringLiteral("[,;\\t ]+"));
    std::vector<DesignNode> nodes;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Blank lines are passed over, so blank text ends as an empty list, which callers can tell
        // from the nullopt of a bad entry.
        if (line.trimmed().isEmpty())
            continue;
        // Pieces blank once trimmed (a carriage return after a blank) are dropped too.
        QStringList pieces;
        for (const QString& piece : line.split(separators, Qt::SkipEmptyParts))
            if (!piece.trimmed().isEmpty())
                pieces << piece;
        if (pieces.size() != 2)
            return std::nullopt;
        const auto z = kit::parseDecimal(pieces[0]);
        const auto value = kit::parseDecimal(pieces[1]);
        if (!z || !value)
            return std::nullopt;
        nodes.push_back({*z, *value});
    }
    return nodes;
}

QString DesignLine::nodesText(const std::vector<DesignNode>& nodes)
{
    QStringList lines;
    // Keeps the stored order, and uses a comma and a line break because parseNodes splits on both.
    for (const DesignNode& node : nodes)
        lines << kit::formatDouble(node.z) + QStringLiteral(", ") + kit::formatDouble(node.value);
    return lines.join(QLatin1Char('\n'));
}

} // namespace drelk
