// The site plan commands of the site map: a JPEG with its world file placed at once, a
// plain TIFF placed by two points, only a world file, the opacity sent once after a
// burst, also when the page has closed, and a second computer that gets the plan; and the
// place-plan dialog on its own.

#include "app/widgets/open_file.h"
#include "app/desktop/sitemap/place_plan_dialog.h"
#include "app/sitemap/plan/site_plan_sync.h"
#include "core/src/db/document_codec.h"
#include "tests/app/desktop/sitemap/site_map_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

namespace sitemap_test {

namespace {

// A 400 × 300 picture of a yard: a grid of lines on paper with a dark block.
QImage drawing()
{
    // Both loops run up to and including the image's own width and height, so the last grid line
    // of each direction lies on the right and bottom edge and only half of its 2-pixel stroke
    // falls inside the picture.
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(0xFFF4EFE2));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(0xFF5A6B7C), 2));
    for (int x = 0; x <= 400; x += 50)
        painter.drawLine(x, 0, x, 300);
    for (int y = 0; y <= 300; y += 50)
        painter.drawLine(0, y, 400, y);
    painter.fillRect(QRect(120, 90, 110, 70), QColor(0xFF8B5E34));
    return image;
}

// 0.1 m a pixel, its top-left corner at (1000, 2030).
const QString worldFile = QStringLiteral("0.1\n0\n0\n-0.1\n1000.05\n2029.95\n");

// Reads the opacity out of the first stored section only. No rows gives nullopt, while a plan
// document without an opacity gives -1, so a test can tell "no plan" from "a plan that lacks the
// value".
std::optional<double> documentOpacity(const std::vector<drelk::SectionOnDevice>& rows)
{
    if (rows.empty())
        return std::nullopt;
    return kit::mapAt(rows[0].document(), "plan").value("opacity", -1.0);
}

} // namespace

// Gives each test a project with two placed holes, a folder for the files the open dialog hands
// over, and helpers to find the placing dialog and click in its picture.
class SitePlanTest : public SiteMapTest {
protected:
    // Holds every file a test writes; the folder and its contents are deleted with the fixture, so
    // a path from file() or picture() is good only within the test.
    QTemporaryDir folder;
    Computer::Made yard;

