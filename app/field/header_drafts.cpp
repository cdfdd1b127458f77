/*
 * Stores unsaved header edits in a map by hole uuid. of() finds the set among the owner's direct
 * children or makes one there, so Qt deletes it with the owner.
 */
#include "app/field/header_drafts.h"

namespace drelk {

HeaderDrafts::HeaderDrafts(QObject* owner)
    : QObject(owner)
{
    setObjectName(QStringLiteral("header-drafts"));
}

HeaderDrafts& HeaderDrafts::of(QObject& owner)
{
    // The class has no Q_OBJECT macro, so a plain dynamic_cast does the search that qobject_cast
    // could not.
    for (QObject* child : owner.children())
        if (auto* drafts = dynamic_cast<HeaderDrafts*>(child))
            return *drafts;
    return *new HeaderDrafts(&owner);
}

const HeaderDraft* HeaderDrafts::find(const QString& holeUuid) const
{
    const auto found = drafts_.find(holeUuid);
    return found == drafts_.end() ? nullptr : &found->second;
}

QStringList HeaderDrafts::holes() const
{
    QStringList out;
    for (const auto& [uuid, draft] : drafts_)
        out << uuid;
    return out;
}

void HeaderDrafts::keep(const QString& holeUuid, HeaderDraft draft)
{
    drafts_[holeUuid] = std::move(draft);
}

void HeaderDrafts::drop(const QString& holeUuid)
{
    drafts_.erase(holeUuid);
}

} // namespace drelk
