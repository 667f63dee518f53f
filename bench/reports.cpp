// A report's statistics scan over the million-row table of bench/bigtable.h
// (GRP, SEQ, NAME, AMOUNT; key GRP+SEQ) against the server's own GROUP BY
// of the same sums:
// - the unattended run's scan: the rows counted first (the progress
//   window's total), then every record meeting RD_COND$ read in key order
//   with RD_EXP$ evaluated on it (the whole unattended run, start-up and
//   login included, against psql: bench/report_run.sh; here the scan alone
//   against the query alone, a stricter comparison);
// - the scan with RD_EXP$ per row and no condition (goal: at least
//   1,000,000 rows/s);
// - the SELECT ... GROUP BY through plain libpq.
// Peak memory (maximum resident set) is reported with each.
//
// Needs a server: PGHOST, PGPORT, PGUSER, PGPASSWORD as set by
// tools/pg-server.sh.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sys/resource.h>

#include <string>

#include "bench/bigtable.h"
#include "core/runtime_core.h"
#include "core/strstack.h"
#include "data/dictionary.h"
#include "data/sqlconn.h"
#include "data/sqlmulti.h"
#include "datafile/datafile.h"
#include "datafile/dfbind.h"
#include "lang/eval.h"
#include "lang/varstore.h"
#include "reports/statscan.h"

using namespace rt;
using namespace bigtable;

namespace {

constexpr const char* kCondition = "AMOUNT{}>100";
constexpr const char* kExpression = "_n_=1+SEQ{}/100;T#(_n_)=T#(_n_)+AMOUNT{}";
constexpr const char* kGroupBy =
    "SELECT round(1 + \"SEQ\" / 100.0), SUM(\"AMOUNT\") FROM big WHERE \"AMOUNT\" > 100 GROUP BY 1";

std::string setUp() { return runtimeWithBigFile(); }

double peakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void scan(benchmark::State& state, const char* condition, std::uint16_t flags) {
    if (std::string f = setUp(); !f.empty()) {
        state.SkipWithError(f.c_str());
        return;
    }
    std::uint64_t records = 0;
    for (auto _ : state) {
        StrScope scope;
        evalErrors(StrView("T#(12)"));
        ErrCode e = scanTable(1, 1, StrView(""), StrView(""), StrView(condition), StrView(kExpression), flags);
        if (e) {
            state.SkipWithError(("scanTable failed: " + std::to_string(e)).c_str());
            return;
        }
        records += scanTableRecords();
    }
    state.counters["records"] = static_cast<double>(scanTableRecords());
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peakMegabytes();
}

// The unattended report run's scan: count, then the records of RD_COND$.
void BM_ReportRunScan(benchmark::State& state) { scan(state, kCondition, statflag::PROGRESS); }
BENCHMARK(BM_ReportRunScan)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Every row read with RD_EXP$ evaluated.
void BM_ScanEveryRowWithExpression(benchmark::State& state) { scan(state, "", 0); }
BENCHMARK(BM_ScanEveryRowWithExpression)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same sums by the server.
void BM_PlainGroupBy(benchmark::State& state) {
    if (env("PGHOST").empty()) {
        state.SkipWithError("PGHOST is not set");
        return;
    }
    if (std::string g = generate(); !g.empty()) {
        state.SkipWithError(g.c_str());
        return;
    }
    Conn c(PQconnectdb(connInfo(kDatabase).c_str()), PQfinish);
    for (auto _ : state) {
        Result r(PQexec(c.get(), kGroupBy), PQclear);
        if (!ok(r.get())) {
            state.SkipWithError(PQerrorMessage(c.get()));
            return;
        }
        benchmark::DoNotOptimize(PQntuples(r.get()));
    }
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_PlainGroupBy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
