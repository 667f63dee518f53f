// The backup's progress window on real Qt widgets (offscreen) against the
// throwaway server: while the rows of a large table flow in, the window
// keeps handling events, and a click on its Cancel stops the copy on the
// server; the previous backup file stays as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/environ.h"
#include "core/errors.h"
#include "core/messages.h"
#include "data/dictionary.h"
#include "data/sqlconn.h"
#include "platform/qt/qt_backend.h"
#include "screens/backup.h"
#include "shell/progress.h"
#include "shell/replay.h"
#include "shell/winstack.h"
#include "tests/screens/screens_fixture.h"
#include "tests/support/pg_test.h"

using namespace rt;

namespace screensqt {
namespace {

bool answerOk(unsigned, StrDesc, StrDesc, platform::Answer& answer) {
    answer = platform::Answer::Ok;
    return true;
}

std::string fileBytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

class BackupQt : public screentest::ScreensTest {
protected:
    MsgAnswerer previous = nullptr;
    testsupport::TempDir dir;

    void SetUp() override {
        ScreensTest::SetUp();
        if (!platform::backend().windowsAvailable()) GTEST_SKIP() << "the backend has no window system";
        WinLayerInit();
        ASSERT_EQ(dictionaryReset(), 0);
        previous = MsgAnswererSet(answerOk);
    }
    void TearDown() override {
        MsgAnswererSet(previous);
        ProgressClose();
        SqlShutdown();
        WinLayerReset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ScreensTest::TearDown();
    }
};

TEST_F(BackupQt, CancelInTheProgressWindowStopsTheBackup) {
    REQUIRE_DATABASE(info, "backup_qt_cancel");
    testsupport::PgAdmin admin(info);
    admin.exec("CREATE TABLE big (n integer, t text)");
    admin.exec("INSERT INTO big SELECT i, repeat('y', 100) FROM generate_series(1, 1000) AS i");
    std::string host = testsupport::envOr("PGHOST");
    ASSERT_EQ(connect(StrView(host), StrView("backup_qt_cancel"), StrView(testsupport::envOr("PGUSER")),
                      StrView(testsupport::envOr("PGPASSWORD")), 0),
              0);
    ASSERT_EQ(EnvSet(envstr::DATABASE, StrView("'" + host + "','backup_qt_cancel','u','p'")), 0);
    const std::filesystem::path out = dir.path() / "out";
    std::filesystem::create_directory(out);
    {
        std::ofstream(out / "big") << "previous\n";
    }
    // The paths question and the folder come from replay lines.
    std::string in = dir.write("in.txt", "'',''\r\n" + out.string() + "\r\n");
    ASSERT_EQ(ReplayOpen(StrView(in)), 0);

    // Another session holds the table, so the copy waits on the server
    // however fast the machine is; Cancel is clicked once the progress window
    // shows: the click is seen only when the waiting copy lets window events
    // through.
    testsupport::PgAdmin holder(info);
    holder.exec("BEGIN");
    holder.exec("LOCK TABLE big IN ACCESS EXCLUSIVE MODE");
    bool clicked = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (clicked || !ProgressState().hasWindow) return;
        if (QWidget* cancel = platform::qt::controlWidget(WinTop(), PROGRESS_CANCEL_ID)) {
            QTest::mouseClick(cancel, Qt::LeftButton);
            clicked = true;
        }
    });
    timer.start(5);
    StrScope s;
    ErrCode code = backupOrRestore(0);
    timer.stop();
    holder.exec("ROLLBACK");
    EXPECT_TRUE(clicked);
    EXPECT_EQ(code, err::USERCANCELED);
    EXPECT_FALSE(ProgressState().open);
    EXPECT_EQ(fileBytes(out / "big"), "previous\n");
    EXPECT_FALSE(std::filesystem::exists(out / "big.new"));
    // The connection is at rest and outside any transaction afterwards.
    EXPECT_EQ(run(StrView("SELECT 1;")), 0);
    EXPECT_EQ(admin.one("SELECT count(*) FROM pg_stat_activity WHERE datname = 'backup_qt_cancel' AND "
                        "state <> 'idle' AND pid <> pg_backend_pid()"),
              "0");
}

}  // namespace
}  // namespace screensqt
