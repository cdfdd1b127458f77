// The photo sheet over a real database, the tile's caption and badge, and the
// preparation of picked pictures.

#include "app/field/photo_sheet.h"
#include "app/field/photo_tile.h"
#include "app/field/photos_pane.h"
#include "app/field/picture.h"
#include "tests/app/field/field_fixture.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

using namespace drelk;
using namespace drelk_testing;

namespace {

// Takes a picture from the picked file to the stored photo: it is scaled and turned into a JPEG,
// edited in a sheet, saved, and shown as a tile with caption and badge. The sheet tests run over
// the fixture's database and look at the photo rows, the queued mutations and whether a sync was
// asked for. A new photo waits in its own row to be sent, while changes to an uploaded one go
// through the mutation queue. The picture tests build their images in memory and need no database.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

class PhotoSheetTest : public FieldTest {
protected:
    // The bytes are no real picture. The sheet takes width and height as given and does not decode
    // anything, so a few characters will do.
    std::unique_ptr<PhotoSheet> newPhoto(const LocationOnDevice& on, std::optional<int> width = 40,
                                         std::optional<int> height = 30)
    {
        return std::make_unique<PhotoSheet>(services, on, QByteArray("jpeg bytes"), width, height);
    }
    // A stored photo, uploaded or not.
    Photo storedPhoto(const QString& holeUuid, Json document, bool uploaded)
    {
        // The photo is added through the repository and then marked as uploaded directly in the
        // table. The row is read last so that the returned photo carries the flag.
        const QString uuid = awaitTask(repo.addPhoto(holeUuid, "bytes", document, 3, 4));
        if (uploaded)
            exec("UPDATE photos SET uploaded = 1, version = 1 WHERE uuid = ?", {uuid});
        return *row(db.photos(), uuid);
    }
    void type(PhotoSheet& s, const QString& label, const QString& text)
    {
        // The rows have to stay alive until the callback has run, because the control found below
        // is part of them.
        auto rows = s.rows();
        FieldControl* c = control(rows, label);
        ASSERT_NE(c, nullptr) << label.toStdString();
        c->onText(text);
    }
};

TEST_F(PhotoSheetTest, ANewPictureStartsFromItsShapeAndTheHolesType)
{
    const auto borehole = hole("h");
    const auto pit = hole("p", {{"location_type", "trial_pit"}});
    struct Case {
        std::optional<int> width, height;
        const char* orientation;
    };
    // Portrait needs a height greater than the width. A square picture and one of unknown size
    // both count as landscape.
    for (const Case& c : {Case{30, 40, "portrait"}, Case{40, 30, "landscape"}, Case{50, 50, "landscape"},
                          Case{std::nullopt, std::nullopt, "landscape"}}) {
        auto s = newPhoto(borehole, c.width, c.height);
        EXPECT_EQ(s->draft()["orientation"], c.orientation);
        EXPECT_EQ(s->draft()["photo_type"], "core_tray");
        EXPECT_EQ(s->draft()["include_in_report"], true);
    }
    // Core trays come from boreholes, so a photo of a trial pit starts as a site photo instead.
    EXPECT_EQ(newPhoto(pit)->draft()["photo_type"], "site");
    EXPECT_EQ(newPhoto(borehole, 30, 40)->aspectRatio(), 0.75);
    EXPECT_EQ(newPhoto(borehole)->title(), "New photo");

    auto s = newPhoto(borehole);
    auto rows = s->rows();
    EXPECT_TRUE(control(rows, "Kind")->picker());
    EXPECT_EQ(control(rows, "Kind")->chosenLabel(), "Core tray");
    EXPECT_FALSE(control(rows, "Orientation")->picker());
    EXPECT_NE(control(rows, "Tray number"), nullptr);
    // The tray number belongs to core trays alone. The rows are fetched again because the list
    // above was built before the change.
    control(rows, "Kind")->onChoice("site");
    EXPECT_FALSE(labels(s->rows()).contains("Tray number"));
}

TEST_F(PhotoSheetTest, Validation)
{
    struct Case {
        const char* name;
        Json document;
        double finalDepth;
        const char* key;
        std::optional<QString> message;
    };
    const QString both = "Core tray photos require both a top and bottom depth.";
    const QString below = "The bottom depth must be below the top depth.";
    // The final depth is always written with two decimals here, so 10.5 reads 10.50.
    const QString beyond = "Photo depth cannot exceed the final depth of 10.50 m.";
    // Each case checks the message under one key. The first two share a document to show that a
    // missing bottom depth is reported at the top depth and not twice. A top of 12 in a hole of
    // 10.5 is reported at the bottom depth even though no bottom was given.
    const std::vector<Case> cases{
        {"tray with a top only", {{"photo_type", "core_tray"}, {"top_depth", "1"}}, 0, "top_depth", both},
        {"tray with a top only, bottom clear", {{"photo_type", "core_tray"}, {"top_depth", "1"}}, 0, "bottom_depth", std::nullopt},
        {"equal depths", {{"photo_type", "site"}, {"top_depth", "2"}, {"bottom_depth", "2"}}, 0, "bottom_depth", below},
        {"beyond the hole", {{"photo_type", "site"}, {"top_depth", "9"}, {"bottom_depth", "11"}}, 10.5, "bottom_depth", beyond},
        {"a top beyond the hole", {{"photo_type", "site"}, {"top_depth", "12"}}, 10.5, "bottom_depth", beyond},
        {"no final depth", {{"photo_type", "site"}, {"top_depth", "900"}}, 0, "bottom_depth", std::nullopt},
        {"80 tray characters", {{"photo_type", "site"}, {"tray_number", std::string(80, '7')}}, 0, "tray_number", std::nullopt},
        {"81 tray characters", {{"photo_type", "site"}, {"tray_number", std::string(81, '7')}}, 0, "tray_number", "At most 80 characters."},
        {"2001 caption characters", {{"photo_type", "site"}, {"caption", std::string(2001, 'c')}}, 0, "caption", "At most 2000 characters."},
        {"a depth that does not read", {{"photo_type", "site"}, {"bottom_depth", "deep"}}, 0, "bottom_depth", "Enter the depth in metres."},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString uuid = QStringLiteral("h%1").arg(n++);
        // A final depth of 0 in the table means that the hole gets none at all, and then a photo
        // at 900 m is accepted.
        const auto on = hole(uuid, c.finalDepth > 0 ? Json{{"final_depth", c.finalDepth}} : Json::object());
        // The photo is never stored: validation works on the sheet's own draft and the hole.
        Photo photo{.uuid = "x", .data = kit::encodeDocument(c.document), .locationUuid = uuid};
        PhotoSheet s(services, on, photo);
        EXPECT_EQ(s.validate().value(c.key), c.message) << c.name;
    }
}

TEST_F(PhotoSheetTest, SavingANewPictureKeepsItHereAndAsksForASync)
{
    const auto on = hole("h", {{"final_depth", 10}});
    auto s = newPhoto(on, 2048, 1536);
    type(*s, "From depth", "1,5");
    type(*s, "To depth", "3");
    type(*s, "Tray number", "3");
    awaitTask(s->save());
    ASSERT_TRUE(s->isClosed()) << s->validate().size();
    // A new photo queues no mutation. Its row is what waits to be sent, which is why the tile
    // below says so and a sync is asked for.
    EXPECT_TRUE(mutations().empty());
    EXPECT_TRUE(syncAsked());

    const auto rows = awaitTask(db.call([this](kit::Connection& c) { return db.photos().select(c); }));
    ASSERT_EQ(rows.size(), 1u);
    const Json document = kit::decodeDocument(rows[0].data);
    EXPECT_EQ(document["top_depth"], 1.5);
    EXPECT_EQ(document["bottom_depth"], 3.0);
    EXPECT_EQ(document["include_in_report"], true);
    // The caption drops parts without a value and trailing zeros, so 1.5 and 3.0 become 1.5–3 m.
    EXPECT_EQ(photoCaption(document), "Core tray · tray 3 · 1.5–3 m");
    EXPECT_EQ(photoBadge(rows[0]), "To send");
    // The picture itself is read through the repository and not from the document, with its size
    // next to the bytes.
    const auto file = awaitTask(repo.photoFile(rows[0].uuid));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->bytes, "jpeg bytes");
    EXPECT_EQ(file->width, 2048);
    EXPECT_EQ(file->height, 1536);
}

