/*
 * Checks the steps around a survey reading that need no server: naming and splitting the chosen
 * files into uploads, refusing too many pages, and wording the positions and progress that come
 * back. The PDFs are made in memory, and the server's answers are written out as JSON literals.
 */
#include "app/survey/survey_pages.h"
#include "app/survey/survey_position.h"
#include "app/survey/survey_reading.h"
#include "tests/app/sheet_pages/test_pdf.h"

#include "core/src/json_values.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;

TEST(SurveyPages, NamesAndTheLimit)
{
    // The PDF ending is matched in any case and replaced by the page number and .png. Other names
    // pass through unchanged, even for a second page.
    EXPECT_EQ(surveyPageName("pickup.pdf", 3), "pickup p3.png");
    EXPECT_EQ(surveyPageName("Pickup.PDF", 1), "Pickup p1.png");
    EXPECT_EQ(surveyPageName("IMG_0001.JPG", 1), "IMG_0001.JPG");
    EXPECT_EQ(surveyPageName("scan", 2), "scan");
    EXPECT_EQ(surveyPagesRefusal(50), std::nullopt);
    EXPECT_EQ(surveyPagesRefusal(51), "51 pages is more than the 50 one reading takes. Choose fewer.");
}

TEST(SurveyPages, PdfPagesGoUpAsNamedPngsAndPhotosAsThemselves)
{
    const QByteArray photo = QByteArray::fromBase64(
        "/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8QEBD/"
        "yQALCAABAAEBAREA/8wABgAQEAX/2gAIAQEAAD8A0s8g/9k=");
    // The same PDF goes in under two names. Its content decides that it is split into pages, and
    // its name only decides the labels, so the one without an ending gives three uploads all
    // called "scan".
    const QByteArray pdf = testing_support::pdfOfPages({ QSizeF(595, 842), QSizeF(842, 595), QSizeF(595, 842) });
    const auto uploads = surveyUploads({ { pdf, "pickup.pdf" }, { photo, "IMG_0001.JPG" }, { pdf, "scan" } });
    QStringList names;
    for (const kit::UploadFile& upload : uploads)
        names << upload.fileName;
    EXPECT_EQ(names, QStringList({ "pickup p1.png", "pickup p2.png", "pickup p3.png", "IMG_0001.JPG", "scan", "scan", "scan" }));
    EXPECT_TRUE(uploads[0].bytes.startsWith("\x89PNG"));
    EXPECT_EQ(uploads[3].bytes, photo);
    // The limit counts pages, not chosen files: three files became 7 uploads, and 7 + 44 = 51 is
    // one too many.
    EXPECT_EQ(surveyPagesRefusal(int(uploads.size()) + 44), "51 pages is more than the 50 one reading takes. Choose fewer.");
}

TEST(SurveyPosition, OneLine)
{
    // Grid coordinates are rounded to three decimals and degrees to seven. If half of a pair is
    // missing it shows as null, a pair missing altogether is left out, and text such as "1234.5 m"
    // is kept as read.
    const std::pair<const char*, const char*> cases[] = {
        { R"({"easting": 4512.1234, "northing": 1234.5, "utm_zone": 56, "elevation": 12.3456})",
          "E 4512.123  N 1234.500 (zone 56) · RL 12.346" },
        { R"({"easting": 10})", "E 10.000  N null" },
        { R"({"latitude": -27.47051234, "longitude": 153.0260456, "bearing": 92.5})", "-27.4705123, 153.0260456 · bearing 92.5" },
        { R"({"northing": "1234.5 m"})", "E null  N 1234.5 m" },
        { "{}", "" },
    };
    for (const auto& [json, text] : cases)
        EXPECT_EQ(surveyPosition(kit::parseJson(json)), text) << json;
    // No reading at all gets a sentence, unlike a reading with no fields, which gives an empty
    // line.
    EXPECT_EQ(surveyPosition(std::nullopt), "Nothing read.");
}

TEST(SurveyProgress, RunningDoneAndFailed)
{
    // The count passed in only words the message. An answer without a status gets the same message
    // as a running one, and a failure uses the server's own error before the general sentence.
    const ReadingProgress running = surveyProgress(kit::parseJson(R"({"survey_import": {"status": "processing"}})"), 1);
    EXPECT_FALSE(running.done);
    EXPECT_EQ(running.message, "The server is reading 1 photo.");
    EXPECT_EQ(surveyProgress(kit::parseJson("{}"), 3).message, "The server is reading 3 photos.");
    EXPECT_TRUE(surveyProgress(kit::parseJson(R"({"survey_import": {"status": "completed"}})"), 2).done);
    EXPECT_EQ(surveyProgress(kit::parseJson(R"({"survey_import": {"status": "failed"}})"), 2).error, "The server could not read the photos.");
    EXPECT_EQ(surveyProgress(kit::parseJson(R"({"survey_import": {"status": "failed", "error": "No GPS"}})"), 2).error, "No GPS");
}
