// The entry sheets and the photos pane on screen over a real database, in a window of
// 1280 × 800: a keystroke in an SPT blow cell to the repainted notation (under 16 ms),
// opening a record sheet to its first painted frame (under 150 ms), and one scroll step
// through a hole's 200 photos to the repainted grid (under 16 ms a frame), counting the
// tiles whose picture was asked for: only those that came on screen.

#include "bench/screens/screens_bench_support.h"
#include "app/field/record_sheet.h"
#include "app/log/record_kind.h"
#include "app/widgets/log/form_widgets.h"
#include "app/widgets/log/photo_image.h"
#include "app/widgets/log/photos_pane_view.h"
#include "app/widgets/log/record_forms.h"
#include "app/widgets/log/sheet_presentation.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"
#include "core/src/ui/detached_task.h"
#include "tests/core/src/await_task.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace {

using kit::Json;
using screens_bench::waitUntil;
using testing_support::awaitTask;

struct Fixture : screens_bench::Device {
    drelk::FieldServices services{repo, engine, reference};
    QString holeUuid;
    QWidget window;

    Fixture()
    {
        awaitTask(db.ready());
        reference.loadBundledSchema();
        const auto made = awaitTask(repo.createProject(Json{{"name", "Bench"}}, Json{{"title", "Stage 1"}}));
        holeUuid = awaitTask(repo.createLocation(made.log, Json{{"identifier", "BH01"}, {"final_depth", 30}}));
        kit::applyTheme(&window, kit::appTheme(kit::Brightness::light));
        window.resize(1280, 800);
        window.show();
    }
    drelk::LocationOnDevice hole()
    {
        std::optional<drelk::LocationOnDevice> value;
        const kit::Subscription watch = repo.watchLocation(
            holeUuid, [&](const std::optional<drelk::LocationOnDevice>& found) { value = found; });
        waitUntil([&] { return value.has_value(); }, "the hole");
        return *value;
    }
    drelk::RecordFormSheet* form() const
    {
        for (QWidget* found : window.findChildren<QWidget*>(QStringLiteral("record-form")))
            if (found->isVisible())
                return dynamic_cast<drelk::RecordFormSheet*>(found);
        return nullptr;
    }
    void openSheet(const QString& kind)
    {
        kit::runDetached(drelk::RecordFormSheet::open(&window, drelk::RecordKind::of(kind), hole(), services, Json::array()),
                         "bench sheet");
        waitUntil([&] { return form() != nullptr; }, "the sheet");
    }
    void closeSheet()
    {
        drelk::closeSheetOf(form());
        waitUntil([&] { return form() == nullptr; }, "the sheet to close");
    }
};

Fixture& fixture()
{
    static Fixture made;
    return made;
}

QWidget* topOf(QWidget* inside)
{
    QWidget* at = inside;
    while (at->parentWidget())
        at = at->parentWidget();
    return at;
}

// One digit typed into a blow cell of the SPT sheet, then the frame painted at once.
void BM_SptKeystrokeToNotation(benchmark::State& state)
{
    Fixture& f = fixture();
    f.openSheet(QStringLiteral("tests"));
    QWidget* cell = f.form()->fields()->input(QStringLiteral("blow_1"));
    if (!cell) {
        state.SkipWithError("no blow cell");
        return;
    }
    QLabel* note = nullptr;
    for (QLabel* label : f.form()->findChildren<QLabel*>(QStringLiteral("row-note")))
        if (label->isVisible())
            note = label;
    cell->setFocus();
    QApplication::processEvents();
    int changed = 0;
    for (auto _ : state) {
        const QString before = note ? note->text() : QString();
        auto* line = qobject_cast<QLineEdit*>(cell);
        if (line && line->text().size() >= 2) {
            state.PauseTiming();
            line->selectAll();
            state.ResumeTiming();
        }
        QTest::keyClick(cell, Qt::Key_3);
        topOf(cell)->repaint();
        if (note && note->text() != before)
            ++changed;
    }
    state.counters["notation_changes"] = benchmark::Counter(changed, benchmark::Counter::kAvgIterations);
    f.closeSheet();
}
BENCHMARK(BM_SptKeystrokeToNotation)->Unit(benchmark::kMillisecond);

// A strata sheet opened to its first painted frame.
void BM_SheetOpen(benchmark::State& state)
{
    Fixture& f = fixture();
    const drelk::LocationOnDevice hole = f.hole();
    for (auto _ : state) {
        kit::runDetached(drelk::RecordFormSheet::open(&f.window, drelk::RecordKind::of(QStringLiteral("strata")), hole,
                                                      f.services, Json::array()),
                         "bench sheet");
        waitUntil([&] { return f.form() != nullptr; }, "the sheet");
        topOf(f.form())->repaint();
        state.PauseTiming();
        f.closeSheet();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SheetOpen)->Unit(benchmark::kMillisecond);

QByteArray photoBytes()
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(QColor(120, 100, 80));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// One scroll step (40 px) through 200 photos and the grid repainted; the decoding runs on
// workers, and only tiles that have been on screen ask for their picture.
void BM_PhotosScrollFrame(benchmark::State& state)
{
    Fixture& f = fixture();
    static bool added = false;
    if (!added) {
        const QByteArray bytes = photoBytes();
        for (int i = 0; i < 200; ++i)
            awaitTask(f.repo.addPhoto(f.holeUuid, bytes,
                                      Json{{"photo_type", "core_tray"}, {"tray_number", std::to_string(i + 1)},
                                           {"top_depth", i * 1.5}, {"bottom_depth", i * 1.5 + 1.5}},
                                      1200, 1600));
        added = true;
    }
    auto* pane = new drelk::PhotosPaneView(f.services, f.hole(), &f.window);
    pane->setGeometry(f.window.rect());
    pane->show();
    waitUntil([&] { return pane->tiles().size() == 200; }, "the tiles");
    QScrollBar* bar = pane->scroller()->verticalScrollBar();
    f.window.repaint();
    for (auto _ : state) {
        int next = bar->value() + 40;
        if (next > bar->maximum()) {
            state.PauseTiming();
            bar->setValue(0);
            f.window.repaint();
            state.ResumeTiming();
            next = 40;
        }
        bar->setValue(next);
        f.window.repaint();
        QApplication::processEvents();
    }
    int asked = 0;
    for (drelk::PhotoTileButton* tile : pane->tiles())
        asked += tile->picture()->started() ? 1 : 0;
    state.counters["tiles_decoded"] = asked;
    delete pane;
}
BENCHMARK(BM_PhotosScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace
