#pragma once
// What the project tree shows of a hole's document, decoded once per version of it: the
// tree is rebuilt on every keystroke of the search while the holes stay the same, and
// decoding 10,000 documents each time would take most of the frame.

#include "app/data/rows_on_device.h"

#include <QString>
#include <unordered_map>

namespace drelk {

struct HoleFacts {
    QString id; // the row's, "hole:" + uuid
    QString identifier;
    QString lowered; // the identifier lower-cased, for the search
    QString depth; // the final depth as the row shows it
    bool trialPit = false;
    bool locked = false;
};

class HoleFactsCache {
public:
    // The facts of the hole's current document; decodes it only when it changed. The
    // reference stays valid until prune().
    const HoleFacts& of(const LocationOnDevice& hole);
    // Forgets holes not asked for since the last call, once they are many.
    void prune();

private:
    struct Entry {
        QString data;
        HoleFacts facts;
        unsigned round = 0;
    };
    std::unordered_map<QString, Entry> entries_; // node-based: a new hole moves no other's facts
    unsigned round_ = 1;
    size_t seen_ = 0;
};

} // namespace drelk
