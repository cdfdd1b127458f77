#pragma once
// The field rules of a hole's log records: one validator per record kind, the context
// rules that need the hole and the other records of the table (final depth, overlaps,
// unique numbers), the rules of a hole's header, and the weathering code normaliser.
//
// Every rule reports through `Problems`: field key (a record key or a dotted path into
// a map of the record) → a short sentence. A later message on a key replaces the
// earlier one, and the key keeps its place. Nothing here throws on a record map.

#include "core/src/json_fwd.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QRegularExpression;

namespace drelk {

class Problems {
public:
    using Entry = std::pair<QString, QString>;

    // Enters a message; replaces the message of a key that has one.
    void set(const QString& key, const QString& message);
    // Enters every message of `other` in its order.
    void merge(const Problems& other);

    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    std::optional<QString> value(const QString& key) const;
    const std::vector<Entry>& entries() const { return entries_; }

    bool operator==(const Problems&) const = default;

private:
    std::vector<Entry> entries_;
};

// The other records of a table as the context rules read them: each record's uuid,
// top and bottom depth (0 when they give no number) and, for core runs and samples, its
// number in lower case. Read once, so a caller checking every record of a table passes
// over plain values instead of reading each record again for every other one.
class ContextSiblings {
public:
    ContextSiblings(const QString& table, const kit::Json& siblings);

    struct Entry {
        std::optional<std::string> uuid;
        double top = 0;
        double bottom = 0;
        QString number;
    };
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

class LogRules {
public:
    LogRules() = delete;

    static Problems stratum(const kit::Json& record);
    static Problems sample(const kit::Json& record, const QStringList& sampleTypes);
    static Problems test(const kit::Json& record);
    static Problems groundwater(const kit::Json& record);
    static Problems boringMethod(const kit::Json& record);
    static Problems comment(const kit::Json& record);
    static Problems coreRun(const kit::Json& record);
    static Problems discontinuity(const kit::Json& record, const QStringList& defectTypes);
    static Problems strengthBand(const kit::Json& record, const QStringList& strengthClasses);
    static Problems weatheringBand(const kit::Json& record);
    static Problems moistureBand(const kit::Json& record);
    static Problems progress(const kit::Json& record);
    static Problems consistencyBand(const kit::Json& record);
    static Problems resistanceBand(const kit::Json& record);
    static Problems returnBand(const kit::Json& record);
    static Problems defectSpacing(const kit::Json& record);
    static Problems installation(const kit::Json& record);

    // One weathering code, or two joined by "/", ignoring case; compiled once.
    static const QRegularExpression& weatheringPattern();
    // Trimmed, upper case, "EW" → "XW" and "FS" → "FR" per part, repeats dropped.
    static QString normaliseWeathering(const QString& weathering);

    // The rules of one record against the hole's final depth (0 for none) and the
    // other records of its table (`siblings`, a list that may hold the record's own
    // stored copy). Callers merge the result over the record's own problems.
    static Problems context(const std::optional<QString>& uuid, const kit::Json& record, const QString& table,
                            const kit::Json& siblings, double finalDepth);
    static Problems context(const std::optional<QString>& uuid, const kit::Json& record, const QString& table,
                            const ContextSiblings& siblings, double finalDepth);
    // The rules of a hole's header map; `isNew` when the hole is being created.
    static Problems location(const kit::Json& hole, bool isNew);
};

} // namespace drelk
