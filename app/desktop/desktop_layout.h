#pragma once
// The sizes and visibility of the desktop window's panes (project tree, hole strip pane,
// bottom panel), the bottom panel's tab and the ribbon's collapsed flag, kept per device
// under "drelk.desktop_layout". Every change notifies at once and is written 400 ms after
// the last change, so a drag writes once.

#include "core/src/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <memory>

namespace kit {
class DeviceStore;
}

namespace drelk {

class DesktopLayout : public QObject {
    Q_OBJECT
public:
    static constexpr double minTreeWidth = 180, maxTreeWidth = 520;
    static constexpr double minLogWidth = 220, maxLogWidth = 720;
    static constexpr double minBottomHeight = 100, maxBottomHeight = 640;

    // All fields at their defaults; nothing is read until `restore`.
    explicit DesktopLayout(kit::DeviceStore& store, kit::Clock& clock = kit::Clock::system(), QObject* parent = nullptr);
    // A change not yet written is dropped.
    ~DesktopLayout() override;

    double treeWidth() const { return treeWidth_; }
    double logWidth() const { return logWidth_; }
    double bottomHeight() const { return bottomHeight_; }
    bool treeVisible() const { return treeVisible_; }
    bool logVisible() const { return logVisible_; }
    bool bottomVisible() const { return bottomVisible_; }
    // "checks", "detail" or "sheet"; any stored text is kept.
    const QString& bottomTab() const { return bottomTab_; }
    bool ribbonCollapsed() const { return ribbonCollapsed_; }
    // Whether the strip pane has a hole to draw; while it has none its room goes to the
    // documents. Not stored.
    bool logHasHole() const { return logHasHole_; }
    void setLogHasHole(bool has);
    // Whether the bottom panel has anything to show; while it has not (no hole, model or
    // table in focus) it keeps only its tab row and its room goes to the documents. Not
    // stored.
    bool bottomHasContent() const { return bottomHasContent_; }
    void setBottomHasContent(bool has);

    // Reads the stored value: widths are held within their bounds, a value of the wrong
    // kind keeps the default. A broken value ends the reading silently, keeping what was
    // read before it, and notifies nothing.
    QCoro::Task<> restore();

    void toggleTree();
    void toggleLog();
    void toggleBottom();
    void toggleRibbon();
    // Shows the bottom panel on the tab.
    void showBottom(const QString& tab);
    // Drag movements in logical pixels: right widens the tree and narrows the strip pane,
    // down lowers the bottom panel.
    void resizeTree(double movement);
    void resizeLog(double movement);
    void resizeBottom(double movement);

signals:
    void changed();

private:
    template <class F> void set(F&& change);
    void write();

    kit::DeviceStore& store_;
    kit::Clock& clock_;
    std::unique_ptr<kit::TimerHandle> pendingWrite_;
    double treeWidth_ = 300;
    double logWidth_ = 340;
    double bottomHeight_ = 220;
    bool treeVisible_ = true;
    bool logVisible_ = true;
    bool bottomVisible_ = true;
    QString bottomTab_ = QStringLiteral("checks");
    bool ribbonCollapsed_ = false;
    bool logHasHole_ = true;
    bool bottomHasContent_ = true;
};

// The widths to lay out the tree and the strip pane at in a body `bodyWidth` wide; 0
// leaves a pane (and its splitter) out: the strip pane while hidden or without a hole.
// The documents column keeps at least 420.
struct PaneWidths {
    double tree = 0;
    double log = 0;
};
PaneWidths paneWidths(const DesktopLayout& layout, double bodyWidth);

} // namespace drelk
