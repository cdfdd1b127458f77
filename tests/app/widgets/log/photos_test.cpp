// The photos pane and the photo sheet on screen: adding a picture through either source,
// a failed write, read-only sheets of locked and held holes, changing and deleting a
// photo from its tile; and against the local server the upload states ("To send", a
// refused upload's "Not sent") and a second device showing pulled photos from their
// renditions, or the broken-image box when a rendition cannot be fetched.

#include "app/widgets/open_file.h"
#include "app/field/photo_sheet.h"
#include "app/field/photos_pane.h"
#include "app/widgets/log/photo_image.h"
#include "app/widgets/log/photo_sheet_view.h"
#include "app/widgets/log/photos_pane_view.h"
#include "app/widgets/log/picture_picker.h"
#include "app/sync/log_sync_adapter.h"
#include "app/sync/photo_uploader.h"
#include "core/src/office/empty_state.h"
#include "core/src/sync/media_uploader.h"
#include "core/src/ui/action_sheet.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/theme_switch.h"
#include "tests/app/widgets/log/sheet_fixture.h"
#include "tests/server/fixture/local_server.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <memory>
#include <QNetworkAccessManager>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUuid>

using namespace sheet_test;
using testing_support::awaitTask;

namespace {

// Encodes a picture of one flat colour, so a test can tell which photo it sees from a single
// pixel. JPEG is lossy, so such a check needs a margin, not equality.
QByteArray jpegOf(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// What the window's pane and sheet show, for tests with or without the server.
struct PhotoScreen {
    // Borrowed, not owned. After makeWindow() replaces the window, a new PhotoScreen has to be
    // taken, as the theme test does inside its loop. Nothing else is kept: each method searches
    // the window afresh, because sheets and layers come and go.
    QWidget* window;

    // A closed sheet can linger as a hidden widget until it is deleted, so only a visible one
    // counts. Null means that no sheet is open, and the tests wait on that after saving or
    // cancelling.
    PhotoSheetView* sheet() const
    {
        for (QWidget* found : window->findChildren<QWidget*>(QStringLiteral("photo-form")))
            if (found->isVisible())
                return dynamic_cast<PhotoSheetView*>(found);
        return nullptr;
    }
    // Returns the first visible button with exactly this text, wherever it sits in the window.
    // When a sheet and a layer above it share a text, clickIn() is needed to say which one is
    // meant.
    QPushButton* button(const QString& text) const
    {
        for (QPushButton* found : window->findChildren<QPushButton*>())
            if (found->isVisible() && found->text() == text)
                return found;
        return nullptr;
    }
    // Waits for the button to appear, clicks it and runs the events that follow. False means that
    // it never appeared; what the click sets off later still has to be waited for by the caller.
    bool click(const QString& text) const
    {
        QPushButton* found = nullptr;
        if (!settle([&] { return (found = button(text)) != nullptr; }))
            return false;
        QTest::mouseClick(found, Qt::LeftButton);
        QApplication::processEvents();
        return true;
    }
    // Looks only inside visible layers of the given name, since the photo sheet and its delete
    // alert both have "Delete" and "Cancel". It does not wait, so the layer must already be open.
    bool clickIn(const char* layerName, const QString& text) const
    {
        for (auto* layer : window->findChildren<kit::ModalLayer*>(QString::fromLatin1(layerName)))
            if (layer->isVisible())
                for (QPushButton* b : layer->findChildren<QPushButton*>())
                    if (b->text() == text) {
                        QTest::mouseClick(b, Qt::LeftButton);
                        QApplication::processEvents();
                        // Leaves at once, because handling the click may destroy the layer and the
                        // buttons still in the list.
                        return true;
                    }
        return false;
    }
    // Waits for the action sheet and picks the action.
    bool choose(const QString& action) const
    {
        // Waits until the sheet has buttons before clicking, as clickIn() looks only once. The
        // result is false both when no sheet opens and when it lacks the action.
        return settle([&] { return !layerButtons(kit::actionSheetName).isEmpty(); })
            && clickIn(kit::actionSheetName, action);
    }
    // Lists the texts in the order the buttons were added to the layer, so a test can compare the
    // whole list. An empty list also serves as the sign that the layer is not open yet.
    QStringList layerButtons(const char* layerName) const
    {
        QStringList out;
        for (auto* layer : window->findChildren<kit::ModalLayer*>(QString::fromLatin1(layerName)))
            if (layer->isVisible())
                for (QPushButton* b : layer->findChildren<QPushButton*>())
                    out << b->text();
        return out;
    }
    // Clicks the field for focus, then selects what it holds so that the new text replaces it.
    // Line and multi-line fields need separate casts, as Qt gives them no common base with
    // selectAll(). A missing sheet or field fails the test but returns only from this helper.
    void type(const QString& label, const QString& text) const
    {
        ASSERT_NE(sheet(), nullptr);
        QWidget* field = sheet()->fields()->input(label);
        ASSERT_NE(field, nullptr) << label.toStdString();
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() / 2, field->height() / 2));
        if (auto* line = qobject_cast<QLineEdit*>(field))
            line->selectAll();
        else if (auto* lines = qobject_cast<QPlainTextEdit*>(field))
            lines->selectAll();
        QTest::keyClicks(field, text);
        QApplication::processEvents();
    }
    // The texts of the visible message boxes of the sheet.
    QStringList messages() const
    {
        QStringList out;
        // With no sheet open the list stays empty. A box without a text is left out, so an empty
        // list also means that the sheet has nothing to say.
        if (PhotoSheetView* at = sheet())
            for (QWidget* child : at->findChildren<QWidget*>())
                if (auto* box = dynamic_cast<kit::MessageBox*>(child); box && box->isVisible() && box->text())
                    out << *box->text();
        return out;
    }
    // Clicks the tile of the photo as a user would.
    static void tap(PhotoTileButton* tile)
    {
        ASSERT_NE(tile, nullptr);
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() / 2, tile->height() / 3));
        QApplication::processEvents();
    }
};

