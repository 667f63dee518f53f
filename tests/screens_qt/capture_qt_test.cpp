// File-maintenance windows (MantAuto) on real Qt widgets (offscreen) over a
// table of the test server: paging with PgDn, PgUp and the record buttons
// (the record stays at either end and the status line says so), finding by
// the key typed on the screen, New and Save inserting, a change saved by
// INS or by confirming, a changed key inserting a record and a repeated
// key refused, DEL asking first (answered by the INPUT replay), Esc
// writing nothing, and an application's handler coming before the record
// commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/messages.h"
#include "data/dictionary.h"
#include "data/sqlconn.h"
#include "data/sqlmulti.h"
#include "datafile/dfbind.h"
#include "platform/qt/qt_backend.h"
#include "screens/actions.h"
#include "screens/capture.h"
#include "screens/keys.h"
#include "tests/screens/screens_fixture.h"
#include "tests/screens_qt/qt_user.h"
#include "tests/support/pg_test.h"

using namespace rt;

namespace screensqt {
namespace {

std::vector<std::string> g_boxes;
bool recordBox(unsigned, StrDesc text, StrDesc, platform::Answer& answer) {
    g_boxes.push_back(text.isError() ? "<error>" : text.str());
    answer = platform::Answer::Ok;
    return true;
}

// An application handler that keeps PgDn (NXT) for itself.
int g_keptNext = 0;
ErrCode keepsNext(std::uint16_t action) {
    if (action == CommandAction(5)) {
        ++g_keptNext;
        return 0;
    }
    return ScreenDefaultAction(action);
}

const std::vector<std::string> kRows = {"A001|Apple|5", "B002|Bread|7", "C003|Cheese|9"};

class CaptureQt : public screentest::ScreensTest {
protected:
    QtUser user;
    MsgAnswerer previous = nullptr;
    std::unique_ptr<testsupport::PgAdmin> admin;
    std::string db;  // one database per test
    std::vector<std::string> seen;  // snapshots taken by the script

    void SetUp() override {
        ScreensTest::SetUp();
        if (!platform::backend().windowsAvailable()) GTEST_SKIP() << "the backend has no window system";
        FontReset();
        WinLayerInit();
        ASSERT_EQ(dictionaryReset(), 0);
        sqlMultiInit();
        dataFileBind();
        CaptureRoutinesRegister();
        g_boxes.clear();
        previous = MsgAnswererSet(recordBox);
        db = testsupport::testDatabaseName("capture_qt");
        std::string info = testsupport::freshDatabase(db);
        if (info.empty()) return;
        admin = std::make_unique<testsupport::PgAdmin>(info);
        admin->exec("CREATE TABLE items (code character(4) PRIMARY KEY, name varchar(20) NOT NULL, qty integer NOT NULL)");
        admin->exec("INSERT INTO items VALUES ('A001','Apple',5),('B002','Bread',7),('C003','Cheese',9)");
        using testsupport::envOr;
        std::string host = envOr("PGHOST"), user_ = envOr("PGUSER"), pw = envOr("PGPASSWORD");
        ASSERT_EQ(connect(StrView(host), StrView(db), StrView(user_), StrView(pw), 0), 0);
        ASSERT_EQ(loadCatalogue(2), 0);
        ASSERT_EQ(tableNumber(StrView("items")), 1);
    }
    void TearDown() override {
        user.clear();
        MsgAnswererSet(previous);
        ReplayClose();
        ScreenWindowsReset();
        WinLayerReset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dataFilesShutdown();
        sqlMultiShutdown();
        SqlShutdown();
        admin.reset();
        ScreensTest::TearDown();
    }
    bool skipped() const { return !admin; }

    std::vector<std::string> rows() { return admin->rows("SELECT code, name, qty FROM items ORDER BY code"); }