    // The holes lie 5 m inside opposite corners of the ground that worldFile covers, 1000 to 1040
    // east and 2000 to 2030 north. At 0.1 m a pixel BH1 falls on pixel (50, 250), since (2030 -
    // 2005) / 0.1 = 250, and BH2 on (350, 50); the two-point test clicks these same pixels.
    void SetUp() override
    {
        SiteMapTest::SetUp();
        yard = project("Yard");
        hole(yard.log, {{"identifier", "BH1"}, {"easting", 1005}, {"northing", 2005}});
        hole(yard.log, {{"identifier", "BH2"}, {"easting", 1035}, {"northing", 2025}});
    }
    // Returns the full path. The bytes are flushed when the local QFile closes at the end of the
    // function, so the file is complete before a caller passes the path on. A file that cannot be
    // opened fails the test without stopping it.
    QString file(const QString& name, const QByteArray& bytes)
    {
        QFile out(folder.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    }
    // The format is passed on its own and decides the encoding, so the extension in the name has
    // to be chosen to match it.
    QString picture(const QString& name, const char* format)
    {
        drawing().save(folder.filePath(name), format);
        return folder.filePath(name);
    }
    // Waits for the dialog by looking it up again on each pass, as it opens some time after the
    // menu choice. Returns null when the wait runs out, so callers check the pointer before using
    // it.
    drelk::PlacePlanView* dialog()
    {
        drelk::PlacePlanView* view = nullptr;
        settle([&] { return (view = parts->window.findChild<drelk::PlacePlanView*>()) != nullptr; });
        return view;
    }
    // Takes a position in picture pixels and converts it to the panel's coordinates. toPoint()
    // rounds to whole panel pixels, so the point that registers can be slightly off the one asked
    // for and later checks need a tolerance.
    void clickPicture(drelk::PlacePlanView* view, QPointF pixel)
    {
        QTest::mouseClick(view->picture(), Qt::LeftButton, {}, view->picture()->toPanel(pixel).toPoint());
    }
};

TEST_F(SitePlanTest, AJpegWithItsWorldFileIsPlacedAtOnce)
{
    open(yard.project, 2);
    // A copy, not a reference, because the page's own view changes once the plan is placed and the
    // two are compared below.
    const drelk::MapView before = *page->view();
    // The world file stands before the picture in the list, so the pairing cannot depend on the
    // picture being the first path.
    drelk::ScriptedOpenFile files(QStringList{file("yard.jgw", worldFile.toUtf8()), picture("yard.jpg", "JPG")});
    ASSERT_TRUE(choose(page, QStringLiteral("sitePlan"), QStringLiteral("Add site plan…")));
    ASSERT_TRUE(settle([&] { return page->plan() && page->plan()->placed(); }));
    EXPECT_EQ(bar(), QStringLiteral("yard.jpg placed from its world file."));
    EXPECT_EQ(files.extensions.size(), 13);
    EXPECT_EQ(page->plan()->name, QStringLiteral("yard.jpg"));
    EXPECT_NE(*page->view(), before) << "the map fits to the plan";
    // The world file gives the centre of the top-left pixel, (1000.05, 2029.95), so the picture's
    // corner is half a pixel out, at (1000, 2030). From there 400 pixels of 0.1 m reach 1040 east
    // and 300 pixels down reach 2000 north.
    const QPointF corner = *page->plan()->toGrid(QPointF(400, 300));
    EXPECT_NEAR(corner.x(), 1040, 1e-6);
    EXPECT_NEAR(corner.y(), 2000, 1e-6);
    EXPECT_EQ(page->menuButton(QStringLiteral("sitePlan"))->text(), QStringLiteral("Site plan: yard.jpg  ▾"));

    ASSERT_TRUE(choose(page, QStringLiteral("sitePlan"), QStringLiteral("Opacity 60%")));
    shot(parts->window, "plan_60_light");
    // New parts are built in the dark theme and the page opened again, so the second shot also
    // shows the plan and its opacity as read back from the store.
    makeParts(kit::Brightness::dark);
    open(yard.project, 2);
    // The picture arrives separately from the plan's data, so the shot waits for the image itself.
    ASSERT_TRUE(settle([&] { return page->planImage().has_value(); }));
    page->fit();
    shot(parts->window, "plan_60_dark");

    // Replacing it keeps one picture: the old bytes go once the new plan is kept.
    const QString first = page->plan()->uuid;
    drelk::ScriptedOpenFile again(QStringList{file("yard.jgw", worldFile.toUtf8()), picture("yard2.jpg", "JPG")});
    ASSERT_TRUE(choose(page, QStringLiteral("sitePlan"), QStringLiteral("Replace site plan…")));
    // A replacement is recognised by its new uuid; waiting for a plan alone would succeed at once
    // with the old one.
    ASSERT_TRUE(settle([&] { return page->plan() && page->plan()->uuid != first; }));
    // Deleting the old picture comes after the new plan is kept, hence the wait. The check after
    // it makes sure that the new picture was not deleted along with the old.
    ASSERT_TRUE(settle([&] { return !awaitTask(computer.repo().photoFile(first)).has_value(); }));
    EXPECT_TRUE(awaitTask(computer.repo().photoFile(page->plan()->uuid)).has_value());
}

TEST_F(SitePlanTest, OnlyAWorldFileAsksForTheImage)
{
    open(yard.project, 2);
    drelk::ScriptedOpenFile files(QStringList{file("yard.jgw", worldFile.toUtf8())});
    ASSERT_TRUE(choose(page, QStringLiteral("sitePlan"), QStringLiteral("Add site plan…")));
    ASSERT_TRUE(settle([&] { return bar() == SiteMapPage::chooseImage; }));
    // A world file without a picture leaves nothing behind, not even an unplaced plan.
    EXPECT_FALSE(page->plan());
}

TEST_F(SitePlanTest, APlainTiffIsPlacedByTwoPoints)
{
    open(yard.project, 2);
    drelk::ScriptedOpenFile files(QStringList{picture("scan.tif", "TIFF")});
    ASSERT_TRUE(choose(page, QStringLiteral("sitePlan"), QStringLiteral("Add site plan…")));
    drelk::PlacePlanView* view = dialog();
    ASSERT_NE(view, nullptr);
    // The plan is already kept while the dialog is open; it merely has no position yet, which the
    // menu button's text shows.
    ASSERT_TRUE(page->plan());
    EXPECT_FALSE(page->plan()->placed());
    EXPECT_EQ(page->menuButton(QStringLiteral("sitePlan"))->text(), QStringLiteral("Site plan: not placed  ▾"));

    // Two clicks less than 10 picture pixels apart keep "Place" disabled, whatever the
    // coordinates (the clicks land on whole panel pixels, a little off these points).
    clickPicture(view, QPointF(50, 250));
    // Points count from 0, so 1 means that the next click sets the second point. The dialog moved
    // on by itself after the first click.
    EXPECT_EQ(view->active(), 1);
    clickPicture(view, QPointF(56, 244));
    // Shows that the second click did register. These points are 6 pixels apart each way, about
    // 8.5 in all, so the button stays disabled for their distance and not because a point is
    // absent.
    ASSERT_TRUE(view->pixel(1));
    for (int i = 0; i < 2; ++i) {
        QTest::keyClicks(view->eastingField(i), i ? QStringLiteral("1035") : QStringLiteral("1005"));
        QTest::keyClicks(view->northingField(i), i ? QStringLiteral("2025") : QStringLiteral("2005"));
    }
    EXPECT_FALSE(view->placeButton()->isEnabled());
    EXPECT_EQ(view->statusLabel()->text(), drelk::PlacePlanView::notReady);
    // Point 2 is still the active one, so this click moves it instead of starting a third. The
    // points are now about 360 pixels apart and the typed coordinates are kept, which is all the
    // button needs.
    clickPicture(view, QPointF(350, 50));
    ASSERT_TRUE(view->placeButton()->isEnabled());
    EXPECT_TRUE(view->statusLabel()->text().isEmpty());
    QTest::mouseClick(view->placeButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return page->plan()->placed(); }));
    const QPointF far = *page->plan()->toGrid(QPointF(350, 50));
    // The tolerance of 0.2 m is two picture pixels at this scale: 300 pixels between the points
    // stand for 30 m.
    EXPECT_NEAR(far.x(), 1035, 0.2);
    EXPECT_NEAR(far.y(), 2025, 0.2);
    // The placed plan is pushed before the test's computer goes.
    ASSERT_TRUE(settle([&] {
        // Empty until the first callback, which the inner wait looks for. Each outer pass
        // subscribes afresh, and the variable is declared before the subscription so that it
        // outlives the callback that writes to it.
        std::optional<bool> placed;
        const kit::Subscription watch = computer.repo().watchSections(
            yard.project, drelk::SitePlanSync::kind, [&](const std::vector<drelk::SectionOnDevice>& rows) {
                placed = !rows.empty() && !kit::listAt(kit::mapAt(rows[0].document(), "plan"), "anchors").empty();
            });
        settle([&] { return placed.has_value(); });
        return placed.value_or(false);
    }));
}