// ---- on this device ----

class PhotoViewTest : public SheetTest {
protected:
    // Belongs to the window once shown, so a test that calls makeWindow() must set it to null
    // before the next show().
    PhotosPaneView* pane = nullptr;
    QTemporaryDir files;

    PhotoScreen screen() const { return {window.get()}; }
    // A label counts when either its text or its accessible name matches, so one that displays
    // something other than its accessible name is found by both.
    bool shows(const QString& text) const
    {
        for (const QLabel* label : window->findChildren<QLabel*>())
            if (label->isVisible() && (label->text() == text || label->accessibleName() == text))
                return true;
        return false;
    }
    void shot(const QString& name) { drelk::test::screenshot(*window, QStringLiteral("screens"), name); }
    // The old pane is deleted before the new one is built, so searches through the window meet the
    // tiles and labels of one hole only.
    void show(const LocationOnDevice& on)
    {
        delete pane;
        pane = new PhotosPaneView(services, on, window.get());
        pane->setGeometry(window->rect());
        pane->show();
        QApplication::processEvents();
    }
    // The name comes from the size alone, such as picked-240x320.jpg, so a second picture of the
    // same size in one test overwrites the first. The file closes on return, which puts the bytes
    // on disk before the caller uses the path.
    QString pictureFile(QSize size, QColor colour = QColor(180, 90, 40))
    {
        const QString path = files.filePath(QStringLiteral("picked-%1x%2.jpg").arg(size.width()).arg(size.height()));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(jpegOf(size, colour));
        return path;
    }
    // Adds a photo through the repository without the sheet. That makes it quick to fill a grid,
    // and it can put a photo on a hole whose pane offers no way to add one.
    QString stored(const QString& holeUuid, Json attributes, QColor colour = QColor(90, 120, 160))
    {
        return awaitTask(repo.addPhoto(holeUuid, jpegOf({400, 300}, colour), attributes, 300, 400));
    }
    // Gives a null document when the row is gone, so a comparison with an expected value fails
    // instead of reading an empty optional.
    Json photoDocument(const QString& uuid)
    {
        const auto photo = row(db.photos(), uuid);
        return photo ? kit::decodeDocument(photo->data) : Json();
    }
    // Null when the grid has no tile at that index. Tiles are fetched anew on each call, because
    // the grid may replace them when its photos change.
    PhotoTileButton* tile(int index = 0) const
    {
        return index < int(pane->tiles().size()) ? pane->tiles()[size_t(index)] : nullptr;
    }
    // The grid follows the database a little later than the write, so the count is waited for and
    // not read once.
    bool tilesAre(size_t count) const
    {
        return settle([&] { return pane->tiles().size() == count; });
    }
};

TEST_P(PhotoViewTest, APictureFromEitherSourceOpensTheNewPhotosSheet)
{
    const auto bh = hole("h", {{"location_type", "borehole"}});
    show(bh);
    ASSERT_TRUE(tilesAre(0));
    EXPECT_TRUE(pane->emptyState()->isVisible());
    const PhotoScreen s = screen();
    for (const QString& source : {QStringLiteral("Take photo"), QStringLiteral("Choose from library")}) {
        SCOPED_TRACE(source.toStdString());
        // Answers the request for a file with this picture. A new one is made on each pass, so its
        // count of requests covers that source alone.
        ScriptedOpenFile picked(pictureFile({240, 320}));
        ASSERT_TRUE(s.click(QStringLiteral("Add a photo")));
        ASSERT_TRUE(settle([&] { return !s.layerButtons(kit::actionSheetName).isEmpty(); }));
        EXPECT_EQ(s.layerButtons(kit::actionSheetName), (QStringList{"Take photo", "Choose from library", "Cancel"}));
        ASSERT_TRUE(s.clickIn(kit::actionSheetName, source));
        ASSERT_TRUE(settle([&] { return s.sheet() != nullptr; }));
        EXPECT_EQ(picked.asked, 1);
        EXPECT_TRUE(picked.extensions.contains("jpg"));
        EXPECT_EQ(title(), "New photo");
        // The picture is 240 wide and 320 high, so the sheet must work out "portrait" from the
        // file; the 320 by 240 pictures in other tests give "landscape".
        EXPECT_EQ(s.sheet()->model().draft()["orientation"], "portrait");
        EXPECT_EQ(s.sheet()->model().draft()["photo_type"], "core_tray");
        PhotoImage* picture = s.sheet()->picture();
        ASSERT_TRUE(settle([&] { return picture->state() == PhotoImage::State::picture; }));
        EXPECT_LT(picture->width(), picture->height());
        // A photo that has not been saved has nothing to delete, so the button must be absent and
        // not merely disabled.
        EXPECT_EQ(s.sheet()->actions()->findChildren<QPushButton*>("sheet-delete").size(), 0u);
        ASSERT_TRUE(s.click(QStringLiteral("Cancel")));
        // The old sheet must be gone before the next pass, or its wait for a sheet would be met by
        // this one.
        ASSERT_TRUE(settle([&] { return s.sheet() == nullptr; }));
    }
    // A cancelled pick opens nothing.
    ScriptedOpenFile cancelled(std::nullopt);
    ASSERT_TRUE(s.click(QStringLiteral("Add a photo")));
    ASSERT_TRUE(s.choose(QStringLiteral("Take photo")));
    // This wait is meant to run out: nothing may open within the short limit. The count on the
    // next line shows that the picker was really asked.
    EXPECT_FALSE(settle([&] { return s.sheet() != nullptr; }, 300));
    EXPECT_EQ(cancelled.asked, 1);
    EXPECT_TRUE(tilesAre(0));
}

