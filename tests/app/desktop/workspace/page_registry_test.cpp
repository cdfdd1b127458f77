// The registry of pages: a kind without a page shows the empty state of a page not in
// this build, a registered factory builds the page (a later one replacing it), the pages
// of this build over a real database (a hole's table titled after the document, a
// project's details reaching the workspace's actions), and the
// log sheet document's fallback over the page preview.
#include "app/desktop/grid/view/record_grid.h"
#include "app/desktop/project/project_details_page.h"
#include "app/desktop/workspace/hole_table_page.h"
#include "app/desktop/workspace/log_sheet_document.h"
#include "tests/app/desktop/workspace/workspace_fixture.h"

#include "core/src/office/empty_state.h"

#include <QLabel>
#include <QPushButton>
#include <QTextDocumentFragment>

using namespace drelk;
using namespace workspace_test;

namespace {

// Collects the text of the labels at any depth below the widget. Rich text is turned into plain
// text so that comparisons do not hang on markup, and empty labels are left out so that they do
// not shift the list.
QStringList labels(const QWidget* widget)
{
    QStringList out;
    for (const QLabel* label : widget->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            out << QTextDocumentFragment::fromHtml(label->text()).toPlainText();
    return out;
}

// The widget has no parent, so whoever asked for the page owns it until it is put into a window.
QWidget* named(const QString& name)
{
    auto* page = new QWidget;
    page->setObjectName(name);
    return page;
}

// The order of the members matters: the certificate needs the running server's file, and the
// computer needs the server.
class Registry : public testing::Test {
protected:
    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};
    Computer computer{server};
};

} // namespace

TEST_F(Registry, MissingAndRegisteredPages)
{
    PageRegistry pages;
    // Two factories for the same kind. The page below must be named "charts P", not "first", which
    // proves both the replacement and that the request's document reaches the factory.
    pages.add(DocumentKind::charts, [](const WorkspaceContext&, const PageRequest&) { return named("first"); });
    pages.add(DocumentKind::charts, [](const WorkspaceContext&, const PageRequest& request) {
        return named("charts " + request.document.projectUuid.value_or(""));
    });
    Parts parts(computer, std::move(pages));
    const DesktopDocument charts{.kind = DocumentKind::charts, .projectUuid = QStringLiteral("P")};
    const DesktopDocument fence{.kind = DocumentKind::fence, .projectUuid = QStringLiteral("P")};

    std::unique_ptr<QWidget> page(parts.registry.page(parts.context, {.document = charts}));
    EXPECT_EQ(page->objectName(), "charts P");
    // A document page, the tree and the page preview, none of them registered, must give the same
    // empty state. All three are made before the loop starts, and each pass takes ownership of
    // one.
    for (QWidget* made : {parts.registry.page(parts.context, {.document = fence}), parts.registry.tree(parts.context, {}),
             parts.registry.pagePreview(parts.context, "H")}) {
        const std::unique_ptr<QWidget> missing(made);
        ASSERT_TRUE(dynamic_cast<kit::EmptyState*>(missing.get()));
        EXPECT_EQ(labels(missing.get()), (QStringList{PageRegistry::missingTitle, PageRegistry::missingMessage}));
    }
    // Checked after the pages were asked for: showing the empty state for the fence must not count
    // as registering it.
    EXPECT_TRUE(parts.registry.has(DocumentKind::charts));
    EXPECT_FALSE(parts.registry.has(DocumentKind::fence));
    EXPECT_FALSE(parts.registry.hasTree());
}

TEST_F(Registry, HoleTableOfThisBuild)
{
    const auto made = computer.project({{"name", "Bridge"}});
    const QString bh01 = computer.hole(made.log, "BH01");
    const auto hole = computer.location(bh01);
    ASSERT_TRUE(hole);
    Parts parts(computer, builtPages());
    const DesktopDocument strata{.kind = DocumentKind::table, .locationUuid = bh01, .recordType = "strata"};
    parts.documents.show(strata);
    // The request holds a pointer into the local optional, so the hole has to be present and stay
    // in scope while the page is built and used.
    auto* page = parts.registry.page(parts.context, {.document = strata, .hole = &*hole});
    parts.put(page);
    auto* table = dynamic_cast<HoleTablePage*>(page);
    ASSERT_TRUE(table);
    ASSERT_TRUE(table->grid());
    // Building the page also makes its grid the current one and files it under the document's id,
    // where other parts of the workspace look it up.
    EXPECT_EQ(parts.gridKey.grid, table->grid());
    EXPECT_TRUE(parts.grids.existing(strata.id()));
    // The title needs the hole's name and may arrive late. value(0) gives an empty string while
    // there are no headers, so early polls simply fail.
    ASSERT_TRUE(settle([&] { return table->grid()->headerTexts().value(0) == "Strata · BH01"; }))
        << table->grid()->headerTexts().join(" | ").toStdString();
    screenshot(parts.window, "hole_table");

    // An edit keeps the preview tab.
    ASSERT_TRUE(parts.documents.isPreview(strata));
    // Raised by hand without changing a cell: the notice alone must turn the preview into a kept
    // tab.
    table->grid()->edited();
    EXPECT_FALSE(parts.documents.isPreview(strata));
}

