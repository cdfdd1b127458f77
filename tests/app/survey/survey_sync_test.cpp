// Survey photos end to end against the real drelk-server: two GPS-tagged JPEGs and a PNG
// page read on the server, one reading moved to another hole, the positions written and
// brought to this computer by the sync.
#include "app/survey/survey_reading.h"
#include "app/survey/survey_review.h"
#include "core/src/json_values.h"
#include "tests/server/fixture/local_server.h"
#include "tests/server/fixture/tagged_photo.h"
#include "tests/support/synced_computer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using namespace drelk;
using testing_support::awaitTask;
using testing_support::taggedPhoto;

namespace {

// A blank in-memory PNG that stands in for a scanned page: it carries no GPS tags, so the server
// has no position to read from it.
QByteArray pngPage()
{
    QImage page(40, 56, QImage::Format_RGB32);
    page.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    page.save(&buffer, "PNG");
    return bytes;
}

// Turns the repository's watch into a single read: it runs the event loop until the callback has
// delivered a list, for up to ten seconds. On a timeout the result is an empty list, the same as
// for an investigation with no holes.
std::vector<LocationOnDevice> holesOf(Repository& repository, const QString& investigation)
{
    // Optional, so that a delivered empty list ends the wait while no delivery keeps it going.
    // Declared before the watch because the callback writes to it by reference and it must be
    // destroyed after the watch.
    std::optional<std::vector<LocationOnDevice>> holes;
    auto watch = repository.watchLocations(investigation, [&](const std::vector<LocationOnDevice>& value) { holes = value; });
    const QDeadlineTimer deadline(10000);
    while (!holes && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return holes.value_or(std::vector<LocationOnDevice>());
}

// Returns a reference into the caller's list, which must outlive it and hold at least one hole. An
// unknown identifier is recorded as a failure and the first hole stands in, so the test runs on to
// its other checks.
const LocationOnDevice& named(const std::vector<LocationOnDevice>& holes, const QString& identifier)
{
    for (const LocationOnDevice& hole : holes)
        if (hole.identifier() == identifier)
            return hole;
    ADD_FAILURE() << identifier.toStdString();
    return holes.front();
}

} // namespace

TEST(SurveySync, PhotosReadOnTheServerGiveTheHolesHereTheirPositions)
{
    // Declared first so that it is destroyed last: the trusted certificate and the computer below
    // are both built from the running server.
    testing_support::LocalServer server;
    testing_support::TrustedCa trust(server.caFile());
    test::SyncedComputer here(server, "ann@example.com");
    const CreatedProject made = awaitTask(here.repository.createProject(kit::Json { { "name", "Quarry" } }, kit::Json { { "number", "L1" } }));
    awaitTask(here.repository.createLocation(made.log, kit::Json { { "identifier", "BH01" }, { "location_type", "borehole" } }));
    awaitTask(here.repository.createLocation(made.log, kit::Json { { "identifier", "BH02" } }));
    awaitTask(here.repository.createLocation(made.log, kit::Json { { "identifier", "TP01" }, { "location_type", "trial_pit" } }));
    // Assignments are made by server id, so the new holes are synced before the choices are
    // listed. Two of the three come back: the trial pit is left out, while BH02, which has no
    // type, is kept.
    here.sync();
    const std::vector<SurveyHoleChoice> choices = surveyHoleChoices(holesOf(here.repository, made.log));
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[0].identifier, "BH01");
    EXPECT_EQ(choices[1].identifier, "BH02");

