/*
 * Keeps one page stack for each destination and shows them inside one of two frames, chosen by the
 * window's width. The stacks outlive the frames: `arrange` hands them to a new frame when the
 * width crosses the limit, and `select` keeps the visible stack and the frame's marked destination
 * in step through `selected_`. Syncs are started detached, so nothing here waits for their result.
 */
#include "core/src/office/app_shell.h"

#include "core/src/office/app_lifecycle.h"
#include "core/src/office/glass_tab_bar.h"
#include "core/src/office/keyboard_hook.h"
#include "core/src/office/page_stack.h"
#include "core/src/office/sidebar_shell.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/detached_task.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace kit {

bool usesSidebar(const QWidget* context)
{
    return context->window()->width() >= 900;
}

AppShell::AppShell(std::vector<Destination> destinations, Session& session, SyncEngine& engine,
    AppLifecycle& lifecycle, QWidget* parent)
    : QWidget(parent)
    , destinations_(std::move(destinations))
    , session_(session)
    , engine_(engine)
    , stacks_(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("appShell"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Every destination's first page exists from the start; only the selected stack shows.
    for (const Destination& destination : destinations_) {
        auto* stack = new PageStack(stacks_);
        stack->setObjectName(QStringLiteral("stack:") + destination.label);
        stack->push(destination.builder(stack));
        stacks_->addWidget(stack);
    }
    // The first frame is made before the key handler is added, since `select` calls into
    // `chrome_`.
    arrange();
    connect(&lifecycle, &AppLifecycle::resumed, this,
        [this] { runDetached(engine_.syncIfStale(), "Sync when the program resumes"); });
    keys_ = KeyboardHook::instance().add([this](const KeyStroke& stroke) { return onKey(stroke); });
    runDetached(engine_.syncIfStale(), "Sync when the shell opens");
}

PageStack* AppShell::stack(int index) const
{
    // The cast holds because the constructor adds nothing but page stacks. An index outside the
    // range gives null.
    return static_cast<PageStack*>(stacks_->widget(index));
}

void AppShell::select(int index)
{
    if (index < 0 || index >= int(destinations_.size()))
        return;
    if (index == selected_) {
        stack(index)->popToFirst();
        return;
    }
    selected_ = index;
    stacks_->setCurrentIndex(index);
    // `sidebar_` tells which type `chrome_` has, so the two must change together, as they do in
    // `arrange`.
    if (sidebar_)
        static_cast<SidebarShell*>(chrome_)->setSelected(index);
    else
        static_cast<GlassTabShell*>(chrome_)->setSelected(index);
}

// The chrome follows the window's width; the stacks move into the new chrome with their pages.
void AppShell::arrange()
{
    const bool wide = usesSidebar(this);
    // Resizing from 950 to 920 keeps the frame; going on to 880 replaces it. The first call has no
    // frame yet and builds one.
    if (chrome_ && wide == sidebar_)
        return;
    QWidget* old = chrome_;
    auto onSelect = [this](int index) { select(index); };
    if (wide)
        chrome_ = new SidebarShell(destinations_, selected_, onSelect, session_, stacks_, this);
    else
        chrome_ = new GlassTabShell(destinations_, selected_, onSelect, stacks_, this);
    sidebar_ = wide;
    layout()->addWidget(chrome_);
    // The old frame goes last: deleting a widget deletes its children, so the stacks must have
    // moved to the new frame first.
    if (old) {
        layout()->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
}

void AppShell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void AppShell::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A shell built without a parent was its own window then, so the width is looked at again once
    // it is shown.
    arrange();
}

bool AppShell::onKey(const KeyStroke& stroke)
{
    if (stroke.phase != KeyPhase::down || !KeyboardHook::instance().isHeld(Qt::Key_Meta))
        return false;
    if (stroke.key >= Qt::Key_1 && stroke.key <= Qt::Key_9) {
        // Meta+3 gives index 2; with only two destinations the stroke is reported as not handled.
        const int index = stroke.key - Qt::Key_1;
        if (index >= int(destinations_.size()))
            return false;
        select(index);
        return true;
    }
    if (stroke.key == Qt::Key_R) {
        runDetached(engine_.sync(), "Sync on Meta+R");
        return true;
    }
    if (stroke.key == Qt::Key_BracketLeft) {
        stack(selected_)->pop();
        return true;
    }
    return false;
}

} // namespace kit
