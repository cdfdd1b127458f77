#pragma once
// The tests chosen for a laboratory request and their ticks against the samples: the
// model behind the send dialog's tick grid, its button counts and the request's
// "samples" list. Columns keep the order they were chosen in; a sample is in `ticks`
// only while it has at least one tick.

#include "app/lab/lab_method.h"
#include "core/src/json_fwd.h"

#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace drelk {

class LabSchedule {
public:
    std::vector<LabMethod> columns;
    // Sample uuid → ticked method ids, both in first-ticked order.
    std::vector<std::pair<QString, QStringList>> ticks;

    bool ticked(const QString& sample, const QString& method) const;
    // False when ticked for none (also for no samples), true for all, none when mixed.
    std::optional<bool> column(const QString& method, const QStringList& samples) const;
    void set(const QString& sample, const QString& method, bool on);
    void setColumn(const QString& method, const QStringList& samples, bool on);
    // Nothing when a column of the method's id exists; else the column is appended and
    // ticked for the samples.
    void addTest(const LabMethod& method, const QStringList& samples);
    void removeTest(const QString& method);
    int sampleCount() const;
    int itemCount() const;
    // [{"sample", "methods"}] for the samples with ticks, in the given order, each
    // sample's methods in column order.
    kit::Json body(const QStringList& samples) const;

private:
    const QStringList* ticksOf(const QString& sample) const;
};

} // namespace drelk