// A core tray photo saved without depths says why; choosing another kind, which needs
// none, takes the message away, and the photo saves.
TEST_P(PhotoViewTest, AKindThatNeedsNoDepthsTakesTheCoreTrayMessageAway)
{
    show(hole("h", {{"location_type", "borehole"}}));
    const PhotoScreen s = screen();
    ScriptedOpenFile picked(pictureFile({320, 240}));
    ASSERT_TRUE(s.click(QStringLiteral("Add a photo")));
    ASSERT_TRUE(s.choose(QStringLiteral("Take photo")));
    ASSERT_TRUE(settle([&] { return s.sheet() != nullptr; }));
    ASSERT_EQ(s.sheet()->model().draft()["photo_type"], "core_tray");
    // Saved with both depths empty, which the preselected "core_tray" kind does not allow.
    ASSERT_TRUE(s.click(QStringLiteral("Save")));
    const QString message = QStringLiteral("Core tray photos require both a top and bottom depth.");
    ASSERT_TRUE(settle([&] { return shows(message); }));
    // The kind chosen as a user does, through its picker.
    QWidget* kind = s.sheet()->fields()->input(QStringLiteral("Kind"));
    ASSERT_NE(kind, nullptr);
    QTest::mouseClick(kind, Qt::LeftButton, {}, kind->rect().center());
    ASSERT_TRUE(s.choose(QStringLiteral("Site")));
    // The model is waited for first; the error it holds and the label on screen are then checked
    // apart, since either could keep the old message on its own.
    ASSERT_TRUE(settle([&] { return s.sheet()->model().draft()["photo_type"] == "site"; }));
    EXPECT_FALSE(s.sheet()->model().errors().value("top_depth")) << "no stale core tray message";
    EXPECT_TRUE(settle([&] { return !shows(message); })) << "nor on screen";
    ASSERT_TRUE(s.click(QStringLiteral("Save")));
    EXPECT_TRUE(tilesAre(1));
}

TEST_P(PhotoViewTest, AFailedWriteSaysWhyAndGivesSaveBack)
{
    // The trigger makes SQLite itself refuse the insert, so the error travels the real path from
    // the database to the sheet.
    exec("CREATE TRIGGER refuse BEFORE INSERT ON photos BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    show(hole("h"));
    const PhotoScreen s = screen();
    ScriptedOpenFile picked(pictureFile({320, 240}));
    ASSERT_TRUE(s.click(QStringLiteral("Add a photo")));
    ASSERT_TRUE(s.choose(QStringLiteral("Choose from library")));
    ASSERT_TRUE(settle([&] { return s.sheet() != nullptr; }));
    s.type("From depth", "1");
    // A decimal comma again: the document saved further down must hold the number 2.5.
    s.type("To depth", "2,5");
    ASSERT_TRUE(s.click(QStringLiteral("Save")));
    ASSERT_TRUE(settle([&] { return !s.messages().isEmpty(); }));
    ASSERT_EQ(s.messages().size(), 1);
    EXPECT_TRUE(s.messages()[0].startsWith("Not saved: ")) << s.messages()[0].toStdString();
    // Save must come back with its first text and enabled, because the same sheet is used for the
    // second try.
    kit::AppButton* save = s.sheet()->actions()->saveButton();
    EXPECT_EQ(save->text(), "Save");
    EXPECT_TRUE(save->isEnabled());
    // Nothing was written, so there is nothing to send and no sync may be asked for.
    EXPECT_FALSE(syncAsked());
    shot(layoutTag() + "-photo-not-saved");

    // With the trigger gone, the second Save uses the depths typed before the failure. The stored
    // 1.0 and 2.5 prove that the draft outlived the failed write.
    exec("DROP TRIGGER refuse");
    ASSERT_TRUE(s.click(QStringLiteral("Save")));
    ASSERT_TRUE(settle([&] { return s.sheet() == nullptr; }));
    ASSERT_TRUE(tilesAre(1));
    const Json document = photoDocument(tile()->photo().uuid);
    EXPECT_EQ(document["top_depth"], 1.0);
    EXPECT_EQ(document["bottom_depth"], 2.5);
    EXPECT_EQ(document["orientation"], "landscape");
    EXPECT_TRUE(syncAsked());
}

TEST_P(PhotoViewTest, SheetsOfLockedAndHeldHolesAreReadOnly)
{
    const drelk::Claim theirs{.uuid = "c", .locationId = 7, .deviceUuid = QString("device-2"),
                              .expiresAt = clock.now().addSecs(600)};
    // The two ways a hole becomes read-only: a flag in its own document, or a claim that another
    // device holds on it. The sheet must behave alike and differ only in the reason it gives.
    struct Case {
        const char* uuid;
        Json document;
        std::optional<drelk::Claim> claim;
        const char* why;
    };
    const std::vector<Case> cases{
        {"locked", {{"is_locked", true}}, std::nullopt, "This hole is locked in the office and cannot be changed here."},
        {"held", Json::object(), theirs, "This hole is held by another device; it can be read but not changed here."}};
    const PhotoScreen s = screen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uuid);
        const auto on = hole(c.uuid, c.document, c.claim);
        show(on);
        EXPECT_EQ(s.button(QStringLiteral("Add a photo")), nullptr);
        ASSERT_TRUE(tilesAre(0));
        EXPECT_TRUE(shows(QStringLiteral("Nothing has been photographed here.")));

        // The pane has no add button here, so the photo goes in through the repository.
        stored(c.uuid, {{"photo_type", "site"}, {"caption", "Rig"}});
        ASSERT_TRUE(tilesAre(1));
        PhotoScreen::tap(tile());
        ASSERT_TRUE(settle([&] { return s.sheet() != nullptr; }));
        EXPECT_TRUE(s.sheet()->readOnly());
        EXPECT_TRUE(s.messages().contains(QString::fromUtf8(c.why))) << s.messages().join("|").toStdString();
        EXPECT_EQ(s.button(QStringLiteral("Save")), nullptr);
        EXPECT_EQ(s.button(QStringLiteral("Delete")), nullptr);
        EXPECT_FALSE(s.sheet()->fields()->input("Caption")->isEnabled());
        // Read-only limits the fields and buttons, not the picture, which must still load.
        ASSERT_TRUE(settle([&] { return s.sheet()->picture()->state() == PhotoImage::State::picture; }));
        if (std::string(c.uuid) == "locked")
            shot(layoutTag() + "-photo-sheet-locked");
        ASSERT_TRUE(s.click(QStringLiteral("Cancel")));
        ASSERT_TRUE(settle([&] { return s.sheet() == nullptr; }));
    }
}