    // The fields' texts and the status line, as "code|name|qty|status".
    void snapshot() {
        user.probe([this] {
            std::string s;
            for (int n = 1; n <= 3; ++n) {
                std::string t = platform::backend().text(WinTop(), INPUT_ID_BASE + n);
                t.erase(0, t.find_first_not_of(' '));
                t.erase(t.find_last_not_of(' ') + 1);
                s += t + "|";
            }
            StrScope scope;
            seen.push_back(s + CaptureStatusText().str());
        });
    }
    void button(int command) {
        user.probe([command] {
            QWidget* b = platform::qt::controlWidget(WinTop(), CAPTURE_COMMAND_BASE + command);
            if (b) QTest::mouseClick(b, Qt::LeftButton);
        });
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { user.key(k, mods); }

    // MantAuto over the table while the script plays; the script must end
    // the window and nothing may be left open.
    ErrCode maintain() {
        user.start(8000);
        ErrCode e;
        {
            StrScope scope;
            e = MantAutoTask(StrView("1,1"));
        }
        user.stop();
        EXPECT_EQ(user.problem(), "");
        EXPECT_EQ(user.left(), 0u) << "the window closed before the script ended";
        EXPECT_EQ(ScreenWindowCount(), 0);
        EXPECT_EQ(ScreenCount(), 0);
        EXPECT_EQ(WinCount(), 0);
        return e;
    }
};

TEST_F(CaptureQt, PagesThroughTheTableAndStaysAtEitherEnd) {
    if (skipped()) return;
    user.probe([this] {
        QWidget* top = platform::qt::windowWidget(WinTop());
        seen.push_back(top ? top->windowTitle().toStdString() : "<none>");
    });
    snapshot();
    key(Qt::Key_PageDown);
    snapshot();
    key(Qt::Key_PageDown);
    snapshot();
    key(Qt::Key_PageDown);  // past the last record
    snapshot();
    key(Qt::Key_PageUp);
    snapshot();
    button(6);  // Bottom
    snapshot();
    button(2);  // Top
    snapshot();
    key(Qt::Key_PageUp);  // before the first record
    snapshot();
    key(Qt::Key_PageDown);
    snapshot();
    key(Qt::Key_Escape);
    EXPECT_EQ(maintain(), 0);
    std::vector<std::string> expected = {"File Maintenance",
                                         "A001|Apple|5|",
                                         "B002|Bread|7|",
                                         "C003|Cheese|9|",
                                         "C003|Cheese|9|End of file",
                                         "B002|Bread|7|",
                                         "C003|Cheese|9|",
                                         "A001|Apple|5|",
                                         "A001|Apple|5|End of file",
                                         "B002|Bread|7|"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(rows(), kRows);  // reading writes nothing
}

TEST_F(CaptureQt, FindsByTheKeyTypedOnTheScreen) {
    if (skipped()) return;
    user.type("C003");
    key(Qt::Key_F6);
    snapshot();
    user.type("B");  // a shorter text: the first key that begins with it
    key(Qt::Key_F6);
    snapshot();
    user.type("Q1");  // none: the record is cleared, the key kept for a new entry
    key(Qt::Key_F6);
    snapshot();
    key(Qt::Key_PageUp);  // from the typed key backwards
    snapshot();
    key(Qt::Key_Escape);
    EXPECT_EQ(maintain(), 0);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], "C003|Cheese|9|");
    EXPECT_EQ(seen[1], "B002|Bread|7|");
    EXPECT_EQ(seen[2], "Q1|||Key not Found");
    EXPECT_EQ(seen[3], "C003|Cheese|9|");
    EXPECT_EQ(rows(), kRows);
}

TEST_F(CaptureQt, NewAndSaveInsertAndAChangedRecordIsUpdated) {
    if (skipped()) return;
    button(1);  // New
    snapshot();
    user.type("D004");
    key(Qt::Key_Tab);
    user.type("Dates");
    key(Qt::Key_Tab);
    user.type("12");
    button(8);  // Save
    snapshot();
    key(Qt::Key_PageUp);  // the saved record is in the table's order
    snapshot();
    key(Qt::Key_Backtab, Qt::ShiftModifier);  // from the quantity back to the name
    user.type("Brioche");
    key(Qt::Key_F9);  // INS saves the change
    snapshot();
    key(Qt::Key_Escape);
    EXPECT_EQ(maintain(), 0);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], "|||New");
    EXPECT_EQ(seen[1], "D004|Dates|12|Data saved");
    EXPECT_EQ(seen[2], "C003|Cheese|9|");
    EXPECT_EQ(seen[3], "C003|Brioche|9|Data saved");
    EXPECT_EQ(rows(), (std::vector<std::string>{"A001|Apple|5", "B002|Bread|7", "C003|Brioche|9", "D004|Dates|12"}));
}

