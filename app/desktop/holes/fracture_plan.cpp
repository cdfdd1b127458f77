/*
 * Decides which worked-out fracture bands get written beside those a person typed, and words the
 * result for the dialog. fracturePlan() takes the computed bands and drops those that clash with a
 * typed one, counting them. The summary and the button text are then derived from that plan, so
 * they agree with what it holds. Nothing here stores anything.
 */
#include "app/desktop/holes/fracture_plan.h"

#include "app/log/fracture_spacing/fracture_spacing.h"
#include "app/log/reference.h"
#include "core/src/json_values.h"

namespace drelk {

namespace {

// Accepts a number or a string holding one. A missing key, another kind of value or unreadable
// text counts as 0.
double depthOf(const kit::Json& record, const char* key)
{
    const auto found = record.find(key);
    if (found == record.end() || !(found->is_number() || found->is_string()))
        return 0;
    return kit::readNumber(*found).value_or(0);
}

bool overlaps(const kit::Json& band, const kit::Json& typed)
{
    // Keeps rounding in the depths from turning a shared edge into an overlap. Bands 1–2 and 2–3
    // do not overlap, as 2 is not below 2 less the slack; 1–2.5 and 2–3 do.
    constexpr double slack = 0.000001;
    return depthOf(band, "top_depth") < depthOf(typed, "bottom_depth") - slack
        && depthOf(typed, "top_depth") < depthOf(band, "bottom_depth") - slack;
}

QString bandsText(qsizetype count) { return QString::number(count) + (count == 1 ? QStringLiteral(" band") : QStringLiteral(" bands")); }

} // namespace

const QStringList& fractureChipTypes()
{
    static const QStringList types{"bedding", "joint", "shear", "fault", "seam", "handling_break", "drilling_break", "other"};
    return types;
}

QSet<QString> defaultLeftOut() { return {QStringLiteral("handling_break"), QStringLiteral("drilling_break")}; }

std::vector<kit::Json> standardDefects(const std::vector<kit::Json>& discontinuities, const Reference& reference)
{
    std::vector<kit::Json> out;
    // Taken by value, so the type is changed on a copy and the caller's records stay as they are.
    for (kit::Json defect : discontinuities) {
        const QString type = kit::textOr(defect, "defect_type");
        QString standard = type;
        for (const WorkspaceDefectType& own : reference.workspaceDefectTypes)
            if (own.key == type) {
                standard = own.behavesAs;
                break;
            }
        defect["defect_type"] = kit::toStdString(standard);
        out.push_back(std::move(defect));
    }
    return out;
}

bool workedOut(const kit::Json& band) { return kit::textOr(band, "source") == QLatin1String("defects"); }

// Bands in existing that were worked out before do not block a new one, since they are to be
// replaced. A band that overlaps two typed bands is counted once in leftOut, as the search stops
// at the first.
FracturePlan fracturePlan(bool byRuns, const std::vector<kit::Json>& runs, const std::vector<kit::Json>& defects,
                          const QSet<QString>& leftOutTypes, double bandLength, const std::vector<kit::Json>& existing)
{
    FracturePlan plan;
    for (kit::Json& band : FractureSpacing::bands(byRuns ? runs : std::vector<kit::Json>{}, defects, leftOutTypes, bandLength)) {
        bool dropped = false;
        for (const kit::Json& typed : existing)
            if (!workedOut(typed) && overlaps(band, typed)) {
                dropped = true;
                break;
            }
        if (dropped)
            ++plan.leftOut;
        else
            plan.bands.push_back(std::move(band));
    }
    return plan;
}

// Expects the same existing bands the plan was made with. For a plan of 4 bands with 1 left out,
// and 3 worked-out and 2 typed bands existing, it gives: 4 bands will be written. 3 worked out
// before will be replaced. 2 typed by hand are kept, and 1 worked-out band that overlaps them is
// left out.
QString fractureSummary(const FracturePlan& plan, const std::vector<kit::Json>& existing)
{
    const auto before = std::count_if(existing.begin(), existing.end(), workedOut);
    const auto typed = qsizetype(existing.size()) - before;
    QStringList sentences{bandsText(qsizetype(plan.bands.size())) + QStringLiteral(" will be written.")};
    if (before > 0)
        sentences << QString::number(before) + QStringLiteral(" worked out before will be replaced.");
    if (typed > 0) {
        QString kept = QString::number(typed) + QStringLiteral(" typed by hand ")
                       + (typed == 1 ? QStringLiteral("is") : QStringLiteral("are")) + QStringLiteral(" kept");
        // Bands are left out only because of typed ones, so this clause belongs inside the typed
        // sentence.
        if (plan.leftOut >= 1)
            kept += QStringLiteral(", and ") + QString::number(plan.leftOut) + QStringLiteral(" worked-out ")
                    + (plan.leftOut == 1 ? QStringLiteral("band that overlaps them is")
                                         : QStringLiteral("bands that overlap them are"))
                    + QStringLiteral(" left out");
        sentences << kept + QStringLiteral(".");
    }
    return sentences.join(QLatin1Char(' '));
}

QString fractureButton(const FracturePlan& plan, bool busy)
{
    return busy ? QStringLiteral("Writing…") : QStringLiteral("Write ") + bandsText(qsizetype(plan.bands.size()));
}

} // namespace drelk
