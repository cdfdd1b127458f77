// The text tools with real keys in inputs wrapped by TextToolsShortcuts, the stored
// macro list, and smart dashes and quotes.
#include "app/desktop/spelling/text_input_value.h"
#include "app/desktop/text_tools/smart_punctuation.h"
#include "app/desktop/text_tools/text_macros.h"
#include "app/desktop/text_tools/text_tools_shortcuts.h"
#include "core/src/device_store.h"
#include "tests/app/desktop/desktop_test_support.h"

#include <QCoroTask>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace {

using drelk::TextMacro;
using drelk::TextMacros;

// Types real keys into both kinds of input, single-line and multi-line, and reads text and
// selection back through textInputValue, so one expectation serves both. The macro list is tested
// apart from the widgets: what restore() accepts from the store, what save() writes, and which
// rows macroProblem rejects. Store calls are coroutines, and wait() runs each to its end before
// the next check.
template <class T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// One key press: the text is typed, a range is selected if asked for, then the key is sent. When
// expected equals typed, the key must do nothing.
struct KeyCase {
    const char* name;
    QString typed;
    int selectFrom; // -1: caret at the end
    int selectLength;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString expected;
    int expectedStart; // selection after, -1: not checked
    int expectedLength;
};

TEST(TextToolsShortcuts, realKeysInLineAndMultiLineInputs)
{
    const Qt::KeyboardModifiers upper = Qt::ControlModifier | Qt::ShiftModifier;
    // "firm " has 5 characters and "Silty CLAY" 10, so the caret ends at 15. F3 takes the whole
    // run of letters and digits before the caret and does nothing while a range is selected.
    // Ctrl+Shift+U takes the letters before the caret or the selection, and the digit at the end
    // of "clay2" stops it.
    const std::vector<KeyCase> cases{
        {"macro in any case", "SC", -1, 0, Qt::Key_F3, Qt::NoModifier, "Silty CLAY", 10, 0},
        {"macro after words", "firm sc", -1, 0, Qt::Key_F3, Qt::NoModifier, "firm Silty CLAY", 15, 0},
        {"whole run looked up", "BH01", -1, 0, Qt::Key_F3, Qt::NoModifier, "BH01", -1, 0},
        {"range selected", "sc", 0, 2, Qt::Key_F3, Qt::NoModifier, "sc", -1, 0},
        {"letters before the caret", "a silty clay", -1, 0, Qt::Key_U, upper, "a silty CLAY", 12, 0},
        {"selection kept", "a silty clay", 2, 10, Qt::Key_U, upper, "a SILTY CLAY", 2, 10},
        {"run must be letters", "clay2", -1, 0, Qt::Key_U, upper, "clay2", -1, 0},
    };
    kit::MemoryDeviceStore store;
    TextMacros macros(store);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool multiLine : {false, true}) {
            QWidget* input = multiLine ? static_cast<QWidget*>(new QPlainTextEdit) : new QLineEdit;
            QStringList changes;
            drelk::TextToolsShortcuts view(input, macros, [&changes](const QString& text) { changes << text; });
            view.show();
            QTest::keyClicks(input, c.typed);
            if (c.selectFrom >= 0) {
                if (auto* line = qobject_cast<QLineEdit*>(input)) {
                    line->setSelection(c.selectFrom, c.selectLength);
                } else {
                    auto* plain = static_cast<QPlainTextEdit*>(input);
                    QTextCursor cursor = plain->textCursor();
                    // The first call sets the anchor and the second moves only the caret, which
                    // gives the same range as setSelection on a line edit.
                    cursor.setPosition(c.selectFrom);
                    cursor.setPosition(c.selectFrom + c.selectLength, QTextCursor::KeepAnchor);
                    plain->setTextCursor(cursor);
                }
            }
            QTest::keyClick(input, c.key, c.modifiers);
            const drelk::TextValue after = drelk::textInputValue(input);
            EXPECT_EQ(after.text, c.expected) << "multi-line " << multiLine;
            // A change is reported exactly once with the full new text, and a key without effect
            // reports nothing.
            EXPECT_EQ(changes, c.expected == c.typed ? QStringList() : QStringList{c.expected});
            if (c.expectedStart >= 0) {
                // A selection may run backwards, with its end before its start, so only its lower
                // edge and length are compared.
                EXPECT_EQ(std::min(after.selectionStart, after.selectionEnd), c.expectedStart);
                EXPECT_EQ(std::abs(after.selectionEnd - after.selectionStart), c.expectedLength);
            }
        }
    }
}