TEST_P(PhotoViewTest, ATappedTileChangesAndDeletesItsPhoto)
{
    const auto bh = hole("h", {{"final_depth", 10.5}});
    show(bh);
    EXPECT_TRUE(shows(QStringLiteral("Core trays, the test pit face, the rig, the site. Photos are kept on this "
                                     "device and sent in the background when there is signal.")));
    const QString uuid = stored("h", {{"photo_type", "core_tray"}, {"tray_number", "3"}, {"top_depth", 1.5},
                                      {"bottom_depth", 3}, {"orientation", "landscape"}});
    ASSERT_TRUE(tilesAre(1));
    EXPECT_FALSE(pane->emptyState()->isVisible());
    // The caption drops needless decimals, so a stored range of 1.5 to 3 reads "1.5–3 m"; the
    // error message further down writes the final depth with two, as 10.50.
    EXPECT_EQ(tile()->caption(), QStringLiteral("Core tray · tray 3 · 1.5–3 m"));
    EXPECT_EQ(tile()->badge(), "To send");
    ASSERT_TRUE(settle([&] { return tile()->picture()->state() == PhotoImage::State::picture; }));

    const PhotoScreen s = screen();
    PhotoScreen::tap(tile());
    ASSERT_TRUE(settle([&] { return s.sheet() != nullptr; }));
    EXPECT_EQ(title(), "Photo");
    // The final depth bounds the range; the message stands under "To depth".
    s.type("To depth", "11");
    // 11 lies beyond the final depth of 10.5, so the save is refused and the sheet stays open. The
    // error is read without waiting, as the check runs within the click.
    ASSERT_TRUE(s.click(QStringLiteral("Save")));
    EXPECT_EQ(s.sheet()->model().errors().value("bottom_depth"),
              QStringLiteral("Photo depth cannot exceed the final depth of 10.50 m."));
    // 4 lies below the top depth of 1.5 and within the 10.5, so the same sheet now saves.
    s.type("To depth", "4");
    s.type("Tray number", "4");
    ASSERT_TRUE(s.click(QStringLiteral("Save")));
    ASSERT_TRUE(settle([&] { return s.sheet() == nullptr; }));
    EXPECT_EQ(photoDocument(uuid)["tray_number"], "4");
    // The row is read as soon as the sheet closes, but the tile hears of the change through the
    // pane and so is waited for.
    ASSERT_TRUE(settle([&] { return tile()->caption() == QStringLiteral("Core tray · tray 4 · 1.5–4 m"); }));

    PhotoScreen::tap(tile());
    ASSERT_TRUE(settle([&] { return s.sheet() != nullptr; }));
    ASSERT_TRUE(s.click(QStringLiteral("Delete")));
    ASSERT_TRUE(settle([&] { return !s.layerButtons(kit::alertName).isEmpty(); }));
    EXPECT_TRUE(shows(QStringLiteral("Delete this photo?")));
    EXPECT_TRUE(shows(QStringLiteral("It has not been sent yet and will be gone for good.")));
    // The sheet behind the alert has its own "Delete", so the click is limited to the alert.
    ASSERT_TRUE(s.clickIn(kit::alertName, QStringLiteral("Delete")));
    ASSERT_TRUE(settle([&] { return s.sheet() == nullptr; }));
    ASSERT_TRUE(tilesAre(0));
    // An unsent photo leaves no trace: the row itself goes and is not just marked as deleted, as
    // the alert warned.
    EXPECT_FALSE(row(db.photos(), uuid).has_value());
    EXPECT_TRUE(pane->emptyState()->isVisible());
}

