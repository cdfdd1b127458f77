// The ribbon over fifteen commands in six groups (the Home tab's shape): a rebuild after
// a notification, with every enabled test asked again, and a new panel width with its
// folding. Both include laying the new widgets out, not painting them.
#include "core/src/office/office_icons.h"
#include "core/src/office/office_ribbon.h"
#include "core/src/office/ribbon_panel.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"

#include <QApplication>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

namespace {

using namespace kit;

// The enabled tests keep a reference to the counter, so it must outlive the commands and whatever
// holds copies of them.
std::vector<OfficeCommand> homeTab(int& asked)
{
    // The group names here must agree with the groupOrder in Window, which sets a different order
    // from the one these rows come in.
    const std::vector<std::tuple<QString, QString, QString, IconData>> rows = {
        {"row.new", "New row", "Rows", icons::plus()}, {"row.fill", "Fill down", "Rows", icons::chevronsDown()},
        {"row.delete", "Delete rows", "Rows", icons::rowRemove()}, {"edit.copy", "Copy", "Clipboard", icons::copy()},
        {"edit.paste", "Paste", "Clipboard", icons::clipboard()}, {"edit.undo", "Undo", "History", icons::arrowBackUp()},
        {"edit.redo", "Redo", "History", icons::arrowForwardUp()},
        {"edit.fill_bases", "Fill bases", "Text", icons::arrowsDiagonal()},
        {"edit.upper", "Upper case", "Text", icons::letterCaseUpper()},
        {"edit.macros", "Text macros", "Text", icons::letterCase()},
        {"hole.details", "Location details", "Find", icons::mapPin()}, {"find", "Find", "Find", icons::search()},
        {"tree.search", "Search holes", "Find", icons::list()}, {"sync.now", "Sync now", "Server", icons::refresh()},
        {"sync.review", "Review", "Server", icons::alertTriangle()}};
    std::vector<OfficeCommand> commands;
    for (const auto& [id, label, group, icon] : rows) {
        // The counter goes up before the test, so calls 1 and 2 answer true and call 3 false.
        // Fifteen commands asked once each advance it by a multiple of three, so each command gets
        // the same answer in every rebuild.
        commands.push_back(OfficeCommand{.id = id, .label = label, .tab = "Home", .group = group, .icon = icon,
            .run = [] {}, .enabled = [&asked] { return ++asked % 3 != 0; }});
    }
    return commands;
}

// A shown window with the ribbon in it, shared by both benchmarks. Members are destroyed in
// reverse order, so the widgets go first, while the controller and the counter they refer to still
// exist; keep those two declared above the window.
struct Window {
    int asked = 0;
    OfficeRibbonController controller{"Home"};
    QWidget window;
    // The window is the parent and deletes the ribbon, so this pointer must not be deleted here.
    OfficeRibbon* ribbon;
    Window()
    {
        applyTheme(&window, appTheme());
        auto* column = new QVBoxLayout(&window);
        ribbon = new OfficeRibbon(OfficeRibbonFields{.commands = homeTab(asked),
                                      .groupOrder = {"Clipboard", "Rows", "History", "Text", "Find", "Server"},
                                      .tabs = {"Home", "Insert", "Hole", "Data", "Output", "View"},
                                      .controller = &controller,
                                      .collapsed = false,
                                      .onToggle = [] {},
                                      .backstageLabel = "Project",
                                      .onBackstage = [] {},
                                      .contextualGroups = {},
                                      .groupSettings = {}},
            &window);
        column->addWidget(ribbon);
        window.resize(1400, 200);
        window.show();
        // The first layout is finished here, so that it does not fall into the first timed
        // iteration.
        settle();
    }
    static void settle()
    {
        QApplication::processEvents();
        // No exec() loop runs in this program, so deletions asked for with deleteLater() are sent
        // by hand.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Lays out what changed and ends the old widgets, without painting.
    static void layOut()
    {
        // The order matters: showing children can post layout requests, which the next call
        // delivers, and the old widgets are ended last.
        QApplication::sendPostedEvents(nullptr, QEvent::MetaCall); // new children shown
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Painting is left out: its requests would only pile up in the queue.
        QApplication::removePostedEvents(nullptr, QEvent::UpdateRequest);
    }
};

void ribbonRebuild(benchmark::State& state)
{
    Window w;
    for (auto _ : state) {
        w.ribbon->rebuild();
        w.layOut();
    }
    // The extra 1 stands for the build in the constructor, which used the same counter. If each of
    // 15 commands is asked once, ten rebuilds give 165 / 11 = 15.
    state.counters["enabled_asked_per_rebuild"] = double(w.asked) / double(state.iterations() + 1);
    state.counters["buttons"] = double(w.ribbon->panel()->findChildren<QAbstractButton*>().size());
}
BENCHMARK(ribbonRebuild)->Unit(benchmark::kMillisecond);

void panelNewWidth(benchmark::State& state)
{
    Window w;
    RibbonPanel* panel = w.ribbon->panel();
    // Neighbouring widths differ, also from the last back to the first, so every step after the
    // first is a real resize; setting an unchanged size would cause no new layout. The list goes
    // both down and up, so groups have cause to fold and to open again.
    const int widths[] = {1400, 900, 700, 560, 760, 1100};
    size_t i = 0;
    for (auto _ : state) {
        panel->resize(widths[i++ % std::size(widths)], panel->height());
        w.layOut();
    }
}
BENCHMARK(panelNewWidth)->Unit(benchmark::kMillisecond);

} // namespace

// Widgets need a QApplication before any benchmark runs, so main is written out rather than taken
// from the library's macro.
int main(int argc, char** argv)
{
    // This must come before the QApplication, which picks its platform plugin when constructed.
    // Offscreen lets the benchmarks run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt takes its own options out of the arguments first, and the benchmark library then reads
    // what is left.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
