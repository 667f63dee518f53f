// Backup, restore and reindex against the throwaway server: table copies
// through the connection and through a server folder give back the same
// rows, a failed or stopped restore leaves the table as it was, a backup of
// several tables sees one moment of the database, the server paths file,
// and the codes of the failures.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/lists.h"
#include "core/strarea.h"
#include "core/strstack.h"
#include "data/dictionary.h"
#include "data/sqlconn.h"
#include "data/sqlcopy.h"
#include "lang/eval.h"
#include "lang/varstore.h"
#include "tests/support/pg_test.h"
#include "tests/support/runtime_fixture.h"

using namespace rt;
using testsupport::show;
namespace fs = std::filesystem;

namespace {

// Connection settings come from the PGHOST, PGUSER and PGPASSWORD environment variables through
// testsupport::envOr, so each test reaches whatever server the environment names.
constexpr auto env = testsupport::envOr;
using Admin = testsupport::PgAdmin;

// Counts the calls to countStep; SetUp and the loops that reuse it set it to zero, so each check
// sees only the steps of the operation under test, for example one step for a single backup.
int g_steps = 0;
// Step callback handed to copyTableWith and reindexTable; it always returns 0, and the tests look
// only at how many times it ran.
ErrCode countStep() {
    ++g_steps;
    return 0;
}

// The rows of table "mix" with every kind of value the text format escapes.
const char* kMixRows =
    "INSERT INTO mix VALUES "
    "(1, 'plain', 12.50, '2024-03-05', 7),"
    "(2, E'it''s \"quoted\"', -0.01, '1999-12-31', NULL),"
    "(3, E'back\\\\slash \\\\N and \\\\t', 0, NULL, 0),"
    "(4, E'tab\\there\\nnew line\\r\\nCRLF', NULL, '2000-02-29', -5),"
    "(5, NULL, 99999.99, '1900-01-01', 2147483647),"
    "(6, '', 1, '2024-01-01', 1),"
    "(7, E'caf\\u00e9 \\u00f1', 3.14, '2024-06-30', 3)";

// Fixture for the copy tests: each test builds its own table through an Admin session on a named
// database, then connects the runtime to that database, so rows can be checked from outside the
// connection that copies them.
class Copy : public testsupport::RuntimeTest {
protected:
    // The variable store and dictionary are set up fresh for every test, and the step count is
    // cleared so counts from an earlier test do not carry over.
    void SetUp() override {
        RuntimeTest::SetUp();
        ASSERT_EQ(varInit(), 0);
        ASSERT_EQ(dictionaryReset(), 0);
        g_steps = 0;
    }
    void TearDown() override {
        // The progress hook is cleared here as well because a failed assertion in the cancel test
        // would skip that test's own reset and leave a hook that stops every later copy.
        hookSet(hook::SQLPROGRESS, nullptr);
        SqlShutdown();
        varShutdown();
        // shared_ is set only by sharedFolder; that folder lies outside the fixture's TempDir, so
        // it is removed here.
        if (!shared_.empty()) fs::remove_all(shared_);
        RuntimeTest::TearDown();
    }
    // The flags go straight to connect; the reindex test passes 2 and the others pass 0.
    ErrCode connectTo(const std::string& db, std::uint16_t flags = 0) {
        std::string host = env("PGHOST"), user = env("PGUSER"), pw = env("PGPASSWORD");
        return connect(StrView(host), StrView(db), StrView(user), StrView(pw), flags);
    }
    // UTF8 client encoding makes the accented row of kMixRows arrive as written; the quoted
    // upper-case column names must match the names the copy statements use.
    void makeMix(Admin& admin) {
        admin.exec("SET client_encoding TO 'UTF8'");
        admin.exec("CREATE TABLE mix (\"ID\" integer PRIMARY KEY, \"TXT\" varchar(60), \"AMT\" numeric(10,2), "
                   "\"FEC\" date, \"N\" integer)");
        admin.exec(kMixRows);
    }
    // ORDER BY 1 sorts by the ID column, so two reads compare equal whatever physical order the
    // rows have after a delete and a restore.
    std::vector<std::string> rowsOf(Admin& admin, const std::string& table) {
        return admin.rows("SELECT * FROM " + table + " ORDER BY 1");
    }
    // Turns a table name into its position in the comma-separated tableList(), which is the index
    // copyTableWith takes; the StrScope bounds the temporaries made by the lookup.
    std::uint16_t indexOf(const std::string& table) {
        StrScope s;
        return ListIndexOf(tableList(), StrView(table), ',');
    }
    // A folder the server (running as another user) can write and read.
    std::string sharedFolder() {
        // mkdtemp replaces the XXXXXX with a unique suffix and creates the folder with mode 0700;
        // the chmod to 0777 lets the server, running as another user, write COPY TO files there
        // and read COPY FROM files.
        char tmpl[] = "/tmp/copytest.XXXXXX";
        shared_ = mkdtemp(tmpl);
        chmod(shared_.c_str(), 0777);
        return shared_;
    }
    // The fixture's own temporary folder, used as the client-side folder for backup files.
    std::string local() const { return dir.path().string(); }
    std::string fileBytes(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    // The paths argument is the quoted pair "'server folder','LAN folder'" in the form
    // serverPathsRead returns; "'',''" names neither folder, so the copy goes through the
    // connection. Every call counts its steps in g_steps.
    ErrCode copy(const std::string& table, const std::string& paths, const std::string& folder, std::uint16_t dir) {
        StrScope s;
        return copyTableWith(indexOf(table), StrView(paths), StrView(folder), dir, countStep);
    }
    void traceStart() { testsupport::traceStart(dir); }
    std::vector<std::string> traced() { return testsupport::traceLines(dir); }

    testsupport::TempDir dir;
    std::string shared_;
};

// Backup and restore through the connection, with no server folder, must bring back every escaped
// value exactly.
TEST_F(Copy, ThroughTheConnectionRestoresEveryValueExactly) {
    REQUIRE_DATABASE(info, "copy_roundtrip");
    Admin admin(info);
    makeMix(admin);
    const auto before = rowsOf(admin, "mix");
    ASSERT_EQ(before.size(), 7u);
    ASSERT_EQ(connectTo("copy_roundtrip"), 0) << show(ErrorDetailGet());

    ASSERT_EQ(copy("mix", "'',''", local(), copydir::BACKUP), 0) << show(ErrorDetailGet());
    // One backup through the connection makes exactly one step.
    EXPECT_EQ(g_steps, 1);
    EXPECT_TRUE(fs::exists(dir.path() / "mix"));
    // No mix.new may be left beside the finished backup file.
    EXPECT_FALSE(fs::exists(dir.path() / "mix.new"));

    // The stray row 99 must be gone after the restore, which shows that the restore replaces the
    // table's rows rather than adding to them.
    admin.exec("DELETE FROM mix");
    admin.exec("INSERT INTO mix VALUES (99, 'stray', 0, NULL, 0)");
    ASSERT_EQ(copy("mix", "'',''", local(), copydir::RESTORE), 0) << show(ErrorDetailGet());
    EXPECT_EQ(rowsOf(admin, "mix"), before);

    // A second backup replaces the first file whole.
    admin.exec("DELETE FROM mix WHERE \"ID\" > 1");
    // Only row 1 is left, so the new file has exactly one newline; a file that was appended to
    // would have eight.
    ASSERT_EQ(copy("mix", "'',''", local(), copydir::BACKUP), 0);
    std::string one = fileBytes((dir.path() / "mix").string());
    EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), 1) << one;
}