TEST(HoleTableLock, Texts)
{
    // Builds a hole as the device "here" sees it. No device means no claim at all, while a device
    // without a name gives a claim whose holder cannot be named.
    const auto hole = [](bool locked, std::optional<QString> device, std::optional<QString> name) {
        Location location{.uuid = "H", .data = locked ? R"({"is_locked":true})" : "{}", .serverId = 1};
        std::optional<Claim> claim;
        if (device)
            claim = Claim{.uuid = "c", .locationId = 1, .deviceUuid = device, .deviceName = name};
        return LocationOnDevice(location, claim, "here");
    };
    // A claim by another device comes first, even over the office lock: locked and claimed by
    // "other" reads "held by another device". The office lock comes next, even when this device
    // holds the claim. A hole that is free, or held only by "here", has no text.
    struct Case {
        LocationOnDevice hole;
        std::optional<QString> text;
    } cases[] = {
        {hole(false, {}, {}), std::nullopt},
        {hole(false, "here", "Rig laptop"), std::nullopt},
        {hole(true, {}, {}), QStringLiteral("locked in the office")},
        {hole(true, "here", {}), QStringLiteral("locked in the office")},
        {hole(false, "other", "Site tablet"), QStringLiteral("held by Site tablet")},
        {hole(true, "other", {}), QStringLiteral("held by another device")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tableLockText(c.hole), c.text) << c.hole.location.data.toStdString();
}

TEST_F(Registry, LogSheetFallsBackToThePagePreview)
{
    const auto made = computer.project({{"name", "Bridge"}});
    const QString bh01 = computer.hole(made.log, "BH01");
    const auto hole = computer.location(bh01);
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        // Made anew in each pass, because the registry is moved into Parts below.
        PageRegistry pages = builtPages();
        // A visual log whose drawing fails at once, before any sheet.
        pages.add(DocumentKind::visualLog, [](const WorkspaceContext&, const PageRequest& request) -> QWidget* {
            // The log sheet document asks the visual log page for the drawing and passes this
            // callback. What the callback returns takes the drawing's place, and its reason ends
            // up in brackets in the notice.
            EXPECT_TRUE(request.fallback);
            return request.fallback(QStringLiteral("The template has no columns."));
        });
        pages.setPagePreview([](const WorkspaceContext&, const QString& holeUuid) {
            auto* preview = new QLabel("Preview of " + holeUuid);
            preview->setObjectName("preview");
            return preview;
        });
        Parts parts(computer, std::move(pages), brightness);
        const DesktopDocument sheet{.kind = DocumentKind::page, .locationUuid = bh01};
        auto* page = parts.registry.page(parts.context, {.document = sheet, .hole = &*hole});
        parts.put(page);
        ASSERT_TRUE(dynamic_cast<LogSheetDocument*>(page));
        // The whole list is compared, so the notice must come first, then the preview, and nothing
        // else. No wait is needed, as the drawing fails while the page is being built.
        EXPECT_EQ(labels(page),
            (QStringList{"The printed sheet could not be drawn, so this is the quick preview. (The template has no "
                         "columns.)",
                "Preview of " + bh01}));
        screenshot(parts.window,
            brightness == kit::Brightness::light ? QStringLiteral("sheet_fallback") : QStringLiteral("sheet_fallback_dark"));
    }
}

TEST_F(Registry, ProjectDetailsOfThisBuild)
{
    const auto made = computer.project({{"name", "Bridge"}});
    Parts parts(computer, builtPages());
    QStringList asked;
    parts.actions.newHole = [&](const QString& log, const QString& type) { asked << log + " " + type; };
    const DesktopDocument details{.kind = DocumentKind::project, .projectUuid = made.project};
    auto* page = dynamic_cast<ProjectDetailsPage*>(parts.registry.page(parts.context, {.document = details}));
    ASSERT_TRUE(page);
    parts.put(page);
    // shown() stays empty until the project has been read, so it is tested before it is
    // dereferenced.
    ASSERT_TRUE(settle([&] { return page->shown().has_value(); }));
    EXPECT_EQ(page->shown()->project.name(), "Bridge");
    // The make buttons follow the investigations, which come after the project.
    const auto newBorehole = [&]() -> QPushButton* {
        // Looked up on every poll and only counted when visible, so a button that is still hidden
        // is not clicked.
        for (QPushButton* button : page->header()->findChildren<QPushButton*>())
            if (button->text() == "New borehole" && button->isVisible())
                return button;
        return nullptr;
    };
    ASSERT_TRUE(settle([&] { return newBorehole() != nullptr; }));
    newBorehole()->click();
    // The page hands over the investigation's uuid and the type of hole. The user is not asked for
    // the investigation, as the project has just one.
    EXPECT_EQ(asked, QStringList{made.log + " borehole"});
}
