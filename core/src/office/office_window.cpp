/*
 * Builds the program's main frame as one column inside a themed scope widget and routes
 * window-level keys to the ribbon, the backstage and the commands. Host values sit in fields_;
 * setFields() and changed() turn them afresh into ribbon fields and backstage pages and push these
 * to the widgets. The first show registers onKey() with the keyboard hook. From there a stroke
 * either toggles or steps the key tips held by the shared controller, goes through keyTip() to a
 * tab, a command or the backstage, or reaches runUnfocused() as a shortcut. While the backstage is
 * open, onKey() lets every stroke pass.
 */
#include "core/src/office/office_window.h"

#include "core/src/office/keyboard_hook.h"
#include "core/src/office/office_dialog.h"
#include "core/src/office/office_theme.h"

#include <QApplication>
#include <QVBoxLayout>
#include <algorithm>

namespace kit {

namespace {

const QString backstageTip = QStringLiteral("F");

// Tip to tab or command id, from an assignment of item to tip.
QHash<QString, QString> byTip(const QHash<QString, QString>& tips)
{
    // If two items share a tip, the later insert replaces the earlier one, so just one of them can
    // be reached by that tip.
    QHash<QString, QString> result;
    for (auto it = tips.begin(); it != tips.end(); ++it)
        result.insert(it.value(), it.key());
    return result;
}

} // namespace

OfficeWindow::OfficeWindow(OfficeWindowFields fields, QWidget* parent)
    : QWidget(parent)
    , fields_(std::move(fields))
    , scope_(new QWidget(this))
{
    setObjectName(QStringLiteral("officeWindow"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scope_);
    scope_->setObjectName(QStringLiteral("OfficeWindow"));
    scope_->setFocusPolicy(Qt::StrongFocus);
    // The scope gets a compact theme derived from the one in force at the window, and it is set
    // before the ribbon is built inside it.
    applyOfficeTheme(scope_, officeTheme(themeAt(this)));
    auto* column = new QVBoxLayout(scope_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // ribbonFields() creates the controller on this first call. The column layout must already be
    // on scope_, because arrange() fetches it from there.
    ribbon_ = new OfficeRibbon(ribbonFields(), scope_);
    place(titleBar_, fields_.titleBar);
    place(body_, fields_.body);
    place(statusBar_, fields_.statusBar);
    arrange();
    listen();
}

OfficeWindow::~OfficeWindow()
{
    // The ribbon and the backstage go before the controller they read.
    delete backstage_.data();
    // Members such as controller_ are destroyed before ~QWidget deletes the remaining children, so
    // leaving the ribbon to the base class would let it outlive its controller. Deleting a child
    // also removes it from its parent's list, so nothing is deleted twice.
    delete ribbon_;
}

OfficeRibbonController& OfficeWindow::controller()
{
    // Made on first use, and the same object from then on, so the tab and key tip state survive
    // each new set of ribbon fields.
    if (!controller_)
        controller_ = std::make_unique<OfficeRibbonController>(QStringLiteral("Home"));
    return *controller_;
}

OfficeRibbonFields OfficeWindow::ribbonFields()
{
    return OfficeRibbonFields{.commands = fields_.commands,
        .groupOrder = fields_.groupOrder,
        .tabs = fields_.tabs,
        .controller = &controller(),
        .collapsed = fields_.ribbonCollapsed,
        .onToggle = fields_.onToggleRibbon,
        .backstageLabel = fields_.backstageLabel,
        .onBackstage = [this] { openBackstage(); },
        .contextualGroups = fields_.contextualGroups,
        .groupSettings = fields_.groupSettings};
}

std::vector<BackstagePage> OfficeWindow::pages() const
{
    return backstagePages(fields_.commands, fields_.pages);
}

// Puts a view in one of the three slots. Passing the view already there changes nothing; a
// different one, or null, hides the old view and schedules its deletion, so the host must not use
// a replaced view again.
void OfficeWindow::place(QWidget*& slot, QWidget* view)
{
    if (slot == view)
        return;
    if (slot) {
        slot->hide();
        slot->deleteLater();
    }
    slot = view;
    if (view)
        view->setParent(scope_);
}

// The column from the top: title bar, ribbon, the body taking the remaining height, status bar.
void OfficeWindow::arrange()
{
    auto* column = static_cast<QVBoxLayout*>(scope_->layout());
    while (column->count() > 0)
        delete column->takeAt(0);
    for (QWidget* view : {titleBar_, static_cast<QWidget*>(ribbon_), body_, statusBar_}) {
        if (view) {
            column->addWidget(view, view == body_ ? 1 : 0);
            view->show();
        }
    }
}

void OfficeWindow::setFields(OfficeWindowFields fields)
{
    QWidget* titleBar = fields.titleBar;
    QWidget* body = fields.body;
    QWidget* statusBar = fields.statusBar;
    // Stored first, since listen(), ribbonFields() and pages() below all read fields_.
    fields_ = std::move(fields);
    place(titleBar_, titleBar);
    place(body_, body);
    place(statusBar_, statusBar);
    arrange();
    listen();
    ribbon_->setFields(ribbonFields());
    if (backstage_)
        backstage_->setPages(pages());
}

void OfficeWindow::listen()
{
    // Dropping the previous connection keeps repeated setFields() calls from stacking up several
    // connections to changed(). On the first call the handle is empty and this does nothing.
    disconnect(listening_);
    if (fields_.listenable)
        listening_ = connect(fields_.listenable, SIGNAL(changed()), this, SLOT(changed()));
}

void OfficeWindow::changed()
{
    // The commands stay; their enabled tests are asked again in the buttons there are.
    ribbon_->setFields(ribbonFields());
    if (backstage_)
        backstage_->setPages(pages());
}

void OfficeWindow::openBackstage()
{
    if (backstage_)
        return;
    QWidget* footer = fields_.backstageFooter ? fields_.backstageFooter() : nullptr;
    backstage_ = new OfficeBackstage(fields_.backstageLabel, pages(), [this] { closeBackstage(); }, footer, scope_);
    // The backstage is not in the column layout: it is placed over it by hand, and resizeEvent()
    // has to keep it covering the window.
    backstage_->setGeometry(scope_->rect());
    backstage_->show();
    backstage_->raise();
    backstage_->setFocus(Qt::OtherFocusReason);
}

void OfficeWindow::closeBackstage()
{
    if (!backstage_)
        return;
    // The backstage may be the sender of the click that closes it: it goes after it.
    backstage_->hide();
    backstage_->deleteLater();
    // Cleared now rather than when the deferred delete happens, so backstageOpen() is false at
    // once, keys work again and the backstage can be reopened straight away.
    backstage_ = nullptr;
    scope_->setFocus(Qt::OtherFocusReason);
}

void OfficeWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window can be shown many times; the hook is added and the focus taken on the first show
    // alone.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    keys_ = KeyboardHook::instance().add([this](const KeyStroke& stroke) { return onKey(stroke); });
    scope_->setFocus(Qt::OtherFocusReason);
}

void OfficeWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (backstage_)
        backstage_->setGeometry(rect());
}

// Returns true for a stroke the window has used. Tips toggle on the release of Alt, and just when
// no other key went down in between: Alt down, Alt up shows the tab tips, while Alt down, X down,
// Alt up does not, because X clears altDown_.
bool OfficeWindow::onKey(const KeyStroke& stroke)
{
    if (!isVisible() || backstage_)
        return false;
    OfficeRibbonController& c = controller();
    if (stroke.key == Qt::Key_Alt) {
        if (stroke.phase == KeyPhase::down) {
            altDown_ = true;
            return false;
        }
        if (stroke.phase == KeyPhase::up && altDown_) {
            altDown_ = false;
            c.showKeyTips(c.stage() ? std::nullopt : std::optional(KeyTipStage::tabs));
            return true;
        }
        return false;
    }
    if (stroke.phase == KeyPhase::down)
        altDown_ = false;
    if (!c.stage())
        return stroke.phase == KeyPhase::down && runUnfocused(stroke);
    // While tips show, releases and repeats of ordinary keys are taken here too, so they do not
    // reach the rest of the program.
    if (stroke.phase != KeyPhase::down)
        return true;
    if (stroke.key == Qt::Key_Escape) {
        c.showKeyTips(c.stage() == KeyTipStage::commands ? std::optional(KeyTipStage::tabs) : std::nullopt);
        return true;
    }
    const QString character = stroke.text.toUpper();
    const bool tipCharacter = character.size() == 1
        && ((character[0] >= u'A' && character[0] <= u'Z') || (character[0] >= u'0' && character[0] <= u'9'));
    // A key that cannot be part of a tip, such as an arrow, ends the tips and is passed on.
    if (!tipCharacter) {
        c.showKeyTips(std::nullopt);
        return false;
    }
    return keyTip(character);
}

// Adds one character to what has been typed and looks the result up among the tips of the current
// stage. With command tips "AB" and "AC", "A" is kept as a beginning and a following "B" completes
// "AB". An exact match acts at once, even if a longer tip starts with it.
bool OfficeWindow::keyTip(const QString& character)
{
    OfficeRibbonController& c = controller();
    const QString attempt = c.typed() + character;
    const bool tabs = c.stage() == KeyTipStage::tabs;
    QHash<QString, QString> table
        = byTip(tabs ? keyTipsForTabs(allTabs(ribbonFields())) : keyTipsForCommands(fields_.commands, c.tab()));
    // Inserted last, so the backstage wins over a tab that was given the same tip.
    if (tabs)
        table.insert(backstageTip, QString());
    if (!table.contains(attempt)) {
        const QList<QString> tips = table.keys();
        const bool begins = std::any_of(tips.begin(), tips.end(), [&](const QString& tip) { return tip.startsWith(attempt); });
        // A character that leads nowhere clears the typed text but leaves the tips showing, so the
        // user can start again.
        c.setTyped(begins ? attempt : QString());
        return true;
    }
    const QString found = table.value(attempt);
    if (!tabs) {
        c.showKeyTips(std::nullopt);
        auto command = std::find_if(fields_.commands.begin(), fields_.commands.end(),
            [&](const OfficeCommand& candidate) { return candidate.id == found; });
        if (command != fields_.commands.end() && command->isEnabled() && command->run) {
            // Runs a copy: the command may make the host call setFields(), which would destroy the
            // stored function during its own call.
            const std::function<void()> run = command->run;
            run();
        }
        return true;
    }
    if (attempt == backstageTip) {
        c.showKeyTips(std::nullopt);
        openBackstage();
        return true;
    }
    c.setTab(found);
    if (fields_.ribbonCollapsed)
        c.peeking = true;
    c.showKeyTips(KeyTipStage::commands);
    return true;
}

bool OfficeWindow::runUnfocused(const KeyStroke& stroke)
{
    // A page pushed over the window hides it: the keys are that page's.
    if (!isVisible())
        return false;
    // With the focus inside the window the host's own shortcut bindings apply; handling the key
    // here as well would run the command twice.
    if (QWidget* focus = QApplication::focusWidget(); focus && (focus == this || isAncestorOf(focus)))
        return false;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window())
        return false;
    const QList<OfficeDialog*> dialogs = window()->findChildren<OfficeDialog*>();
    if (std::any_of(dialogs.begin(), dialogs.end(), [](const OfficeDialog* d) { return d->isVisible(); }))
        return false;
    const std::vector<int>& held = KeyboardHook::instance().held();
    for (const OfficeCommand& command : fields_.commands) {
        for (const auto& keys : {command.shortcut, command.secondShortcut}) {
            // The first command in list order whose keys match takes the stroke, even when it is
            // disabled, so no later command with the same keys is tried.
            if (keys && heldExactly(held, stroke.key, keys->keys())) {
                if (command.isEnabled() && command.run) {
                    const std::function<void()> run = command.run;
                    run();
                }
                return true;
            }
        }
    }
    return false;
}

} // namespace kit
