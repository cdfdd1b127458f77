// Drawings of the visual log: a snapshot with an unchanged render key draws nothing, of
// overlapping drawings only the later is shown, a failure keeps the last good drawing,
// the logo is fetched once per address, and drawings closed while it loads draw nothing.
#include "app/desktop/visual_log/log_drawings.h"
#include "tests/support/settle.h"

#include <QCoroTimer>
#include <QCoreApplication>
#include <chrono>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using drelk::LogDrawings;
using drelk::LogPdfResult;
using drelk::LogSnapshot;
using kit::Json;

namespace {

std::shared_ptr<const LogSnapshot> snapshot(double finalDepth, const char* logo = nullptr)
{
    Json project = Json::object();
    if (logo)
        project["logo_url"] = logo;
    return std::make_shared<const LogSnapshot>(Json{{"identifier", "BH1"}, {"final_depth", finalDepth}},
                                               std::vector<drelk::LogImage>{}, project, Json::object(), Json::object());
}

using testing_support::settle;

// Draws after `delay` ms, a final depth of 99 failing, with the sheets of the snapshot
// and its final depth as the bytes; `ended` counts the drawings that came back.
struct FakeRenderer {
    std::shared_ptr<int> delay = std::make_shared<int>(0);
    std::shared_ptr<int> ended = std::make_shared<int>(0);
    std::shared_ptr<std::vector<std::optional<QByteArray>>> logos = std::make_shared<std::vector<std::optional<QByteArray>>>();
    LogDrawings::Renderer renderer()
    {
        return [delay = delay, logos = logos, ended = ended](std::shared_ptr<const LogSnapshot> s,
                                              std::optional<QByteArray> logo) -> QCoro::Task<LogPdfResult> {
            logos->push_back(logo);
            const int wait = *delay;
            co_await QCoro::sleepFor(std::chrono::milliseconds(wait));
            ++*ended;
            if (s->finalDepth() == 99)
                throw std::invalid_argument("Final depth must be a finite non-negative number.");
            LogPdfResult result;
            result.bytes = QByteArray::number(s->finalDepth());
            result.sheets = s->plan().sheets();
            co_return result;
        };
    }
};

} // namespace

TEST(LogDrawings, UnchangedDataDrawsNothingAndOnlyTheLatestIsShown)
{
    FakeRenderer fake;
    int fetched = 0;
    LogDrawings drawings(fake.renderer(), [&](std::optional<QString> address) -> QCoro::Task<std::optional<QByteArray>> {
        ++fetched;
        co_return address ? std::optional(address->toUtf8()) : std::nullopt;
    });
    EXPECT_TRUE(drawings.rendering());
    drawings.show(snapshot(25, "https://logo"));
    drawings.show(snapshot(25, "https://logo")); // a rebuild with the same data
    ASSERT_TRUE(settle([&] { return !drawings.rendering(); }));
    EXPECT_EQ(drawings.started(), 1);
    EXPECT_EQ(drawings.result()->bytes, "25");
    EXPECT_EQ(drawings.shownGeneration(), 1);
    drawings.setPage(7);
    EXPECT_EQ(drawings.page(), 3);

    // A slow drawing overtaken by a quick one is never shown.
    *fake.delay = 300;
    drawings.show(snapshot(40, "https://logo"));
    *fake.delay = 0;
    drawings.show(snapshot(5, "https://logo"));
    ASSERT_TRUE(settle([&] { return !drawings.rendering(); }));
    EXPECT_EQ(drawings.result()->bytes, "5");
    EXPECT_EQ(drawings.page(), 1); // clamped to the single sheet
    // The older, slower drawing comes back after the newer one and is not shown.
    ASSERT_TRUE(settle([&] { return *fake.ended == drawings.started(); }));
    testing_support::runQueued();
    EXPECT_EQ(drawings.result()->bytes, "5");
    EXPECT_EQ(drawings.shownGeneration(), 3);
    EXPECT_EQ(fetched, 1); // one logo load for every drawing of the same address
    EXPECT_EQ(fake.logos->back(), QByteArray("https://logo"));

    // A failure keeps the last good drawing and says why; the same data again draws nothing.
    drawings.show(snapshot(99, "https://logo"));
    ASSERT_TRUE(settle([&] { return !drawings.rendering(); }));
    EXPECT_EQ(drawings.error(), "Final depth must be a finite non-negative number.");
    EXPECT_EQ(drawings.result()->bytes, "5");
    drawings.show(snapshot(99, "https://logo"));
    EXPECT_EQ(drawings.started(), 4);
    drawings.show(snapshot(6));
    ASSERT_TRUE(settle([&] { return !drawings.rendering(); }));
    EXPECT_FALSE(drawings.error());
    EXPECT_EQ(fetched, 2);
}

TEST(LogDrawings, AClosedDrawingShowsNothing)
{
    FakeRenderer fake;
    *fake.delay = 50;
    LogDrawings drawings(fake.renderer(), [](std::optional<QString>) -> QCoro::Task<std::optional<QByteArray>> {
        co_return std::nullopt;
    });
    drawings.show(snapshot(25));
    drawings.close();
    ASSERT_TRUE(settle([&] { return *fake.ended == 1; }));
    testing_support::runQueued();
    EXPECT_EQ(drawings.result(), nullptr);
    EXPECT_TRUE(drawings.rendering());
}

TEST(LogDrawings, DrawingsGoneWhileTheLogoLoadsDrawNothing)
{
    // The log sheet's tab closes (or a theme change rebuilds the window) while the logo is
    // still on its way: once it arrives nothing of the drawings is read.
    FakeRenderer fake;
    auto open = std::make_shared<bool>(false);
    auto arrived = std::make_shared<bool>(false);
    auto drawings = std::make_unique<LogDrawings>(
        fake.renderer(), [open, arrived](std::optional<QString>) -> QCoro::Task<std::optional<QByteArray>> {
            while (!*open)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            *arrived = true;
            co_return QByteArray("logo");
        });
    drawings->show(snapshot(25, "https://logo"));
    drawings->close();
    drawings.reset();
    *open = true;
    ASSERT_TRUE(settle([&] { return *arrived; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(fake.logos->empty());
}