    QTemporaryDir folder;
    // One page for each outcome: a photo named after a hole with position and altitude, a photo
    // with a position but a name that matches no hole, and a page with no position. The S
    // reference makes a latitude negative, so 27.4705123 is expected back as -27.4705123.
    const QList<kit::UploadFile> pages {
        { taggedPhoto(folder, "BH01.jpg", { "-GPSLatitude=27.4705123", "-GPSLatitudeRef=S", "-GPSLongitude=153.0260456",
                                            "-GPSLongitudeRef=E", "-GPSAltitude=12.346", "-GPSAltitudeRef=0" }),
          "BH01.jpg" },
        { taggedPhoto(folder, "IMG_7.jpg", { "-GPSLatitude=27.471", "-GPSLatitudeRef=S", "-GPSLongitude=153.027", "-GPSLongitudeRef=E" }),
          "IMG_7.jpg" },
        { pngPage(), "plan p1.png" },
    };
    QStringList texts;
    const ReadingOutcome read = awaitTask(runServerReading(
        here.api, kit::Clock::system(), surveyReadingSteps(here.api, made.log, pages), [] { return false; },
        [&](const QString& text) { texts << text; }, ReadingTimes { .interval = std::chrono::milliseconds(50) }));
    ASSERT_TRUE(read.answer) << read.failure.value_or("cancelled").toStdString();
    EXPECT_EQ(texts.front(), sendingText);

    // The readings follow the upload order. Only the first has both a position and a hole, so the
    // label counts one position.
    SurveyReview review(here.api, here.engine, made.log, kit::mapAt(*read.answer, "survey_import"));
    const auto readings = review.readings();
    ASSERT_EQ(readings.size(), 3u);
    // The uuids are copied out because the later steps change the review; its readings are fetched
    // again after the move.
    const QString bh01 = kit::textOr(*readings[0], "uuid"), img7 = kit::textOr(*readings[1], "uuid");
    EXPECT_EQ(review.holeOf(*readings[0], choices), choices[0].serverId);
    EXPECT_EQ(review.holeOf(*readings[1], choices), std::nullopt); // the file name names no hole
    EXPECT_FALSE(review.canTick(*readings[2]));
    EXPECT_EQ(review.writeLabel(), "Write 1 position");

    // Moved with a stale version: the server's refusal is the error, and nothing changes.
    const kit::Json first = review.survey();
    // Giving the reading a hole also ticks it, which takes the write label from one position to
    // two further down.
    awaitTask(review.assign(img7, choices[1].serverId));
    EXPECT_FALSE(review.error()) << review.error()->toStdString();
    EXPECT_TRUE(review.chosen(img7));
    EXPECT_EQ(review.holeOf(*review.readings()[1], choices), choices[1].serverId);
    // Built from the survey copied before the move, so its assignment carries the old version.
    SurveyReview stale(here.api, here.engine, made.log, first);
    awaitTask(stale.assign(img7, choices[0].serverId));
    EXPECT_TRUE(stale.error());
    EXPECT_FALSE(stale.chosen(img7));

    // With replacing off, the reading stays in the request with an empty field list. It is
    // switched on again below, since BH02 would otherwise get no position from the write.
    review.setReplace(img7, false);
    EXPECT_EQ(review.applyItems(),
              kit::parseJson(QStringLiteral(R"([{"uuid": "%1", "fields": ["latitude", "longitude", "easting", "northing", "ground_level", "bearing"]},
                                                {"uuid": "%2", "fields": []}])").arg(bh01, img7).toStdString()));
    review.setReplace(img7, true);
    EXPECT_EQ(review.writeLabel(), "Write 2 positions");
    awaitTask(review.apply());
    ASSERT_FALSE(review.error()) << review.error()->toStdString();
    EXPECT_EQ(review.done(), "2 positions written. They are on this computer too.");
    EXPECT_FALSE(review.busy());

    // Listed again because the earlier choices predate the write. The test makes no sync of its
    // own after applying, so positions found here were brought down by the review itself.
    const auto holes = holesOf(here.repository, made.log);
    const kit::Json one = named(holes, "BH01").data(), two = named(holes, "BH02").data();
    EXPECT_NEAR(kit::readNumber(one, "latitude").value_or(0), -27.4705123, 1e-6);
    EXPECT_NEAR(kit::readNumber(one, "longitude").value_or(0), 153.0260456, 1e-6);
    EXPECT_NEAR(kit::readNumber(one, "ground_level").value_or(0), 12.346, 1e-3);
    EXPECT_NEAR(kit::readNumber(two, "latitude").value_or(0), -27.471, 1e-6);
    // The second photo gave only latitude and longitude, and no grid coordinates are derived from
    // them.
    EXPECT_FALSE(kit::readNumber(two, "easting"));
    EXPECT_FALSE(named(holes, "BH01").location.dirty);
}