TEST_F(SitePlanTest, ASkewedWorldFileSaysSoBeforeTheTwoPoints)
{
    open(yard.project, 2);
    // The first two lines make a step across equal (0.1, 0.05), the next two make a step down (0,
    // -0.1). The steps are not at right angles and differ in length, about 0.112 against 0.1, so
    // no even turn and scale can describe them.
    drelk::ScriptedOpenFile files(
        QStringList{picture("skew.png", "PNG"), file("skew.pgw", QByteArrayLiteral("0.1\n0.05\n0\n-0.1\n1000\n2030\n"))});
    ASSERT_TRUE(choose(page, QStringLiteral("sitePlan"), QStringLiteral("Add site plan…")));
    // The dialog opens all the same, so the picture is kept and can still be placed by hand.
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(bar(), QStringLiteral("skew.png is not placed from its world file: it is turned unevenly or scaled "
                                    "differently across and down. Place it by two points."));
    EXPECT_FALSE(page->plan()->placed());
}

TEST_F(SitePlanTest, OpacityIsSentOnceAfterABurstAlsoWhenThePageCloses)
{
    open(yard.project, 2);
    drelk::ScriptedOpenFile files(QStringList{file("yard.jgw", worldFile.toUtf8()), picture("yard.jpg", "JPG")});
    ASSERT_TRUE(choose(page, QStringLiteral("sitePlan"), QStringLiteral("Add site plan…")));
    ASSERT_TRUE(settle([&] { return page->plan() && page->plan()->placed(); }));

    // Collects changes of the stored opacity: a callback that repeats the last value adds nothing,
    // so the length counts distinct sends and not notifications.
    std::vector<double> sent;
    const kit::Subscription watch = computer.repo().watchSections(
        yard.project, drelk::SitePlanSync::kind, [&](const std::vector<drelk::SectionOnDevice>& rows) {
            if (const std::optional<double> opacity = documentOpacity(rows))
                if (sent.empty() || sent.back() != *opacity)
                    sent.push_back(*opacity);
        });
    // 0.6 is what a newly placed plan carries before any opacity is chosen. Waiting for it here
    // keeps that first write out of the burst.
    ASSERT_TRUE(settle([&] { return sent == std::vector<double>{0.6}; }));
    ASSERT_TRUE(choose(page, QStringLiteral("sitePlan"), QStringLiteral("Opacity 30%")));
    ASSERT_TRUE(choose(page, QStringLiteral("sitePlan"), QStringLiteral("Opacity 90%")));
    // The last choice reaches the local store without the clock moving. Only the sending is
    // delayed, so the page can close now without losing the value.
    ASSERT_TRUE(settle([&] {
        const auto kept = awaitTask(drelk::SitePlan::load(computer.store, yard.project));
        return kept && kept->opacity == 0.9;
    }));
    closePage();
    computer.drain();
    EXPECT_EQ(sent, std::vector<double>{0.6}) << "nothing is sent before 800 ms of quiet";
    // The test moves the clock itself, so the quiet period ends exactly here, with the page
    // already gone. The 0.3 chosen in between must not turn up in the list.
    clock.advance(std::chrono::milliseconds(800));
    ASSERT_TRUE(settle([&] { return sent.size() == 2; }));
    EXPECT_EQ(sent, (std::vector<double>{0.6, 0.9}));

    // A second computer of the account gets the plan with its opacity.
    computer.sync();
    // Uses the same server but its own store, so whatever its page shows must have come through
    // the two syncs.
    Computer office(server, QStringLiteral("Office PC"));
    office.sync();
    Parts there(office, drelk::PageRegistry{});
    auto* other = new SiteMapPage(*office.services, there.documents, there.grids, yard.project, clock);
    there.put(other);
    ASSERT_TRUE(settle([&] { return other->planImage().has_value(); }, 10000));
    EXPECT_DOUBLE_EQ(other->plan()->opacity, 0.9);
    EXPECT_TRUE(other->plan()->placed());
}

