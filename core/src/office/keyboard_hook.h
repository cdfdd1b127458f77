#pragma once
// The program-wide keyboard: one application event filter that shows every key event to
// its handlers before the focused view does, keeps the set of keys held down (left and
// right modifiers are one key), and lets a handler consume the event. A key press that a
// handler consumes is taken at the shortcut-override step already, so it never fires a
// shortcut either.

#include "core/src/db/subscription.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;

namespace kit {

enum class KeyPhase { down, repeat, up };

// Window handlers are asked before the bindings of views inside windows.
enum class KeyTier { window, bindings };

struct KeyStroke {
    int key;
    KeyPhase phase;
    QString text;
};

class KeyboardHook : public QObject {
public:
    // Answers whether it handled the stroke; a handled stroke goes no further.
    using Handler = std::function<bool(const KeyStroke&)>;

    // The hook of the running application, installed on first use.
    static KeyboardHook& instance();

    // Handlers are asked tier by tier, in the order they were added, until one handles the
    // stroke; the handler is removed when the subscription goes.
    [[nodiscard]] Subscription add(Handler handler, KeyTier tier = KeyTier::window);

    // The keys held down now, the key of the stroke being handled included.
    const std::vector<int>& held() const { return held_; }
    bool isHeld(int key) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyboardHook();
    bool firstStop(QObject* watched, const QEvent* event);
    void follow(const QKeyEvent& event);
    bool ask(const KeyStroke& stroke);

    struct Entry {
        long long id;
        KeyTier tier;
        Handler handler;
    };
    std::vector<Entry> handlers_;
    long long nextId_ = 0;
    std::vector<int> held_;
    // A press decided at its shortcut-override step, waiting for the press itself.
    struct Decided {
        int key;
        bool repeat;
        bool consumed;
    };
    std::optional<Decided> decided_;
    // An event seen at its window and passed on to the focused view there.
    const QEvent* passedAtWindow_ = nullptr;
};

// Whether the stroke's key is one of the set's keys and the keys held are exactly the set.
bool heldExactly(const std::vector<int>& held, int key, const std::vector<int>& keys);

} // namespace kit