TEST_F(PhotoSheetTest, AStoredPhotoWritesOnlyWhatChanged)
{
    const auto on = hole("h");
    const Photo photo = storedPhoto("h", {{"photo_type", "site"}, {"orientation", "landscape"}, {"top_depth", 1.0},
                                          {"bottom_depth", nullptr}, {"tray_number", nullptr}, {"caption", "Rig"},
                                          {"include_in_report", true}}, true);
    // The raw text is compared below, not the decoded document, so even writing the same values
    // back in another order would be noticed.
    const QString stored = row(db.photos(), photo.uuid)->data;
    PhotoSheet unchanged(services, on, photo);
    EXPECT_EQ(unchanged.title(), "Photo");
    awaitTask(unchanged.save());
    EXPECT_TRUE(unchanged.isClosed());
    EXPECT_TRUE(mutations().empty());
    EXPECT_EQ(row(db.photos(), photo.uuid)->data, stored);
    // Saving without a change still closes the sheet and asks for a sync; it just writes nothing.
    EXPECT_TRUE(syncAsked());

    PhotoSheet edited(services, on, photo);
    type(edited, "Caption", "Rig at BH01");
    awaitTask(edited.save());
    ASSERT_EQ(mutations().size(), 1u);
    // The other keys are left out of the mutation, so the caption alone reaches the server.
    EXPECT_EQ(kit::decodeDocument(mutations()[0].attributes), (Json{{"caption", "Rig at BH01"}}));
}

