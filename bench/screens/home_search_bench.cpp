// The investigations home screen over 200 investigations of the device in a phone-sized
// window (400 × 760): one keystroke in the search field to the repainted frame, the list
// narrowed or widened again (under 16 ms).

#include "bench/screens/screens_bench_support.h"
#include "app/screens/home_screen.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"
#include "tests/core/src/await_task.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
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

struct Home : screens_bench::Device {
    QWidget window;
    drelk::HomeScreen* home = nullptr;

    Home()
    {
        awaitTask(db.ready());
        for (int i = 0; i < 200; ++i)
            awaitTask(repo.createProject(Json{{"name", "Project " + std::to_string(i % 20)}},
                Json{{"number", "INV-" + std::to_string(i)}, {"title", "Stage " + std::to_string(i) + " boreholes"}}));
        kit::applyTheme(&window, kit::appTheme(kit::Brightness::light));
        window.resize(400, 760);
        home = new drelk::HomeScreen({session, repo, engine, reference, claims}, &window);
        home->setGeometry(window.rect());
        window.show();
        QElapsedTimer timer;
        timer.start();
        while (home->tiles().size() < 200) {
            if (timer.elapsed() > 60000) {
                std::fprintf(stderr, "gave up waiting for the investigations\n");
                std::exit(1);
            }
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        }
    }
};

void BM_HomeSearchKeystroke(benchmark::State& state)
{
    // Kept to the end of the program: its widgets must not outlive the application.
    static Home& h = *new Home;
    QLineEdit* field = h.home->searchField();
    field->setFocus();
    // "1" narrows the 200 to those with a 1 in them, the backspace lists all again.
    bool typed = false;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (typed)
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClick(field, Qt::Key_1);
        // The list laid out again, then painted.
        QApplication::processEvents();
        h.window.repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        typed = !typed;
    }
}
BENCHMARK(BM_HomeSearchKeystroke)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);

} // namespace
