/*
 * Answers questions about a hole from a cache keyed by its uuid, decoding the document only when
 * its text differs from the text kept. Each lookup also stamps the entry with the current round.
 * prune() closes that round and may drop entries, so it comes after the references are used.
 */
#include "app/desktop/project_explorer/hole_facts.h"

#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"

namespace drelk {

namespace {

// 12 gives "12.0 m", 12.5 gives "12.50 m".
QString depthText(double depth)
{
    const bool whole = depth == static_cast<double>(static_cast<long long>(depth));
    QString text = QString::number(depth, 'f', whole ? 1 : 2);
    text.append(QLatin1StringView(" m"));
    return text;
}

} // namespace

const HoleFacts& HoleFactsCache::of(const LocationOnDevice& hole)
{
    Entry& entry = entries_[hole.location.uuid];
    if (entry.round != round_) {
        entry.round = round_;
        ++seen_;
    }
    // Text that still shares its buffer matches by pointer alone; other text is compared by
    // content. A new entry's null data never matches.
    const bool same = !entry.data.isNull() && (entry.data.constData() == hole.location.data.constData() ||
                                               entry.data == hole.location.data);
    if (!same) {
        const kit::Json document = kit::decodeDocument(hole.location.data);
        entry.data = hole.location.data;
        if (entry.facts.id.isNull()) {
            entry.facts.id.reserve(5 + hole.location.uuid.size());
            entry.facts.id.append(QLatin1StringView("hole:")).append(hole.location.uuid);
        }
        entry.facts.identifier = kit::textOr(document, "identifier");
        entry.facts.lowered = entry.facts.identifier.toLower();
        entry.facts.depth = depthText(kit::readNumber(document, "final_depth").value_or(0.0));
        entry.facts.trialPit = kit::textOr(document, "location_type") == QLatin1String("trial_pit");
        entry.facts.locked = kit::flag(document, "is_locked");
    }
    return entry.facts;
}

void HoleFactsCache::prune()
{
    // With 10 holes seen this round, nothing is dropped until there are more than 84 entries.
    if (entries_.size() > 2 * seen_ + 64)
        std::erase_if(entries_, [this](const auto& item) { return item.second.round != round_; });
    ++round_;
    seen_ = 0;
}

} // namespace drelk