TEST_F(PhotoSheetTest, DeletingAPhotoThatWasNeverSentSendsNothing)
{
    const auto on = hole("h");
    const Photo photo = storedPhoto("h", {{"photo_type", "site"}}, false);
    PhotoSheet s(services, on, photo);
    EXPECT_EQ(s.deleteQuestion(), "Delete this photo?");
    EXPECT_EQ(s.deleteExplanation(), "It has not been sent yet and will be gone for good.");
    awaitTask(s.remove());
    EXPECT_TRUE(s.isClosed());
    // The row disappears at once and no deletion is queued, since the server has never heard of
    // this photo.
    EXPECT_FALSE(row(db.photos(), photo.uuid).has_value());
    EXPECT_TRUE(mutations().empty());

    const Photo sent = storedPhoto("h", {{"photo_type", "site"}}, true);
    EXPECT_EQ(PhotoSheet(services, on, sent).deleteExplanation(), "It will be removed from the log in the office too.");
}

TEST_F(PhotoSheetTest, LockedHolesAndFailedWritesKeepTheSheetOpen)
{
    auto locked = newPhoto(hole("l", {{"is_locked", true}}));
    // A core tray photo needs both depths. With them filled in, the lock is the one thing left
    // that can stop the save.
    type(*locked, "From depth", "1");
    type(*locked, "To depth", "2");
    awaitTask(locked->save());
    EXPECT_EQ(locked->errors().value("_"), "This hole is locked in the office and cannot be changed here.");
    EXPECT_FALSE(locked->isClosed());

    // The trigger refuses each insert into the table, so the failure comes from the database after
    // the sheet has accepted the photo.
    exec("CREATE TRIGGER refuse BEFORE INSERT ON photos BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    auto failing = newPhoto(hole("h"));
    type(*failing, "From depth", "1");
    type(*failing, "To depth", "2");
    awaitTask(failing->save());
    EXPECT_FALSE(failing->saving());
    // Closing here would lose the picture, which exists nowhere but in this sheet until the write
    // succeeds.
    EXPECT_FALSE(failing->isClosed());
    ASSERT_TRUE(failing->errors().value("_").has_value());
    EXPECT_TRUE(failing->errors().value("_")->startsWith("Not saved: "));
    EXPECT_FALSE(syncAsked());
}

TEST_F(PhotoSheetTest, TilesSayWhatIsStillToSend)
{
    // The reason for a refused upload is kept in the photo's own document. It changes the badge
    // and puts a message at the top of the sheet.
    Photo refused{.data = kit::encodeDocument(Json{{"_upload_error", "Too large"}})};
    EXPECT_EQ(photoBadge(refused), "Not sent");
    PhotoSheet sheet(services, hole("h"), refused);
    auto rows = sheet.rows();
    ASSERT_EQ(rows[0].controls[0].type, FieldControl::Type::message);
    EXPECT_EQ(rows[0].controls[0].text, "Not sent yet: Too large");
    // The uploaded flag outweighs the error text, which is still in the document at this point.
    refused.uploaded = true;
    EXPECT_FALSE(photoBadge(refused).has_value());

    // An empty tray number is skipped, and a single depth is shown alone without a dash.
    EXPECT_EQ(photoCaption({{"photo_type", "rig"}, {"tray_number", nullptr}, {"top_depth", 2}}), "Rig · 2 m");
    // The flag asks for the large picture. If that address is null, the preview serves in its
    // place, and with neither there is no address at all.
    EXPECT_EQ(photoAddress({{"preview_url", "https://s/p"}, {"large_url", "https://s/l"}}, true), "https://s/l");
    EXPECT_EQ(photoAddress({{"preview_url", "https://s/p"}, {"large_url", nullptr}}, true), "https://s/p");
    EXPECT_FALSE(photoAddress(Json::object(), false).has_value());
}

TEST_F(PhotoSheetTest, ThePaneFollowsTheHolesPhotosAndMakesSheetsOfPickedFiles)
{
    PhotosPane pane(services, hole("h"));
    Emissions<int> changes;
    QObject::connect(&pane, &PhotosPane::changed, [&changes] { changes.values.push_back(1); });
    // The pane reads its photos after it has been made, so the first signal has to arrive before
    // its emptiness means anything.
    changes.waitFor(1);
    EXPECT_TRUE(pane.empty());
    EXPECT_EQ(PhotosPane::emptyTitle(), "No photos yet");
    EXPECT_TRUE(pane.emptyText().startsWith("Core trays, the test pit face"));
    EXPECT_EQ(PhotosPane(services, hole("l", {{"is_locked", true}})).emptyText(), "Nothing has been photographed here.");

    QTemporaryDir folder;
    QImage tall(3000, 4000, QImage::Format_RGB32);
    tall.fill(Qt::gray);
    ASSERT_TRUE(tall.save(folder.filePath("tall.png")));
    // Capturing prepares the file and returns an unsaved sheet; the pane shows the photo after the
    // save below and the second signal.
    std::unique_ptr<PhotoSheet> sheet = awaitTask(pane.capture(folder.filePath("tall.png")));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->draft()["orientation"], "portrait");
    type(*sheet, "From depth", "0");
    type(*sheet, "To depth", "1");
    awaitTask(sheet->save());
    ASSERT_TRUE(sheet->isClosed());
    changes.waitFor(2);
    ASSERT_EQ(pane.tiles().size(), 1u);
    EXPECT_EQ(pane.tiles()[0].caption, "Core tray · 0–1 m");
    EXPECT_EQ(pane.tiles()[0].badge, "To send");
    const auto file = awaitTask(repo.photoFile(pane.photos()[0].uuid));
    // The longer side is brought down to 2048: 4000 × 0.512 = 2048 and 3000 × 0.512 = 1536.
    EXPECT_EQ(QSize(int(*file->width), int(*file->height)), QSize(1536, 2048));
    EXPECT_EQ(pane.open(pane.photos()[0])->title(), "Photo");

    // A file that cannot be read gives no sheet, so the caller has to check for null.
    EXPECT_EQ(awaitTask(pane.capture(folder.filePath("missing.png"))), nullptr);
}