TEST_F(SitePlanTest, RemovedPlanStaysGone)
{
    open(yard.project, 2);
    drelk::ScriptedOpenFile files(QStringList{file("yard.jgw", worldFile.toUtf8()), picture("yard.jpg", "JPG")});
    ASSERT_TRUE(choose(page, QStringLiteral("sitePlan"), QStringLiteral("Add site plan…")));
    ASSERT_TRUE(settle([&] { return page->planImage().has_value(); }));
    // Kept now because the page no longer has a plan to ask once it is removed.
    const QString uuid = page->plan()->uuid;
    ASSERT_TRUE(choose(page, QStringLiteral("sitePlan"), QStringLiteral("Remove site plan")));
    // Removal is followed through three places: the picture file, the plan in the local store, and
    // the project's sections.
    ASSERT_TRUE(settle([&] { return !awaitTask(computer.repo().photoFile(uuid)).has_value(); }));
    ASSERT_TRUE(settle([&] { return !awaitTask(drelk::SitePlan::load(computer.store, yard.project)); }));
    ASSERT_TRUE(settle([&] {
        std::optional<bool> none;
        const kit::Subscription watch = computer.repo().watchSections(
            yard.project, drelk::SitePlanSync::kind,
            [&](const std::vector<drelk::SectionOnDevice>& rows) { none = rows.empty(); });
        settle([&] { return none.has_value(); });
        return none.value_or(false);
    }));
    // Opening the page again and letting pending work finish would bring the plan back if a late
    // write had restored it.
    open(yard.project, 2);
    computer.drain();
    EXPECT_FALSE(page->plan());
}

