// ACCEPT screens of 20 fields, built, shown, confirmed and closed: through
// the INPUT replay on the console backend, in a window over an in-memory
// window system, and in a window of the Qt backend (offscreen unless
// QT_QPA_PLATFORM says otherwise) driven by real key presses. In the window
// cases every field is left with Enter, the last Enter confirming. The time
// per iteration is the time per screen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/runtime_core.h"
#include "core/strstack.h"
#include "lang/eval.h"
#include "lang/numbers.h"
#include "lang/varstore.h"
#include "platform/platform.h"
#include "screens/accept.h"
#include "screens/fieldstore.h"
#include "screens/screenwin.h"
#include "shell/display.h"
#include "shell/replay.h"
#include "shell/winstack.h"
#include "tests/screens/screens_fake.h"
#include "tests/screens_qt/qt_user.h"

using namespace rt;

namespace {

std::string g_spec;
std::string g_line;

void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    StrStackConfigure(512);
    if (CoreInit() || varInit() || evalInit()) std::abort();
    numLocaleInit();
    hookSet(hook::FIELDS, ScreenFieldHook);
    sysSet(SysVar::TRACE, 0);
    const char* types[] = {"A20", "N6", "A10", "26", "D8", "A30", "B5", "C4", "L1", "N3"};
    for (int i = 1; i <= 20; ++i) {
        if (i > 1) g_spec += ",";
        g_spec += "'Field " + std::to_string(i) + ":':'" + types[(i - 1) % 10] + "':V" + std::to_string(i) +
                  (i % 10 == 2 || i % 10 == 4 || i % 10 == 9 || i % 10 == 0 ? "#" : "$");
        if (i > 1) g_line += ",";
        const char* values[] = {"Smith", "12", "Madrid", "3.5", "20240105", "Main street", "123", "42", "1", "7"};
        g_line += values[(i - 1) % 10];
    }
    g_line += "\r\n";
}

void BM_AcceptReplayConsole(benchmark::State& state) {
    setUp();
    platform::install(platform::makeConsoleBackend());
    const char* path = "bench_screens_input.txt";
    {
        std::FILE* f = std::fopen(path, "wb");
        for (int i = 0; i < 1000; ++i) std::fputs(g_line.c_str(), f);
        std::fclose(f);
    }
    StrMarkT m = StrMark();
    for (auto _ : state) {
        if (!ReplayActive()) {
            state.PauseTiming();
            if (ReplayOpen(StrView(path))) std::abort();
            state.ResumeTiming();
        }
        ScreenResult r = ScreenAccept(StrView("Bench"), StrView(g_spec));
        if (r.code) {
            state.SkipWithError("the screen was not confirmed");
            break;
        }
        StrRelease(m);
    }
    ReplayClose();
    std::remove(path);
    state.SetItemsProcessed(state.iterations());
}

void BM_AcceptWindowInMemory(benchmark::State& state) {
    setUp();
    auto backend = std::make_unique<screentest::ScreensFake>();
    screentest::ScreensFake* ui = backend.get();
    platform::install(std::move(backend));
    FontReset();
    WinLayerInit();
    StrMarkT m = StrMark();
    for (auto _ : state) {
        state.PauseTiming();
        ui->script.clear();
        ui->windows.clear();
        ui->type("Jones");
        for (int i = 0; i < 20; ++i) ui->key(platform::vk::RETURN);
        state.ResumeTiming();
        ScreenResult r = ScreenAccept(StrView("Bench"), StrView(g_spec));
        if (r.code || ui->starved) {
            state.SkipWithError("the screen was not confirmed");
            break;
        }
        StrRelease(m);
    }
    WinLayerReset();
    platform::install(platform::makeConsoleBackend());
    state.SetItemsProcessed(state.iterations());
}

// The application object of the Qt case (made in main, kept for the run).
int g_argc = 0;
char** g_argv = nullptr;

void BM_AcceptWindowQt(benchmark::State& state) {
    setUp();
    platform::install(platform::makeQtBackend(g_argc, g_argv));
    if (!platform::backend().windowsAvailable()) {
        state.SkipWithError("the Qt backend has no windows here");
        platform::install(platform::makeConsoleBackend());
        return;
    }
    FontReset();
    WinLayerInit();
    StrMarkT m = StrMark();
    screensqt::QtUser user;
    for (auto _ : state) {
        state.PauseTiming();
        user.clear();
        user.type("Jones");
        for (int i = 0; i < 20; ++i) user.key(Qt::Key_Return);
        state.ResumeTiming();
        user.start();
        ScreenResult r = ScreenAccept(StrView("Bench"), StrView(g_spec));
        user.stop();
        // The windows closed inside their own events go now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (r.code || user.left() || !user.problem().empty()) {
            state.SkipWithError(("the screen was not confirmed: " + user.problem()).c_str());
            break;
        }
        if (r.values.view().substr(0, 7) != "'Jones'") {
            state.SkipWithError("the typed text did not reach the values");
            break;
        }
        StrRelease(m);
    }
    user.clear();
    WinLayerReset();
    platform::install(platform::makeConsoleBackend());
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_AcceptReplayConsole)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AcceptWindowInMemory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AcceptWindowQt)->Unit(benchmark::kMicrosecond);

}  // namespace

// The application object lives for the whole run; each Qt case installs a
// backend on it and gives it back to the console backend when done.
int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    g_argc = argc;
    g_argv = argv;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    platform::install(platform::makeConsoleBackend());
    return 0;
}