TEST(TextMacros, restoreAndSaveTheStoredList)
{
    kit::MemoryDeviceStore store;
    TextMacros macros(store);
    EXPECT_EQ(macros.macros().size(), 20u);
    // The lookup ignores case.
    EXPECT_EQ(macros.expansion(QStringLiteral("WPL")), QStringLiteral("moisture content less than plastic limit"));

    // Unreadable values keep what is held.
    for (const char* unreadable : {"not json", "{\"key\": \"c\"}"}) {
        wait(store.write(TextMacros::storeKey, QString::fromLatin1(unreadable)));
        wait(macros.restore());
        EXPECT_EQ(macros.macros().size(), 20u) << unreadable;
    }
    // Of five entries two remain. " mw " loses the blanks around its key but not those in its
    // text, and the number 12 becomes the key "12" with an empty text. The bare 3, the empty key
    // and the entry without a key are dropped.
    wait(store.write(TextMacros::storeKey,
        QStringLiteral(R"([{"key": " mw ", "text": " moist "}, 3, {"key": 12}, {"key": "", "text": "x"}, {"text": "y"}])")));
    int told = 0;
    QObject::connect(&macros, &TextMacros::changed, [&told] { ++told; });
    wait(macros.restore());
    EXPECT_EQ(macros.macros(), (std::vector<TextMacro>{{"mw", " moist "}, {"12", ""}}));
    EXPECT_EQ(told, 1);
    // A stored list replaces the built-ins and is not merged with them, so "sc" is no longer
    // known.
    EXPECT_EQ(macros.expansion(QStringLiteral("sc")), std::nullopt);

    // An empty list is a valid value, unlike the unreadable ones above, and leaves no macros at
    // all.
    wait(store.write(TextMacros::storeKey, QStringLiteral("[]")));
    wait(macros.restore());
    EXPECT_TRUE(macros.macros().empty());

    wait(macros.save({{" tp ", "Test pit "}, {"  ", "dropped"}}));
    EXPECT_EQ(macros.macros(), (std::vector<TextMacro>{{"tp", "Test pit "}}));
    EXPECT_EQ(store.values().value(TextMacros::storeKey), QStringLiteral(R"([{"key":"tp","text":"Test pit "}])"));
    // A second object on the same store shows that the saved text can be read back to the same
    // list.
    TextMacros again(store);
    wait(again.restore());
    EXPECT_EQ(again.macros(), macros.macros());
}

TEST(TextMacros, problemsOfTheEditorsRows)
{
    struct Case {
        std::vector<TextMacro> rows;
        QString problem;
    };
    // Rows are checked in order and the first problem wins: "x-1" is reported although a later
    // "SC" repeats " sc ". A row blank in both fields is skipped, but an empty key with a text is
    // a problem. An empty string means the rows can be saved.
    const std::vector<Case> cases{
        {{{"sc", "a"}, {"SC", "b"}}, "SC is used twice."},
        {{{"s c", "a"}}, "“s c”: a macro key is letters and digits."},
        {{{"", "text only"}}, "“”: a macro key is letters and digits."},
        {{{"  ", "  "}, {" sc ", "a"}, {"x-1", "b"}, {"SC", "c"}}, "“x-1”: a macro key is letters and digits."},
        {{{"", ""}, {" sc ", "a"}, {"bh01", "b"}}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(drelk::macroProblem(c.rows), c.problem);
}

TEST(SmartPunctuation, dashesAndQuotesWhileTyping)
{
    // A quote opens at the start or after a bracket and closes after a letter, so the apostrophe
    // in "clay's" takes the closing form. A single hyphen stays as typed.
    const std::vector<std::pair<QString, QString>> cases{
        {"a--b", "a—b"},
        {"a-b", "a-b"},
        {"\"firm\" clay's", "“firm” clay’s"},
        {"('soft')", "(‘soft’)"},
    };
    for (const auto& [typed, expected] : cases)
        for (const bool multiLine : {false, true}) {
            QWidget* input = multiLine ? static_cast<QWidget*>(new QPlainTextEdit) : new QLineEdit;
            std::unique_ptr<QWidget> owner(input);
            // Attached before the typing, since the replacement happens as the characters arrive.
            drelk::attachSmartPunctuation(input);
            QTest::keyClicks(input, typed);
            EXPECT_EQ(drelk::textInputValue(input).text, expected) << typed.toStdString();
        }
}

} // namespace
