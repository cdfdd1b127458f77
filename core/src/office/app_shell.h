#pragma once
// The signed-in frame of the phone and tablet layout: a few top-level destinations, each
// with a navigation stack of its own that survives switching, shown with a collapsible
// sidebar on windows at least 900 wide and a translucent tab bar at the bottom on narrower
// ones. It syncs when it opens and when the program comes back to the foreground, and
// answers Meta+1…9 (destinations), Meta+R (sync now) and Meta+[ (back).

#include "core/src/db/subscription.h"
#include "core/src/office/office_icon_data.h"

#include <QWidget>
#include <functional>
#include <vector>

class QStackedWidget;

namespace kit {

class AppLifecycle;
class PageStack;
class Session;
class SyncEngine;
struct KeyStroke;

struct Destination {
    QString label;
    IconData icon;
    // The destination's first page, made for its stack.
    std::function<QWidget*(QWidget* parent)> builder;
};

// Whether the window of the view is at least 900 wide.
bool usesSidebar(const QWidget* context);

class AppShell : public QWidget {
public:
    AppShell(std::vector<Destination> destinations, Session& session, SyncEngine& engine,
        AppLifecycle& lifecycle, QWidget* parent = nullptr);

    // Selecting the selected destination pops its stack to the first page.
    void select(int index);
    int selected() const { return selected_; }
    PageStack* stack(int index) const;
    const std::vector<Destination>& destinations() const { return destinations_; }
    // The chrome shown now: the sidebar layout or the tab bar layout.
    QWidget* chrome() const { return chrome_; }
    bool showsSidebar() const { return sidebar_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void arrange();
    bool onKey(const KeyStroke& stroke);

    std::vector<Destination> destinations_;
    Session& session_;
    SyncEngine& engine_;
    int selected_ = 0;
    QStackedWidget* stacks_;
    QWidget* chrome_ = nullptr;
    bool sidebar_ = false;
    Subscription keys_;
};

} // namespace kit