TEST(Picture, ALargePictureBecomesAJpegThatFitsTheBound)
{
    QImage large(4000, 3000, QImage::Format_RGB32);
    large.fill(Qt::darkGreen);
    const std::optional<Picture> picture = preparePicture(encoded(large, "png"));
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 2048);
    EXPECT_EQ(picture->height, 1536);
    EXPECT_EQ(pictureSize(picture->bytes), QSize(2048, 1536));
    QBuffer buffer;
    buffer.setData(picture->bytes);
    // The reader works out the format from the bytes, which shows that the PNG really was encoded
    // again.
    EXPECT_EQ(QImageReader(&buffer).format(), "jpeg");

    QImage small(300, 200, QImage::Format_ARGB32);
    // JPEG has no transparency. The picture must be laid on white, which gives a lightness of 255;
    // Qt's transparent colour is black underneath and would come out dark.
    small.fill(Qt::transparent);
    QTemporaryDir folder;
    QFile file(folder.filePath("picked.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(encoded(small, "png"));
    // Closing writes out what is still buffered, so the file is complete before it is read back.
    file.close();
    const std::optional<Picture> kept = awaitTask(preparePictureFile(file.fileName()));
    ASSERT_TRUE(kept.has_value());
    // A picture within the bound keeps its size and is not enlarged.
    EXPECT_EQ(QSize(kept->width, kept->height), QSize(300, 200));
    EXPECT_EQ(QImage::fromData(kept->bytes).pixelColor(10, 10).lightness(), 255);

    EXPECT_FALSE(awaitTask(preparePictureFile(folder.filePath("gone.png"))).has_value());
    EXPECT_FALSE(preparePicture("not a picture").has_value());
    EXPECT_FALSE(pictureSize("not a picture").has_value());
}

TEST(Picture, TheOrientationOfTheCameraIsApplied)
{
    QImage upright(400, 300, QImage::Format_RGB32);
    upright.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // For a JPEG the writer records the turn as orientation metadata and leaves the pixels at 400
    // by 300, the way a camera does.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(upright));
    // The size is reported as the picture is seen, so the two sides are already swapped here.
    ASSERT_EQ(pictureSize(bytes), QSize(300, 400));
    const std::optional<Picture> picture = preparePicture(bytes);
    ASSERT_TRUE(picture.has_value());
    // The prepared picture has the upright shape too, so its stored width and height agree with
    // what is displayed.
    EXPECT_EQ(QSize(picture->width, picture->height), QSize(300, 400));
}

} // namespace
