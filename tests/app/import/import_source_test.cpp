/*
 * Checks the decisions made around an import before anything is written: which reader a file goes
 * to, how a server answer becomes a draft, and when field sheets can be read. Answers are built as
 * JSON in the tests and passed straight to the functions, so no server or database takes part. For
 * field sheets the path runs from the check, which gives either a request or a reason, through the
 * progress of the job to a draft for one chosen hole. Malformed answers are mixed in to pin down
 * which ones give an empty result and which ones throw.
 */
#include "app/import/field_sheet_reading.h"
#include "app/import/import_source.h"

#include "core/src/api_exception.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;

TEST(ImportSource, FileKindByExtension)
{
    // Case is ignored, only the last extension counts, and a name without a known one falls back
    // to AGS. In the last case the .pdf belongs to the folder part and must not decide.
    const std::pair<const char*, ImportFileKind> cases[] = {
        { "LOG.PDF", ImportFileKind::pdfLogs },      { "C:\\work\\export.XLSM", ImportFileKind::gint },
        { "site.gpj", ImportFileKind::gint },        { "/home/x/data.xlsx", ImportFileKind::gint },
        { "boreholes", ImportFileKind::ags },        { "data.txt", ImportFileKind::ags },
        { "dir.pdf\\holes.ags", ImportFileKind::ags },
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(importFileKind(name), kind) << name;
    EXPECT_EQ(importFileName("/home/ann/work/export.XLSM"), "export.XLSM");
    // The platform's file name: on Linux a backslash belongs to the name.
    EXPECT_EQ(importFileName("/home/ann/a\\b.ags"), QFileInfo("/home/ann/a\\b.ags").fileName());
}

TEST(ImportSource, ServerDraftsAndJobStates)
{
    // The errors mix an object with a message and a bare number, and the warning is a plain
    // string; all three forms have to end up as text.
    const Json answer = kit::parseJson(R"({"status": "completed",
        "draft": {"locations": [{"identifier": "BH01"}]},
        "review": {"errors": [{"message": "Depth missing"}, 3], "warnings": ["Check the datum"]}})");
    const ImportDraft draft = draftFromServerReading(answer);
    ASSERT_EQ(draft.holes.size(), 1u);
    EXPECT_EQ(draft.holes[0].identifier, "BH01");
    // Errors come before warnings, and the number 3 becomes "3". Comparing just the first three
    // leaves room for further messages after them.
    EXPECT_EQ(draft.messages.mid(0, 3), (QStringList { "Depth missing", "3", "Check the datum" }));
    // A draft that is not an object gives no holes instead of an exception.
    EXPECT_TRUE(draftFromServerReading(Json { { "draft", 1 } }).holes.empty());

    EXPECT_TRUE(pdfLogProgress(answer).done);
    // The general sentence is a fallback; a message sent by the server replaces it, as the next
    // check shows.
    EXPECT_EQ(pdfLogProgress(Json { { "status", "failed" } }).error, "The server could not read the PDF.");
    EXPECT_EQ(pdfLogProgress(Json { { "status", "failed" }, { "message", "No pages" } }).error, "No pages");
    EXPECT_EQ(pdfLogProgress(Json { { "status", "queued" } }).message,
              "The server is reading the logs. A long PDF takes a few minutes.");
    // Here an answer without a draft is an error and throws, unlike the unusable draft above.
    EXPECT_THROW(draftFromGint(Json { { "warnings", Json::array() } }), std::invalid_argument);
    EXPECT_EQ(importServerFailure(kit::OfflineException("Could not reach x.")),
              "A gINT file or PDF logs are read by the server, which could not be reached. Could not reach x.");
}

namespace {

// A missing server id describes a hole that has not been uploaded yet. The uuid is h1 throughout,
// the same as in the sheets made below.
LocationOnDevice hole(const char* identifier, const char* type, std::optional<long long> serverId)
{
    Json document { { "identifier", identifier }, { "location_type", type } };
    return LocationOnDevice(Location { .uuid = "h1", .data = kit::encodeDocument(document), .serverId = serverId,
                                       .investigationUuid = "i1" },
                            std::nullopt, "device-1");
}

FieldSheet sheet(const char* uuid, bool uploaded)
{
    return FieldSheet { .uuid = uuid, .locationUuid = "h1", .uploaded = uploaded };
}

} // namespace

