// The questions of the backup tasks on the console backend, answered by
// INPUT replay: the server paths dialog with the stored folders as defaults,
// the folder choice, and the tasks ending before anything is sent when a
// question is left unanswered.
#include <gtest/gtest.h>

#include "core/environ.h"
#include "core/errors.h"
#include "core/strarea.h"
#include "data/dictionary.h"
#include "data/sqlcopy.h"
#include "screens/backup.h"
#include "shell/tasks.h"
#include "tests/screens/screens_fixture.h"

using namespace rt;

namespace screentest {
namespace {

class BackupTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        ASSERT_EQ(EnvSet(envstr::DATABASE, StrView("'DbHost','sales','me','pw'")), 0);
        ASSERT_EQ(dictionaryReset(), 0);
    }
    testsupport::TempDir dir;
    void replay(const std::string& lines) {
        std::string p = dir.write("input.txt", lines);
        ASSERT_EQ(ReplayOpen(StrView(p)), 0);
    }
    std::string paths(std::uint16_t mode) {
        StrScope s;
        return testsupport::show(serverPaths(mode));
    }
    // The replay line a question left unread ("<end>" when none).
    std::string nextLine() {
        StrScope s;
        StrDesc line;
        return ReplayLine(line) == 0 ? line.str() : "<end>";
    }
};

TEST_F(BackupTest, TheDialogAsksOnceAndKeepsTheAnswerForTheHost) {
    replay("'/srv/bk','\\\\lan\\bk'\r\nnext\r\n");
    EXPECT_EQ(paths(1), "'/srv/bk','\\\\lan\\bk'");
    EXPECT_EQ(dir.read("ServerPaths.dat"), "dbhost$=\"'/srv/bk','\\\\lan\\bk'\"");
    EXPECT_EQ(var("dbhost$"), "'/srv/bk','\\\\lan\\bk'");
    // Stored: no question.
    EXPECT_EQ(paths(1), "'/srv/bk','\\\\lan\\bk'");
    EXPECT_EQ(nextLine(), "next");
}

TEST_F(BackupTest, ModeTwoAsksAgainWithTheStoredFoldersAsDefaults) {
    ASSERT_EQ(serverPathsStore(StrView("dbhost"), StrView("/old"), StrView("/lan")), 0);
    replay("'/new'\r\n");
    EXPECT_EQ(paths(2), "'/new','/lan'");
    EXPECT_EQ(dir.read("ServerPaths.dat"), "dbhost$=\"'/new','/lan'\"");
}

TEST_F(BackupTest, NoAnswerGivesNoPathsAndStoresNothing) {
    EXPECT_EQ(paths(1), "");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "ServerPaths.dat"));
}

TEST_F(BackupTest, TheFolderComesFromTheNextLine) {
    replay("/backups/today\r\n\r\n");
    StrScope s;
    EXPECT_EQ(testsupport::show(chooseFolder(StrView(""), StrView(""))), "/backups/today");
    EXPECT_EQ(testsupport::show(chooseFolder(StrView("/x"), StrView("t"))), "");
}

TEST_F(BackupTest, CopyTableTakesTheStoredPathsOrRefusesWithoutThem) {
    // Neither stored nor answered: 163, no question left open.
    EXPECT_EQ(copyTable(1, StrView("/bk"), 0, false), err::BADINPUTDATA);
    EXPECT_EQ(testsupport::show(ErrorDetailGet()), "ServerPaths.dat");
    // Stored: the paths are used and the table list (no connection here) is
    // what fails, with the statement's failure.
    ASSERT_EQ(serverPathsStore(StrView("dbhost"), StrView(""), StrView("")), 0);
    replay("unread\r\n");
    EXPECT_EQ(copyTable(1, StrView("/bk"), 0, false), err::SQLERROR);
    EXPECT_NE(testsupport::show(ErrorDetailGet()), "ServerPaths.dat");
    EXPECT_EQ(nextLine(), "unread");
}

// Unanswered questions end the task before the server is asked anything
// (there is no connection here: a statement would fail with 162).
TEST_F(BackupTest, TasksEndAtTheFirstUnansweredQuestion) {
    struct Case {
        const char* task;
        const char* lines;
        ErrCode code;
        const char* left;  // the replay line nobody read
    } cases[] = {
        {"Copy 0", "", err::USERCANCELED, "<end>"},                  // no paths
        {"Copy 0", "'',''\r\n\r\nafter\r\n", err::USERCANCELED, "after"},  // no folder
        {"Copy 1", "'',''\r\n\r\nafter\r\n", err::USERCANCELED, "after"},  // no file
        // No table list (no connection here): its failure, not reported as done.
        {"Copy 0", "'',''\r\n/some/folder\r\nafter\r\n", err::SQLERROR, "after"},
        {"Copy 7", "untouched\r\n", err::OK, "untouched"},             // no such direction
        {"Reorg", "0\r\nafter\r\n", err::USERCANCELED, "after"},        // no table chosen
    };
    BackupRegister();
    for (const Case& c : cases) {
        std::filesystem::remove(dir.path() / "ServerPaths.dat");
        replay(c.lines);
        StrScope s;
        EXPECT_EQ(TaskRun(StrView(c.task)), c.code) << c.task << " / " << c.lines;
        EXPECT_EQ(nextLine(), c.left) << c.task;
        ReplayClose();
    }
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "Backups" / "DbHost" / "sales"));
    TaskHandlerSet(TaskKind::Copy, nullptr);
    TaskHandlerSet(TaskKind::Reorg, nullptr);
}

}  // namespace
}  // namespace screentest
