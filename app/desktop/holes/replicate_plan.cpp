/*
 * Turns typed identifiers into copies of the source hole and stops at the first kind of refusal:
 * format, repeats, identifiers in use, then the hole rules. The line and button texts are made
 * from the finished plan alone, without reading the input again.
 */
#include "app/desktop/holes/replicate_plan.h"

#include "app/log/log_rules.h"
#include "app/log/replication/replicate.h"

namespace drelk {

namespace {

QString holes(qsizetype count) { return QString::number(count) + (count == 1 ? QStringLiteral(" hole") : QStringLiteral(" holes")); }

} // namespace

ReplicatePlan replicatePlan(const QString& text, const QSet<QString>& existing, const kit::Json& source,
                            bool sameDepth, bool samePosition)
{
    ReplicatePlan plan;
    try {
        plan.identifiers = Replicate::identifiers(text);
    } catch (const IdentifierFormatError& refusal) {
        plan.error = refusal.message();
        return plan;
    }
    QSet<QString> seen;
    for (const QString& identifier : plan.identifiers) {
        const QString key = identifier.toLower();
        // Typing "BH02, bh02" gives "bh02 is typed twice.": the later spelling is the one named.
        if (seen.contains(key)) {
            plan.error = identifier + QStringLiteral(" is typed twice.");
            return plan;
        }
        seen.insert(key);
    }
    QStringList inUse;
    // Gathers every identifier in use before refusing, so one message names them all, as in "BH02,
    // BH03 are already in this log."
    for (const QString& identifier : plan.identifiers)
        if (existing.contains(identifier.trimmed().toLower()))
            inUse << identifier;
    if (!inUse.isEmpty()) {
        plan.error = inUse.join(QStringLiteral(", ")) + (inUse.size() == 1 ? QStringLiteral(" is") : QStringLiteral(" are"))
                     + QStringLiteral(" already in this log.");
        return plan;
    }
    for (const QString& identifier : plan.identifiers) {
        kit::Json hole = Replicate::copy(source, identifier, sameDepth, samePosition);
        const Problems problems = LogRules::location(hole, true);
        if (!problems.empty()) {
            plan.error = identifier + QStringLiteral(": ") + problems.entries().front().second;
            // Drops the copies made so far, so an error never comes with part of the holes; the
            // identifiers stay, and the button still counts them.
            plan.holes.clear();
            return plan;
        }
        plan.holes.push_back(std::move(hole));
    }
    return plan;
}

QString replicateLine(const ReplicatePlan& plan)
{
    if (plan.error)
        return *plan.error;
    const QStringList& ids = plan.identifiers;
    if (ids.isEmpty())
        return {};
    // Twelve are shown in full. Thirteen, BH02 to BH14, are shown as BH02 to BH11, the ellipsis
    // and BH14.
    const QString shown = ids.size() > 12 ? ids.mid(0, 10).join(QStringLiteral(", ")) + QStringLiteral(" … ") + ids.last()
                                          : ids.join(QStringLiteral(", "));
    return holes(ids.size()) + QStringLiteral(": ") + shown;
}

QString replicateButton(const ReplicatePlan& plan)
{
    return plan.identifiers.isEmpty() ? QStringLiteral("Replicate") : QStringLiteral("Make ") + holes(plan.identifiers.size());
}

QString sameDepthLabel(double finalDepth)
{
    return QStringLiteral("Same planned depth (") + QString::number(finalDepth, 'f', 2) + QStringLiteral(" m)");
}

} // namespace drelk
