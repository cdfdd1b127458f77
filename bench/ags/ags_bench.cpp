// Reading and checking a large AGS 4 file: decoding its bytes, reading its groups and
// rows, and the local rule check. Reports the throughput and the peak memory that the
// work adds to the process, as a multiple of the file size.
#include "app/log/import/ags_file.h"
#include "app/log/import/ags_report.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <fstream>
#include <string>

namespace {

constexpr long long targetBytes = 50LL * 1024 * 1024;

// One value of kB from /proc/self/status ("VmRSS", "VmHWM").
long long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stoll(line.substr(prefix.size()));
    return 0;
}

// Starts a new peak: the kernel sets the high-water mark back to the current size.
void resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

std::string q(const std::string& text) { return "\"" + text + "\""; }
std::string num(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return q(buffer);
}
std::string hole(int h) { return q("BH" + std::to_string(h)); }

// Writes an AGS 4 file of many holes with the common groups, of about `targetBytes`.
QString writeFile() {
    const QString path = QDir::temp().filePath(QStringLiteral("drelk_bench_%1.ags").arg(QCoreApplication::applicationPid()));
    std::FILE* out = std::fopen(path.toLocal8Bit().constData(), "wb");
    auto line = [&](const std::string& text) { std::fputs(text.c_str(), out), std::fputc('\n', out); };
    auto group = [&](const char* name, const std::vector<const char*>& headings) {
        std::string g = q("GROUP") + "," + q(name), h = q("HEADING"), u = q("UNIT"), t = q("TYPE");
        for (const char* heading : headings) {
            h += "," + q(heading);
            u += "," + q("");
            t += "," + q("X");
        }
        line(g), line(h), line(u), line(t);
    };
    group("PROJ", {"PROJ_ID", "PROJ_NAME"});
    line(q("DATA") + "," + q("P1") + "," + q("Benchmark site"));
    group("TRAN", {"TRAN_ISNO", "TRAN_AGS"});
    line(q("DATA") + "," + q("1") + "," + q("4.1"));
    group("UNIT", {"UNIT_UNIT", "UNIT_DESC"});
    line(q("DATA") + "," + q("m") + "," + q("metre"));
    group("TYPE", {"TYPE_TYPE", "TYPE_DESC"});
    line(q("DATA") + "," + q("X") + "," + q("Text"));

    // About 1.05 kB per hole over the groups below.
    const int holes = int(targetBytes / 1056);
    group("LOCA", {"LOCA_ID", "LOCA_TYPE", "LOCA_NATE", "LOCA_NATN", "LOCA_GL", "LOCA_FDEP", "LOCA_STAR", "LOCA_REM"});
    for (int h = 0; h < holes; ++h)
        line(q("DATA") + "," + hole(h) + "," + q("BH") + "," + num(300000 + h) + "," + num(6200000 + h) + "," +
             num(12.5) + "," + num(15) + "," + q("2024-03-05") + "," + q("Drilled, \"\"as planned\"\""));
    group("GEOL", {"LOCA_ID", "GEOL_TOP", "GEOL_BASE", "GEOL_DESC", "GEOL_LEG", "GEOL_GEOL"});
    for (int h = 0; h < holes; ++h)
        for (int i = 0; i < 5; ++i)
            line(q("DATA") + "," + hole(h) + "," + num(i * 3) + "," + num(i * 3 + 3) + "," +
                 q("Silty CLAY, medium plasticity, brown, moist") + "," + q("CL") + "," + q("Alluvium"));
    group("SAMP", {"LOCA_ID", "SAMP_TOP", "SAMP_REF", "SAMP_TYPE", "SAMP_BASE"});
    for (int h = 0; h < holes; ++h)
        for (int i = 0; i < 4; ++i)
            line(q("DATA") + "," + hole(h) + "," + num(i * 1.5 + 1) + "," + q("S" + std::to_string(i)) + "," + q("D") +
                 "," + num(i * 1.5 + 1.45));
    group("ISPT", {"LOCA_ID", "ISPT_TOP", "ISPT_INC1", "ISPT_INC2", "ISPT_INC3", "ISPT_INC4", "ISPT_INC5", "ISPT_INC6",
                   "ISPT_NVAL"});
    for (int h = 0; h < holes; ++h)
        for (int i = 0; i < 4; ++i)
            line(q("DATA") + "," + hole(h) + "," + num(i * 1.5 + 1) + ",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"18\"");
    group("CORE", {"LOCA_ID", "CORE_TOP", "CORE_BASE", "CORE_PREC", "CORE_RQD"});
    for (int h = 0; h < holes; ++h)
        for (int i = 0; i < 3; ++i)
            line(q("DATA") + "," + hole(h) + "," + num(6 + i * 1.5) + "," + num(7.5 + i * 1.5) + ",\"98\",\"75\"");
    std::fclose(out);
    return path;
}

QString& generatedPath() {
    static QString path;
    return path;
}

// Reads, decodes, reads into rows and checks the file once; false when it breaks a rule.
bool readAndCheckOnce(const QString& path) {
    QString text;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        text = drelk::decodeAgsText(file.readAll());
    }
    const drelk::AgsFile ags = drelk::AgsFile::parse(text);
    const drelk::AgsReport report = drelk::AgsReport::local(text);
    benchmark::DoNotOptimize(ags.rows(u"GEOL").size());
    return report.clean();
}

void readAndCheck(benchmark::State& state) {
    QString& path = generatedPath();
    if (path.isEmpty())
        path = writeFile();
    const qint64 size = QFileInfo(path).size();
    // The peak of the process's first pass, before any of its memory is reused (the
    // library calls this function more than once).
    static const long long peakKb = [&] {
        const long long before = statusKb("VmRSS");
        resetPeak();
        return readAndCheckOnce(path) ? statusKb("VmHWM") - before : -1;
    }();
    if (peakKb < 0) {
        state.SkipWithError("the generated file does not read or breaks a rule");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(readAndCheckOnce(path));
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["file_MB"] = double(size) / (1024 * 1024);
    state.counters["peak_MB"] = double(peakKb) / 1024;
    state.counters["peak_x_file"] = double(peakKb) * 1024 / double(size);
}

BENCHMARK(readAndCheck)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char** argv) {
    // Freed blocks stay with the process for the next pass, as in a long-running
    // program; without this every pass pays the first-touch page faults of fresh
    // memory again, which on virtual machines can cost more than the work itself.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    // The server benchmarks start the local server as a child process.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!generatedPath().isEmpty())
        QFile::remove(generatedPath());
    return 0;
}
