// The legend picker over a catalogue of 500 ground materials: its first paint (made,
// laid out and drawn once), and one keystroke in its search (ranking the options and
// repainting the tiles in view). Widgets need a QApplication, made here on the
// offscreen platform.
#include "app/desktop/grid/legend_memory.h"
#include "app/desktop/grid/legend_option.h"
#include "app/desktop/grid/legend_picker.h"
#include "app/desktop/grid/popup_layer.h"
#include "app/log/reference.h"
#include "core/src/device_store.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"
#include "patterns/ground_patterns.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QLineEdit>
#include <benchmark/benchmark.h>
#include <optional>

using namespace drelk;

namespace {

// 500 materials over the standard patterns, a third of them rock or fill, most classified.
std::vector<LegendOption> catalogue()
{
    // Soil stands twice, so i % 4 makes half of the materials soil, a quarter rock and a quarter
    // fill: material 6 is rock.
    static const char* types[] = {"soil", "soil", "rock", "fill"};
    static const char* classes[] = {"CL", "CH", "SM", "SC", "GW", "ML", "PT", ""};
    kit::Json materials = kit::Json::array();
    const QStringList& codes = patterns::GroundPatterns::codes();
    for (int i = 0; i < 500; ++i) {
        // The pattern codes are used in turn and start again when they run out, so many materials
        // share a pattern.
        const std::string pattern = codes[i % codes.size()].toStdString();
        kit::Json material{{"id", i + 1}, {"code", "M" + std::to_string(i)},
            {"name", "Material " + std::to_string(i) + " " + pattern}, {"material_type", types[i % 4]},
            {"pattern", {{"code", pattern}}}};
        // An empty entry leaves the key out of the material altogether, and does not store an
        // empty text.
        if (*classes[i % 8])
            material["classification_code"] = classes[i % 8];
        materials.push_back(material);
    }
    // The options come from the same kind of reference data and field description as a grid column
    // would use. The field's lookup must name the key that the materials are stored under.
    const Reference reference(kit::Json{{"ground_material_types", materials}});
    const FieldSpec field = FieldSpec::fromJson(
        kit::Json{{"key", "material"}, {"label", "Material"}, {"lookup", "ground_material_types"}});
    return legendOptions(reference, field);
}

// The shown window and the data that a picker is opened with. The store is declared before the
// memory that is built on it, and the options are made once, so opening a picker does not time the
// catalogue.
struct Window {
    QWidget window;
    kit::MemoryDeviceStore store;
    LegendMemory memory{store};
    std::vector<LegendOption> options = catalogue();
    Window()
    {
        kit::applyTheme(&window, kit::appTheme());
        window.resize(1000, 700);
        window.show();
        QApplication::processEvents();
    }
    // Opens the picker and gives it with its waiting task.
    LegendPicker* open(std::optional<QCoro::Task<std::optional<QString>>>& task)
    {
        // The task is put in the caller's optional because it finishes only when the picker
        // closes. The picker already exists when the call first suspends, so it can be looked up
        // right after.
        task.emplace(showLegendPicker(&window, QRect(100, 100, 140, 26), std::nullopt, memory, options,
            kit::Json::object(), QStringLiteral("Material")));
        return window.findChild<LegendPicker*>();
    }
    void close(LegendPicker* picker)
    {
        // Finishes the popup as if nothing had been chosen; the cast relies on the picker's parent
        // being the popup layer.
        static_cast<PopupLayer*>(picker->parentWidget())->finish(std::nullopt);
        QApplication::processEvents();
        // processEvents leaves deferred deletions alone, so they are sent here. Otherwise an old
        // picker could still be a child of the window, and the next open might find that one.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

void pickerFirstPaint(benchmark::State& state)
{
    Window w;
    for (auto _ : state) {
        std::optional<QCoro::Task<std::optional<QString>>> task;
        LegendPicker* picker = w.open(task);
        // The grab draws at once into a pixmap, which forces the pending layout without waiting
        // for a paint event. The geometry is in the parent's coordinates, as the parent's grab
        // expects.
        const QPixmap painted = picker->parentWidget()->grab(picker->geometry());
        benchmark::DoNotOptimize(painted.cacheKey());
        // Closing and deleting the picker is not part of its first paint.
        state.PauseTiming();
        w.close(picker);
        state.ResumeTiming();
    }
}
BENCHMARK(pickerFirstPaint)->Unit(benchmark::kMillisecond);

void pickerSearchKeystroke(benchmark::State& state)
{
    Window w;
    std::optional<QCoro::Task<std::optional<QString>>> task;
    LegendPicker* picker = w.open(task);
    // Painted once beforehand, so the first keystroke does not carry the cost of the first paint.
    picker->repaint();
    // Words grow letter by letter, shrink and change. Neighbouring entries differ, also from the
    // last back to the first, so each setText really changes the text and sets off a search.
    const QStringList typed{"c", "cl", "cla", "clay", "cl", "s", "sa", "san", "sand", "m", "ma", "mat", "material 1"};
    size_t i = 0;
    for (auto _ : state) {
        picker->search()->setText(typed[qsizetype(i++ % typed.size())]);
        picker->repaint();
    }
    w.close(picker);
}
BENCHMARK(pickerSearchKeystroke)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The platform has to be set before the application object, which loads it when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
