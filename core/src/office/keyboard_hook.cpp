#include "core/src/office/keyboard_hook.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace kit {

namespace {

constexpr int modifierKeys[] = {Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt, Qt::Key_Meta};
constexpr Qt::KeyboardModifier modifierFlags[] = {Qt::ControlModifier, Qt::ShiftModifier, Qt::AltModifier,
    Qt::MetaModifier};

bool isModifier(int key)
{
    return std::find(std::begin(modifierKeys), std::end(modifierKeys), key) != std::end(modifierKeys);
}

void insertSorted(std::vector<int>& keys, int key)
{
    auto at = std::lower_bound(keys.begin(), keys.end(), key);
    if (at == keys.end() || *at != key)
        keys.insert(at, key);
}

} // namespace

bool heldExactly(const std::vector<int>& held, int key, const std::vector<int>& keys)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end() && held == keys;
}

KeyboardHook::KeyboardHook()
    : QObject(qApp)
{
    qApp->installEventFilter(this);
}

KeyboardHook& KeyboardHook::instance()
{
    static KeyboardHook* hook = new KeyboardHook;
    return *hook;
}

Subscription KeyboardHook::add(Handler handler, KeyTier tier)
{
    const long long id = nextId_++;
    handlers_.push_back(Entry{.id = id, .tier = tier, .handler = std::move(handler)});
    return Subscription([this, id] { std::erase_if(handlers_, [id](const Entry& e) { return e.id == id; }); });
}

bool KeyboardHook::isHeld(int key) const
{
    return std::binary_search(held_.begin(), held_.end(), key);
}

// Qt shows a key event to the window first, then to the focused widget, then to its
// parents while they ignore it; the hook takes it at its first stop only.
bool KeyboardHook::firstStop(QObject* watched, const QEvent* event)
{
    if (watched->isWindowType())
        return true;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    if (event == passedAtWindow_) {
        passedAtWindow_ = nullptr;
        return false;
    }
    if (QWidget* grabber = QWidget::keyboardGrabber())
        return widget == grabber;
    if (QWidget* focus = QApplication::focusWidget())
        return widget == focus;
    return widget->isWindow();
}

// Keeps the held set: the key itself, and the modifiers as the event reports them, so
// that a release missed while another program had the keyboard does not linger.
void KeyboardHook::follow(const QKeyEvent& event)
{
    const int key = event.key();
    if (!isModifier(key)) {
        for (size_t i = 0; i < std::size(modifierKeys); ++i) {
            if (event.modifiers().testFlag(modifierFlags[i]))
                insertSorted(held_, modifierKeys[i]);
            else
                std::erase(held_, modifierKeys[i]);
        }
    }
    // A repeat adds nothing: its key went down before, or went down unseen.
    if (event.isAutoRepeat())
        return;
    if (event.type() == QEvent::KeyRelease)
        std::erase(held_, key);
    else
        insertSorted(held_, key);
}

bool KeyboardHook::ask(const KeyStroke& stroke)
{
    // A handler may remove itself or others while it runs: walk a copy of the ids.
    std::vector<long long> ids;
    ids.reserve(handlers_.size());
    for (KeyTier tier : {KeyTier::window, KeyTier::bindings}) {
        for (const Entry& entry : handlers_) {
            if (entry.tier == tier)
                ids.push_back(entry.id);
        }
    }
    for (long long id : ids) {
        auto found = std::find_if(handlers_.begin(), handlers_.end(), [id](const Entry& e) { return e.id == id; });
        if (found == handlers_.end())
            continue;
        Handler handler = found->handler;
        if (handler(stroke))
            return true;
    }
    return false;
}

bool KeyboardHook::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ApplicationDeactivate) {
        held_.clear();
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!firstStop(watched, event)) {
        // A release is followed wherever it arrives: a command that moved the focus on
        // the key's press must not leave the key held, or no shortcut matches after it.
        if (type == QEvent::KeyRelease)
            follow(*key);
        return false;
    }
    const bool repeat = key->isAutoRepeat();
    bool consumed = false;
    if (type == QEvent::KeyRelease) {
        decided_.reset();
        follow(*key);
        consumed = ask(KeyStroke{.key = key->key(), .phase = repeat ? KeyPhase::repeat : KeyPhase::up,
            .text = key->text()});
    } else if (type == QEvent::KeyPress && decided_ && decided_->key == key->key() && decided_->repeat == repeat) {
        consumed = decided_->consumed;
        decided_.reset();
    } else {
        follow(*key);
        consumed = ask(KeyStroke{.key = key->key(), .phase = repeat ? KeyPhase::repeat : KeyPhase::down,
            .text = key->text()});
        if (type == QEvent::ShortcutOverride) {
            decided_ = Decided{.key = key->key(), .repeat = repeat, .consumed = consumed};
            // Accepted, the override keeps every shortcut from matching the key.
            if (consumed)
                key->accept();
        } else {
            decided_.reset();
        }
    }
    if (consumed)
        return true;
    if (watched->isWindowType())
        passedAtWindow_ = event;
    return false;
}

} // namespace kit
