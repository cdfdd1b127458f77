/*
 * Checks text against word lists and the user's own words, and offers corrections one edit away. A
 * checker starts loading when first asked for and counts every word as known until its lists are
 * in; changed then tells the attached inputs to draw again. check cuts the text into words, asks
 * known about each and calls suggest for the unknown ones. The context menu runs check afresh, and
 * its actions either replace the word in the input or pass it to add, which stores the user's
 * list.
 */
#include "app/desktop/spelling/spelling.h"

#include "app/desktop/spelling/spell_underline.h"
#include "app/desktop/spelling/text_input_value.h"
#include "app/desktop/spelling/word_lists.h"
#include "core/src/device_store.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QtConcurrentRun>
#include <QCoroFuture>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>

namespace drelk {

namespace {

constexpr QChar curlyApostrophe = u'’';
constexpr int maxSuggestions = 5;

bool asciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// True with at least one capital and no small letter, so "B2" passes and "12" does not. From the
// first non-ASCII character on, the whole word is compared with its upper and lower case instead;
// the curly apostrophe in "DON’T" takes that way.
bool allCapitals(const QString& word)
{
    bool capital = false;
    for (const QChar c : word) {
        if (c.unicode() >= 0x80)
            return word == word.toUpper() && word != word.toLower();
        if (c >= u'a' && c <= u'z')
            return false;
        capital = capital || (c >= u'A' && c <= u'Z');
    }
    return capital;
}

// Candidates are made in lower case, so "TEH" turns "the" into "THE" and "Teh" turns it into
// "The".
QString inCaseOf(const QString& word, const QString& candidate)
{
    if (allCapitals(word))
        return candidate.toUpper();
    if (!word.isEmpty() && word.at(0).isUpper())
        return candidate.left(1).toUpper() + candidate.mid(1);
    return candidate;
}

} // namespace

// One checker for each store, found by the store's address. It is returned before its lists are
// in; callers can use it at once and learn of the words through changed.
Spelling& Spelling::of(kit::DeviceStore& store)
{
    static std::unordered_map<kit::DeviceStore*, Spelling*> instances;
    auto& instance = instances[&store];
    if (!instance) {
        instance = new Spelling(store);
        kit::runDetached(instance->load(), "loading the word lists");
    }
    return *instance;
}

Spelling::Spelling(kit::DeviceStore& store)
    : store_(store)
{
}

// The checker may be destroyed while this waits, so self is tested after each wait before a member
// is touched.
QCoro::Task<> Spelling::load(QString folder)
{
    QPointer<Spelling> self(this);
    // The user's words are asked for before the lists' long read, while the store that
    // made this checker is surely there; they count only once the lists are in.
    std::optional<QString> stored;
    // A failed read leaves stored empty, and the lists still load without the user's words.
    try {
        auto asking = store_.read(storeKey);
        stored = co_await std::move(asking);
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    // Reading runs on a pool thread, so the interface stays responsive; the sets are changed only
    // after the wait.
    auto reading = QtConcurrent::run(readWordLists, folder);
    std::optional<WordSet> read = co_await std::move(reading);
    if (!self)
        co_return;
    if (read) {
        // useWords may have filled the set during the wait, and those words must stay.
        if (words_.isEmpty())
            words_ = std::move(*read);
        else
            words_.unite(*read);
        // Parsing without exceptions gives a discarded value for broken text, which is not an
        // array and so adds nothing.
        const auto list = stored ? nlohmann::json::parse(stored->toStdString(), nullptr, false) : nlohmann::json();
        if (list.is_array())
            for (const auto& element : list) {
                if (!element.is_string())
                    break;
                userWords_.insert(QString::fromStdString(element.get<std::string>()));
            }
    }
    // Words from useWords are enough to be ready even when reading the lists failed.
    ready_ = !words_.isEmpty();
    emit changed();
}

void Spelling::useWords(const QStringList& lines)
{
    for (const QString& line : lines)
        addWordLine(words_, line);
    ready_ = !words_.isEmpty();
}

// Expects lower case; the lookup itself does not fold the word.
bool Spelling::listed(const QString& lower) const
{
    return words_.contains(lower) || (!userWords_.isEmpty() && userWords_.contains(lower));
}

bool Spelling::known(const QString& word) const
{
    // Without lists every word would look wrong, so nothing is reported yet.
    if (!ready_)
        return true;
    // Words cut by check hold no digits; this counts for other callers.
    if (std::any_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); }))
        return true;
    // Short capitals pass as abbreviations: "RL" is accepted, while "GRAVEL" is looked up.
    if (word.size() <= 4 && allCapitals(word))
        return true;
    QString lower = word.toLower();
    lower.replace(curlyApostrophe, u'\'');
    if (listed(lower))
        return true;
    // A possessive counts when its base is in the lists: "layer's" is looked up again as "layer".
    return lower.endsWith(QLatin1String("'s")) && words_.contains(lower.chopped(2));
}

