#pragma once
// One record per action of the office window: it feeds the ribbon button, the quick
// button of the title bar, the backstage tile, the palette line, the shortcut and the
// key tip. Also the wording of shortcuts and the assignment of key tips.

#include "core/src/office/office_icon_data.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QKeySequence;

namespace kit {

// An unordered set of one to four keys (Qt::Key values; Ctrl, Shift, Alt and the
// Windows key are Qt::Key_Control, Key_Shift, Key_Alt and Key_Meta). Two sets are
// equal when they hold the same keys.
class KeySet {
public:
    KeySet(std::initializer_list<int> keys);
    const std::vector<int>& keys() const { return keys_; }
    bool operator==(const KeySet& other) const { return keys_ == other.keys_; }
    // The sequence that a key press must match: the modifiers and the other key.
    QKeySequence sequence() const;

private:
    std::vector<int> keys_; // sorted, without repeats
};

// Ctrl and the key, or Ctrl, Shift and the key.
KeySet primary(int key, bool shift = false);

enum class OfficeButtonSize { large, small };

struct OfficeCommand {
    QString id;
    QString label;
    QString tab;
    QString group;
    IconData icon;
    std::function<void()> run;
    std::function<bool()> enabled = [] { return true; };
    std::optional<KeySet> shortcut = std::nullopt;
    std::optional<KeySet> secondShortcut = std::nullopt;
    std::optional<KeySet> shownShortcut = std::nullopt;
    std::optional<QString> tooltip = std::nullopt;
    std::optional<OfficeButtonSize> size = std::nullopt;
    std::optional<QColor> colour = std::nullopt;
    std::function<std::vector<OfficeCommand>()> menu = nullptr;

    bool isEnabled() const { return !enabled || enabled(); }
};

// The keys of the command as shown to people: the shortcut, else the shown shortcut.
std::optional<QString> shortcutLabel(const OfficeCommand& command);

// "Ctrl+Shift+Z", "F5", "Ctrl+-".
QString describeShortcut(const KeySet& keys);

// Key set to callback in insertion order; a later equal key set replaced the earlier one.
using CommandBindings = std::vector<std::pair<KeySet, std::function<void()>>>;
// The shortcuts, then the second shortcuts; each callback runs the command only when
// it is enabled at that moment.
CommandBindings commandBindings(const std::vector<OfficeCommand>& commands);

// One key tip per label, free of prefixes of each other and of the taken tips.
std::vector<QString> assignKeyTips(const std::vector<QString>& labels, const std::vector<QString>& taken = {});
// Tab label to tip; "F" belongs to the backstage tab.
QHash<QString, QString> keyTipsForTabs(const std::vector<QString>& tabs);
// Command id to tip over the commands of the tab, in the order of the list.
QHash<QString, QString> keyTipsForCommands(const std::vector<OfficeCommand>& commands, const QString& tab);

} // namespace kit
