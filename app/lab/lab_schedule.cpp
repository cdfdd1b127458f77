/*
 * Holds the tick grid as two lists: the chosen tests in column order, and for each ticked sample
 * the ids of its methods. Changes to single cells and whole columns go through set(), which keeps
 * the rule that a sample without ticks has no entry; removeTest() restores that rule itself. The
 * counts and the request body rely on it.
 */
#include "app/lab/lab_schedule.h"

#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace drelk {

// Null stands for a sample without ticks. The pointer leads into the vector, so it must not be
// kept across a call that changes the ticks.
const QStringList* LabSchedule::ticksOf(const QString& sample) const
{
    const auto found = std::find_if(ticks.begin(), ticks.end(), [&](const auto& entry) { return entry.first == sample; });
    return found == ticks.end() ? nullptr : &found->second;
}

bool LabSchedule::ticked(const QString& sample, const QString& method) const
{
    const QStringList* set = ticksOf(sample);
    return set && set->contains(method);
}

std::optional<bool> LabSchedule::column(const QString& method, const QStringList& samples) const
{
    const auto count = std::count_if(samples.begin(), samples.end(), [&](const QString& s) { return ticked(s, method); });
    // Zero is tested before the full count, because with no samples both are 0 and the column
    // would otherwise read as ticked. Two ticked out of three reach the end and give the mixed
    // state.
    if (count == 0)
        return false;
    if (count == samples.size())
        return true;
    return std::nullopt;
}

void LabSchedule::set(const QString& sample, const QString& method, bool on)
{
    auto found = std::find_if(ticks.begin(), ticks.end(), [&](const auto& entry) { return entry.first == sample; });
    if (on) {
        // Insertion may move the vector's storage, so the iterator is replaced by the one insert
        // returns.
        if (found == ticks.end())
            found = ticks.insert(ticks.end(), { sample, {} });
        if (!found->second.contains(method))
            found->second << method;
        return;
    }
    if (found == ticks.end())
        return;
    found->second.removeAll(method);
    // An entry left empty would still be counted by sampleCount() and sent with no methods.
    if (found->second.isEmpty())
        ticks.erase(found);
}

void LabSchedule::setColumn(const QString& method, const QStringList& samples, bool on)
{
    for (const QString& sample : samples)
        set(sample, method, on);
}

void LabSchedule::addTest(const LabMethod& method, const QStringList& samples)
{
    // Adding a test twice therefore leaves ticks the user has since cleared as they are.
    if (std::any_of(columns.begin(), columns.end(), [&](const LabMethod& c) { return c.id == method.id; }))
        return;
    columns.push_back(method);
    setColumn(method.id, samples, true);
}

void LabSchedule::removeTest(const QString& method)
{
    std::erase_if(columns, [&](const LabMethod& c) { return c.id == method; });
    for (auto& entry : ticks)
        entry.second.removeAll(method);
    // Emptied samples are dropped in a second pass, as erasing inside the loop would invalidate
    // its iterators.
    std::erase_if(ticks, [](const auto& entry) { return entry.second.isEmpty(); });
}

int LabSchedule::sampleCount() const { return int(ticks.size()); }

int LabSchedule::itemCount() const
{
    int count = 0;
    for (const auto& entry : ticks)
        count += int(entry.second.size());
    return count;
}

kit::Json LabSchedule::body(const QStringList& samples) const
{
    kit::Json list = kit::Json::array();
    for (const QString& sample : samples) {
        const QStringList* set = ticksOf(sample);
        if (!set)
            continue;
        kit::Json methods = kit::Json::array();
        // Walking the columns instead of the ticks gives column order: columns A, B ticked as B
        // then A are sent as A, B. An id without a column is not sent.
        for (const LabMethod& c : columns)
            if (set->contains(c.id))
                methods.push_back(kit::toStdString(c.id));
        list.push_back(kit::Json { { "sample", kit::toStdString(sample) }, { "methods", std::move(methods) } });
    }
    return list;
}

} // namespace drelk