// With the same shared folder as both server and LAN path, the server writes and reads the file
// and the runtime moves it between the LAN folder and the client folder.
TEST_F(Copy, ThroughAServerFolderSendsTheStatementsAndCopiesTheLanFile) {
    REQUIRE_DATABASE(info, "copy_server");
    Admin admin(info);
    makeMix(admin);
    const auto before = rowsOf(admin, "mix");
    ASSERT_EQ(connectTo("copy_server"), 0) << show(ErrorDetailGet());
    std::string server = sharedFolder();
    std::string paths = "'" + server + "','" + server + "'";
    // A separate client folder, so a copy made between the LAN folder and the client side can be
    // seen.
    fs::create_directory(dir.path() / "mine");
    std::string mine = (dir.path() / "mine").string();

    traceStart();
    ASSERT_EQ(copy("mix", paths, mine, copydir::BACKUP), 0) << show(ErrorDetailGet());
    // Equal bytes show that the file the server wrote was copied into the client folder unchanged.
    EXPECT_EQ(fileBytes(mine + "/mix"), fileBytes(server + "/mix"));
    EXPECT_FALSE(fileBytes(mine + "/mix").empty());

    // With the server's copy deleted, a good restore proves that the client file was put back into
    // the LAN folder before the server read it.
    fs::remove(server + "/mix");
    admin.exec("UPDATE mix SET \"TXT\" = 'changed'");
    ASSERT_EQ(copy("mix", paths, mine, copydir::RESTORE), 0) << show(ErrorDetailGet());
    EXPECT_EQ(rowsOf(admin, "mix"), before);
    // One step for the backup and one for the restore.
    EXPECT_EQ(g_steps, 2);

    // A backup file chosen in the LAN folder itself stays there; backing up
    // into that folder leaves the server's file.
    admin.exec("DELETE FROM mix");
    // When the chosen folder is the LAN folder itself, the file is used where it is and must still
    // exist afterwards.
    ASSERT_EQ(copy("mix", paths, server, copydir::RESTORE), 0) << show(ErrorDetailGet());
    EXPECT_EQ(rowsOf(admin, "mix"), before);
    EXPECT_TRUE(fs::exists(server + "/mix"));
    ASSERT_EQ(copy("mix", paths, server, copydir::BACKUP), 0) << show(ErrorDetailGet());
    EXPECT_EQ(fileBytes(server + "/mix"), fileBytes(mine + "/mix"));

    // The trace must hold the server-side COPY TO, the DELETE that empties the table, and the COPY
    // FROM of the restore.
    auto lines = traced();
    auto sent = [&](const std::string& s) { return std::find(lines.begin(), lines.end(), s) != lines.end(); };
    EXPECT_TRUE(sent("COPY \"mix\" TO '" + server + "/mix';"));
    EXPECT_TRUE(sent("DELETE FROM ONLY \"mix\";"));
    EXPECT_TRUE(sent("COPY \"mix\" FROM '" + server + "/mix';"));
}