TEST_F(CaptureQt, AChangedKeyInsertsAndARepeatedKeyIsRefused) {
    if (skipped()) return;
    user.type("A009");
    key(Qt::Key_F9);
    snapshot();
    user.type("B002");  // that key exists
    key(Qt::Key_F9);
    snapshot();
    key(Qt::Key_Escape);
    EXPECT_EQ(maintain(), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "A009|Apple|5|Data saved");
    EXPECT_EQ(seen[1], "B002|Apple|5|Repeated Key");
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_NE(g_boxes[0].find("Repeated Key"), std::string::npos) << g_boxes[0];
    EXPECT_EQ(rows(), (std::vector<std::string>{"A001|Apple|5", "A009|Apple|5", "B002|Bread|7", "C003|Cheese|9"}));
}

TEST_F(CaptureQt, ConfirmingSavesAndEscWritesNothing) {
    if (skipped()) return;
    key(Qt::Key_Tab);
    user.type("Apricot");
    key(Qt::Key_End, Qt::ControlModifier);  // confirm: routine 4 saves and closes
    EXPECT_EQ(maintain(), 0);
    EXPECT_EQ(admin->one("SELECT name FROM items WHERE code = 'A001'"), "Apricot");

    user.clear();
    key(Qt::Key_Tab);
    user.type("Avocado");
    key(Qt::Key_PageDown);  // stored into the record, not saved
    key(Qt::Key_Tab);
    user.type("Bagel");
    key(Qt::Key_Escape);
    EXPECT_EQ(maintain(), 0);
    EXPECT_EQ(rows(), (std::vector<std::string>{"A001|Apricot|5", "B002|Bread|7", "C003|Cheese|9"}));
}

TEST_F(CaptureQt, DeleteAsksFirstAndShowsTheNextRecord) {
    if (skipped()) return;
    testsupport::TempDir dir;
    std::string answers = dir.write("answers.txt", "N\r\nY\r\nY\r\n");
    user.probe([answers] {
        StrScope scope;
        ReplayOpen(StrView(answers));
        ReplayMessagesInstall();
    });
    key(Qt::Key_F8);  // No
    snapshot();
    key(Qt::Key_F8);  // Yes
    snapshot();
    button(6);  // Bottom
    button(10);  // Delete, Yes: the last record goes, the one before is shown
    snapshot();
    user.probe([] { ReplayClose(); });
    key(Qt::Key_Escape);
    EXPECT_EQ(maintain(), 0);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "A001|Apple|5|");
    EXPECT_EQ(seen[1], "B002|Bread|7|Delete");
    EXPECT_EQ(seen[2], "B002|Bread|7|Delete");
    EXPECT_EQ(rows(), (std::vector<std::string>{"B002|Bread|7"}));
}

TEST_F(CaptureQt, TheApplicationsHandlerComesFirst) {
    if (skipped()) return;
    g_keptNext = 0;
    user.probe([] {
        if (ScreenWindow* w = ScreenWindowCurrent()) w->actionHandler = keepsNext;
    });
    key(Qt::Key_PageDown);  // kept by the application's handler
    snapshot();
    key(Qt::Key_F6);        // passed on: the record commands still work
    snapshot();
    key(Qt::Key_Escape);
    EXPECT_EQ(maintain(), 0);
    EXPECT_EQ(g_keptNext, 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"A001|Apple|5|", "A001|Apple|5|"}));
}

}  // namespace
}  // namespace screensqt
