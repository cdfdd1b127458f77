/*
 * Keeps the ordered list of open tabs, the index of the active one and at most one preview tab,
 * whose place the next newly opened document takes over. A choice made in the tree can override
 * which hole counts as active until a tab is shown or switched to. Tabs are matched by document
 * equality, so callers pass documents and not positions. Methods that change this state emit one
 * signal after everything is consistent again, and the whole can be saved as JSON and merged back.
 */
#include "app/desktop/documents_controller.h"

#include "core/src/json_values.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace drelk {

DocumentsController::DocumentsController(QObject* parent)
    : QObject(parent)
{
}

int DocumentsController::indexOf(const DesktopDocument& document) const
{
    auto it = std::find(tabs_.begin(), tabs_.end(), document);
    return it == tabs_.end() ? -1 : int(it - tabs_.begin());
}

std::optional<DesktopDocument> DocumentsController::activeDocument() const
{
    if (active_ < 0 || active_ >= int(tabs_.size()))
        return std::nullopt;
    return tabs_[size_t(active_)];
}

void DocumentsController::show(const DesktopDocument& document, bool keep)
{
    // Showing a tab hands the say over the active hole back to the tabs.
    clearChoice();
    if (const int open = indexOf(document); open >= 0) {
        active_ = open;
        // Opening the preview again with keep makes it permanent; without keep an open tab stays
        // as it was, preview or not.
        if (keep && isPreview(document))
            preview_.reset();
    } else {
        int at = -1;
        if (preview_)
            at = indexOf(*preview_);
        // The preview is replaced in place, even when the new document is to be kept. Otherwise
        // the new tab goes right after the active one, or to the front when the active index is
        // -1.
        if (at >= 0) {
            tabs_[size_t(at)] = document;
        } else {
            at = active_ + 1;
            tabs_.insert(tabs_.begin() + at, document);
        }
        active_ = at;
        preview_ = keep ? std::nullopt : std::optional<DesktopDocument>(document);
    }
    emit changed();
}

void DocumentsController::keep(const DesktopDocument& document)
{
    if (!isPreview(document))
        return;
    preview_.reset();
    emit changed();
}

bool DocumentsController::isPreview(const DesktopDocument& document) const { return preview_ && *preview_ == document; }

void DocumentsController::choose(std::optional<QString> hole, std::optional<QString> log, std::optional<QString> project)
{
    TreeChoice next{.hole = hole, .log = log, .project = project};
    if (next == choice_)
        return;
    // A hole takes precedence, so a log or project given along with it is dropped.
    if (hole) {
        next.log.reset();
        next.project.reset();
    }
    choice_ = std::move(next);
    emit changed();
}

void DocumentsController::activate(int index)
{
    if (index < 0 || index >= int(tabs_.size()) || index == active_)
        return;
    clearChoice();
    active_ = index;
    emit changed();
}

void DocumentsController::next(bool backwards)
{
    const int n = int(tabs_.size());
    if (n < 2)
        return;
    clearChoice();
    // The remainder of a negative number is negative in C++, hence the added n. With three tabs,
    // stepping back from 0 gives (-1 % 3 + 3) % 3 = 2.
    active_ = ((active_ + (backwards ? -1 : 1)) % n + n) % n;
    emit changed();
}

void DocumentsController::close(const DesktopDocument& document)
{
    const int at = indexOf(document);
    if (at < 0)
        return;
    // A hole chosen in the tree would otherwise remain the active location after its tab was
    // closed.
    if (choice_.hole && *choice_.hole == document.locationUuid)
        choice_.hole.reset();
    tabs_.erase(tabs_.begin() + at);
    if (isPreview(document))
        preview_.reset();
    const int n = int(tabs_.size());
    // Keeps the index on the same tab when one before it goes: with tabs A, B, C and C active at
    // 2, closing A gives 1. Closing the active tab leaves the index for its right neighbour, or
    // steps back if it was last. Closing the sole tab gives -1.
    if (active_ >= n || at < active_)
        --active_;
    if (active_ < 0 && n > 0)
        active_ = 0;
    emit changed();
}

void DocumentsController::closeLocation(const QString& locationUuid)
{
    // Each close shifts the list and invalidates iterators, so the search starts over until
    // nothing matches.
    for (;;) {
        auto it = std::find_if(tabs_.begin(), tabs_.end(), [&](const DesktopDocument& d) { return d.locationUuid == locationUuid; });
        if (it == tabs_.end())
            return;
        // Passes a copy, because close still compares the document after erasing it from the list.
        close(DesktopDocument(*it));
    }
}

// The choice in the tree comes before the active tab. A chosen log or project gives no location,
// even if a hole's tab is active.
std::optional<QString> DocumentsController::activeLocation() const
{
    if (choice_.hole)
        return choice_.hole;
    if (choice_.log || choice_.project)
        return std::nullopt;
    auto document = activeDocument();
    if (document && document->isHole())
        return document->locationUuid;
    return std::nullopt;
}

void DocumentsController::restore(const kit::Json& stored, const Exists& exists)
{
    if (!stored.is_object())
        return;
    // Unreadable entries keep an empty slot, because the stored active and preview indices count
    // positions in the stored list. Dropping them here would shift those indices onto other tabs.
    std::vector<std::optional<DesktopDocument>> parsed;
    for (const kit::Json& entry : kit::listAt(stored, "tabs"))
        parsed.push_back(DesktopDocument::fromJson(entry));
    auto entryAt = [&](const char* key) -> std::optional<DesktopDocument> {
        auto it = stored.find(key);
        if (it == stored.end() || !it->is_number_integer())
            return std::nullopt;
        const long long index = it->get<long long>();
        if (index < 0 || index >= (long long)parsed.size())
            return std::nullopt;
        return parsed[size_t(index)];
    };
    const auto storedActive = entryAt("active");
    const auto storedPreview = entryAt("preview");

    std::vector<DesktopDocument> restored;
    for (const auto& document : parsed)
        if (document && exists(*document) && indexOf(*document) < 0
            && std::find(restored.begin(), restored.end(), *document) == restored.end())
            restored.push_back(*document);
    if (restored.empty())
        return;

    const int oldActive = active_;
    // Restored tabs go in front of those opened in the meantime.
    tabs_.insert(tabs_.begin(), restored.begin(), restored.end());
    // A preview already open wins over the stored one, since there can be only one.
    if (storedPreview && !preview_
        && std::find(restored.begin(), restored.end(), *storedPreview) != restored.end())
        preview_ = storedPreview;
    const int activeAt = storedActive ? indexOf(*storedActive) : -1;
    // The stored active tab wins if it is open. Otherwise the tab active before stays so at its
    // shifted place: index 0 with three restored tabs becomes 3. With neither, the first tab is
    // taken.
    active_ = activeAt >= 0 ? activeAt : oldActive >= 0 ? oldActive + int(restored.size()) : 0;
    emit changed();
}

kit::Json DocumentsController::toJson() const
{
    kit::Json tabs = kit::Json::array();
    for (const auto& document : tabs_)
        tabs.push_back(document.toJson());
    kit::Json out = kit::Json::object();
    out["tabs"] = std::move(tabs);
    out["active"] = active_;
    // The preview is stored as a position in the list, or null when there is none, which the
    // reader takes as no preview.
    const int previewAt = preview_ ? indexOf(*preview_) : -1;
    out["preview"] = previewAt >= 0 ? kit::Json(previewAt) : kit::Json(nullptr);
    return out;
}

} // namespace drelk
