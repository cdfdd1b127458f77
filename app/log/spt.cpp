#include "app/log/spt.h"

#include "app/log/spt_calc.h"
#include "app/log/spt_drives.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <cmath>

namespace drelk {
namespace {

using namespace spt_drives;
using kit::Json;

Json jsonList(const Blows& b)
{
    return Json::array({b[0], b[1], b[2]});
}

Json jsonList(const Penetrations& p)
{
    return Json::array({p[0], p[1], p[2]});
}

Json jsonList(const QStringList& texts)
{
    Json list = Json::array();
    for (const QString& t : texts)
        list.push_back(kit::toStdString(t));
    return list;
}

QString wholeMillimetres(double value)
{
    return QString::number(static_cast<long long>(std::round(value)));
}

} // namespace

Json Spt::typedStop(const Json& m)
{
    const Json& given = kit::listAt(m, "blows");
    if (given.empty() || given.size() > 3)
        return m;
    std::vector<double> counts;
    for (const Json& entry : given) {
        const std::optional<double> n = kit::readNumber(entry);
        if (!n)
            return m;
        counts.push_back(*n);
    }
    const Json& marked = kit::listAt(m, "observations");
    if (marked.size() == 3)
        for (const Json& o : marked)
            if (o != "normal")
                return m;

    const int n = static_cast<int>(counts.size());
    const Json& pens = kit::listAt(m, "penetrations_mm");
    Blows b{};
    Penetrations p{};
    for (int i = 0; i < 3; ++i) {
        b[i] = i < n ? blowCount(counts[i]) : 0;
        if (i < static_cast<int>(pens.size()))
            p[i] = kit::readNumber(pens[i]).value_or(0);
        else
            p[i] = i < n ? 150 : 0;
    }

    std::optional<int> stopping;
    for (int i = 0; i < 3 && !stopping; ++i) {
        double later = 0;
        for (int j = i + 1; j < 3; ++j)
            later += b[j] + p[j];
        if (p[i] < 150 && (b[i] >= 1 || p[i] > 0) && later == 0)
            stopping = i;
    }
    if (!stopping && n < 3)
        stopping = n - 1;

    QStringList o(3, QStringLiteral("normal"));
    if (stopping)
        o[*stopping] = kit::textOr(m, "stop_reason") == QLatin1String("obstruction") ? QStringLiteral("obstruction")
                                                                                     : QStringLiteral("refusal");
    Json out = m;
    out["blows"] = jsonList(b);
    out["penetrations_mm"] = jsonList(p);
    out["observations"] = jsonList(o);
    return out;
}

Json Spt::derive(const Json& resultData)
{
    Json m = typedStop(resultData);
    const std::optional<Blows> b = blows(m);
    if (!b)
        return m;
    const Penetrations p = penetrations(m);
    const QStringList o = observations(m);
    const std::optional<int> s = stop(o);
    const int n = (*b)[1] + (*b)[2];
    const double testPenetration = p[1] + p[2];

    QString notation;
    if (s && ((*b)[*s] > 0 || p[*s] > 0)) {
        notation = QStringLiteral("%1/%2 mm %3").arg((*b)[*s]).arg(wholeMillimetres(p[*s]), o[*s]);
    } else if (s) {
        double before = 0;
        for (int i = 0; i < *s; ++i)
            before += p[i];
        notation = (o[*s] == QLatin1String("obstruction") ? QStringLiteral("Obstruction") : QStringLiteral("Refusal"))
            + QStringLiteral(" at ") + wholeMillimetres(before) + QStringLiteral(" mm");
    } else {
        notation = n == 0 ? QStringLiteral("N=0 (see note)") : QStringLiteral("N=%1").arg(n);
    }

    m["blows"] = jsonList(*b);
    m["penetrations_mm"] = jsonList(p);
    m["observations"] = jsonList(o);
    m["raw_n_value"] = n;
    m["test_penetration_mm"] = testPenetration;
    m["refusal"] = s.has_value();
    m["valid_n_value"] = !s && testPenetration >= 300 && n > 0;
    m["field_notation"] = kit::toStdString(notation);
    return m;
}

std::optional<SptReading> SptReading::of(const Json& record)
{
    const std::optional<double> depth = kit::readNumber(record, "depth");
    if (kit::textOr(record, "test_type") != QLatin1String("SPT") || !depth)
        return std::nullopt;
    const Json data = kit::mapAt(record, "result_data");
    const std::optional<double> endDepth = kit::readNumber(record, "end_depth");
    const std::optional<double> resultValue = kit::readNumber(record, "result_value");

    SptReading r;
    r.uuid = kit::readString(record, "uuid");
    r.depth = *depth;
    Json derived;
    const auto blowsAt = data.find("blows");
    if ((blowsAt == data.end() || !blowsAt->is_array()) && resultValue) {
        // Only N was recorded.
        r.rawN = blowCount(std::round(*resultValue));
        r.endDepth = endDepth.value_or(*depth + 0.45);
        r.label = QStringLiteral("N=%1").arg(r.rawN);
        r.validN = true;
        derived = data;
    } else {
        derived = Spt::derive(data);
        const auto raw = derived.find("raw_n_value");
        if (raw == derived.end() || !raw->is_number())
            return std::nullopt;
        r.rawN = blowCount(raw->get<double>());
        const Penetrations p = spt_drives::penetrations(derived);
        r.endDepth = endDepth.value_or(*depth + (p[0] + p[1] + p[2]) / 1000);
        if (const std::optional<Blows> b = spt_drives::blows(derived)) {
            r.blows.assign(b->begin(), b->end());
            r.penetrationsMm.assign(p.begin(), p.end());
            r.observations = spt_drives::observations(derived);
        }
        r.refusal = kit::flag(derived, "refusal");
        r.stopIndex = spt_drives::stop(r.observations);
        r.label = kit::textOr(derived, "field_notation");
        r.validN = kit::flag(derived, "valid_n_value");
    }
    N60Result corrected = SptCalc::n60(r.rawN, derived, *depth);
    r.n60Factors = std::move(corrected.factors);
    r.n60 = corrected.n60;
    return r;
}

} // namespace drelk
