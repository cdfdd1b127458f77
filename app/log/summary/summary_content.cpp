/*
 * Turns the counted figures of a project into ready texts: `SummaryContent::of` fills the title,
 * facts, figures, count blocks and table in the order in which they are to appear. The helpers
 * above it pick the words for a hole type, format days and depths, and sort the rows of a block.
 * `summaryTestNames` builds from the schema the test names in the form that `of` takes, and
 * `summaryPeople` reads names by id from the reference map.
 */
#include "app/log/summary/summary_content.h"

#include "app/log/reference.h"
#include "app/log/region_dates.h"
#include "app/log/record_schema.h"
#include "core/src/json_values.h"
#include "core/src/open_pdf.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

namespace {

// `verb` says how a hole of the type is made and, with `label` in lower case, labels its metres
// figure, as in "excavated (test pits)".
struct TypeWords {
    QString verb;
    QString label;
};

// A type outside the three others counts as a borehole: its own row, labelled "Boreholes".
TypeWords typeWords(const QString& type)
{
    if (type == QLatin1String("trial_pit"))
        return {QStringLiteral("excavated"), QStringLiteral("Test pits")};
    if (type == QLatin1String("cpt"))
        return {QStringLiteral("pushed"), QStringLiteral("CPTs")};
    if (type == QLatin1String("monitoring_well"))
        return {QStringLiteral("drilled"), QStringLiteral("Monitoring wells")};
    return {QStringLiteral("drilled"), QStringLiteral("Boreholes")};
}

QString dayText(const std::optional<QDateTime>& moment)
{
    return moment ? RegionDates::formatDay(*moment) : QString();
}

QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}

// The sort is stable, so rows with equal counts keep the order of `counts`: A 2, B 5, C 2 becomes
// B 5, A 2, C 2. Two keys with the same label stay two rows.
SummaryBlock block(const QString& title, const CountsInOrder<long long>& counts,
    const std::function<QString(const QString&)>& label)
{
    SummaryBlock made{.title = title, .rows = {}};
    for (const auto& [key, count] : counts)
        made.rows.emplace_back(label(key), count);
    std::stable_sort(made.rows.begin(), made.rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return made;
}

} // namespace

// The test for whole metres is exact: 12.0 gives "12.0" and 12.35 gives "12.35", while 12.001 is
// not whole and gives "12.00".
QString summaryMetres(double metres)
{
    const bool whole = std::round(metres) == metres;
    return QString::number(metres, 'f', whole ? 1 : 2);
}

SummaryContent SummaryContent::of(const SummaryProject& project, const ProjectSummary& summary,
    const QHash<QString, QString>& testNames)
{
    SummaryContent content;
    content.title = (project.number + u' ' + project.name).trimmed();
    for (const QString& part : {project.clientName, project.address})
        if (!part.isEmpty())
            content.facts << part;
    if (summary.firstStarted)
        content.facts << dayText(summary.firstStarted) + QStringLiteral(" to ") + dayText(summary.lastFinished);

    content.figures.push_back({QString::number(summary.holes.size()), QStringLiteral("holes")});
    for (const auto& [type, metres] : summary.metresByType) {
        const TypeWords words = typeWords(type);
        content.figures.push_back(
            {summaryMetres(metres) + QStringLiteral(" m"), words.verb + QStringLiteral(" (") + words.label.toLower() + u')'});
    }
    content.figures.push_back({summaryMetres(summary.coredMetres) + QStringLiteral(" m"), QStringLiteral("cored")});
    content.figures.push_back({QString::number(summary.sampleCount()), QStringLiteral("samples")});
    content.figures.push_back({QString::number(summary.testCount()), QStringLiteral("tests")});

    // A copy, since the DCP row may change here and `summary` is read-only. A `dcpCount` above
    // zero replaces the count under "DCP" or adds that row at the end: an entry of 5 with a
    // `dcpCount` of 8 shows 8.
    CountsInOrder<long long> tests = summary.testsByType;
    if (summary.dcpCount > 0) {
        const auto dcp = std::find_if(tests.begin(), tests.end(), [](const auto& e) { return e.first == QLatin1String("DCP"); });
        if (dcp != tests.end())
            dcp->second = summary.dcpCount;
        else
            tests.emplace_back(QStringLiteral("DCP"), summary.dcpCount);
    }
    content.blocks.push_back(block(QStringLiteral("Holes"), summary.holesByType,
        [](const QString& type) { return typeWords(type).label; }));
    content.blocks.push_back(block(QStringLiteral("Samples"), summary.samplesByType, &Vocab::label));
    content.blocks.push_back(block(QStringLiteral("Tests"), tests,
        [&testNames](const QString& code) { return testNames.value(code, code); }));
    content.blocks.push_back(block(QStringLiteral("Logged by"), summary.holesByLogger,
        [](const QString& name) { return name; }));

    // The cells must stand in the order of `columns`. A hole with no cored metres gets an empty
    // cell rather than "0.00".
    for (const SummaryHole& hole : summary.holes)
        content.table.push_back({hole.identifier, Vocab::label(hole.holeType), twoDecimals(hole.finalDepth),
            hole.coredMetres == 0 ? QString() : twoDecimals(hole.coredMetres), QString::number(hole.samples),
            QString::number(hole.tests), dayText(hole.started), hole.loggedBy.value_or(QString()),
            Vocab::label(hole.status)});
    return content;
}

const QStringList& SummaryContent::columns()
{
    static const QStringList names{"Hole", "Type", "Depth (m)", "Cored (m)", "Samples", "Tests", "Started",
        "Logged by", "Status"};
    return names;
}

// The range depends on the order in `columns`: 2 to 5 are depth, cored, samples and tests.
bool SummaryContent::numericColumn(int column)
{
    return column >= 2 && column <= 5;
}

// An entry whose `id` is missing or no number is passed over. Ids are read as double and cut to
// whole numbers, so 7 and 7.0 are the same key, and a repeated id keeps the last name.
QHash<long long, QString> summaryPeople(const Json& reference)
{
    QHash<long long, QString> people;
    const Json& list = kit::listAt(kit::mapAt(reference, "proof_roll"), "people");
    for (const Json* person : kit::objectsIn(list)) {
        const auto id = person->find("id");
        if (id != person->end() && id->is_number())
            people.insert(static_cast<long long>(id->get<double>()), kit::textOr(*person, "name"));
    }
    return people;
}

// A view that shows the default preset also takes away a name set for the same code by an earlier
// view, so the order of types and views decides the result.
QHash<QString, QString> summaryTestNames(const RecordSchema& schema)
{
    QHash<QString, QString> names;
    for (const RecordTypePtr& type : schema.types())
        for (const SchemaView& view : type->views) {
            // The default layout is no name of a test ("General" for DCP, UCS, ...).
            if (type->defaultPreset && view.preset == *type->defaultPreset)
                names.remove(view.value);
            else
                names.insert(view.value, view.preset);
        }
    return names;
}

QString summaryFileName(const QString& number)
{
    return kit::safePdfName((number.isEmpty() ? QStringLiteral("project") : number) + QStringLiteral("-summary.pdf"));
}

} // namespace drelk
