#pragma once
// The program's neutral form of holes and records brought in from outside, before they
// are planned against the log: from an AGS 4 file, or from the other product's JSON
// document (in which the server also returns every reading).

#include "core/src/json_fwd.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>
#include <vector>

namespace drelk {

class AgsFile;

struct ImportHole {
    QString identifier; // trimmed, never empty in a finished draft
    kit::Json header;        // hole document fields
    // table key → list of record maps, in the order first added. A record whose source
    // values did not all read keeps the reasons under `unreadKey`, which is never written.
    kit::Json records;
    // What the source says of the hole that the plan passes on: rows that name it twice,
    // header values that did not read.
    QStringList notes {};
    bool listed = true; // the source names the hole itself (a LOCA row), not only its records

    // Upper case with everything but A to Z and 0 to 9 removed: bh-01 and BH 01 give BH01.
    static QString key(const QString& identifier);
};

struct ImportDraft {
    std::vector<ImportHole> holes;
    QStringList messages;

    int recordCount() const;

    static ImportDraft fromAgs(const AgsFile& file);
    // Tables whose key is no record kind are not taken; their keys are named in a
    // "Not brought in" message after the given ones.
    static ImportDraft fromCorvek(const kit::Json& document, const QStringList& messages);
};

// The key of a draft record under which the reasons its source values did not read are
// kept ("GEOL_BASE "abc" on line 12 is not a number").
inline constexpr const char* unreadKey = "_unread";

// True for the key of one of the record kinds ("strata", "samples", ...).
bool isRecordKindKey(const QString& key);

} // namespace drelk