// Spans are half open and in text order, with offsets in QString characters. A word starts at a
// letter and ends at its last letter, so apostrophes count only inside it: in 'sand' with its
// quotes the scan runs to 6, lastLetter is 4 and the span is 1 to 5.
std::vector<SuggestionSpan> Spelling::check(const QString& text) const
{
    std::vector<SuggestionSpan> spans;
    const int length = int(text.size());
    int i = 0;
    while (i < length) {
        if (!asciiLetter(text.at(i))) {
            ++i;
            continue;
        }
        int end = i + 1;
        int lastLetter = i;
        while (end < length) {
            const QChar c = text.at(end);
            if (asciiLetter(c))
                lastLetter = end;
            else if (c != u'\'' && c != curlyApostrophe)
                break;
            ++end;
        }
        end = lastLetter + 1;
        const QString word = text.mid(i, end - i);
        if (!known(word))
            spans.push_back({i, end, suggest(word)});
        i = end;
    }
    return spans;
}

// Tries swaps and deletions at each position first, then insertions and replacements, and stops at
// maxSuggestions, so this order decides which candidates survive. For "teh", position 1 swaps "eh"
// into "he" and gives "the".
QStringList Spelling::suggest(const QString& word) const
{
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    const QString lower = word.toLower();
    const QStringView l(lower);
    const qsizetype n = lower.size();
    QStringList taken;
    // Each candidate is made in this one buffer: a head, at most two characters, a tail.
    QString candidate;
    // An insertion makes the longest candidate, one character more than the word.
    candidate.reserve(n + 1);
    const auto tryCandidate = [&](QStringView head, QStringView middle, QStringView tail) {
        candidate.resize(head.size() + middle.size() + tail.size());
        QChar* out = candidate.data();
        out = std::copy(head.begin(), head.end(), out);
        out = std::copy(middle.begin(), middle.end(), out);
        std::copy(tail.begin(), tail.end(), out);
        // Swapping equal letters or replacing a letter by itself gives the word back, and
        // different edits can give the same candidate; both are dropped here.
        if (candidate != lower && listed(candidate) && !taken.contains(candidate))
            taken.push_back(candidate);
        // True means the list is full and the loops must stop.
        return taken.size() >= maxSuggestions;
    };
    bool full = false;
    for (qsizetype i = 0; i < n && !full; ++i) {
        if (i + 1 < n) {
            const QChar swapped[2] = {lower[i + 1], lower[i]};
            if ((full = tryCandidate(l.first(i), QStringView(swapped, 2), l.sliced(i + 2))))
                break;
        }
        full = tryCandidate(l.first(i), {}, l.sliced(i + 1));
    }
    // Position n is only for inserting after the last letter; there is nothing to replace there.
    for (qsizetype i = 0; i <= n && !full; ++i)
        for (const QChar& letter : letters) {
            if ((full = tryCandidate(l.first(i), QStringView(&letter, 1), l.sliced(i))))
                break;
            if (i < n && (full = tryCandidate(l.first(i), QStringView(&letter, 1), l.sliced(i + 1))))
                break;
        }
    QStringList suggestions;
    for (const QString& found : taken)
        suggestions.push_back(inCaseOf(word, found));
    return suggestions;
}

