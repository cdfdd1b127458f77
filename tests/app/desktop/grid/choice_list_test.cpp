// The choice list opened over a window and driven with real keys and clicks: narrowing,
// the highlight, its size and place, and how it closes; screenshots in both themes.
#include "app/desktop/grid/choice_list.h"
#include "grid_test_support.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace drelk;

namespace {

// Drives the choice list with real keys and clicks, then reads back its rows, highlight, geometry
// and result. open() starts the popup through Pending and then looks the view up in the window, so
// view is valid only until the popup closes. Keys go to the filter field, and closedWith() checks
// both the outcome and that the view was deleted. The host is declared before pending, so a popup
// still open is closed while its window exists.
struct List {
    grid_test::Host host;
    std::unique_ptr<grid_test::Pending> pending;
    ChoiceList* view = nullptr;

    explicit List(kit::Brightness brightness = kit::Brightness::light, QSize size = QSize(800, 600))
        : host(brightness, size)
    {
    }
    void open(QStringList choices, QString current = {}, QRect anchor = QRect(100, 100, 150, 26))
    {
        // Open again only once the last popup has closed: the new Pending is built before the old
        // one is destroyed, and an unfinished old one would close the new layer too.
        pending = std::make_unique<grid_test::Pending>(
            [=, this] { return showChoiceList(host.page, anchor, choices, current); });
        view = host.window.findChild<ChoiceList*>();
    }
    void key(Qt::Key key)
    {
        QTest::keyClick(view->filter(), key);
        grid_test::settle();
    }
    bool closedWith(const std::optional<QString>& value)
    {
        grid_test::settle();
        // The outer optional says whether the popup has closed, the inner one what was chosen, so
        // a popup still open does not count as closed with nullopt.
        return pending->result && *pending->result == value && !host.window.findChild<ChoiceList*>();
    }
};

QStringList numbered(int count)
{
    QStringList choices;
    for (int i = 1; i <= count; ++i)
        choices.push_back(QStringLiteral("Choice %1").arg(i));
    return choices;
}

} // namespace

TEST(ChoiceList, TypingNarrowsAndHighlightsTheFirstRow)
{
    for (auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        List list(brightness);
        list.open({"Silty CLAY", "Clay", "CLAYEY SAND", "Gravel"}, "gravel");
        ASSERT_NE(list.view, nullptr);
        // The current text is matched without regard to case: "gravel" finds "Gravel" at index 3.
        EXPECT_EQ(list.view->highlight(), 3);
        EXPECT_TRUE(list.view->filter()->hasFocus());
        EXPECT_EQ(list.view->filter()->placeholderText(), "Type to narrow");
        QTest::keyClicks(list.view->filter(), "cl");
        grid_test::settle();
        // Choices that begin with the typed text come before those that only contain it, so "Silty
        // CLAY" drops from first to last.
        EXPECT_EQ(list.view->shown(), QStringList({"Clay", "CLAYEY SAND", "Silty CLAY"}));
        EXPECT_EQ(list.view->highlight(), 0);
        // The popup keeps the size of the full list.
        EXPECT_EQ(list.view->size(), QSize(220, 48 + 4 * 26));
        grid_test::screenshot(list.host.window, "desktop_grid",
            brightness == kit::Brightness::dark ? "choice_list_narrowed_dark" : "choice_list_narrowed_light");
        // Down goes from row 0 to row 1 of the narrowed list, and Tab takes that row.
        list.key(Qt::Key_Down);
        list.key(Qt::Key_Tab);
        EXPECT_TRUE(list.closedWith(QStringLiteral("CLAYEY SAND")));
    }
}

