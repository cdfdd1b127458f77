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
#include <unordered_map>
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
// number in lower case. Read once and indexed, so a caller checking every record of a
// table asks about the others without passing over all of them for every record.
class ContextSiblings {
public:
    ContextSiblings(const QString& table, const kit::Json& siblings);

    // Whether a record other than the one of `own` (none: those without a uuid) has an
    // interval with top < bottom and bottom > top.
    bool overlaps(const std::optional<std::string>& own, double top, double bottom) const;
    // Whether a record other than the one of `own` has the number (in lower case; never
    // for the empty text).
    bool numberTaken(const std::optional<std::string>& own, const QString& number) const;

private:
    // Uuids as small numbers: -1 for no uuid, -2 for no record at all.
    static constexpr int noUuid = -1, noRecord = -2;
    int idOf(const std::optional<std::string>& uuid) const;

    struct Span {
        double top;
        // Of this span and those before it: the deepest bottom and its record's uuid, and
        // the deepest bottom of a record of any other uuid.
        double deepest;
        int deepestId;
        double deepestOther;
    };
    struct Holders {
        int first = noRecord;
        int second = noRecord;
    };
    std::unordered_map<std::string, int> ids_;
    // By top.
    std::vector<Span> spans_;
    // The first two uuids that hold each number.
    std::unordered_map<QString, Holders> numbers_;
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
