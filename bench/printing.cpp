// A list report printed by the report runner, against psql writing the same
// columns of the same rows to a file:
// - the Report task line on a text file device (goal: at least 100,000
//   records/s, within 10x psql's time) and on a PDF device (goal: at least
//   20,000 records/s);
// - psql's \copy of the same SELECT to a file, timed in the same run.
// Each report runs at two record counts; peak memory (maximum resident set,
// which only grows over the process) is reported after each, so a peak that
// grows with the count shows between the two.
//
// The table "prt" (100,000 rows: CODE, NAME, CITY, QTY, PRICE) lives in the
// database of bench/bigtable.h. One document: a page header and a list line
// of five fields (PRICE through the mask "##,###.##") on 66-line pages.
//
// Needs a server: PGHOST, PGPORT, PGUSER, PGPASSWORD as set by
// tools/pg-server.sh, and psql on the PATH.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/reportrun.h"
#include "bench/bigtable.h"
#include "core/envstr.h"
#include "core/environ.h"
#include "core/runtime_core.h"
#include "core/strstack.h"
#include "lang/numbers.h"

using namespace rt;
using namespace bigtable;

namespace {

constexpr int kTableRows = 100000;
constexpr char kList = '\x19';

double peakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

std::string code(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%07d", i);
    return buf;
}

std::string makeTable() {
    Conn c(PQconnectdb(connInfo(kDatabase).c_str()), PQfinish);
    if (PQstatus(c.get()) != CONNECTION_OK) return PQerrorMessage(c.get());
    Result count(PQexec(c.get(), "SELECT count(*) FROM prt"), PQclear);
    if (ok(count.get()) && std::atoi(PQgetvalue(count.get(), 0, 0)) == kTableRows) return "";
    std::string fill = "INSERT INTO prt SELECT lpad(i::text, 7, '0'), 'Customer ' || i, 'City ' || (i % 500), "
                       "i % 997, (i % 10000) * 1.37 FROM generate_series(1, " + std::to_string(kTableRows) + ") AS i";
    for (std::string sql : {std::string("DROP TABLE IF EXISTS prt"),
                            std::string("CREATE TABLE prt (\"CODE\" varchar(7) PRIMARY KEY, \"NAME\" varchar(20), "
                                        "\"CITY\" varchar(12), \"QTY\" integer, \"PRICE\" numeric(10,2))"),
                            fill, std::string("VACUUM ANALYZE prt")}) {
        Result r(PQexec(c.get(), sql.c_str()), PQclear);
        if (!ok(r.get())) return sql + ": " + PQerrorMessage(c.get());
    }
    return "";
}

void writeLines(const std::filesystem::path& p, std::initializer_list<std::string> lines) {
    std::ofstream out(p, std::ios::binary);
    for (const std::string& l : lines) out << l << "\r\n";
}

// The runtime logged in to the database, "prt" in the dictionary, the
// definition, the page picture and the report file in a folder of their own,
// which becomes the working folder. Once per process; "" on success.
const std::string& setUp() {
    static const std::string failure = [] {
        if (env("PGHOST").empty()) return std::string("PGHOST is not set (start tools/pg-server.sh)");
        if (std::string g = generate(); !g.empty()) return g;
        if (std::string t = makeTable(); !t.empty()) return t;
        StrStackConfigure(512);
        if (CoreInit() || varInit() || dictionaryReset() || evalInit()) return std::string("runtime start failed");
        sqlMultiInit();
        dataFileBind();
        numLocaleInit();
        ReportRunnerRegister();
        std::string host = env("PGHOST"), user = env("PGUSER"), pw = env("PGPASSWORD");
        if (connect(StrView(host), StrView(kDatabase), StrView(user), StrView(pw), 0)) return std::string("connect failed");
        if (defineTable(0, StrView("prt"), StrView("")) || addField(StrView("CODE"), 7, 'A') ||
            addField(StrView("NAME"), 20, 'A') || addField(StrView("CITY"), 12, 'A') ||
            addField(StrView("QTY"), 5, 'N') || addField(StrView("PRICE"), 10, '2'))
            return std::string("dictionary failed");
        KeySegment key[1] = {{0, 7}};
        if (defineKey(tableCount(), 1, key)) return std::string("key failed");
        char templ[] = "/tmp/bench_printing.XXXXXX";
        if (!mkdtemp(templ)) return std::string("no temporary folder");
        std::filesystem::path dir(templ);
        std::filesystem::current_path(dir);
        std::filesystem::path source = std::filesystem::path(TRENDOR_SOURCE_DIR) / "demo" / "pdf_header.png";
        std::error_code ec;
        std::filesystem::copy_file(source, dir / "pdf_header.png", ec);
        if (ec) return "page picture: " + ec.message();
        std::string docpath = dir.string();
        if (EnvSet(envstr::DOCPATH, StrView(docpath))) return std::string("DOCPATH failed");
        writeLines(dir / "list.def",
                   {" 1  1Customer list|Page ###\x17,_DEVPAG",
                    " 2  1Code    Name                 City           Qty      Price",
                    " 4  1\\\\\\\\\\\\\\|\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\|\\\\\\\\\\\\\\\\\\\\\\\\|#####|##,###.##" +
                        std::string(1, kList) + "CODE{prt},NAME{prt},CITY{prt},QTY{prt},PRICE{prt} /MAXLINE%=-2"});
        return std::string();
    }();
    return failure;
}

// Writes the report file for `device` over the first `records` rows and runs it.
void printList(benchmark::State& state, const char* device) {
    if (const std::string& f = setUp(); !f.empty()) {
        state.SkipWithError(f.c_str());
        return;
    }
    const int records = static_cast<int>(state.range(0));
    writeLines("rep.ppn", {std::string("01 DEVICE$=\"") + device + ",LP:66\"", "01 DOCNAME$=\"list.def\"",
                           "01 OPEN$=\"prt\"", "01 PROG_MODE$=\"NONE\"",
                           "01 LIMITS$=\"'" + code(1) + "','" + code(records) + "'\""});
    for (auto _ : state) {
        StrScope scope;
        ErrCode e = reportTaskLine(StrView("rep.ppn,1"));
        if (e) {
            state.SkipWithError(("report failed: " + std::to_string(e)).c_str());
            return;
        }
    }
    state.counters["records"] = records;
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(records) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["file_MB"] =
        static_cast<double>(std::filesystem::file_size(std::string(device))) / (1024.0 * 1024.0);
    state.counters["peak_MB"] = peakMegabytes();
}

void BM_ListToText(benchmark::State& state) { printList(state, "list.txt"); }
BENCHMARK(BM_ListToText)->Arg(kTableRows / 4)->Arg(kTableRows)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->MinTime(2.0);

void BM_ListToPdf(benchmark::State& state) { printList(state, "list.pdf"); }
BENCHMARK(BM_ListToPdf)->Arg(kTableRows / 4)->Arg(kTableRows)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->MinTime(2.0);

// psql writing the same columns of the same rows (the price formatted like
// the mask) to a file.
void BM_PsqlCopyToFile(benchmark::State& state) {
    if (const std::string& f = setUp(); !f.empty()) {
        state.SkipWithError(f.c_str());
        return;
    }
    const int records = static_cast<int>(state.range(0));
    std::string command = "PGPASSWORD='" + env("PGPASSWORD") + "' psql -X -q -h '" + env("PGHOST") + "' -p '" +
                          env("PGPORT") + "' -U '" + env("PGUSER") + "' -d " + kDatabase +
                          " -c \"\\copy (SELECT \\\"CODE\\\", \\\"NAME\\\", \\\"CITY\\\", \\\"QTY\\\", "
                          "to_char(\\\"PRICE\\\", '99,999.99') FROM prt WHERE \\\"CODE\\\" BETWEEN '" +
                          code(1) + "' AND '" + code(records) +
                          "' ORDER BY \\\"CODE\\\") TO 'psql.txt'\"";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("psql failed");
            return;
        }
    }
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(records) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size("psql.txt")) / (1024.0 * 1024.0);
}
BENCHMARK(BM_PsqlCopyToFile)->Arg(kTableRows)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