TEST(FieldSheetReading, WhenSheetsCanBeRead)
{
    struct Case {
        LocationOnDevice hole;
        std::vector<FieldSheet> sheets;
        std::optional<QString> message;
        bool sync;
    };
    // Each row has one obstacle, except the last, which has none. The sync flag is true where
    // waiting for a sync removes the obstacle, and false where the user has to act or the sheets
    // are ready. Pages are counted by what is still to go up: one of three gives "1 page is", two
    // of two give "2 pages are".
    const Case cases[] = {
        { hole("TP1", "trial_pit", 4), { sheet("a", true) }, QStringLiteral("Field sheets are read for boreholes."), false },
        { hole("BH01", "borehole", 4), {}, QStringLiteral("BH01 has no field sheets. Add the scans in the Field sheet pane first."), false },
        { hole("BH01", "borehole", 4), { sheet("a", true), sheet("b", false), sheet("c", true) },
          QStringLiteral("1 page is still going up to the server. Wait for the sync to finish, then read them."), true },
        { hole("BH01", "borehole", 4), { sheet("a", false), sheet("b", false) },
          QStringLiteral("2 pages are still going up to the server. Wait for the sync to finish, then read them."), true },
        { hole("BH01", "borehole", std::nullopt), { sheet("a", true) },
          QStringLiteral("BH01 has not reached the server yet. Wait for the sync to finish, then read them."), true },
        { hole("BH01", "borehole", 4), { sheet("a", true), sheet("b", true) }, std::nullopt, false },
    };
    for (const Case& c : cases) {
        const FieldSheetCheck check = checkFieldSheets(c.hole, c.sheets);
        EXPECT_EQ(check.message, c.message);
        EXPECT_EQ(check.syncFirst, c.sync);
        // A request exists exactly when there is no message, so a caller can test either one.
        EXPECT_EQ(bool(check.request), !c.message);
    }
    EXPECT_EQ(checkFieldSheets(hole("BH01", "borehole", 4), { sheet("a", true), sheet("b", true) }).request->sheets,
              (QStringList { "a", "b" }));
}

TEST(FieldSheetReading, ProgressAndTheOneHoleDraft)
{
    // An answer without job details counts as still running; the second argument is the number of
    // pages named in the text.
    EXPECT_EQ(fieldSheetProgress(Json::object(), 1).message, "The server is reading 1 page. This takes a minute or two.");
    EXPECT_EQ(fieldSheetProgress(Json { { "ai_import", { { "stalled", true } } } }, 3).message,
              "Queued, but the server has not started on it. Its background worker may be stopped.");
    EXPECT_EQ(fieldSheetProgress(Json { { "ai_import", { { "status", "failed" } } } }, 3).error,
              "The server could not read the sheets.");

    const LocationOnDevice bh01 = hole("BH01", "borehole", 4);
    // The answer holds two locations, the second always BH09, so the tests can see that a single
    // hole is kept. Its errors include a mismatch message whichever identifier was read.
    const auto answer = [](const char* readAs) {
        return Json { { "ai_import",
                        { { "status", "completed" },
                          { "validation", { { "errors", { "Location identifier does not match BH01", "Depth unclear" } },
                                            { "warnings", { "Faint page" } } } },
                          { "result", { { "draft", { { "locations", { { { "identifier", readAs } }, { { "identifier", "BH09" } } } } } } } } } } };
    };
    // BH-01 and BH01 count as the same hole, so no question is asked, and the draft takes the
    // spelling of the chosen hole.
    const FieldSheetDraft same = fieldSheetDraft(answer("BH-01"), bh01);
    EXPECT_FALSE(same.question);
    ASSERT_TRUE(same.draft);
    ASSERT_EQ(same.draft->holes.size(), 1u);
    EXPECT_EQ(same.draft->holes[0].identifier, "BH01");
    EXPECT_EQ(same.title, "Field sheets of BH01");

    // With a different identifier the draft is still made and renamed to BH01, but it comes with a
    // question that the user has to answer before it is brought in.
    const FieldSheetDraft other = fieldSheetDraft(answer("BH02"), bh01);
    ASSERT_TRUE(other.draft);
    EXPECT_EQ(other.draft->holes.at(0).identifier, "BH01");
    // The notice about the other name comes first, then the errors, then the warnings.
    EXPECT_EQ(other.draft->messages.mid(0, 4),
              (QStringList { "The sheets read as BH02; they are brought into BH01.", "Location identifier does not match BH01",
                             "Depth unclear", "Faint page" }));
    EXPECT_EQ(other.question, "The sheets read as BH02; they are brought into BH01. Bring them into BH01 all the same?");

    // The only location is a number and not an object, so it counts as no log: the result has a
    // message and no draft.
    const FieldSheetDraft none = fieldSheetDraft(Json { { "ai_import", { { "result", { { "draft", { { "locations", { 1 } } } } } } } } }, bh01);
    EXPECT_EQ(none.message, "The server read the sheets but found no log on them.");
    EXPECT_FALSE(none.draft);
}
