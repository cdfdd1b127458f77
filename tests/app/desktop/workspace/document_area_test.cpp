// The document area over a real database: the projects list with no document open, each
// of the 17 kinds built from its registered page and kept while its document stays
// active, a hole gone from the device, and the active tab scrolled into view only when
// another document becomes active. Screenshots of a hole gone, light and dark.
#include "app/desktop/documents_controller.h"
#include "app/desktop/workspace/document_area.h"
#include "app/desktop/workspace/document_tab_strip.h"
#include "app/desktop/workspace/document_view.h"
#include "core/src/office/office_document_tab.h"
#include "tests/app/desktop/workspace/workspace_fixture.h"

#include <QScrollArea>
#include <QPropertyAnimation>
#include <QScrollBar>

using namespace drelk;
using namespace workspace_test;

namespace {

constexpr DocumentKind allKinds[] = {DocumentKind::details, DocumentKind::table, DocumentKind::photos,
    DocumentKind::dcp, DocumentKind::projects, DocumentKind::project, DocumentKind::holes, DocumentKind::page,
    DocumentKind::visualLog, DocumentKind::siteMap, DocumentKind::charts, DocumentKind::summary, DocumentKind::site3d,
    DocumentKind::section, DocumentKind::fence, DocumentKind::materialSymbols, DocumentKind::projectTable};

// Every kind registered as a page named after the document's id and its hole.
PageRegistry namedPages(int& built)
{
    PageRegistry pages;
    for (const DocumentKind kind : allKinds)
        pages.add(kind, [&built](const WorkspaceContext&, const PageRequest& request) {
            ++built;
            auto* page = new QLabel(request.document.id() + (request.hole ? " of " + request.hole->identifier() : ""));
            page->setObjectName("page " + request.document.id());
            return page;
        });
    return pages;
}

QString shownPage(const DocumentArea& area)
{
    QWidget* page = area.page();
    if (auto* view = qobject_cast<DocumentView*>(page))
        page = view->page();
    auto* label = qobject_cast<QLabel*>(page);
    return label ? label->text() : QString();
}

class Area : public testing::Test {
protected:
    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};
    Computer computer{server};
};

} // namespace

TEST_F(Area, EveryKindFromItsRegisteredPage)
{
    const auto made = computer.project({{"name", "Bridge"}});
    const QString bh01 = computer.hole(made.log, "BH01");
    int built = 0;
    Parts parts(computer, namedPages(built));
    auto* area = new DocumentArea(parts.context);
    parts.put(area);
    // No document: the projects list, under no document's id.
    EXPECT_EQ(shownPage(*area), "/projects//");
    EXPECT_EQ(area->pageKey(), QString());
    for (const DocumentKind kind : allKinds) {
        const bool hole = DesktopDocument{.kind = kind}.isHole();
        const DesktopDocument document{.kind = kind, .locationUuid = hole ? bh01 : QString(),
            .recordType = kind == DocumentKind::table || kind == DocumentKind::projectTable ? std::optional<QString>("strata")
                                                                                             : std::nullopt,
            .projectUuid = hole ? std::nullopt : std::optional(made.project)};
        parts.documents.show(document, true);
        const QString expected = document.id() + (hole ? " of BH01" : "");
        ASSERT_TRUE(settle([&] { return shownPage(*area) == expected; })) << shownPage(*area).toStdString();
        EXPECT_EQ(area->pageKey(), document.id());
    }
    EXPECT_EQ(parts.documents.open().size(), 17u);
    // The same document staying active keeps its page; activating builds afresh.
    const int before = built;
    QWidget* page = area->page();
    parts.documents.keep(parts.documents.open().back());
    parts.documents.choose(std::nullopt);
    EXPECT_EQ(area->page(), page);
    EXPECT_EQ(built, before);
    parts.documents.activate(0);
    EXPECT_NE(area->page(), page);
}

TEST_F(Area, HoleNoLongerOnTheDevice)
{
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        Parts parts(computer, builtPages(), brightness);
        auto* area = new DocumentArea(parts.context);
        parts.put(area);
        const DesktopDocument table{.kind = DocumentKind::table, .locationUuid = "gone", .recordType = "strata"};
        parts.documents.show(table);
        ASSERT_TRUE(settle([&] { return shows(&parts.window, DocumentView::goneText); }));
        EXPECT_EQ(area->tabStrip()->titles(), QStringList{"Strata · …"});
        screenshot(parts.window, brightness == kit::Brightness::light ? QStringLiteral("hole_gone") : QStringLiteral("hole_gone_dark"));
    }
}

TEST_F(Area, ActiveTabScrolledIntoViewOnlyWhenItChanges)
{
    const auto made = computer.project({{"name", "Bridge"}});
    int built = 0;
    Parts parts(computer, namedPages(built));
    auto* area = new DocumentArea(parts.context);
    parts.put(area);
    parts.window.resize(600, 400);
    for (int i = 0; i < 12; ++i)
        parts.documents.show(DesktopDocument{.kind = DocumentKind::table, .locationUuid = QString::number(i), .recordType = "strata"}, true);
    DocumentTabStrip& strip = *area->tabStrip();
    QScrollBar* bar = strip.scrollArea()->horizontalScrollBar();
    const auto inView = [&](int index) {
        const QWidget* tab = strip.tabs()[static_cast<size_t>(index)];
        const int left = tab->x() - bar->value();
        return left >= 0 && left + tab->width() <= strip.scrollArea()->viewport()->width();
    };
    // The last tab, made active, is brought into view.
    const auto sliding = [&] {
        const QList<QPropertyAnimation*> moves = strip.findChildren<QPropertyAnimation*>();
        return std::any_of(moves.begin(), moves.end(),
            [](const QPropertyAnimation* move) { return move->state() == QAbstractAnimation::Running; });
    };
    ASSERT_TRUE(settle([&] { return inView(11) && bar->value() > 0 && !sliding(); }));
    const int reveals = strip.reveals();
    // The same document staying active moves nothing, even scrolled away.
    bar->setValue(0);
    parts.documents.keep(parts.documents.open()[11]);
    testing_support::runQueued();
    EXPECT_FALSE(sliding());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(strip.reveals(), reveals);
    // A tab already in view moves nothing either.
    parts.documents.activate(0);
    testing_support::runQueued();
    EXPECT_FALSE(sliding());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(strip.reveals(), reveals);
    parts.documents.activate(10);
    ASSERT_TRUE(settle([&] { return inView(10); }));
    EXPECT_EQ(strip.reveals(), reveals + 1);
    // A narrower strip (the window or a pane resized) keeps the active tab in view.
    ASSERT_TRUE(settle([&] { return !sliding(); }));
    parts.window.resize(380, 400);
    EXPECT_TRUE(settle([&] { return strip.scrollArea()->viewport()->width() <= 380 && inView(10); }));
    parts.documents.activate(0);
    EXPECT_TRUE(settle([&] { return inView(0) && bar->value() == 0; }));
}
