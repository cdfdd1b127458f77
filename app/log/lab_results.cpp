/*
 * Turns the laboratory JSON of a hole into results grouped by sample uuid, then into display text
 * and table rows. Parsing goes from the outer map through each sample's list down to the single
 * result and its specification, and it is lenient: missing texts get defaults, and values that are
 * not numbers are dropped. The grid text and the sheet rows both look a sample up by uuid, but the
 * rows take in reported results alone, approved or imported.
 */
#include "app/log/lab_results.h"

#include "app/log/log_json.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

namespace {

// Decimals depend on size, two below 10 and one from 10 up, and trailing zeros then go: 1.96 stays
// "1.96", 1.5 goes through "1.50" to "1.5", and 100.04 through "100.0" to "100".
QString labNumber(double value)
{
    // The bound keeps the cast within the range of long long; a larger double would be undefined
    // there.
    if (value == std::trunc(value) && std::abs(value) < 1e15)
        return QString::number(static_cast<long long>(value));
    QString text = QString::number(value, 'f', std::abs(value) >= 10 ? 1 : 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

Json valuesJson(const std::vector<std::pair<QString, double>>& values)
{
    Json out = Json::object();
    for (const auto& [key, value] : values)
        out[key.toStdString()] = value;
    return out;
}

} // namespace

LabSpecification LabSpecification::fromJson(const Json& map)
{
    LabSpecification s;
    s.name = textAt(map, "name").value_or(QStringLiteral("Specification"));
    s.outcome = textAt(map, "outcome").value_or(QString());
    for (const auto& item : kit::listAt(map, "failing"))
        s.failing << valueText(item);
    s.recorded = kit::flag(map, "recorded");
    return s;
}

// An outcome other than the three named here gives nothing, and `line` then shows the summary
// alone.
std::optional<QString> LabSpecification::shortText() const
{
    QString word;
    if (outcome == QLatin1String("compliant"))
        word = QStringLiteral("pass");
    else if (outcome == QLatin1String("non_compliant"))
        word = QStringLiteral("fail");
    else if (outcome == QLatin1String("indeterminate"))
        word = QStringLiteral("not decided");
    else
        return std::nullopt;
    QString text = name + QStringLiteral(": ") + word;
    if (fails() && !failing.isEmpty())
        text += QStringLiteral(" (") + failing.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (!recorded)
        text += QStringLiteral(" (preview)");
    return text;
}

LabResult LabResult::fromJson(const Json& map)
{
    LabResult r;
    const Json& values = valueAt(map, "values");
    if (values.is_object())
        for (auto it = values.begin(); it != values.end(); ++it)
            if (it->is_number())
                r.values.emplace_back(kit::toQString(it.key()), it->get<double>());
    r.test = textAt(map, "test").value_or(QStringLiteral("Test"));
    r.status = textAt(map, "status").value_or(QString());
    r.statusLabel = textAt(map, "status_label").value_or(r.status);
    r.sampleStatus = textAt(map, "sample_status");
    r.summary = textAt(map, "summary");
    r.classificationCode = textAt(map, "classification_code");
    if (const Json& spec = valueAt(map, "specification"); spec.is_object())
        r.specification = LabSpecification::fromJson(spec);
    return r;
}

// The first case that fits wins. An approved or imported result without a summary falls through to
// the later cases, so it can end as "Test: approved" from its label.
QString LabResult::line() const
{
    const bool hasSummary = summary && !summary->isEmpty();
    if (approved() && hasSummary) {
        const auto spec = specification ? specification->shortText() : std::nullopt;
        return spec ? *summary + QStringLiteral(" · ") + *spec : *summary;
    }
    if (imported() && hasSummary)
        return *summary + QStringLiteral(" (report)");
    if (sampleStatus == QStringLiteral("expected"))
        return test + QStringLiteral(": sent, not yet received");
    if (status == QLatin1String("draft"))
        return test + QStringLiteral(": requested");
    return test + QStringLiteral(": ") + statusLabel.toLower();
}

LabResults LabResults::fromJson(const Json& map)
{
    // The presence of the key decides, not its value: a null "samples" still hides "results" and
    // gives no samples.
    const Json& samples = map.is_object() && map.contains("samples") ? valueAt(map, "samples") : valueAt(map, "results");
    LabResults out;
    if (!samples.is_object())
        return out;
    for (auto it = samples.begin(); it != samples.end(); ++it) {
        std::vector<LabResult> list;
        for (const Json* item : kit::objectsIn(*it))
            list.push_back(LabResult::fromJson(*item));
        out.bySample.emplace_back(kit::toQString(it.key()), std::move(list));
    }
    return out;
}

// The pointer leads into `bySample` and is valid until that list changes. Null means an unknown
// sample, which differs from a known one with an empty list.
const std::vector<LabResult>* LabResults::of(const QString& sampleUuid) const
{
    for (const auto& [uuid, list] : bySample)
        if (uuid == sampleUuid)
            return &list;
    return nullptr;
}

// Lists are replaced whole, never joined result by result, so an empty list in `other` clears the
// sample's results. Replaced samples keep their place and new ones go to the end.
LabResults LabResults::merge(const LabResults& other) const
{
    LabResults out = *this;
    for (const auto& entry : other.bySample) {
        auto it = std::find_if(out.bySample.begin(), out.bySample.end(),
                               [&](const SampleResults& e) { return e.first == entry.first; });
        if (it == out.bySample.end())
            out.bySample.push_back(entry);
        else
            it->second = entry.second;
    }
    return out;
}

std::optional<QString> LabResults::cell(const QString& sampleUuid) const
{
    const auto* list = of(sampleUuid);
    if (!list || list->empty())
        return std::nullopt;
    QStringList reported;
    QStringList others;
    for (const auto& result : *list)
        (result.reported() ? reported : others) << result.line();
    return (reported + others).join(QStringLiteral(" | "));
}

// Rows follow the order of `samples`, not that of `bySample`. Samples without results, or whose
// reported results have no values, get no row.
Json LabResults::sheetRows(const Json& samples) const
{
    Json rows = Json::array();
    for (const Json* sample : kit::objectsIn(samples)) {
        const auto* list = of(valueText(valueAt(*sample, "uuid")));
        if (!list)
            continue;
        Json tests = Json::array();
        for (const auto& result : *list)
            if (result.reported() && !result.values.empty())
                tests.push_back({{"test", result.test.toStdString()}, {"values", valuesJson(result.values)}});
        if (tests.empty())
            continue;
        rows.push_back({{"sample_uuid", valueAt(*sample, "uuid")},
                        {"sample_number", valueAt(*sample, "sample_number")},
                        {"top_depth", valueAt(*sample, "top_depth")},
                        {"bottom_depth", valueAt(*sample, "bottom_depth")},
                        {"tests", std::move(tests)}});
    }
    return rows;
}

// The outer loop runs over the table, so its order decides the output: a liquid limit of 45 given
// before a moisture content of 23.4 still yields "MC=23.4%, LL=45%". Names outside the table are
// left out, and of a repeated name the first value counts.
QString labSheetLine(const std::vector<std::pair<QString, double>>& values)
{
    static const std::tuple<const char*, const char*, const char*> known[] = {
        {"moisture_content_percent", "MC", "%"},
        {"liquid_limit_percent", "LL", "%"},
        {"plastic_limit_percent", "PL", "%"},
        {"plasticity_index_percent", "PI", "%"},
        {"linear_shrinkage_percent", "LS", "%"},
        {"fines_percent", "Fines", "%"},
        {"maximum_dry_density_t_m3", "MDD", " t/m³"},
        {"optimum_moisture_content_percent", "OMC", "%"},
        {"reported_cbr_percent", "CBR", "%"},
        {"swell_percent", "Swell", "%"},
        {"ucs_mpa", "UCS", " MPa"},
        {"is50_mpa", "Is50", " MPa"},
        {"emerson_class_number", "EC", ""},
    };
    QStringList pieces;
    for (const auto& [key, label, unit] : known)
        for (const auto& [name, value] : values)
            if (name == QLatin1String(key)) {
                pieces << QLatin1String(label) + QLatin1Char('=') + labNumber(value) + QString::fromUtf8(unit);
                break;
            }
    return pieces.join(QStringLiteral(", "));
}

} // namespace drelk