// An empty LAN path means the runtime cannot reach the server's file: a backup ends with code 121
// and a stderr notice, and a restore is refused with 175.
TEST_F(Copy, WithoutALanFolderABackupStaysOnTheServerAndARestoreIsRefused) {
    REQUIRE_DATABASE(info, "copy_nolan");
    Admin admin(info);
    makeMix(admin);
    ASSERT_EQ(connectTo("copy_nolan"), 0);
    std::string server = sharedFolder();
    std::string paths = "'" + server + "',''";

    testing::internal::CaptureStderr();
    // Code 121 comes with the file made on the server side only; nothing is written to the client
    // folder.
    EXPECT_EQ(copy("mix", paths, local(), copydir::BACKUP), 121);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Only Server Side Copy was done"), std::string::npos);
    EXPECT_TRUE(fs::exists(server + "/mix"));
    EXPECT_FALSE(fs::exists(dir.path() / "mix"));

    // A valid client file is present, yet the restore is refused with 175 and the rows stay as
    // they were.
    dir.write("mix", "1\tx\t1\t2024-01-01\t1\n");
    const auto before = rowsOf(admin, "mix");
    EXPECT_EQ(copy("mix", paths, local(), copydir::RESTORE), 175);
    EXPECT_EQ(rowsOf(admin, "mix"), before);
}

// A restore whose file the server refuses, in either form, leaves the rows.
TEST_F(Copy, AFailedRestoreLeavesTheTableUnchanged) {
    // The second line of the file cannot be loaded, so the server rejects the COPY partway
    // through.
    REQUIRE_DATABASE(info, "copy_badfile");
    Admin admin(info);
    makeMix(admin);
    const auto before = rowsOf(admin, "mix");
    ASSERT_EQ(connectTo("copy_badfile"), 0);
    const std::string bad = "1\tgood\t1.00\t2024-01-01\t1\nnot a number\tx\ty\tz\tw\n";
    dir.write("mix", bad);
    // Code 162 comes with an error detail that names the statement sent, COPY "mix" FROM STDIN;.
    EXPECT_EQ(copy("mix", "'',''", local(), copydir::RESTORE), 162);
    EXPECT_NE(show(ErrorDetailGet()).find("COPY \"mix\" FROM STDIN;"), std::string::npos) << show(ErrorDetailGet());
    EXPECT_EQ(rowsOf(admin, "mix"), before);

    std::string server = sharedFolder();
    // The server-folder form fails with the same code and also keeps the rows.
    EXPECT_EQ(copy("mix", "'" + server + "','" + server + "'", local(), copydir::RESTORE), 162);
    EXPECT_EQ(rowsOf(admin, "mix"), before);

    // The connection takes the next statement.
    EXPECT_EQ(copy("mix", "'',''", local(), copydir::BACKUP), 0) << show(ErrorDetailGet());
}

// Each refused request returns its code before any step runs, so g_steps stays 0.
TEST_F(Copy, RefusedRequestsGiveTheirCodes) {
    REQUIRE_DATABASE(info, "copy_codes");
    Admin admin(info);
    makeMix(admin);
    ASSERT_EQ(connectTo("copy_codes"), 0);
    StrScope s;
    // One request: table list index, paths string, whether to pass the client folder, direction,
    // and expected code.
    struct Case {
        std::uint16_t index;
        const char* paths;
        bool folder;
        std::uint16_t direction;
        ErrCode code;
    } cases[] = {
        {1, "", true, copydir::BACKUP, 163},          // no paths
        {9, "'',''", true, copydir::BACKUP, 163},     // no such table
        {0, "'',''", true, copydir::BACKUP, 163},
        {1, "'',''", false, copydir::BACKUP, 163},    // through the connection without a folder
        {1, "'/srv',''", false, copydir::RESTORE, 163},  // a restore without a folder
        {1, "'',''", true, copydir::RESTORE, 164},    // no backup file
    };
    // g_steps is reset for each case, so any step taken by a refused request is caught against
    // that case alone.
    for (const Case& c : cases) {
        g_steps = 0;
        // When folder is false the folder argument is empty; index 0 and index 9 (past the one
        // table) both name no table.
        EXPECT_EQ(copyTableWith(c.index, StrView(c.paths), StrView(c.folder ? local() : ""), c.direction, countStep),
                  c.code)
            << c.index << " " << c.paths;
        EXPECT_EQ(g_steps, 0);
    }
}

// While one backup runs, rows another session adds to a later table are not in it.
TEST_F(Copy, ABackupOfSeveralTablesSeesOneMoment) {
    // The Admin session commits a new row of b between the two backups.
    REQUIRE_DATABASE(info, "copy_snapshot");
    Admin admin(info);
    admin.exec("CREATE TABLE a (n integer)");
    admin.exec("CREATE TABLE b (n integer)");
    admin.exec("INSERT INTO a VALUES (1)");
    admin.exec("INSERT INTO b VALUES (1)");
    ASSERT_EQ(connectTo("copy_snapshot"), 0);
    // copySnapshotBegin and copySnapshotEnd(true) bracket the backups that must share one view of
    // the database.
    ASSERT_EQ(copySnapshotBegin(), 0);
    ASSERT_EQ(copy("a", "'',''", local(), copydir::BACKUP), 0);
    admin.exec("INSERT INTO b VALUES (2)");
    ASSERT_EQ(copy("b", "'',''", local(), copydir::BACKUP), 0);
    EXPECT_EQ(copySnapshotEnd(true), 0);
    // Only row 1 is in b's file, so the row committed after the snapshot began is not seen.
    EXPECT_EQ(fileBytes((dir.path() / "b").string()), "1\n");
    // Outside the snapshot the new row is there.
    ASSERT_EQ(copy("b", "'',''", local(), copydir::BACKUP), 0);
    EXPECT_EQ(fileBytes((dir.path() / "b").string()), "1\n2\n");
}

// The progress hook's answer stops a long COPY on the server; a stopped
// restore keeps the rows and a stopped backup keeps the previous file.
TEST_F(Copy, TheHooksCancelStopsTheCopy) {
    // 20000 rows of 200 characters each make a backup of about four million bytes.
    REQUIRE_DATABASE(info, "copy_cancel");
    Admin admin(info);
    admin.exec("CREATE TABLE big (n integer, t text)");
    admin.exec("INSERT INTO big SELECT i, repeat('x', 200) FROM generate_series(1, 20000) AS i");
    ASSERT_EQ(connectTo("copy_cancel"), 0);
    ASSERT_EQ(copy("big", "'',''", local(), copydir::BACKUP), 0);
    const std::string full = fileBytes((dir.path() / "big").string());
    // Checks the file is larger than 4 × 65536 = 262144 bytes, so the copy is long and not a
    // single short transfer.
    ASSERT_GT(full.size(), 65536u * 4);

    // Ten rows are left, so a restore that had finished would show up as a count of 20000.
    admin.exec("DELETE FROM big WHERE n > 10");
    const std::string file = (dir.path() / "big").string();
    // The hook answers 122 in phase 2 and 0 in every other phase; the copy calls return that
    // answer. The lambda captures nothing, so it converts to the plain function pointer hookSet
    // takes.
    hookSet(hook::SQLPROGRESS, [](StrDesc, std::uint16_t phase, void*) -> ErrCode { return phase == 2 ? 122 : 0; });
    // The stopped restore must leave the 10 rows as they were.
    EXPECT_EQ(copyTableFromFile(StrView("big"), StrView(file)), 122);
    EXPECT_EQ(admin.one("SELECT count(*) FROM big"), "10");
    // The stopped backup must leave the earlier full file byte for byte and no big.new beside it.
    EXPECT_EQ(copyTableToFile(StrView("big"), StrView(file)), 122);
    EXPECT_EQ(fileBytes(file), full);
    EXPECT_FALSE(fs::exists(dir.path() / "big.new"));
    hookSet(hook::SQLPROGRESS, nullptr);
    // With the hook removed, the same file restores all 20000 rows.
    EXPECT_EQ(copy("big", "'',''", local(), copydir::RESTORE), 0) << show(ErrorDetailGet());
    EXPECT_EQ(admin.one("SELECT count(*) FROM big"), "20000");
}

// Reindex counts the rows, runs REINDEX twice, and counts again; each stage is one step, four in
// all.
TEST_F(Copy, ReindexCountsRebuildsTwiceAndCountsAgain) {
    REQUIRE_DATABASE(info, "copy_reindex");
    Admin admin(info);
    makeMix(admin);
    // Connects with flags 2, where the other tests pass 0.
    ASSERT_EQ(connectTo("copy_reindex", 2), 0) << show(ErrorDetailGet());
    // tableNumber gives 0 for an unknown name, so a nonzero value means the dictionary knows mix.
    std::uint16_t table = tableNumber(StrView("mix"));
    ASSERT_NE(table, 0);
    traceStart();
    EXPECT_EQ(reindexTable(table, countStep), 0) << show(ErrorDetailGet());
    EXPECT_EQ(g_steps, 4);
    auto lines = traced();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "REINDEX TABLE \"mix\";"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "SELECT COUNT (*) FROM \"mix\";"), 2);

    // Rows added by another session between the counts: 141.
    static Admin* other = &admin;
    g_steps = 0;
    auto insertingStep = []() -> ErrCode {
        // The insert runs at the second step, between the two counts, so the second count finds 7
        // + 1 = 8 rows and the mismatch gives code 141.
        if (++g_steps == 2) other->exec("INSERT INTO mix VALUES (50, 'late', 0, NULL, 0)");
        return 0;
    };
    EXPECT_EQ(reindexTable(table, insertingStep), 141);
    EXPECT_EQ(ErrorRecordCode(), 141);
    EXPECT_NE(show(ErrorDetailGet()).find("Counted 8 rows in mix"), std::string::npos) << show(ErrorDetailGet());

    g_steps = 0;
    // Table number 99 is refused with 163, and the dropped table fails on the server with 162; no
    // steps are taken in either case.
    EXPECT_EQ(reindexTable(99, countStep), 163);
    admin.exec("DROP TABLE mix");
    EXPECT_EQ(reindexTable(table, countStep), 162);
    EXPECT_EQ(g_steps, 0);
}

}  // namespace