TEST(ChoiceList, SizeAndPlace)
{
    struct Case {
        int choices;
        QSize window;
        QRect anchor;
        QRect expected;
    };
    // Width is the anchor's but at least 220; height is 48 + 26 per row up to 320, so 3 rows give
    // 126 and 20 give 320. The list goes below the anchor, or above it when 526 + 126 passes 600;
    // with room for neither it starts at 8.
    const Case cases[] = {
        {3, {800, 600}, {100, 100, 150, 26}, {100, 126, 220, 126}},
        {20, {800, 600}, {100, 100, 300, 26}, {100, 126, 300, 320}},
        {3, {800, 600}, {700, 100, 150, 26}, {800 - 220 - 8, 126, 220, 126}},
        {3, {800, 600}, {100, 500, 150, 26}, {100, 500 - 126, 220, 126}},
        {20, {800, 300}, {100, 200, 150, 26}, {100, 8, 220, 320}},
    };
    for (const Case& c : cases) {
        List list(kit::Brightness::light, c.window);
        list.open(numbered(c.choices), {}, c.anchor);
        EXPECT_EQ(list.view->geometry(), c.expected) << c.choices << " " << c.anchor.x() << "," << c.anchor.y();
        EXPECT_EQ(list.view->rowRect(1).height(), 26);
    }
}

TEST(ChoiceList, LongListScrollsToTheHighlight)
{
    List list;
    list.open(numbered(20), "choice 2");
    // The whole text has to match: "choice 2" picks index 1, not "Choice 20".
    EXPECT_EQ(list.view->highlight(), 1);
    QScrollBar* bar = list.view->list()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    // From index 1 only 18 steps are left, so the surplus presses show that the highlight stops at
    // the end and does not wrap.
    for (int i = 0; i < 25; ++i)
        list.key(Qt::Key_Down);
    EXPECT_EQ(list.view->highlight(), 19);
    EXPECT_EQ(bar->value(), bar->maximum());
    list.key(Qt::Key_Up);
    EXPECT_EQ(list.view->highlight(), 18);
    for (int i = 0; i < 25; ++i)
        list.key(Qt::Key_Up);
    EXPECT_EQ(list.view->highlight(), 0);
    EXPECT_EQ(bar->value(), 0);
    list.key(Qt::Key_Return);
    EXPECT_TRUE(list.closedWith(QStringLiteral("Choice 1")));
}

TEST(ChoiceList, NoMatchKeepsItOpen)
{
    List list;
    (new QLineEdit(list.host.page))->show();
    // A current text that no choice equals leaves the highlight on the first row.
    list.open({"Clay", "Sand"}, "not there");
    EXPECT_EQ(list.view->highlight(), 0);
    QTest::keyClicks(list.view->filter(), "zz");
    grid_test::settle();
    EXPECT_TRUE(list.view->shown().isEmpty());
    // With no rows there is nothing to take, so these keys must neither close the list nor move
    // the focus to the other line edit on the page.
    list.key(Qt::Key_Return);
    list.key(Qt::Key_Enter);
    list.key(Qt::Key_Tab);
    QTest::keyClick(list.view->filter(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(list.pending->open());
    EXPECT_EQ(list.view->filter()->text(), "zz");
    EXPECT_TRUE(list.view->filter()->hasFocus());
    list.key(Qt::Key_Escape);
    EXPECT_TRUE(list.closedWith(std::nullopt));
}

TEST(ChoiceList, ClicksOnARowAndOutside)
{
    List list;
    auto* cell = new QLineEdit(list.host.page);
    cell->show();
    cell->setFocus();
    list.open({"Clay", "Sand", "Gravel"});
    EXPECT_TRUE(list.view->filter()->hasFocus());
    QTest::mouseClick(list.view->rows(), Qt::LeftButton, {}, list.view->rowRect(1).center());
    EXPECT_TRUE(list.closedWith(QStringLiteral("Sand")));
    // Closing gives the focus back to the widget that had it before the list opened.
    EXPECT_TRUE(cell->hasFocus());

    list.open({"Clay", "Sand", "Gravel"}, "Sand");
    QWidget* layer = list.view->parentWidget();
    EXPECT_EQ(layer->accessibleName(), "Close");
    // The popup spans 100 to 320 across and 126 to 252 down, so this point hits only the layer.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(600, 500));
    EXPECT_TRUE(list.closedWith(std::nullopt));
}
