/*
 * Turns office commands into shortcut texts, a table of key callbacks, and key tips for tabs and
 * commands. A key set is put into one normal form when it is built, so bindings can be matched by
 * plain equality and the display code only reorders a copy. Key tips come from one greedy pass in
 * label order: the first candidate that is free against the tips in use is kept and then counts as
 * used itself. The order of the input therefore decides which label wins a letter.
 */
#include "core/src/office/office_command.h"

#include <QKeySequence>
#include <algorithm>

namespace kit {

namespace {

// Sort weight for display, lowest first: Ctrl or Meta, then Alt, then Shift, then the key itself.
int rank(int key)
{
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Meta:
        return 0;
    case Qt::Key_Alt:
        return 1;
    case Qt::Key_Shift:
        return 2;
    default:
        return 3;
    }
}

QString keyName(int key)
{
    switch (key) {
    case Qt::Key_Meta: return QStringLiteral("Win");
    case Qt::Key_Control: return QStringLiteral("Ctrl");
    case Qt::Key_Shift: return QStringLiteral("Shift");
    case Qt::Key_Alt: return QStringLiteral("Alt");
    case Qt::Key_Space: return QStringLiteral("Space");
    case Qt::Key_Delete: return QStringLiteral("Delete");
    case Qt::Key_Escape: return QStringLiteral("Escape");
    case Qt::Key_Insert: return QStringLiteral("Insert");
    case Qt::Key_Return:
    case Qt::Key_Enter: return QStringLiteral("Enter");
    case Qt::Key_Up: return QStringLiteral("Arrow Up");
    case Qt::Key_Down: return QStringLiteral("Arrow Down");
    case Qt::Key_Left: return QStringLiteral("Arrow Left");
    case Qt::Key_Right: return QStringLiteral("Arrow Right");
    case Qt::Key_PageUp: return QStringLiteral("Page Up");
    case Qt::Key_PageDown: return QStringLiteral("Page Down");
    default: break;
    }
    // Keys that type a character carry that character's code.
    if (key > 0x20 && key < 0x7f)
        return QString(QChar(key)).toUpper();
    // Keys such as F5 take Qt's portable name, which does not change with the language of the user
    // interface.
    const QString name = QKeySequence(key).toString(QKeySequence::PortableText);
    return name.size() == 1 ? name.toUpper() : name;
}

// Free under the prefix rule: not used, no used tip begins with it, it begins with none.
bool isFree(const QString& tip, const std::vector<QString>& used)
{
    // Both directions matter because tips are typed letter by letter: with "S" in use "SA" is
    // refused, and with "SA" in use "S" is refused.
    return std::none_of(used.begin(), used.end(),
        [&](const QString& u) { return u.startsWith(tip) || tip.startsWith(u); });
}

// Lists possible tips, best first; repeats do no harm since the caller stops at the first free
// one. "Save As" gives S, then S A V E A S, then the initials SA, then S with each letter, then S1
// to S9. A label without A-Z, 0-9 gives an empty list.
std::vector<QString> candidates(const QString& label)
{
    QString s;
    for (QChar c : label.toUpper()) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ')
            s += c;
    }
    const QStringList words = s.split(u' ', Qt::SkipEmptyParts);
    const QString t = words.join(QString());
    std::vector<QString> result;
    if (t.isEmpty())
        return result;
    const QChar first = t.front();
    result.emplace_back(first);
    for (QChar c : t)
        result.emplace_back(c);
    if (words.size() >= 2)
        result.push_back(QString(words[0].front()) + words[1].front());
    for (QChar c : t)
        result.push_back(QString(first) + c);
    for (int k = 1; k <= 9; ++k)
        result.push_back(QString(first) + QString::number(k));
    return result;
}

void bind(CommandBindings& bindings, const KeySet& keys, const OfficeCommand& command)
{
    // Copies of both functions are captured, so the callback does not depend on the command record
    // staying alive. An empty enabled function counts as enabled.
    auto callback = [enabled = command.enabled, run = command.run] {
        if ((!enabled || enabled()) && run)
            run();
    };
    auto existing = std::find_if(bindings.begin(), bindings.end(), [&](const auto& b) { return b.first == keys; });
    // Replacing in place keeps the position of the earlier entry.
    if (existing != bindings.end())
        existing->second = std::move(callback);
    else
        bindings.emplace_back(keys, std::move(callback));
}

} // namespace

