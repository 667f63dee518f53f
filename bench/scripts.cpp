// Statements per second of the script interpreter: a DO_WHILE loop of an
// assignment and a condition, each statement evaluated from its text, beside
// the same loop written as one FN#ACUM call of the evaluator.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "core/runtime_core.h"
#include "core/strstack.h"
#include "lang/eval.h"
#include "lang/sysvars.h"
#include "lang/varstore.h"
#include "script/script.h"

using namespace rt;

namespace {

// Iterations of the loop: each runs DO_WHILE, the assignment and LOOP, so
// the script executes 3 statements per iteration, about 1,000,000 in all.
constexpr int ITERATIONS = 333333;

void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    StrStackConfigure(512);
    if (CoreInit() || varInit() || evalInit()) std::abort();
    sysSet(SysVar::TRACE, 0);
    const std::string loop = "A#=0\nDO_WHILE A#<" + std::to_string(ITERATIONS) + "\n  A#=A#+1\nLOOP\n";
    if (!scriptLoadOk(scriptLoadText(StrView("bench.prc"), loop.data(), static_cast<std::uint32_t>(loop.size()))))
        std::abort();
}

void BM_ScriptDoWhileLoop(benchmark::State& state) {
    setUp();
    for (auto _ : state) {
        if (scriptRun(StrView(""), StrView(""), 0) != 0 || evalNumber(StrView("A#")) != ITERATIONS * 100LL) {
            state.SkipWithError("the script failed");
            break;
        }
    }
    // DO_WHILE and the assignment per iteration, LOOP, and the last DO_WHILE.
    const double statements = 3.0 * ITERATIONS + 2;
    state.counters["statements/s"] =
        benchmark::Counter(statements * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["iterations/s"] =
        benchmark::Counter(double(ITERATIONS) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FnAcumLoop(benchmark::State& state) {
    setUp();
    const std::string text = "A#=0;FN#ACUM(A#=A#+1;A#<" + std::to_string(ITERATIONS) + ")";
    StrMarkT m = StrMark();
    for (auto _ : state) {
        if (evalExpr(StrView(text)) >= 122 || evalNumber(StrView("A#")) != ITERATIONS * 100LL) {
            state.SkipWithError("the expression failed");
            break;
        }
        StrRelease(m);
    }
    state.counters["iterations/s"] =
        benchmark::Counter(double(ITERATIONS) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ScriptDoWhileLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FnAcumLoop)->Unit(benchmark::kMillisecond);

}  // namespace