TEST_P(PhotoViewTest, TheGridAndTheSheetInBothThemes)
{
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        makeWindow(brightness);
        // The old pane was destroyed with the old window, so show() must not delete it again.
        pane = nullptr;
        // Both passes share one database. A hole of its own for each theme keeps the count at five
        // tiles in the second pass, not ten.
        const QString uuid = QStringLiteral("h-%1").arg(int(brightness));
        show(hole(uuid, {{"final_depth", 12}}));
        const std::vector<std::pair<Json, QColor>> photos{
            {{{"photo_type", "core_tray"}, {"tray_number", "1"}, {"top_depth", 0}, {"bottom_depth", 1.5}}, QColor(140, 100, 70)},
            {{{"photo_type", "core_tray"}, {"tray_number", "2"}, {"top_depth", 1.5}, {"bottom_depth", 3}}, QColor(120, 110, 90)},
            {{{"photo_type", "rig"}, {"caption", "Rig set up"}}, QColor(60, 110, 150)},
            {{{"photo_type", "site"}}, QColor(90, 140, 70)},
            {{{"photo_type", "sample"}, {"top_depth", 4.25}}, QColor(170, 150, 110)}};
        for (const auto& [attributes, colour] : photos)
            stored(uuid, attributes, colour);
        ASSERT_TRUE(tilesAre(photos.size()));
        // The screenshot waits for the pictures. This holds only while the five tiles fit on
        // screen in both layouts, since a tile out of view does not read its picture.
        ASSERT_TRUE(settle([&] {
            return std::all_of(pane->tiles().begin(), pane->tiles().end(),
                               [](PhotoTileButton* t) { return t->picture()->state() == PhotoImage::State::picture; });
        }));
        const QString theme = brightness == kit::Brightness::dark ? QStringLiteral("-dark") : QString();
        shot(layoutTag() + "-photo-grid" + theme);
        const PhotoScreen s = screen();
        PhotoScreen::tap(tile());
        ASSERT_TRUE(settle([&] { return s.sheet() && s.sheet()->picture()->state() == PhotoImage::State::picture; }));
        shot(layoutTag() + "-photo-sheet" + theme);
        ASSERT_TRUE(s.click(QStringLiteral("Cancel")));
        ASSERT_TRUE(settle([&] { return s.sheet() == nullptr; }));
    }
}