// The word counts and the inputs are told before the store is written, so the underline does not
// wait for it. The parameter is a copy because the coroutine can outlive the caller's string.
QCoro::Task<> Spelling::add(QString word)
{
    userWords_.insert(word.toLower());
    emit changed();
    // Sorting makes the stored text independent of the set's order. The whole list is written each
    // time.
    QStringList sorted(userWords_.begin(), userWords_.end());
    std::sort(sorted.begin(), sorted.end());
    auto list = nlohmann::json::array();
    for (const QString& entry : sorted)
        list.push_back(entry.toStdString());
    try {
        auto writing = store_.write(storeKey, QString::fromStdString(list.dump()));
        co_await std::move(writing);
    } catch (const std::exception&) {
        // The word counts in memory until the program ends.
    }
}

// Call once for an input: a second call would add another underline and open a second menu. The
// connection ends with the input, but the checker must live as long as it does.
void Spelling::attach(QWidget* input)
{
    underlineUnknownWords(input, *this);
    input->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(input, &QWidget::customContextMenuRequested, input, [this, input](const QPoint& at) {
        std::unique_ptr<QMenu> menu = contextMenu(input);
        menu->exec(input->mapToGlobal(at));
    });
}

// The caller owns the menu, and the menu owns the actions added here. Without an unknown word at
// the caret only the standard entries are returned.
std::unique_ptr<QMenu> Spelling::contextMenu(QWidget* input)
{
    std::unique_ptr<QMenu> menu;
    if (auto* line = qobject_cast<QLineEdit*>(input))
        menu.reset(line->createStandardContextMenu());
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(input))
        menu.reset(plain->createStandardContextMenu());
    else if (auto* rich = qobject_cast<QTextEdit*>(input))
        menu.reset(rich->createStandardContextMenu());
    else
        menu = std::make_unique<QMenu>();
    // A popup is a window of its own: it takes the input's theme, not the application's.
    menu->setFont(kit::themeFont(input, 13));
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; border: 1px solid %2; padding: 4px 0; }"
                                       "QMenu::item { padding: 5px 24px 5px 16px; color: %3; }"
                                       "QMenu::item:disabled { color: %4; }"
                                       "QMenu::item:selected { background: %5; }"
                                       "QMenu::separator { height: 1px; background: %2; margin: 4px 0; }")
                            .arg(kit::cssColour(kit::themeSurface(input)), kit::cssColour(kit::themeLine(input)),
                                kit::cssColour(kit::themeInk(input)), kit::cssColour(kit::themeMuted(input)),
                                kit::cssColour(kit::officeHover(input))));
    const TextValue value = textInputValue(input);
    const int caret = value.selectionStart;
    if (caret < 0)
        return menu;
    const std::vector<SuggestionSpan> spans = check(value.text);
    const auto holding = [&spans](int at) {
        return std::find_if(spans.begin(), spans.end(), [at](const SuggestionSpan& span) {
            return span.start <= at && at < span.end;
        });
    };
    // A caret right after a word is outside its half-open span, so the character before it is
    // tried too: for "teh" at 0 to 3, caret 3 finds nothing and 2 finds the word.
    auto found = holding(caret);
    if (found == spans.end() && caret > 0)
        found = holding(caret - 1);
    if (found == spans.end())
        return menu;
    const SuggestionSpan span = *found;
    const QString word = value.text.mid(span.start, span.end - span.start);
    QList<QAction*> own;
    QPointer<QWidget> target(input);
    for (const QString& suggestion : span.suggestions) {
        auto* action = new QAction(suggestion, menu.get());
        // The text is kept from when the menu was built, so the span's offsets fit it. In "teh
        // end", choosing "the" gives "the end" with the caret at 3.
        connect(action, &QAction::triggered, input, [target, span, suggestion, text = value.text] {
            if (!target)
                return;
            const int after = span.start + int(suggestion.size());
            setTextInputValue(target, {text.left(span.start) + suggestion + text.mid(span.end), after, after});
        });
        own.push_back(action);
    }
    auto* addWord = new QAction(QStringLiteral("Add “") + word + QStringLiteral("” to dictionary"), menu.get());
    // Detached because the menu can be gone before the store has finished writing.
    connect(addWord, &QAction::triggered, this, [this, word] { kit::runDetached(add(word), "adding a word"); });
    own.push_back(addWord);
    // With no standard entries, a null position appends the new ones and no separator is needed.
    QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
    menu->insertActions(first, own);
    if (first)
        menu->insertSeparator(first);
    return menu;
}

} // namespace drelk
