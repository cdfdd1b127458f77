/*
 * These tests check what a log is drawn from: the snapshot of a hole with its project, the
 * pictures of a test pit, and the logo. The fixture puts a workspace, a project and two
 * investigations in place, one of them without a project; each test then adds a hole, reads it
 * back as the app would and compares the result. Pictures and logos are fetched from servers run
 * by the test, so missing, broken and unreachable ones can be told apart from good ones. Two tests
 * stand outside the fixture, one because it needs a database that fails and one because it needs
 * none.
 */
#include "app/data/log_sheets/log_logo.h"
#include "app/data/log_sheets/log_snapshot_for.h"
#include "app/data/log_sheets/pit_images.h"
#include "app/log/geometry/site_alignment.h"
#include "app/log/reference_store.h"

#include "tests/app/data/repository_fixture.h"
#include "tests/server/fixture/local_server.h"
#include "tests/server/fixture/scripted_server.h"

#include <QBuffer>
#include <QImage>

using drelk::LocationOnDevice;
using drelk::LogSnapshot;
using drelk_testing::RepositoryTest;
using kit::Json;
using testing_support::awaitTask;

namespace {

// Encodes a one-colour picture in memory. Tests give each picture its own size or colour, so the
// bytes or the size tell which one came back.
QByteArray png(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Holds the reference data next to the database, since a snapshot is gathered from both.
class LogSnapshotFor : public RepositoryTest {
protected:
    drelk::ReferenceStore reference;

    void SetUp() override
    {
        RepositoryTest::SetUp();
        // Both the brand and the office have a logo address, so a test can see which of them was
        // taken.
        reference.replace({{"workspace", {{"name", "Demo"}}},
                           {"branding", {{"logo_url", "https://example.test/brand.png"}}},
                           {"offices", {{{"uuid", "o1"}, {"logo_url", "https://example.test/office.png"}}}}});
        // The job number has spaces around it and the client is an object, to show that the
        // snapshot trims the one and reduces the other to its name.
        exec(R"(INSERT INTO projects (uuid, data) VALUES ('p1', ?))",
             {kit::encodeDocument({{"name", "Riverside"}, {"number", "P-17"}, {"job_number", " 24017 "},
                                   {"office_uuid", "o1"}, {"client", {{"name", "Regional Roads"}}},
                                   {"log_options", {{"spt_refusal_style", "R"}, {"log_template", "rms"}}},
                                   {"geology_units", {{{"code", "U1"}, {"colour", "#aa0000"}, {"name", "Fill"}}}}})});
        // The investigation "i1" leads to project "p1", while "i2" has none and serves the
        // fallback test.
        exec(R"(INSERT INTO investigations (uuid, data, project_uuid) VALUES ('i1', ?, 'p1'), ('i2', '{}', NULL))",
             {kit::encodeDocument({{"number", "1"}, {"vertical_datum", "AHD"}, {"coordinate_system", "MGA2020 Zone 56"}})});
    }

    // Saves the hole and reads its row back, so the snapshot starts from the stored form and not
    // from the document given here.
    LocationOnDevice hole(const QString& uuid, const QString& investigation, Json document)
    {
        addHole(uuid, investigation, std::move(document));
        return LocationOnDevice(*row(db.locations(), uuid), std::nullopt, "device-1");
    }

    LogSnapshot snapshotOf(const LocationOnDevice& location)
    {
        return awaitTask(drelk::logSnapshotFor(repo, reference, location));
    }
};

TEST_F(LogSnapshotFor, GathersTheHoleAndItsProject)
{
    const LocationOnDevice bh = hole("h1", "i1", {{"identifier", "BH1"}, {"final_depth", 10}});
    // The uuid returned here is the key under which the laboratory results are stored below, which
    // ties them to this sample.
    const QString sample = awaitTask(repo.saveRecord({{"sample_type", "D"}, {"top_depth", 2}, {"bottom_depth", 2.5},
                                                      {"sample_number", "S1"}},
                                                     "h1", "samples", std::nullopt, false));
    awaitTask(repo.saveRecord({{"top_depth", 0}, {"bottom_depth", 3}, {"description", "CLAY"}}, "h1", "strata"));
    // One approved and one draft test for the same sample; just the approved one may reach the
    // log.
    exec("INSERT INTO meta (key, value) VALUES (?, ?)",
         {QString("lab_results:h1"),
          kit::toQString(Json({{"samples",
                                {{sample.toStdString(),
                                  {{{"test", "Atterberg"}, {"status", "approved"}, {"values", {{"liquid_limit_percent", 45}}}},
                                   {{"test", "Draft"}, {"status", "draft"}, {"values", {{"fines_percent", 12}}}}}}}}})
                             .dump())});
    exec(R"(INSERT INTO dcp_tests (uuid, data, location_uuid) VALUES ('d1', '{"number":"DCP1"}', 'h1'))");

    const LogSnapshot s = snapshotOf(bh);
    EXPECT_EQ(s.identifier(), "BH1");
    // Comes from the project's log options; a hole without a project gets "as1726" instead.
    EXPECT_EQ(s.logTemplate->key, "rms");
    // Datum and coordinate system come from the investigation, the logo from the project's office
    // before the brand, and the address is an empty text because the project has none.
    const Json expectedProject = {{"name", "Riverside"},
                                  {"number", "P-17"},
                                  {"job_number", "24017"},
                                  {"client", "Regional Roads"},
                                  {"address", ""},
                                  {"vertical_datum", "AHD"},
                                  {"coordinate_system", "MGA2020 Zone 56"},
                                  {"spt_refusal_style", "R"},
                                  {"logo_url", "https://example.test/office.png"},
                                  {"log_options", {{"spt_refusal_style", "R"}, {"log_template", "rms"}}},
                                  {"geology_units", {{{"code", "U1"}, {"name", "Fill"}, {"colour", "#aa0000"}}}}};
    EXPECT_EQ(s.project, expectedProject);
    EXPECT_EQ(s.rows("strata").size(), 1u);
    ASSERT_EQ(s.rows("lab_results").size(), 1u);
    // The stored results know the sample by uuid alone, so its number has been looked up in the
    // sample's record.
    EXPECT_EQ(s.rows("lab_results")[0]["sample_number"], "S1");
    EXPECT_EQ(s.rows("lab_results")[0]["tests"].size(), 1u);
    ASSERT_EQ(s.rows("dcp_tests").size(), 1u);
    EXPECT_EQ(s.rows("dcp_tests")[0]["number"], "DCP1");
    // The groups keep the order they were added in: sorted by name, "dcp_tests" would stand before
    // "lab_results" and "strata".
    EXPECT_EQ(std::prev(s.records.end()).key(), "dcp_tests");
    EXPECT_EQ(s.reference.value("workspace", Json())["name"], "Demo");
    EXPECT_TRUE(s.images.empty());
}

TEST_F(LogSnapshotFor, PlacesTheHoleOnTheProjectsAlignment)
{
    // A straight line of 100 along the easting that starts at chainage 1000. The hole at easting
    // 40 is therefore at 1000 + 40 = 1040, and its northing of -2.5 puts it 2.5 off the line.
    const drelk::SiteAlignment road{.uuid = "", .name = "Main Rd", .points = {{0, 0}, {100, 0}}, .startChainage = 1000};
    awaitTask(repo.createSection("p1", road.toDocument(), "Main Rd", "alignment"));
    // The northing is given as text to show that such a coordinate is still read as a number.
    const LogSnapshot s = snapshotOf(hole("h4", "i1", {{"identifier", "BH4"}, {"easting", 40}, {"northing", "-2.5"}}));
    ASSERT_TRUE(s.hole.contains("on_alignment"));
    EXPECT_EQ(s.hole["on_alignment"]["name"], "Main Rd");
    EXPECT_DOUBLE_EQ(s.hole["on_alignment"]["chainage"].get<double>(), 1040);
    // Compared without its sign, so the test does not fix which side of the line counts as
    // negative.
    EXPECT_DOUBLE_EQ(std::abs(s.hole["on_alignment"]["offset"].get<double>()), 2.5);
    // No place without coordinates.
    EXPECT_FALSE(snapshotOf(hole("h5", "i1", {{"identifier", "BH5"}})).hole.contains("on_alignment"));
}

// Without a project the name and log options are null, but the units are an empty list and the
// refusal style is "mm", so code that draws the log finds a usable value. The logo falls back to
// the brand's.
TEST_F(LogSnapshotFor, HoleOfNoProject)
{
    const LogSnapshot s = snapshotOf(hole("h2", "i2", {{"identifier", "BH2"}}));
    EXPECT_TRUE(s.project["name"].is_null());
    EXPECT_TRUE(s.project["log_options"].is_null());
    EXPECT_EQ(s.project["geology_units"], Json::array());
    EXPECT_EQ(s.project["spt_refusal_style"], "mm");
    EXPECT_EQ(s.project["logo_url"], "https://example.test/brand.png");
    EXPECT_EQ(s.rows("lab_results"), Json::array());
    EXPECT_EQ(s.logTemplate->key, "as1726");
}

TEST_F(LogSnapshotFor, TestPitPictures)
{
    testing_support::LocalServer server;
    testing_support::TrustedCa trust(server.caFile());
    testing_support::ScriptedServer scripted;
    testing_support::TrustedCa scriptedTrust(scripted.caFile());
    const QByteArray served = png(40, 30, Qt::green);
    scripted.answer("GET", "/photo.png", {.status = 200, .body = served.toStdString(), .contentType = "image/png"});
    scripted.answer("GET", "/junk.png", {.status = 200, .body = "not a picture", .contentType = "image/png"});
    // An address on a running server for a file it does not hold, so the request is answered but
    // brings no picture.
    const QString missing = server.origin() + "/storage/0b7e5a9e-0000-4000-8000-000000000000?key=nothing";

    const LocationOnDevice pit = hole("tp", "i1", {{"identifier", "TP1"}, {"location_type", "trial_pit"}});
    const QByteArray stored = png(20, 10, Qt::red);
    // Has its bytes on the device and an address that yields nothing, so the picture can come from
    // the stored copy alone.
    awaitTask(repo.addPhoto("tp", stored, {{"photo_type", "sketch"}, {"caption", "Plan"}, {"large_url", missing.toStdString()}}, 10, 20));
    // A site photograph has stored bytes too and must still be left out, because of its type.
    awaitTask(repo.addPhoto("tp", stored, {{"photo_type", "site"}}, 10, 20));
    // Inserted by SQL, so the device has no bytes for them and each must be fetched. The first is
    // missing, the second is served, the third is not an image and the fourth cannot be reached.
    exec(R"(INSERT INTO photos (uuid, data, location_uuid) VALUES ('e1', ?, 'tp'), ('e2', ?, 'tp'), ('e3', ?, 'tp'), ('e4', ?, 'tp'))",
         {kit::encodeDocument({{"photo_type", "excavation"}, {"large_url", missing.toStdString()}}),
          kit::encodeDocument({{"photo_type", "excavation"}, {"preview_url", (scripted.origin() + "/photo.png").toStdString()}}),
          kit::encodeDocument({{"photo_type", "excavation"}, {"large_url", (scripted.origin() + "/junk.png").toStdString()}}),
          kit::encodeDocument({{"photo_type", "excavation"}, {"large_url", "http://127.0.0.1:1/photo.png"}})});

    const std::vector<drelk::LogImage> images = awaitTask(drelk::pitImages(repo, pit));
    // The sketch and "e2" are left; the pictures that fail are skipped without failing the whole
    // call.
    ASSERT_EQ(images.size(), 2u);
    // Chosen by type, as the test does not rely on the order of the two.
    EXPECT_EQ(images[0].photoType == "sketch" ? images[0].bytes : images[1].bytes, stored);
    EXPECT_EQ(images[0].photoType == "sketch" ? images[1].bytes : images[0].bytes, served);
    for (const auto& image : images)
        if (image.photoType == "sketch") {
            EXPECT_EQ(image.caption, "Plan");
        }

    // A borehole has no pictures, whatever its photographs.
    const LocationOnDevice bh = hole("h3", "i1", {{"identifier", "BH3"}});
    // An excavation photograph with stored bytes would count for a pit, so just the kind of hole
    // can keep it out.
    awaitTask(repo.addPhoto("h3", stored, {{"photo_type", "excavation"}}, 10, 20));
    EXPECT_TRUE(awaitTask(drelk::pitImages(repo, bh)).empty());

    // A caption that is not a text is refused.
    awaitTask(repo.addPhoto("tp", stored, {{"photo_type", "sketch"}, {"caption", 7}}, 10, 20));
    // Unlike a picture that cannot be fetched, a malformed document is not skipped but ends the
    // call.
    EXPECT_THROW(awaitTask(drelk::pitImages(repo, pit)), kit::JsonFormatError);
}

// Built without the fixture, whose database works. The hole is made by hand as well, since it
// could not be saved here.
TEST(LogSnapshotForFailures, ReachTheCaller)
{
    // A folder is no database: every read of it fails.
    QTemporaryDir folder;
    kit::FakeClock clock;
    // Opening is not what fails: this line is outside the expectation below, so the error has to
    // come from the reads.
    drelk::AppDatabase db(folder.path());
    kit::MutationQueue queue(db, clock);
    drelk::Repository repo(db, queue, "device-1", clock);
    drelk::ReferenceStore reference;
    const LocationOnDevice hole(drelk::Location{.uuid = "h1", .data = "{}", .investigationUuid = "i1"}, std::nullopt,
                                "device-1");
    // The error must come through the awaited task; a snapshot with empty parts would look like a
    // hole without records.
    EXPECT_ANY_THROW(awaitTask(drelk::logSnapshotFor(repo, reference, hole)));
}

// The built-in logo measures 600 by 164 and the served one 120 by 40, so the size alone tells
// which was returned.
TEST(LogLogo, BrandLogoWithoutAnAddress)
{
    testing_support::ScriptedServer scripted;
    testing_support::TrustedCa trust(scripted.caFile());
    const QByteArray office = png(120, 40, Qt::blue);
    scripted.answer("GET", "/logo.png", {.status = 200, .body = office.toStdString(), .contentType = "image/png"});
    scripted.answer("GET", "/gone.png", {.status = 404, .body = "", .contentType = "text/plain"});

    // With no address at all, the built-in logo is returned without asking a server.
    const auto brand = awaitTask(drelk::logLogo(std::nullopt));
    ASSERT_TRUE(brand);
    const QImage brandImage = QImage::fromData(*brand, "PNG");
    EXPECT_EQ(brandImage.size(), QSize(600, 164));
    // Just the address that answers with a picture gives 120 by 40. A blank text, a 404, a server
    // that cannot be reached and a text that is no address each end at the built-in logo.
    const struct {
        std::optional<QString> address;
        QSize size;
    } cases[]{
        {QString("   "), QSize(600, 164)},
        {scripted.origin() + "/logo.png", QSize(120, 40)},
        {scripted.origin() + "/gone.png", QSize(600, 164)},
        {QString("http://127.0.0.1:1/logo.png"), QSize(600, 164)},
        {QString("not an address"), QSize(600, 164)},
    };
    for (const auto& c : cases) {
        const auto bytes = awaitTask(drelk::logLogo(c.address));
        // There are bytes in each case, failures included, so a log is never left without a logo
        // here.
        ASSERT_TRUE(bytes);
        EXPECT_EQ(QImage::fromData(*bytes, "PNG").size(), c.size) << c.address.value_or("").toStdString();
    }
}

} // namespace