TEST_P(PhotoViewTest, OnlyTilesOnScreenReadTheirPictures)
{
    show(hole("h"));
    // Sixty tiles are more than either layout shows at once, so the last one starts out of view.
    for (int i = 0; i < 60; ++i)
        stored("h", {{"photo_type", "site"}, {"caption", std::to_string(i)}});
    ASSERT_TRUE(tilesAre(60));
    ASSERT_TRUE(settle([&] { return tile(0)->picture()->state() == PhotoImage::State::picture; }));
    PhotoTileButton* last = tile(59);
    EXPECT_FALSE(last->picture()->started()) << "below the fold";
    QScrollBar* bar = pane->scroller()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // End jumps straight to the foot, so the tiles in between are passed over and not scrolled
    // through slowly.
    QTest::keyClick(bar, Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    ASSERT_TRUE(settle([&] { return last->picture()->state() == PhotoImage::State::picture; }));
    // The first and the last picture have loaded by now. A count below 60 shows that the jump did
    // not make the skipped tiles read theirs.
    const auto started = std::count_if(pane->tiles().begin(), pane->tiles().end(),
                                       [](PhotoTileButton* t) { return t->picture()->started(); });
    EXPECT_LT(started, 60);
}

// The picture picker fits the window and lists folders first, then only the pictures:
// a folder opens, Up goes back, a picture is chosen, Cancel chooses nothing.
TEST_P(PhotoViewTest, ThePicturePickerFitsTheScreenAndWalksItsFolders)
{
    QDir(files.path()).mkdir(QStringLiteral("Rig"));
    // Opening for writing is enough to create the file. It stays empty and must not be listed, as
    // it is not a picture.
    QFile(files.filePath("notes.txt")).open(QIODevice::WriteOnly);
    const QString site = pictureFile({320, 240});
    {
        // The inner block closes the file, so its bytes are on disk before the picker lists the
        // folder.
        QFile tray(files.filePath("Rig/tray.JPG"));
        ASSERT_TRUE(tray.open(QIODevice::WriteOnly));
        tray.write(jpegOf({200, 300}, QColor(60, 110, 150)));
    }
    // The parts of the picker open now (an earlier one may still be going).
    const auto shown = [this]<class T>(T*, const char* name) -> T* {
        for (T* found : window->findChildren<T*>(QString::fromLatin1(name)))
            if (found->isVisible())
                return found;
        return nullptr;
    };
    // Empty while no picker is on screen, so it also serves below as the test for the picker being
    // ready.
    const auto names = [&]() {
        QStringList out;
        if (auto* list = shown(static_cast<QListWidget*>(nullptr), "picker-list"))
            for (int i = 0; i < list->count(); ++i)
                out << list->item(i)->text();
        return out;
    };
    const auto clickItem = [&](const QString& text) {
        auto* list = shown(static_cast<QListWidget*>(nullptr), "picker-list");
        ASSERT_TRUE(list);
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        // An item view takes its mouse events on the viewport, and the rectangle of an item is
        // given in the viewport's coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
        QApplication::processEvents();
    };
    using Answer = std::shared_ptr<std::optional<std::optional<QString>>>;
    // The answer has two layers: the outer optional is empty until the picker finishes, the inner
    // one is empty when it was cancelled. The coroutine can outlive the call that starts it, so it
    // captures nothing, takes its arguments by value and shares ownership of the answer.
    const auto pick = [](QWidget* context, QString folder, QStringList extensions, Answer out) -> QCoro::Task<> {
        auto choosing = choosePicture(context, std::move(extensions), std::move(folder));
        *out = co_await std::move(choosing);
    };
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        makeWindow(brightness);
        const Answer answer = std::make_shared<std::optional<std::optional<QString>>>();
        // Returns while the picker is still open; the test then plays the user and polls the
        // shared answer.
        kit::runDetached(pick(window.get(), files.path(), {QStringLiteral("jpg"), QStringLiteral("png")}, answer),
                         "picking a picture");
        ASSERT_TRUE(settle([&] { return !names().isEmpty(); }));
        auto* layer = shown(static_cast<kit::ModalLayer*>(nullptr), picturePickerName);
        ASSERT_TRUE(layer);
        EXPECT_LE(layer->card()->width(), window->width()) << "no wider than the screen";
        // The folder comes before picked-320x240.jpg, and notes.txt is missing from the list.
        EXPECT_EQ(names(), (QStringList{"Rig", QFileInfo(site).fileName()})) << "folders first, pictures only";
        shot(layoutTag() + "-picture-picker" + (brightness == kit::Brightness::dark ? "-dark" : ""));
        if (phone()) {
            // The same picker on a tablet held upright.
            const QSize phoneSize = window->size();
            window->resize(820, 1180);
            testing_support::runQueued();
            EXPECT_LE(layer->card()->width(), window->width());
            shot(QStringLiteral("tablet-picture-picker") + (brightness == kit::Brightness::dark ? "-dark" : ""));
            // Back to the phone's size, because the walk through the folders belongs to that
            // layout.
            window->resize(phoneSize);
            testing_support::runQueued();
        }
        clickItem("Rig");
        EXPECT_EQ(names(), QStringList{"tray.JPG"}) << "an extension in capitals is a picture too";
        auto* up = shown(static_cast<QPushButton*>(nullptr), "picker-up");
        ASSERT_TRUE(up);
        QTest::mouseClick(up, Qt::LeftButton);
        // Two entries again, the folder and the picture, so Up has returned to the starting
        // folder.
        ASSERT_EQ(names().size(), 2);
        clickItem(QFileInfo(site).fileName());
        ASSERT_TRUE(settle([&] { return answer->has_value(); }));
        // The first star opens the shared pointer and the second the outer optional; what is
        // compared is the chosen path.
        EXPECT_EQ(**answer, site);
    }
    const Answer cancelled = std::make_shared<std::optional<std::optional<QString>>>();
    kit::runDetached(pick(window.get(), files.path(), {QStringLiteral("jpg")}, cancelled), "picking a picture");
    ASSERT_TRUE(settle([&] { return shown(static_cast<QPushButton*>(nullptr), "picker-cancel") != nullptr; }));
    QTest::mouseClick(shown(static_cast<QPushButton*>(nullptr), "picker-cancel"), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return cancelled->has_value(); }));
    // The outer value is set and the inner one empty: the picker did answer, and the answer was no
    // picture.
    EXPECT_FALSE(**cancelled);
}

INSTANTIATE_TEST_SUITE_P(Layouts, PhotoViewTest, testing::Values(Layout::desktop, Layout::phone), layoutName);

// ---- against the local server ----

// One device signed in to the local server, with the sync parts wired as the services
// object wires them; its sync timer runs on a fake clock, so only the test starts runs.
struct Device {
    // Members are built in the order they are declared below, and each initializer uses earlier
    // ones: the uploader needs the database and media, the repository needs the queue of the
    // engine. Changing that order would hand out references to objects not yet built.
    explicit Device(const testing_support::LocalServer& server)
        : database(folder.filePath("device.sqlite"))
        , api(server.origin())
        , media(api, mediaClient)
        , photos(database, media, photoClient)
        , adapter(database, photos, clock)
        , engine(database, api, adapter, clock)
        , repository(database, engine.queue(), deviceUuid, clock)
    {
        api.token = server.signIn(QStringLiteral("ann@example.com"), deviceUuid);
        // The adapter and the engine need each other. The engine takes the adapter in its
        // constructor, so the adapter gets the engine afterwards, before the first run.
        adapter.setEngine(engine);
        awaitTask(database.ready());
    }
    // Does one whole run and fails the test if the engine recorded an error. The message after <<
    // is evaluated only on failure, so the empty optional is not opened when the run went well.
    void sync()
    {
        awaitTask(engine.sync());
        EXPECT_FALSE(engine.lastError()) << engine.lastError()->toStdString();
    }
    LocationOnDevice location(const QString& uuid)
    {
        // The outer optional says whether the watch has reported, the inner one whether the hole
        // exists. A first report without the hole is passed over until one brings it.
        std::optional<std::optional<LocationOnDevice>> value;
        // The subscription is declared after the value it writes to, so it ends first on return
        // and no late report can reach a dead variable.
        const kit::Subscription watch
            = repository.watchLocation(uuid, [&](const std::optional<LocationOnDevice>& hole) { value = hole; });
        EXPECT_TRUE(settle([&] { return value.has_value() && value->has_value(); }));
        return **value;
    }

