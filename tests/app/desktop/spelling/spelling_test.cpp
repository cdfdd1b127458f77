// The spell checker over small word lists and over the program's own, its context menu
// with real inputs, and its underline; screenshots light and dark.
#include "app/desktop/spelling/spelling.h"
#include "app/desktop/spelling/text_input_value.h"
#include "core/src/device_store.h"
#include "tests/app/desktop/desktop_test_support.h"

#include <QCoroTask>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

namespace {

using drelk::Spelling;
using drelk::SuggestionSpan;

// Tests the spelling checker from its word rules up to the menu it offers on Qt inputs. The first
// cases use the small fixed list in Checker, so that unknown words and the order of suggestions
// can be stated exactly; a later one loads the program's own lists together with user words kept
// in a device store. Reported spans are turned back into text by words(), which takes the end as
// exclusive. The menu test attaches the checker to a single-line and a multi-line input, places
// the caret and triggers the entries it gets back.
QStringList words(const std::vector<SuggestionSpan>& spans, const QString& text)
{
    QStringList found;
    for (const auto& span : spans)
        found << text.mid(span.start, span.end - span.start);
    return found;
}

// The store is declared before the checker because members are constructed in order and the
// checker is built on it.
struct Checker {
    kit::MemoryDeviceStore store;
    Spelling spelling{store};
    Checker()
    {
        // The entries look like raw lines of a list file, with a comment, padding, a capital and a
        // blank. The cases below rely on "silty" and "dont" being absent, and on "gravel" having
        // several neighbours one edit away.
        spelling.useWords({"# a comment", "  Clay ", "", "clayey", "firm", "don't", "silt", "stiff", "sand", "sandy",
            "and", "a", "with", "grey", "gravel", "grave", "grovel", "gravels", "graven", "gavel", "ravel"});
    }
};

TEST(Spelling, knownWordsChecksAndSuggestions)
{
    {
        kit::MemoryDeviceStore store;
        Spelling unloaded(store);
        // Until words are loaded nothing is reported, instead of every word counting as unknown.
        EXPECT_TRUE(unloaded.check(QStringLiteral("Teh clya wsa")).empty());
    }
    Checker checker;
    Spelling& spelling = checker.spelling;
    ASSERT_TRUE(spelling.ready());
    struct Case {
        QString text;
        QStringList unknown;
    };
    // Digits end a word, so "x1y" is checked as "x" and "y". A curly apostrophe counts as a
    // straight one, a possessive is accepted on a known word, and surrounding quotes and dashes
    // are not part of the word. Capitals alone excuse nothing: "CPTU" passes but "CLAYYE" is
    // reported.
    const std::vector<Case> cases{
        {"SPT MW BH CPTU", {}},
        {"CLAYEY CLAYYE Clay", {"CLAYYE"}},
        {"2mm BH01 x1y", {"mm", "x", "y"}},
        {"don’t don't dont", {"dont"}},
        {"clay's Clay’s silt's", {}},
        {"'firm' sand-- 'stiff", {}},
        {"grey,silty", {"silty"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(words(spelling.check(c.text), c.text), c.unknown) << c.text.toStdString();

    // The capitals of the typed word carry over, so "Gravl" gives "Gravel" and "GRAVL" gives
    // "GRAVEL". For "garvel", the swap at the second letter is found before the deletion of the
    // third, which puts "gravel" ahead of "gavel".
    const std::vector<std::pair<QString, QStringList>> suggestions{
        // Swaps and deletions at each position come before insertions and replacements.
        {"garvel", {"gravel", "gavel"}},
        {"gravell", {"gravel", "gravels"}},
        {"Gravl", {"Gravel", "Grave"}},
        {"GRAVL", {"GRAVEL", "GRAVE"}},
        // Seven are one edit away; the first five found are offered.
        {"gravel", {"ravel", "gavel", "grave", "grovel", "graven"}},
        {"qqqqqq", {}},
    };
    for (const auto& [word, expected] : suggestions)
        EXPECT_EQ(spelling.suggest(word), expected) << word.toStdString();
    const auto span = spelling.check(QStringLiteral("firm grovl"));
    ASSERT_EQ(span.size(), 1u);
    // "grovl" starts at offset 5, after "firm ", and its five letters end before offset 10.
    EXPECT_EQ(span[0], (SuggestionSpan{5, 10, {"grovel"}}));
}

TEST(Spelling, userWordsAreStoredInLowerCaseSortedAndCountAtOnce)
{
    Checker checker;
    Spelling& spelling = checker.spelling;
    int told = 0;
    QObject::connect(&spelling, &Spelling::changed, [&told] { ++told; });
    // waitFor runs the event loop until the coroutine ends, so the signal count and the stored
    // text can be compared straight afterwards.
    QCoro::waitFor(spelling.add(QStringLiteral("Zeolite")));
    QCoro::waitFor(spelling.add(QStringLiteral("Arkose")));
    EXPECT_EQ(told, 2);
    EXPECT_EQ(checker.store.values().value(Spelling::storeKey), QStringLiteral(R"(["arkose","zeolite"])"));
    EXPECT_TRUE(spelling.known(QStringLiteral("ZEOLITE")));
    // A possessive counts only through the word lists.
    EXPECT_FALSE(spelling.known(QStringLiteral("zeolite's")));
    EXPECT_TRUE(spelling.known(QStringLiteral("clay's")));
}

TEST(Spelling, loadsTheProgramsListsAndTheUserWords)
{
    kit::MemoryDeviceStore store;
    // The number among the strings cuts the list short: "qzx" and "xqz" before it are accepted,
    // while "zzq" after it stays unknown.
    QCoro::waitFor(store.write(Spelling::storeKey, QStringLiteral(R"(["qzx", "xqz", 3, "zzq"])")));
    Spelling spelling(store);
    QCoro::waitFor(spelling.load());
    ASSERT_TRUE(spelling.ready());
    const QString text = QStringLiteral("Firm silty CLAY's, moderately weathered sandstone colluvium; qzx xqz zzq Teh");
    EXPECT_EQ(words(spelling.check(text), text), (QStringList{"zzq", "Teh"}));
    EXPECT_TRUE(spelling.suggest(QStringLiteral("Teh")).contains(QStringLiteral("The")));

    kit::MemoryDeviceStore empty;
    Spelling missing(empty);
    // A folder that does not exist leaves the checker not ready, and therefore silent.
    QCoro::waitFor(missing.load(QStringLiteral("/nonexistent")));
    EXPECT_FALSE(missing.ready());
    EXPECT_TRUE(missing.check(QStringLiteral("Teh")).empty());
}

// Separators become "|" so that their place can be compared too. The text after a tab, where Qt
// menus carry the shortcut, is cut off.
QStringList labels(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("|") : action->text().section(u'\t', 0, 0));
    return texts;
}

TEST(SpellingMenu, correctionsAndAddBeforeTheInputsOwnEntries)
{
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        desktop_test::Window window(brightness);
        // Each theme needs a fresh checker, since "garvel" is added to the dictionary below and
        // must be unknown again in the second pass.
        Checker checker;
        auto* line = new QLineEdit(window.page);
        auto* box = new QPlainTextEdit(window.page);
        window.page->layout()->addWidget(line);
        window.page->layout()->addWidget(box);
        checker.spelling.attach(line);
        checker.spelling.attach(box);
        // Typing leaves the caret at the end, right after "sandd", which the first menu depends
        // on.
        QTest::keyClicks(line, QStringLiteral("firm garvel with sandd"));
        box->setPlainText(QStringLiteral("Stiff grey clya\nwith Garvel"));
        QApplication::processEvents();
        const bool dark = brightness == kit::Brightness::dark;
        desktop_test::screenshot(window.window, dark ? QStringLiteral("spelling_dark") : QStringLiteral("spelling"),
            QStringLiteral("spelling"));

        // The caret just after the word.
        std::unique_ptr<QMenu> menu = checker.spelling.contextMenu(line);
        const QStringList entries = labels(*menu);
        ASSERT_GE(entries.size(), 4);
        EXPECT_EQ(entries.mid(0, 4), (QStringList{"sand", "sandy", "Add “sandd” to dictionary", "|"}));
        // The entry's text may contain an ampersand for its mnemonic, so both forms pass.
        EXPECT_TRUE(entries.contains(QStringLiteral("Select All")) || entries.contains(QStringLiteral("&Select All")))
            << entries.join(u',').toStdString();
        // popup() returns at once, unlike exec(), so the test can go on to draw the menu and
        // trigger an entry.
        menu->popup(window.window.mapToGlobal(QPoint(200, 120)));
        QApplication::processEvents();
        desktop_test::screenshot(*menu, dark ? QStringLiteral("spelling_menu_dark") : QStringLiteral("spelling_menu"),
            QStringLiteral("spelling"));
        // Only the word at the caret is replaced; "garvel" stays as typed.
        menu->actions().first()->trigger();
        EXPECT_EQ(line->text(), QStringLiteral("firm garvel with sand"));
        menu->hide();

        // Inside a word of the multi-line input, in its case; then added to the dictionary.
        QTextCursor cursor = box->textCursor();
        // The line break counts as one position, so this is 24, between the "r" and the "v" of
        // "Garvel".
        cursor.setPosition(int(QStringLiteral("Stiff grey clya\nwith Gar").size()));
        // textCursor() returned a copy, so the move counts only once it is set back.
        box->setTextCursor(cursor);
        menu = checker.spelling.contextMenu(box);
        EXPECT_EQ(labels(*menu).mid(0, 3), (QStringList{"Gravel", "Gavel", "Add “Garvel” to dictionary"}));
        menu->actions().at(2)->trigger();
        // The word is added through a coroutine, so wait for it to become known instead of
        // checking at once.
        EXPECT_TRUE(desktop_test::settle([&] { return checker.spelling.known(QStringLiteral("garvel")); }));

        // Away from any unknown word: only the input's own entries.
        line->setCursorPosition(2);
        // Position 2 lies inside "firm", a known word.
        menu = checker.spelling.contextMenu(line);
        EXPECT_FALSE(labels(*menu).contains(QStringLiteral("Add “garvel” to dictionary")));
        EXPECT_NE(labels(*menu).first(), QStringLiteral("gravel"));
    }
}

} // namespace
