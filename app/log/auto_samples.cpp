/*
 * Derives a sample from a saved SPT or core run. AutoSamples::sampleFor picks the kind by table
 * and test type, and a helper then checks whether the record gives rise to a sample and fills in
 * its depths, recovery and remark. The sample's number follows from the samples already there, its
 * uuid from the source record. Nothing is stored here; the caller gets the sample or none.
 */
#include "app/log/auto_samples.h"

#include "app/log/log_json.h"
#include "app/log/record_preparation.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <QUuid>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

namespace {

// Clamping comes first, so a recovery longer than the drive, say 500 mm out of 450 mm, is given as
// 100 and not 111.
double recovery(double percent) { return kit::roundHalfAway(std::clamp(percent, 0.0, 100.0), 0); }

std::optional<double> recovered(const Json& record)
{
    return kit::readNumber(kit::mapAt(record, "result_data"), "recovered_mm");
}

std::optional<Json> sptSample(const Json& record, const Json& previous, const QString& uuid, const Json& samples)
{
    const auto mm = recovered(record);
    if (!mm || *mm <= 0)
        return std::nullopt;
    // Just the step from no recovery to some makes a sample. Later edits of a test that already
    // had recovery give none, so correcting 300 mm to 320 mm adds no second sample.
    if (const auto before = recovered(previous); before && *before > 0)
        return std::nullopt;
    const auto depth = kit::readNumber(valueAt(record, "depth"));
    if (!depth)
        return std::nullopt;
    // Without an end depth the drive is taken as 0.45 m long: a test at 3.00 m gets a sample down
    // to 3.45 m.
    const double bottom = kit::readNumber(valueAt(record, "end_depth")).value_or(roundByText(*depth + 0.45, 6));
    const double sampled = (bottom - *depth) * 1000;
    Json sample{{"uuid", AutoSamples::uuidFor(uuid).toStdString()},
                {"sample_number", AutoSamples::next(samples, QStringLiteral("S")).toStdString()},
                {"sample_type", "split_spoon"},
                {"top_depth", *depth},
                {"bottom_depth", bottom}};
    // Guards the division. An end depth at or above the top still gives a sample, but without a
    // recovery. With 360 mm recovered over 450 mm the result is 80.
    if (sampled > 0)
        sample["recovery_percent"] = recovery(*mm / sampled * 100);
    sample["remarks"] = QStringLiteral("From the SPT at %1 m").arg(QString::number(*depth, 'f', 2)).toStdString();
    return sample;
}

std::optional<Json> coreSample(const Json& run, const Json& hole, const QString& uuid, const Json& samples)
{
    // Only the exact value "off" stops core samples; a hole without the setting gets them.
    if (valueAt(kit::mapAt(hole, "borehole_data"), "core_samples") == "off")
        return std::nullopt;
    const auto top = kit::readNumber(valueAt(run, "top_depth"));
    const auto bottom = kit::readNumber(valueAt(run, "bottom_depth"));
    // A run needs both depths and a positive length, as there is no default length to fall back on
    // here.
    if (!top || !bottom || *bottom <= *top)
        return std::nullopt;
    Json sample{{"uuid", AutoSamples::uuidFor(uuid).toStdString()},
                {"sample_number", AutoSamples::next(samples, QStringLiteral("C")).toStdString()},
                {"sample_type", "core"},
                {"top_depth", *top},
                {"bottom_depth", *bottom}};
    if (const auto tcr = kit::readNumber(valueAt(run, "tcr_percent")))
        sample["recovery_percent"] = recovery(*tcr);
    const QString number = valueText(valueAt(run, "run_number")).trimmed();
    sample["remarks"] = (number.isEmpty() ? QStringLiteral("From core run") : QStringLiteral("From core run ") + number)
                            .toStdString();
    return sample;
}

} // namespace

std::optional<Json> AutoSamples::sampleFor(const Json& record, const Json& previous, const Json& hole,
                                           const QString& table, const Json& samples)
{
    const Json& uuid = valueAt(record, "uuid");
    // The sample's uuid is derived from the record's, so a record without one cannot have a
    // sample.
    if (uuid.is_null())
        return std::nullopt;
    const QString source = valueText(uuid);
    if (table == QLatin1String("tests") && valueAt(record, "test_type") == "SPT")
        return sptSample(record, previous, source, samples);
    // Core runs give a sample only when new, that is without a previous state. An SPT may also
    // give one on a later edit, when its recovery is filled in.
    if (table == QLatin1String("core_runs") && previous.is_null())
        return coreSample(record, hole, source, samples);
    return std::nullopt;
}

QString AutoSamples::next(const Json& samples, const QString& prefix)
{
    qlonglong largest = 0;
    if (samples.is_array()) {
        for (const auto& sample : samples) {
            const QString number = valueText(valueAt(sample, "sample_number")).trimmed();
            // The prefix is matched in either case, so "s4" counts among the "S" numbers.
            if (!number.startsWith(prefix, Qt::CaseInsensitive))
                continue;
            const QStringView digits = QStringView(number).mid(prefix.size());
            const bool allDigits = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) {
                return c >= QLatin1Char('0') && c <= QLatin1Char('9');
            });
            // Gaps are not refilled: "S2", "S7" and "S3a" lead to "S8", with "S3a" skipped for its
            // letter. Digits too long for the type convert to 0 and leave the maximum alone.
            if (allDigits)
                largest = std::max(largest, digits.toLongLong());
        }
    }
    return prefix + QString::number(largest + 1);
}

QString AutoSamples::uuidFor(const QString& sourceUuid)
{
    // A version 5 uuid is a hash of namespace and name, so the same record gives the same sample
    // uuid on every device and run. Changing the namespace or the prefix text would break the
    // match with samples already saved.
    static const QUuid urlNamespace(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));
    return QUuid::createUuidV5(urlNamespace, QStringLiteral("kelvorand:sample-of:") + sourceUuid)
        .toString(QUuid::WithoutBraces);
}

} // namespace drelk