// ---- The server paths file (no server needed) ---------------------------------------

namespace {

// Tests for the server paths file; they need no database server, only the variable store.
class Paths : public testsupport::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        ASSERT_EQ(varInit(), 0);
    }
    void TearDown() override {
        varShutdown();
        RuntimeTest::TearDown();
    }
    // Returns the stored paths pair for a host as text, or "" when the host has no entry.
    std::string read(const std::string& host) {
        StrScope s;
        return show(serverPathsRead(StrView(host)));
    }
    testsupport::TempDir dir;
};

// Host names are matched without regard to case ("DbSrv" is stored and read back as "dbsrv"), and
// "srv" does not match part of "dbsrv".
TEST_F(Paths, EntriesAreStoredFirstAndReadBackPerHost) {
    EXPECT_EQ(read("dbsrv"), "");
    ASSERT_EQ(serverPathsStore(StrView("DbSrv"), StrView("/var/backups"), StrView("\\\\srv\\backups")), 0);
    ASSERT_EQ(serverPathsStore(StrView("127.0.0.1"), StrView(""), StrView("")), 0);
    EXPECT_EQ(read("dbsrv"), "'/var/backups','\\\\srv\\backups'");
    EXPECT_EQ(read("127.0.0.1"), "'',''");
    EXPECT_EQ(read("srv"), "");
    // The file holds entries of the form host$="paths" separated by ';', with the newest entry
    // first.
    EXPECT_EQ(dir.read("ServerPaths.dat"),
              "127.0.0.1$=\"'',''\";dbsrv$=\"'/var/backups','\\\\srv\\backups'\"");
    // Replacing an entry moves it first and keeps the others.
    ASSERT_EQ(serverPathsStore(StrView("dbsrv"), StrView("C:\\bk"), StrView("")), 0);
    // Replacing an entry moves it first and keeps the others.
    EXPECT_EQ(dir.read("ServerPaths.dat"), "dbsrv$=\"'C:\\bk',''\";127.0.0.1$=\"'',''\"");
    EXPECT_EQ(read("dbsrv"), "'C:\\bk',''");
    // The host's variable holds the paths.
    StrScope s;
    // The host's variable holds the paths.
    EXPECT_EQ(show(evalText(StrView("dbsrv$"))), "'C:\\bk',''");
}

// Entries separated by ";" followed by CRLF are read as well; a path containing a quote, or an
// empty host name, is refused with 163, and the stored entry is left unchanged.
TEST_F(Paths, ALineSplitFileIsReadAndQuotesAreRefused) {
    dir.write("ServerPaths.dat", "a$=\"'/x','/y'\";\r\nb$=\"'/p:q','/r'\"\r\n");
    EXPECT_EQ(read("a"), "'/x','/y'");
    EXPECT_EQ(read("b"), "'/p:q','/r'");
    EXPECT_EQ(serverPathsStore(StrView("a"), StrView("it's"), StrView("")), 163);
    EXPECT_EQ(serverPathsStore(StrView(""), StrView("/x"), StrView("")), 163);
    EXPECT_EQ(read("a"), "'/x','/y'");
}

}  // namespace