    // Declared first and so destroyed last, after the database that keeps its file in this folder.
    QTemporaryDir folder;
    // Starts at the real time but moves only when told to; its pending() lets a test see that a
    // timer was set without letting it fire.
    kit::FakeClock clock{QDateTime::currentDateTimeUtc()};
    AppDatabase database;
    QString deviceUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    kit::Api api;
    QNetworkAccessManager mediaClient;
    QNetworkAccessManager photoClient;
    kit::MediaUploader media;
    PhotoUploader photos;
    LogSyncAdapter adapter;
    kit::SyncEngine engine;
    Repository repository;
    ReferenceStore reference;
    FieldServices services{repository, engine, reference};
};

class PhotoServerTest : public testing::Test {
protected:
    // Set before the first test object exists, and with it before a server starts, since each
    // test's server is a member of the fixture.
    static void SetUpTestSuite() { qputenv("DRELK_TEST_FAULTS", "1"); }
    static void TearDownTestSuite() { qunsetenv("DRELK_TEST_FAULTS"); }

    // Prepares the same start for each test: the first device creates a project with a stage and
    // one hole, then syncs, so that the hole is on the server before a photo refers to it or
    // another device asks for it.
    PhotoServerTest()
    {
        kit::applyTheme(&window, kit::appTheme(kit::Brightness::light));
        window.resize(1280, 800);
        window.show();
        const CreatedProject made = awaitTask(first.repository.createProject(Json{{"name", "Quarry"}}, Json{{"name", "Stage 1"}}));
        holeUuid = awaitTask(first.repository.createLocation(made.log, Json{{"identifier", "BH01"}}));
        first.sync();
    }
    // The pane goes first, while its device and the window still exist, and the events it leaves
    // behind are run before the members are destroyed.
    ~PhotoServerTest() override
    {
        delete pane;
        QApplication::processEvents();
    }
    // Takes the device as an argument, so the same window can show the hole as either of them sees
    // it. location() waits until that device has the hole.
    void show(Device& device)
    {
        delete pane;
        pane = new PhotosPaneView(device.services, device.location(holeUuid), &window);
        pane->setGeometry(window.rect());
        pane->show();
        QApplication::processEvents();
    }
    // Searched by uuid, because the tiles may be replaced or reordered as states change. Callers
    // that poll check for null first.
    PhotoTileButton* tile(const QString& photoUuid) const
    {
        for (PhotoTileButton* t : pane->tiles())
            if (t->photo().uuid == photoUuid)
                return t;
        return nullptr;
    }
    void fault(const Json& body) { ASSERT_TRUE(server.setFault(first.api.token.value_or(QString()), body.dump())); }
    void shot(const QString& name) { drelk::test::screenshot(window, QStringLiteral("screens"), name); }

    // The order matters: the server runs first, its certificate is trusted next, and only then can
    // a device sign in, which its constructor does at once.
    testing_support::LocalServer server;
    testing_support::TrustedCa trust{server.caFile()};
    Device first{server};
    // Built only by the test that needs it, after the first device has sent its photos.
    std::unique_ptr<Device> second;
    QWidget window;
    PhotoScreen screen{&window};
    PhotosPaneView* pane = nullptr;
    QString holeUuid;
    QTemporaryDir files;
};

TEST_F(PhotoServerTest, ASavedPhotoWaitsToSendAndARefusedUploadSaysWhy)
{
    show(first);
    const QString path = files.filePath("rig.jpg");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(jpegOf({640, 480}, QColor(200, 60, 40)));
    }
    ScriptedOpenFile picked(path);
    ASSERT_TRUE(screen.click(QStringLiteral("Add a photo")));
    ASSERT_TRUE(screen.choose(QStringLiteral("Take photo")));
    ASSERT_TRUE(settle([&] { return screen.sheet() != nullptr; }));
    // The preselected kind is a core tray, which needs both depths; a top depth of 0 has to count
    // as given.
    screen.type("From depth", "0");
    screen.type("To depth", "1.2");
    ASSERT_TRUE(screen.click(QStringLiteral("Save")));
    ASSERT_TRUE(settle([&] { return screen.sheet() == nullptr && pane->tiles().size() == 1; }));
    const QString uuid = pane->tiles()[0]->photo().uuid;
    // Saving only writes on this device. The fake clock keeps the sync from starting, so the badge
    // can be read before anything is sent.
    EXPECT_EQ(tile(uuid)->badge(), "To send");
    EXPECT_TRUE(first.clock.pending() > 0) << "a sync is asked for";

    // The storage endpoint now answers 500. The refusal belongs to the photo and not to the run,
    // so sync() still expects no engine error. The test does not lift the fault itself, yet
    // expects the later run to get through.
    fault({{"endpoint", "storage"}, {"action", "status500"}});
    first.sync();
    // A tile may be missing for a moment while the grid changes, hence the null check; the longer
    // limit leaves time for the upload's outcome to reach the badge.
    ASSERT_TRUE(settle([&] { return tile(uuid) && tile(uuid)->badge() == "Not sent"; }, 20000));
    shot("desktop-photo-grid-not-sent");
    PhotoScreen::tap(tile(uuid));
    ASSERT_TRUE(settle([&] { return screen.sheet() != nullptr; }));
    EXPECT_TRUE(screen.messages().contains("Not sent yet: Storage refused the upload (500)."))
        << screen.messages().join("|").toStdString();
    shot("desktop-photo-sheet-not-sent");
    ASSERT_TRUE(screen.click(QStringLiteral("Cancel")));
    ASSERT_TRUE(settle([&] { return screen.sheet() == nullptr; }));

    // The next run sends it: no badge.
    first.sync();
    ASSERT_TRUE(settle([&] { return tile(uuid) && tile(uuid)->badge().isEmpty(); }, 20000));
}