KeySet::KeySet(std::initializer_list<int> keys)
    : keys_(keys)
{
    // Sorting and dropping repeats makes operator== independent of the order in which keys were
    // given.
    std::sort(keys_.begin(), keys_.end());
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
}

QKeySequence KeySet::sequence() const
{
    int modifiers = 0;
    int key = 0;
    for (int k : keys_) {
        switch (k) {
        case Qt::Key_Control: modifiers |= Qt::ControlModifier; break;
        case Qt::Key_Meta: modifiers |= Qt::MetaModifier; break;
        case Qt::Key_Alt: modifiers |= Qt::AltModifier; break;
        case Qt::Key_Shift: modifiers |= Qt::ShiftModifier; break;
        // The sequence has room for one ordinary key; if the set holds several, the last in
        // ascending order is used.
        default: key = k; break;
        }
    }
    return QKeySequence(key | modifiers);
}

KeySet primary(int key, bool shift)
{
    return shift ? KeySet{Qt::Key_Control, Qt::Key_Shift, key} : KeySet{Qt::Key_Control, key};
}

std::optional<QString> shortcutLabel(const OfficeCommand& command)
{
    if (command.shortcut)
        return describeShortcut(*command.shortcut);
    if (command.shownShortcut)
        return describeShortcut(*command.shownShortcut);
    return std::nullopt;
}

QString describeShortcut(const KeySet& keys)
{
    std::vector<int> ordered = keys.keys();
    // Z, Shift, Ctrl as stored becomes "Ctrl+Shift+Z". The stable sort leaves keys of equal rank
    // in stored order.
    std::stable_sort(ordered.begin(), ordered.end(), [](int a, int b) { return rank(a) < rank(b); });
    QStringList names;
    for (int key : ordered)
        names << keyName(key);
    return names.join(u'+');
}

CommandBindings commandBindings(const std::vector<OfficeCommand>& commands)
{
    CommandBindings bindings;
    for (const OfficeCommand& command : commands) {
        if (command.shortcut)
            bind(bindings, *command.shortcut, command);
    }
    // This second pass runs after all the first shortcuts, so a second shortcut replaces an equal
    // first shortcut of whichever command had it.
    for (const OfficeCommand& command : commands) {
        if (command.secondShortcut)
            bind(bindings, *command.secondShortcut, command);
    }
    return bindings;
}

std::vector<QString> assignKeyTips(const std::vector<QString>& labels, const std::vector<QString>& taken)
{
    std::vector<QString> used = taken;
    std::vector<QString> tips;
    tips.reserve(labels.size());
    for (size_t i = 0; i < labels.size(); ++i) {
        std::optional<QString> tip;
        // For "Save", "Sa", "As" the tips are S, A and 2: every candidate of "As" is S or begins
        // with A, so its index is used.
        for (const QString& candidate : candidates(labels[i])) {
            if (isFree(candidate, used)) {
                tip = candidate;
                break;
            }
        }
        // A label whose letters are all taken gets the first free number from its
        // position upward, so that no two labels share a tip.
        for (size_t n = i; !tip; ++n) {
            const QString number = QString::number(n);
            if (isFree(number, used))
                tip = number;
        }
        used.push_back(*tip);
        tips.push_back(*tip);
    }
    return tips;
}

QHash<QString, QString> keyTipsForTabs(const std::vector<QString>& tabs)
{
    // With "F" taken beforehand, a tab "Format" gets "O".
    const std::vector<QString> tips = assignKeyTips(tabs, {QStringLiteral("F")});
    QHash<QString, QString> result;
    for (size_t i = 0; i < tabs.size(); ++i)
        result.insert(tabs[i], tips[i]);
    return result;
}

QHash<QString, QString> keyTipsForCommands(const std::vector<OfficeCommand>& commands, const QString& tab)
{
    // Runs parallel to labels, so one index serves both and the tips; the pointers stay valid
    // because the list is not changed here.
    std::vector<const OfficeCommand*> onTab;
    std::vector<QString> labels;
    for (const OfficeCommand& command : commands) {
        if (command.tab == tab) {
            onTab.push_back(&command);
            labels.push_back(command.label);
        }
    }
    // Nothing is passed as taken, so tips are kept apart only within one tab.
    const std::vector<QString> tips = assignKeyTips(labels);
    QHash<QString, QString> result;
    // A key tip runs the first command with the id, so the first one keeps its tip.
    for (size_t i = 0; i < onTab.size(); ++i) {
        if (!result.contains(onTab[i]->id))
            result.insert(onTab[i]->id, tips[i]);
    }
    return result;
}

} // namespace kit
