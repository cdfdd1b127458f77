// The notes where coring starts, where the log continues as cored and at its end.
#include "app/log/document/sheet/render_log_pdf.h"
#include "app/log/pdf/pdf_document.h"

#include "log_fixtures.h"
#include "pdf_tools.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using drelk::LogSnapshot;
using drelk::PdfDocument;
using drelk::SheetPage;
using kit::Json;

namespace {


// The borehole without strata, so that the only texts at the note's x are the notes.
struct Painted {
    Painted(const std::function<void(Json&)>& change, int index)
        : snapshot(drelk_testing::fixtureSnapshot(drelk_testing::logSheetsData, "borehole_30m",
                                                  [&change](Json& d) {
                                                      d["records"]["strata"] = Json::array();
                                                      if (change)
                                                          change(d);
                                                  })),
          page(document.addPage(snapshot.logTemplate->page.width, snapshot.logTemplate->page.height), snapshot,
               snapshot.plan().sheets().at(size_t(index)), nullptr)
    {
        page.paint();
    }
    // The texts drawn at the note's x (just inside the description column).
    std::vector<drelk::LogDrawnText> notes() const
    {
        std::vector<drelk::LogDrawnText> out;
        const double x = page.geometry.column("description").left() + 3;
        for (const auto& t : page.drawnTexts)
            if (std::abs(t.rect.left() - x) < 1e-9)
                out.push_back(t);
        return out;
    }
    LogSnapshot snapshot;
    PdfDocument document;
    SheetPage page;
};

TEST(SheetNotes, EndOfHole)
{
    const auto& lines = LogSnapshot({}, {}, {}, {}, {}).logTemplate->page;
    // Below the end depth when there is room.
    Painted below({}, 3);
    auto notes = below.notes();
    ASSERT_EQ(notes.size(), 2u);
    const double end = below.page.geometry.y(30);
    // The 30 m end is the sheet's foot: no room below, so the note goes above it.
    EXPECT_NEAR(notes[0].rect.top() - 0.28 * lines.text_size, end - 2 * lines.line_gap - 1, 1e-9);

    Painted shallow([](Json& d) { d["hole"]["final_depth"] = 25; }, 3);
    notes = shallow.notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NEAR(notes[0].rect.top() - 0.28 * lines.text_size, shallow.page.geometry.y(25) + 2.5, 1e-9);

    Painted above([](Json& d) {
        d["hole"]["final_depth"] = 25;
        d["project"]["log_options"]["eoh_above_depth"] = true;
    }, 3);
    notes = above.notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NEAR(notes[1].rect.bottom(), above.page.geometry.y(25) - 1 - lines.line_gap + lines.text_size, 1e-9);
    EXPECT_TRUE(above.page.issues.size() == 1); // the installation
}

TEST(SheetNotes, ReasonOnItsOwnLine)
{
    Painted done({}, 3);
    const QByteArray pdf = done.document.save();
    const QString text = drelk_testing::pageText(pdf, 1);
    const qsizetype first = text.indexOf("Borehole Terminated at 30.00 m,");
    const qsizetype second = text.indexOf("Target depth reached.");
    ASSERT_GE(first, 0) << text.toStdString();
    ASSERT_GT(second, first);
    EXPECT_TRUE(text.mid(first, second - first).contains('\n'));

    Painted plain([](Json& d) { d["hole"]["borehole_data"].erase("termination_reason"); }, 3);
    EXPECT_TRUE(drelk_testing::pageText(plain.document.save(), 1).contains("Borehole Terminated at 30.00 m."));
}

TEST(SheetNotes, CoringStartsAndContinues)
{
    Painted soil({}, 1);
    ASSERT_TRUE(soil.page.sheet.continuesAsCored);
    const QByteArray soilPdf = soil.document.save();
    EXPECT_TRUE(drelk_testing::pageText(soilPdf, 1).contains("Continued as Cored Borehole"));

    Painted core({}, 2);
    ASSERT_TRUE(core.page.sheet.coringStartsHere);
    const auto notes = core.notes();
    ASSERT_FALSE(notes.empty());
    EXPECT_NEAR(notes[0].rect.top(), core.page.geometry.y(12.5) - 6.8 + 0.28 * 6, 1e-9);
    EXPECT_TRUE(drelk_testing::pageText(core.document.save(), 1).contains("Continuation from non-cored borehole"));

    // Coring from the sheet's top leaves no room for the note; the line stays.
    Painted atTop([](Json& d) { d["hole"]["borehole_data"]["corehole_break_depth"] = 10; }, 1);
    ASSERT_TRUE(atTop.page.sheet.coringStartsHere);
    EXPECT_FALSE(drelk_testing::pageText(atTop.document.save(), 1).contains("Continuation"));
}

} // namespace