TEST_F(PhotoServerTest, ASecondDeviceShowsPulledPhotosFromTheirRenditions)
{
    // Three photos in red, blue and green, one for each outcome: a rendition that loads, one that
    // cannot be fetched and one without an address.
    const QString shown = awaitTask(first.repository.addPhoto(holeUuid, jpegOf({400, 300}, QColor(200, 30, 30)),
                                                              Json{{"photo_type", "site"}}, 300, 400));
    const QString lost = awaitTask(first.repository.addPhoto(holeUuid, jpegOf({400, 300}, QColor(30, 30, 200)),
                                                             Json{{"photo_type", "rig"}}, 300, 400));
    const QString bare = awaitTask(first.repository.addPhoto(holeUuid, jpegOf({400, 300}, QColor(30, 200, 30)),
                                                             Json{{"photo_type", "sample"}}, 300, 400));
    first.sync();
    second = std::make_unique<Device>(server);
    // Runs after the first device has sent its photos, so this pull brings in three rows without
    // their picture files.
    second->sync();
    // The second device's row of one photo points at a rendition the server does not have.
    const QString missing = server.origin() + QStringLiteral("/storage/not-there.jpg");
    // Changes only this device's own copy, and does so before the pane is shown, so the pane never
    // sees the working addresses. The strings are captured by value, as the database runs the
    // function itself.
    awaitTask(second->database.call([lost, bare, missing](kit::Connection& c) {
        c.execute("UPDATE photos SET data = json_set(data, '$.preview_url', ?, '$.large_url', ?) WHERE uuid = ?",
                  {missing, missing, lost});
        // And another has no address at all.
        c.execute("UPDATE photos SET data = json_remove(data, '$.preview_url', '$.large_url') WHERE uuid = ?", {bare});
    }));
    show(*second);
    ASSERT_TRUE(settle([&] { return pane->tiles().size() == 3; }));
    EXPECT_FALSE(awaitTask(second->repository.photoFile(shown)).has_value()) << "no local bytes: shown from the server";
    PhotoImage* picture = tile(shown)->picture();
    ASSERT_TRUE(settle([&] { return picture->state() == PhotoImage::State::picture; }, 20000));
    const QColor centre = picture->image().pixelColor(picture->image().rect().center());
    // The photo was filled with red 200 and blue 30. The limits of 150 and 80 leave room for JPEG
    // loss, while the blue photo, with 30 and 200, would fail both.
    EXPECT_GT(centre.red(), 150);
    EXPECT_LT(centre.blue(), 80);
    EXPECT_TRUE(tile(shown)->badge().isEmpty());
    // An address that fails gives "broken", a missing address gives "plain": nothing was tried
    // there, so nothing failed.
    ASSERT_TRUE(settle([&] { return tile(lost)->picture()->state() == PhotoImage::State::broken; }, 20000));
    ASSERT_TRUE(settle([&] { return tile(bare)->picture()->state() == PhotoImage::State::plain; }));
    shot("desktop-photo-grid-second-device");

    PhotoScreen::tap(tile(shown));
    ASSERT_TRUE(settle([&] { return screen.sheet() && screen.sheet()->picture()->state() == PhotoImage::State::picture; }, 20000));
    // Unlike the sheet of a new photo, that of a stored one offers Delete, even when the photo
    // came from another device.
    EXPECT_EQ(screen.sheet()->actions()->findChildren<QPushButton*>("sheet-delete").size(), 1u);
    ASSERT_TRUE(screen.click(QStringLiteral("Delete")));
    ASSERT_TRUE(settle([&] { return !screen.layerButtons(kit::alertName).isEmpty(); }));
    EXPECT_TRUE(screen.layerButtons(kit::alertName).contains("Cancel"));
    // The first Cancel answers the alert and leaves the photo alone; the second, on the sheet
    // itself, closes it.
    ASSERT_TRUE(screen.clickIn(kit::alertName, QStringLiteral("Cancel")));
    ASSERT_TRUE(screen.click(QStringLiteral("Cancel")));
    ASSERT_TRUE(settle([&] { return screen.sheet() == nullptr; }));
}

} // namespace
