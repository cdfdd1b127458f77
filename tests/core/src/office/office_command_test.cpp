// Key tips, shortcut texts and the shortcut bindings of commands.
#include "office_test_support.h"

#include <gtest/gtest.h>

using namespace kit;

// Checks the functions that give labels and commands their key tips, write key sets as text and
// collect the shortcut bindings of commands. Two of the tests walk a table of inputs beside the
// expected answers. The last one also calls what commandBindings returns: its commands count their
// runs by id in a shared Runs, so a count tells which command a key reached.
TEST(KeyTips, TableOfLabels)
{
    struct Case {
        std::vector<QString> labels;
        std::vector<QString> taken;
        std::vector<QString> tips;
    };
    // The position number counts from zero: "C" is the fifth label and its one letter went to
    // "Copy", so it gets 4. In the first row "Holes table" finds H and O used by "Home" and "Hole"
    // and takes L.
    const std::vector<Case> cases = {
        {{"Home", "Insert", "Hole", "Data", "Output", "View", "Holes table"}, {"F"}, {"H", "I", "O", "D", "U", "V", "L"}},
        {{"Copy", "Cut", "Paste", "Clear", "C"}, {}, {"C", "U", "P", "L", "4"}},
        // No letters or digits: the position number.
        {{"Alpha", "—", "+"}, {}, {"A", "1", "2"}},
        // Fallbacks never share a tip: "2" belongs to the label "2", so "Bb" takes 3.
        {{"B", "2", "Bb"}, {}, {"B", "2", "3"}},
        // Lower case, punctuation and digits in labels.
        {{"x-ray", "3D view"}, {}, {"X", "3"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(assignKeyTips(c.labels, c.taken), c.tips) << c.labels.front().toStdString();
    }
    const auto tabs = keyTipsForTabs({"Home", "Insert", "Hole", "Data", "Output", "View", "Holes table"});
    EXPECT_EQ(tabs.value("Holes table"), "L");
    EXPECT_EQ(tabs.value("Output"), "U");
}

TEST(KeyTips, CommandsOfOneTabInListOrder)
{
    office_test::Runs runs;
    auto commands = office_test::homeCommands(runs);
    // Its label starts with C too, but its tab becomes "Data", so it gets no tip on "Home" and
    // edit.copy keeps C.
    commands.push_back(office_test::command("other", "Copy elsewhere", "Rows", icons::copy(), runs));
    commands.back().tab = "Data";
    const auto tips = keyTipsForCommands(commands, "Home");
    EXPECT_EQ(tips.size(), 15);
    EXPECT_EQ(tips.value("row.new"), "N");
    EXPECT_EQ(tips.value("row.fill"), "F");
    EXPECT_EQ(tips.value("row.delete"), "D");
    EXPECT_EQ(tips.value("edit.copy"), "C");
    EXPECT_FALSE(tips.contains("other"));
}

TEST(Shortcuts, Descriptions)
{
    // The first three rows hold the same keys in different orders: the text puts the modifiers
    // first and in a fixed order, however the set was listed.
    const std::vector<std::pair<KeySet, QString>> cases = {
        {KeySet{Qt::Key_Shift, Qt::Key_N, Qt::Key_Control}, "Ctrl+Shift+N"},
        {KeySet{Qt::Key_N, Qt::Key_Control, Qt::Key_Shift}, "Ctrl+Shift+N"},
        {KeySet{Qt::Key_Control, Qt::Key_Shift, Qt::Key_N}, "Ctrl+Shift+N"},
        {KeySet{Qt::Key_Minus, Qt::Key_Control}, "Ctrl+-"},
        {primary(Qt::Key_Z, true), "Ctrl+Shift+Z"},
        {KeySet{Qt::Key_F5}, "F5"},
        {KeySet{Qt::Key_B, Qt::Key_Alt, Qt::Key_Control}, "Ctrl+Alt+B"},
        {KeySet{Qt::Key_Comma, Qt::Key_Control}, "Ctrl+,"},
        {KeySet{Qt::Key_Delete}, "Delete"},
        {KeySet{Qt::Key_Down, Qt::Key_Shift}, "Shift+Arrow Down"},
        {KeySet{Qt::Key_PageUp}, "Page Up"},
        {KeySet{Qt::Key_Escape}, "Escape"},
        {KeySet{Qt::Key_Meta, Qt::Key_E}, "Win+E"},
    };
    for (const auto& [keys, text] : cases)
        EXPECT_EQ(describeShortcut(keys), text);
    EXPECT_EQ(primary(Qt::Key_N, true), (KeySet{Qt::Key_Shift, Qt::Key_N, Qt::Key_Control}));
}

TEST(Shortcuts, BindingsAndLabels)
{
    office_test::Runs runs;
    auto make = [&](QString id) { return office_test::command(id, id, "Rows", icons::plus(), runs); };
    OfficeCommand sync = make("sync.now");
    sync.shortcut = KeySet{Qt::Key_F5};
    sync.secondShortcut = primary(Qt::Key_R);
    OfficeCommand reload = make("reload");
    reload.shortcut = primary(Qt::Key_R); // replaced by sync's second shortcut
    OfficeCommand fill = make("row.fill");
    fill.shownShortcut = primary(Qt::Key_D);
    bool canDelete = false;
    OfficeCommand remove = make("row.delete");
    remove.shortcut = primary(Qt::Key_Minus);
    remove.enabled = [&] { return canDelete; };

    // Bindings follow the order of the commands, the first shortcut before the second. Reload
    // loses Ctrl+R although it comes later in the list, and fill adds no binding, since
    // shownShortcut only gives a text to show.
    const CommandBindings bindings = commandBindings({sync, reload, fill, remove});
    ASSERT_EQ(bindings.size(), 3u); // F5, Ctrl+R, Ctrl+-
    EXPECT_EQ(bindings[0].first, KeySet{Qt::Key_F5});
    EXPECT_EQ(bindings[1].first, primary(Qt::Key_R));
    EXPECT_EQ(bindings[2].first, primary(Qt::Key_Minus));
    // Each binding is called once, so sync.now counts 2: once for F5 and once for Ctrl+R.
    for (const auto& [keys, run] : bindings)
        run();
    EXPECT_EQ(runs["sync.now"], 2);
    EXPECT_EQ(runs["reload"], 0);
    EXPECT_EQ(runs["row.fill"], 0);
    EXPECT_EQ(runs["row.delete"], 0); // disabled when pressed
    canDelete = true;
    // The same binding runs now without being made again: enabled is asked at each press, and its
    // lambda reads canDelete by reference.
    bindings[2].second();
    EXPECT_EQ(runs["row.delete"], 1);

    EXPECT_EQ(shortcutLabel(sync), "F5"); // only the first shows
    EXPECT_EQ(shortcutLabel(fill), "Ctrl+D");
    EXPECT_EQ(shortcutLabel(make("plain")), std::nullopt);
    EXPECT_EQ(primary(Qt::Key_R).sequence(), QKeySequence(Qt::CTRL | Qt::Key_R));
}