// Runs the dialog in a bare window without a computer or page, so its answer is read directly from
// the task it returns.
class PlacePlanDialogTest : public ::testing::Test {
protected:
    desktop_test::Window window;

    QCoro::Task<std::optional<std::vector<drelk::PlanAnchor>>> show(drelk::SitePlan plan, QImage image,
                                                                     std::vector<drelk::SiteHole> holes = {})
    {
        // The window gets a fixed size first, as the picture is laid out in it and the clicks are
        // converted through that layout.
        window.window.resize(1280, 800);
        return drelk::showPlacePlanDialog(window.page, std::move(holes), std::move(image), std::move(plan));
    }
    drelk::PlacePlanView* view()
    {
        drelk::PlacePlanView* found = nullptr;
        settle([&] { return (found = window.window.findChild<drelk::PlacePlanView*>()) != nullptr; });
        return found;
    }
    // Runs the task to its end on the event loop. The outer optional tells whether it has
    // finished, the inner one is the dialog's answer; the two are merged on return, so nullopt
    // stands for a cancelled dialog and for a task that did not finish in time.
    template <class T> std::optional<T> result(QCoro::Task<std::optional<T>>& task)
    {
        std::optional<std::optional<T>> out;
        // The lambda is a coroutine that reaches its captures through the closure object, so it
        // needs a name that lives until the wait is over. Calling a temporary would leave those
        // captures dangling.
        auto done = [&]() -> QCoro::Task<> { out = co_await std::move(task); };
        auto running = done();
        settle([&] { return out.has_value(); });
        return out.value_or(std::nullopt);
    }
};

TEST_F(PlacePlanDialogTest, ClicksOnASmallerCopyAreKeptInFramePixels)
{
    // The plan's frame is 800 × 600; this computer holds a copy half as large.
    const drelk::SitePlan plan{.uuid = "p", .name = "yard.jpg", .width = 800, .height = 600,
                               .anchors = {{QPointF(100, 500), QPointF(1005.1234, 2005)},
                                           {QPointF(700, 100), QPointF(1035, 2025)}}};
    // The picture from drawing() is 400 × 300 against a frame of 800 × 600, a factor of 2 each
    // way: frame pixel (100, 500) shows at (50, 250) and must come back as (100, 500).
    auto task = show(plan, drawing());
    drelk::PlacePlanView* dialog = view();
    ASSERT_NE(dialog, nullptr);
    // The old anchors show where they lie on the copy, with their coordinates.
    ASSERT_TRUE(dialog->pixel(0));
    EXPECT_EQ(*dialog->pixel(0), QPointF(50, 250));
    EXPECT_EQ(*dialog->pixel(1), QPointF(350, 50));
    EXPECT_EQ(dialog->eastingField(0)->text(), QStringLiteral("1005.123"));
    EXPECT_EQ(dialog->northingField(1)->text(), QStringLiteral("2025.000"));
    EXPECT_FALSE(dialog->holeList(0)) << "no hole has a position";
    shot(window.window, "place_plan_two_points_light");
    QTest::mouseClick(dialog->placeButton(), Qt::LeftButton);
    const auto anchors = result(task);
    ASSERT_TRUE(anchors);
    ASSERT_EQ(anchors->size(), 2u);
    EXPECT_EQ((*anchors)[0].pixel, QPointF(100, 500));
    EXPECT_EQ((*anchors)[1].pixel, QPointF(700, 100));
    // The coordinates are taken from the fields as shown, so 1005.1234 comes back rounded to three
    // decimals although nobody edited it.
    EXPECT_EQ((*anchors)[0].grid, QPointF(1005.123, 2005));
}

