/*
 * Holds the pane sizes and flags, and moves them to and from the device store as one JSON object.
 * User changes go through a shared helper that applies the change, notifies and restarts a delayed
 * write. Restoring and the two content flags bypass it, since they have nothing to save. A
 * separate function fits the wanted widths into the room a window really has, without altering the
 * stored ones.
 */
#include "app/desktop/desktop_layout.h"

#include "core/src/device_store.h"
#include "core/src/json_values.h"
#include "core/src/ui/detached_task.h"

#include <QPointer>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

const QString layoutKey = QStringLiteral("drelk.desktop_layout");
constexpr std::chrono::milliseconds writeDelay{400};

// A stored number held within the bounds; anything else keeps the current value.
double clampStored(const kit::Json& map, const char* key, double lower, double upper, double current)
{
    // A stored tree width of 900 comes back as 520 and one of 50 as 180, while a text such as
    // "300" is ignored and the current width stays.
    auto it = map.find(key);
    if (it == map.end() || !it->is_number())
        return current;
    return std::clamp(it->get<double>(), lower, upper);
}

} // namespace

DesktopLayout::DesktopLayout(kit::DeviceStore& store, kit::Clock& clock, QObject* parent)
    : QObject(parent), store_(store), clock_(clock)
{
}

DesktopLayout::~DesktopLayout() = default;

// The change runs first, so listeners of the signal already see the new value.
template <class F> void DesktopLayout::set(F&& change)
{
    change();
    emit changed();
    // Storing the new handle replaces the one of an earlier change still waiting, which restarts
    // the delay. The write reads the fields when it runs, so it saves the latest values.
    pendingWrite_ = clock_.after(writeDelay, [this] {
        pendingWrite_.reset();
        write();
    });
}

void DesktopLayout::write()
{
    kit::Json value = kit::Json::object();
    value["tree_width"] = treeWidth_;
    value["log_width"] = logWidth_;
    value["bottom_height"] = bottomHeight_;
    value["tree_visible"] = treeVisible_;
    value["log_visible"] = logVisible_;
    value["bottom_visible"] = bottomVisible_;
    value["bottom_tab"] = kit::toStdString(bottomTab_);
    value["ribbon_collapsed"] = ribbonCollapsed_;
    // Not awaited: the JSON text is complete before the store gets it, so later changes don't
    // affect this write.
    kit::runDetached(store_.write(layoutKey, kit::toQString(kit::dumpJson(value))), "storing the pane layout");
}

QCoro::Task<> DesktopLayout::restore()
{
    // The layout may be destroyed while the store is reading, so no member may be touched after
    // the wait until this pointer has been checked.
    QPointer<DesktopLayout> self(this);
    auto reading = store_.read(layoutKey);
    const std::optional<QString> stored = co_await std::move(reading);
    if (!self || !stored)
        co_return;
    try {
        const kit::Json value = kit::parseJson(kit::toStdString(*stored));
        if (!value.is_object())
            co_return;
        // The present value is the fallback throughout, so a missing key leaves its field alone.
        treeWidth_ = clampStored(value, "tree_width", minTreeWidth, maxTreeWidth, treeWidth_);
        logWidth_ = clampStored(value, "log_width", minLogWidth, maxLogWidth, logWidth_);
        bottomHeight_ = clampStored(value, "bottom_height", minBottomHeight, maxBottomHeight, bottomHeight_);
        bottomVisible_ = kit::strictBool(value, "bottom_visible").value_or(bottomVisible_);
        bottomTab_ = kit::strictString(value, "bottom_tab").value_or(bottomTab_);
        treeVisible_ = kit::strictBool(value, "tree_visible").value_or(treeVisible_);
        logVisible_ = kit::strictBool(value, "log_visible").value_or(logVisible_);
        ribbonCollapsed_ = kit::strictBool(value, "ribbon_collapsed").value_or(ribbonCollapsed_);
    } catch (const std::exception&) {
        co_return;
    }
    // Emitted directly and not through the helper, so restoring doesn't schedule a write of what
    // was just read.
    emit changed();
}

void DesktopLayout::toggleTree() { set([this] { treeVisible_ = !treeVisible_; }); }
void DesktopLayout::toggleLog() { set([this] { logVisible_ = !logVisible_; }); }
// This flag isn't part of the stored object, so it notifies without a write, and only on a real
// change.
void DesktopLayout::setLogHasHole(bool has)
{
    if (has == logHasHole_)
        return;
    logHasHole_ = has;
    emit changed();
}

void DesktopLayout::setBottomHasContent(bool has)
{
    if (has == bottomHasContent_)
        return;
    bottomHasContent_ = has;
    emit changed();
}

void DesktopLayout::toggleBottom() { set([this] { bottomVisible_ = !bottomVisible_; }); }
void DesktopLayout::toggleRibbon() { set([this] { ribbonCollapsed_ = !ribbonCollapsed_; }); }

void DesktopLayout::showBottom(const QString& tab)
{
    set([this, &tab] {
        bottomVisible_ = true;
        bottomTab_ = tab;
    });
}

void DesktopLayout::resizeTree(double movement)
{
    set([this, movement] { treeWidth_ = std::clamp(treeWidth_ + movement, minTreeWidth, maxTreeWidth); });
}

// The movement is subtracted because the pane grows leftwards: dragging 30 to the right takes 340
// down to 310.
void DesktopLayout::resizeLog(double movement)
{
    set([this, movement] { logWidth_ = std::clamp(logWidth_ - movement, minLogWidth, maxLogWidth); });
}

void DesktopLayout::resizeBottom(double movement)
{
    set([this, movement] { bottomHeight_ = std::clamp(bottomHeight_ - movement, minBottomHeight, maxBottomHeight); });
}

// The strip pane gives way first, then the tree. With both at their defaults of 300 and 340, a
// body of 1000 leaves room 1000 - 420 - 12 - 300 = 268, so the strip pane shrinks to 268. At 900
// the room is 168, below its minimum of 220, so it is left out and the tree keeps 300.
PaneWidths paneWidths(const DesktopLayout& layout, double bodyWidth)
{
    double tree = layout.treeVisible() ? layout.treeWidth() : 0;
    double log = layout.logVisible() && layout.logHasHole() ? layout.logWidth() : 0;
    const double room = bodyWidth - 420 - 12 - tree;
    double spare = room - log;
    if (spare < 0 && log > 0) {
        log = room < DesktopLayout::minLogWidth ? 0 : room;
        spare = room - log;
    }
    // Reached with a negative spare only once the strip pane is gone. At a body of 700 the spare
    // is -32 and a tree of 300 becomes 268; it stops shrinking at 180. The inner minimum keeps the
    // lower bound from exceeding the upper one, which clamp requires.
    if (spare < 0 && tree > 0)
        tree = std::clamp(tree + spare, std::min(DesktopLayout::minTreeWidth, tree), tree);
    return {.tree = tree, .log = log};
}

} // namespace drelk
