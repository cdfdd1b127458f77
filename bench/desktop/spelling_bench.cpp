// The spelling word lists read into the set of folded words (about 100,000 words, as the
// program does once at start, off the user-interface thread), and the check of a remark of
// 2,000 characters with 20 unknown words, which a text input asks for at each change.
#include "app/desktop/spelling/spelling.h"
#include "app/desktop/spelling/word_lists.h"
#include "core/src/device_store.h"

#include <QCoroTask>
#include <benchmark/benchmark.h>

namespace {

void spellingWordLists(benchmark::State& state)
{
    for (auto _ : state) {
        const auto words = drelk::readWordLists(drelk::Spelling::assetFolder);
        if (!words || words->size() < 50000)
            state.SkipWithError("the word lists did not load");
        benchmark::DoNotOptimize(words);
    }
}
BENCHMARK(spellingWordLists)->Unit(benchmark::kMillisecond);

// 2,000 characters of log text, 20 of its words misspelt.
QString remark()
{
    const QString known = QStringLiteral("Stiff brown sandy CLAY with some gravel, moist, medium plasticity; ");
    const QStringList unknown{"clyaey", "gravelyl", "plastisity", "moderatly", "weatherd", "fragmints", "brwon",
        "mositure", "grvel", "sandstoen", "siltsone", "laminatd", "organc", "rootlests", "calcareus", "ferruginus",
        "mottld", "fisured", "slickensded", "weaekly"};
    QString text;
    for (const QString& word : unknown)
        text += known + word + QStringLiteral(" ");
    while (text.size() < 2000)
        text += QStringLiteral("dense SAND ");
    return text.left(2000);
}

void spellingCheck(benchmark::State& state)
{
    kit::MemoryDeviceStore store;
    drelk::Spelling spelling(store);
    QCoro::waitFor(spelling.load());
    const QString text = remark();
    if (spelling.check(text).size() != 20)
        state.SkipWithError("the remark should hold 20 unknown words");
    for (auto _ : state)
        benchmark::DoNotOptimize(spelling.check(text));
}
BENCHMARK(spellingCheck)->Unit(benchmark::kMillisecond);

} // namespace