TEST_F(PlacePlanDialogTest, ActivePointsAndHolePositions)
{
    const drelk::SitePlan plan{.uuid = "p", .name = "scan.tif", .width = 400, .height = 300};
    // BH0 has no position and so cannot supply coordinates; that is why the list counts one entry
    // further down.
    std::vector<drelk::SiteHole> holes{drelk::SiteHole{.uuid = "x", .identifier = "BH0"},
                                       drelk::SiteHole{.uuid = "a", .identifier = "BH7", .position = QPointF(12.3456, 78.9)}};
    auto task = show(plan, drawing(), holes);
    drelk::PlacePlanView* dialog = view();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->pointState(0)->text(), QStringLiteral("not clicked yet"));
    const auto clickAt = [&](QPointF pixel) {
        QTest::mouseClick(dialog->picture(), Qt::LeftButton, {}, dialog->picture()->toPanel(pixel).toPoint());
    };
    clickAt(QPointF(40, 40));
    clickAt(QPointF(300, 200));
    clickAt(QPointF(320, 220));
    EXPECT_NEAR(dialog->pixel(0)->x(), 40, 1);
    EXPECT_NEAR(dialog->pixel(1)->x(), 320, 1) << "a third click moves point 2";
    // Picking a point by its button makes it the active one, so the next click moves point 1 and
    // leaves point 2 at 320.
    QTest::mouseClick(dialog->pointButton(0), Qt::LeftButton);
    clickAt(QPointF(60, 60));
    EXPECT_NEAR(dialog->pixel(0)->x(), 60, 1);
    EXPECT_NEAR(dialog->pixel(1)->x(), 320, 1);
    ASSERT_TRUE(dialog->holeList(1));
    EXPECT_EQ(dialog->holeList(1)->count(), 1);
    dialog->holeList(1)->setCurrentIndex(0);
    // Qt sends activated only when a user picks an entry, not when setCurrentIndex changes it, so
    // the signal is emitted by hand.
    emit dialog->holeList(1)->activated(0);
    EXPECT_EQ(dialog->eastingField(1)->text(), QStringLiteral("12.346"));
    EXPECT_EQ(dialog->northingField(1)->text(), QStringLiteral("78.900"));
    EXPECT_EQ(dialog->holeList(1)->currentIndex(), -1) << "the list keeps its hint";
    // Both points and the other three fields are filled in by now, so the unreadable "1x" alone
    // holds the button back.
    QTest::keyClicks(dialog->eastingField(0), QStringLiteral("1x"));
    QTest::keyClicks(dialog->northingField(0), QStringLiteral("5"));
    EXPECT_FALSE(dialog->placeButton()->isEnabled());
    // keyClicks adds to what the field already holds, so it is emptied first.
    dialog->eastingField(0)->clear();
    QTest::keyClicks(dialog->eastingField(0), QStringLiteral("1"));
    EXPECT_TRUE(dialog->placeButton()->isEnabled());
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(result(task));
}

} // namespace sitemap_test
