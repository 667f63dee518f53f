// The statistics scan against the throwaway server: the store arrays it
// fills per group equal the server's GROUP BY sums, limits and conditions,
// accumulators, nothing matched, what it restores, failing expressions, a
// dropped table, a server that goes away in the middle, and Cancel in the
// progress window stopping the statement on the server.
#include <cmath>
#include <thread>

#include "core/errors.h"
#include "core/strarea.h"
#include "data/sqlconn.h"
#include "datafile/scan.h"
#include "datafile/verbs.h"
#include "lang/funclist.h"
#include "reports/statscan.h"
#include "shell/progress.h"
#include "shell/winstack.h"
#include "tests/datafile/df_fixture.h"
#include "tests/shell/genwin_fake.h"

using namespace rt;
using namespace dftest;
using testsupport::show;

namespace {

class StatScan : public DataFileTest {
protected:
    // sales: ID N6 (key 1), MON N2, REG A1 (key 2: REG, ID), AMT 2 8. `rows`
    // rows: MON 1 + i % 12, REG one of N, S, E, W, AMT (i % 97) + 0.25.
    std::uint16_t sales(Admin& admin, int rows) {
        admin.exec("CREATE TABLE sales (\"ID\" integer PRIMARY KEY, \"MON\" integer, \"REG\" varchar(3), \"AMT\" numeric(8,2))");
        admin.exec("INSERT INTO sales SELECT i, 1 + i % 12, (ARRAY['N','S','E','W'])[1 + i % 4], (i % 97) + 0.25 "
                   "FROM generate_series(1, " + std::to_string(rows) + ") AS i");
        std::uint16_t t = define("sales", {{"ID", 6, 'N'}, {"MON", 2, 'N'}, {"REG", 1, 'A'}, {"AMT", 8, '2'}},
                                 {{{0, 6}}, {{8, 1}, {0, 6}}});
        EXPECT_EQ(openFile(t, 0), 0);
        return t;
    }
    // Elements 1..12 of a number array, in cents.
    std::vector<long long> elements(const std::string& array) {
        std::vector<long long> v;
        for (int i = 1; i <= 12; ++i) v.push_back(cents(eval(array + "(" + std::to_string(i) + ")")));
        return v;
    }
    static long long cents(const std::string& text) { return text.empty() ? 0 : std::llround(std::stod(text) * 100); }
    // The server's sums per month 1..12, in cents.
    static std::vector<long long> sums(Admin& admin, const std::string& where) {
        std::vector<long long> v(12, 0);
        for (const std::string& row : admin.rows("SELECT \"MON\", SUM(\"AMT\") FROM sales " + where + " GROUP BY 1")) {
            std::size_t bar = row.find('|');
            v[std::stoi(row.substr(0, bar)) - 1] = cents(row.substr(bar + 1));
        }
        return v;
    }
    ErrCode scan(std::uint16_t t, std::uint16_t key, const std::string& from, const std::string& to,
                 const std::string& cond, const std::string& exp, std::uint16_t flags = 0) {
        StrScope scope;
        return scanTable(t, key, S(from), S(to), S(cond), S(exp), flags);
    }
};

TEST_F(StatScan, StoreArraysHoldTheServersGroupSums) {
    REQUIRE_DATABASE(info, "reportgen_scan_sums");
    Admin admin(info);
    std::uint16_t t = sales(admin, 3000);
    ASSERT_EQ(connectTo("reportgen_scan_sums"), 0);
    eval("_PRECIS=2");
    struct Case {
        std::uint16_t key;
        const char* from;
        const char* to;
        const char* cond;
        const char* where;
        std::uint32_t records;
    } cases[] = {
        {1, "", "", "", "", 3000},
        {1, "", "", "REG{}=='N'", "WHERE \"REG\" = 'N'", 750},
        {1, "   100", "   899", "", "WHERE \"ID\" BETWEEN 100 AND 899", 800},
        {2, "S", "S", "", "WHERE \"REG\" = 'S'", 750},
        {2, "E", "N", "AMT{}>50", "WHERE \"REG\" BETWEEN 'E' AND 'N' AND \"AMT\" > 50", 0},
        {1, "", "", "MON{}==2&&AMT{}<10", "WHERE \"MON\" = 2 AND \"AMT\" < 10", 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string array = "T" + std::to_string(++n) + "#";
        eval(array + "(12)");
        ASSERT_EQ(scan(t, c.key, c.from, c.to, c.cond, "_n_=MON{};" + array + "(_n_)=" + array + "(_n_)+AMT{}"), 0)
            << c.cond << show(ErrorDetailGet());
        EXPECT_EQ(elements(array), sums(admin, c.where)) << c.where;
        if (c.records) {
            EXPECT_EQ(scanTableRecords(), c.records) << c.where;
        }
    }
}

TEST_F(StatScan, AccumulatorsAddEveryItemOfTheList) {
    REQUIRE_DATABASE(info, "reportgen_scan_acc");
    Admin admin(info);
    std::uint16_t t = sales(admin, 1200);
    ASSERT_EQ(connectTo("reportgen_scan_acc"), 0);
    eval("_PRECIS=2");
    std::int64_t acc[3] = {0, 0, 0};
    StrScope scope;
    ASSERT_EQ(scanTable(t, 1, S(""), S(""), S("REG{}=='W'"), S("AMT{};1;FN#VALN('2')*MON{}"), 0, acc, 3), 0);
    std::string sum = admin.one("SELECT SUM(\"AMT\") * 100 FROM sales WHERE \"REG\" = 'W'");
    EXPECT_EQ(acc[0], std::stoll(sum.substr(0, sum.find('.'))));
    EXPECT_EQ(acc[1], 300 * 100);
    std::string mons = admin.one("SELECT SUM(\"MON\") * 2 * 100 FROM sales WHERE \"REG\" = 'W'");
    EXPECT_EQ(acc[2], std::stoll(mons));
}

TEST_F(StatScan, NothingMatchedIs127AndTheFileIsAsBefore) {
    REQUIRE_DATABASE(info, "reportgen_scan_none");
    Admin admin(info);
    std::uint16_t t = sales(admin, 700);
    ASSERT_EQ(connectTo("reportgen_scan_none"), 0);
    // A record read under key 1 and an outer scan of the same file.
    setCurrentFile(t);
    ASSERT_EQ(scanStep(t, 0, S("MON{}==3"), S("")), 0);
    std::string before = working(t), read = asRead(t);
    ASSERT_EQ(AreaSet(area::WORK, area::WORK_SCANCOND, S("MON{}==3")), 0);
    EXPECT_EQ(scan(t, 2, "X", "X", "", "A#=A#+1"), err::OUTOFDATA);
    EXPECT_EQ(scan(t, 2, "", "", "REG{}=='S'", "A#=A#+1", statflag::PROGRESS), 0);
    EXPECT_EQ(eval("A#"), "175");
    EXPECT_EQ(working(t), before);
    EXPECT_EQ(asRead(t), read);
    EXPECT_EQ(controlBlock(t)->currentKey, 1);
    EXPECT_EQ(show(AreaGet(area::WORK, area::WORK_SCANCOND)), "MON{}==3");
    EXPECT_FALSE(ProgressState().open);
    // The outer scan goes on where it was.
    int outer = 0;
    while (scanStep(t, scanflag::ADVANCE, S("MON{}==3"), S("")) == 0) ++outer;
    EXPECT_EQ(outer, 58);  // 59 rows of month 3, the first read before
}

TEST_F(StatScan, FailuresStopTheScanWithTheirCode) {
    REQUIRE_DATABASE(info, "reportgen_scan_fail");
    Admin admin(info);
    std::uint16_t t = sales(admin, 1200);
    ASSERT_EQ(connectTo("reportgen_scan_fail"), 0);
    struct Case {
        const char* cond;
        const char* exp;
        ErrCode code;
    } cases[] = {
        {"", "_n_=MON{};NOPE{}=1", err::DATAOUTBOUND},   // an unknown field
        {"", "_n_=MON{};Z#(_n_)=1", err::DIMSTRUCERROR},          // an array that does not exist
        {"", "_n_=MON{};Q#(_n_)=Q#(_n_)+1", err::DATAOUTBOUND},  // made by its first read: Q#(0..1)
        {"", "_n_=(1+", err::LOOPFAILURE},
        {"MON{}==(1", "", err::LOOPFAILURE},
    };
    for (const Case& c : cases) {
        ErrorRecordClear();
        EXPECT_EQ(scan(t, 1, "", "", c.cond, c.exp), c.code) << c.exp << c.cond;
        // Every page was given back.
        EXPECT_EQ(controlBlock(t)->pageSlot, 0) << c.exp;
    }
    // A table dropped on the server since the dictionary was read.
    admin.exec("DROP TABLE sales");
    EXPECT_EQ(scan(t, 1, "", "", "", "A#=1"), err::SQLERROR);
    EXPECT_EQ(scan(t, 1, "", "", "", "A#=1", statflag::PROGRESS), err::SQLERROR);
    EXPECT_FALSE(ProgressState().open);
}

// KEY$ replaced for the test: ends the scan's server session at its 600th call.
Admin* g_killer = nullptr;
std::string g_victim;
int g_calls = 0;
ErrCode killingKey(FuncCall& call) {
    if (++g_calls == 600 && g_killer) g_killer->exec("SELECT pg_terminate_backend(" + g_victim + ")");
    call.resultIsString = true;
    return StrPush(StrView(""));
}

TEST_F(StatScan, AServerGoneMidScanGives162) {
    REQUIRE_DATABASE(info, "reportgen_scan_gone");
    Admin admin(info);
    std::uint16_t t = sales(admin, 3000);
    ASSERT_EQ(connectTo("reportgen_scan_gone"), 0);
    g_victim = admin.one("SELECT pid FROM pg_stat_activity WHERE datname = 'reportgen_scan_gone' AND pid <> "
                         "pg_backend_pid()");
    ASSERT_FALSE(g_victim.empty());
    g_killer = &admin;
    g_calls = 0;
    evalSetFunction(fn::KEY_STR, killingKey);
    eval("K#=0");
    ErrorRecordClear();
    EXPECT_EQ(scan(t, 1, "", "", "", "K#=K#+1;A$=KEY$()", statflag::PROGRESS), err::SQLERROR);
    g_killer = nullptr;
    // The rows of the pages that had arrived were taken, then the next page failed.
    int taken = std::stoi(eval("K#"));
    EXPECT_GE(taken, 600);
    EXPECT_LT(taken, 3000);
    EXPECT_EQ(controlBlock(t)->pageSlot, 0);
    EXPECT_FALSE(ProgressState().open);
}

TEST_F(StatScan, CancelInTheProgressWindowStopsTheStatementOnTheServer) {
    REQUIRE_DATABASE(info, "reportgen_scan_cancel");
    Admin admin(info);
    std::uint16_t t = sales(admin, 100);
    ASSERT_EQ(connectTo("reportgen_scan_cancel"), 0);
    auto fake = std::make_unique<testsupport::GenwinFake>();
    testsupport::GenwinFake* ui = fake.get();
    platform::install(std::move(fake));
    // Another session holds the table: the count waits on the server.
    Admin locker(info);
    locker.exec("BEGIN");
    locker.exec("LOCK TABLE sales IN ACCESS EXCLUSIVE MODE");
    ui->command(PROGRESS_CANCEL_ID);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(scan(t, 1, "", "", "", "A#=1", statflag::PROGRESS), err::USERCANCELED);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_FALSE(ProgressState().open);
    // Nothing of this session is waiting on the server any more.
    std::string waiting;
    for (int i = 0; i < 50; ++i) {
        waiting = admin.one("SELECT count(*) FROM pg_stat_activity WHERE datname = 'reportgen_scan_cancel' AND "
                            "state = 'active' AND query LIKE 'SELECT COUNT%'");
        if (waiting == "0") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(waiting, "0");
    locker.exec("COMMIT");
    // The connection takes the next statement.
    EXPECT_EQ(scan(t, 1, "", "", "", "A#=A#+1", statflag::PROGRESS), 0);
    ProgressClose();
    WinLayerReset();
    platform::install(platform::makeConsoleBackend());
}

}  // namespace
