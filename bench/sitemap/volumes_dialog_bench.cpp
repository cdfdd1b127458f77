// A keystroke in the volumes dialog's RL field to the new totals: the existing ground, a
// 20,000-triangle surface, against a fixed RL, with a second surface of the same size
// offered beside it; the grid is sampled on about 120,000 cells each time.
#include "app/desktop/sitemap/surfaces/volumes_dialog.h"
#include "core/src/office/office_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <benchmark/benchmark.h>
#include <cmath>

using namespace drelk;

namespace {

// 101 × 101 nodes, two triangles a cell: 20,000 triangles.
TerrainSurface rolling(const QString& uuid, const QString& name, SurfaceRole role, double lift)
{
    const int n = 101;
    std::vector<QPointF> points;
    std::vector<double> levels;
    std::vector<Triangle> triangles;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            points.emplace_back(310000 + i * 5.0, 6120000 + j * 5.0);
            levels.push_back(lift + 20 + 6 * std::sin(i * 0.11) * std::cos(j * 0.07) + 0.02 * (i + j));
        }
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            const int a = j * n + i, b = a + 1, c = a + n, d = c + 1;
            triangles.push_back({a, b, d});
            triangles.push_back({a, d, c});
        }
    return TerrainSurface(uuid, name, role, points, levels, triangles);
}

void key(QWidget* to, Qt::Key code, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(to, &release);
}

void volumesRlKeystroke(benchmark::State& state)
{
    QWidget barrier;
    kit::OfficeDialog dialog(&barrier);
    auto* view = new VolumesView(dialog, {},
                                 {rolling("g", "Existing", SurfaceRole::ground, 0),
                                  rolling("d", "Design", SurfaceRole::design, -1.5)},
                                 {});
    view->setParent(&dialog);
    barrier.resize(900, 700);
    barrier.show();
    QComboBox* proposed = view->proposedBox();
    proposed->setCurrentIndex(proposed->findData(VolumesState::fixedKey));
    emit proposed->activated(proposed->currentIndex());
    QLineEdit* rl = view->rlField();
    rl->setFocus();
    rl->setText(QStringLiteral("20"));
    rl->end(false);
    bool typed = false;
    for (auto _ : state) {
        // "20" ⇄ "205": a digit typed, then taken back; each gives new totals.
        if (typed)
            key(rl, Qt::Key_Backspace, QString());
        else
            key(rl, Qt::Key_5, QStringLiteral("5"));
        typed = !typed;
        benchmark::DoNotOptimize(view->valueLabel(0)->text());
    }
    state.counters["samplings"] = view->state().samplings();
}
BENCHMARK(volumesRlKeystroke)->Unit(benchmark::kMillisecond);

} // namespace
