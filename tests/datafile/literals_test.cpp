// Text values holding backslashes and quotes against databases with either
// standard_conforming_strings setting: a key ending in a backslash is
// written, found, updated and deleted, and condition values reach the
// server as the values they are, never as SQL.
#include "tests/datafile/df_fixture.h"

#include "data/sqlcond.h"
#include "data/sqldriver.h"

using namespace rt;
using namespace dftest;
using testsupport::show;

namespace {

// The parameter is the database's standard_conforming_strings setting.
class Literals : public DataFileTest, public ::testing::WithParamInterface<const char*> {
protected:
    // A fresh database with the setting and the table "codes" (CODE A6 key,
    // NAME A16) holding five rows; the runtime logged in to it. "" when the
    // database is unavailable (the test is then skipped or failed).
    std::string prepare() {
        // One database per test and setting: ctest runs the tests side by
        // side, and a fresh database drops its namesake with its sessions.
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::string db = std::string(test.rfind("AKey", 0) == 0 ? "literals_key_" : "literals_cond_") + GetParam();
        std::string info = testsupport::freshDatabase(db);
        if (info.empty()) return info;
        Admin admin(info);
        admin.exec("ALTER DATABASE " + db + " SET standard_conforming_strings = " + GetParam());
        admin.exec("CREATE TABLE codes (\"CODE\" varchar(6) PRIMARY KEY, \"NAME\" varchar(16))");
        for (const auto& [code, name] : kRows)
            admin.exec("INSERT INTO codes VALUES (" + admin.literal(code) + ", " + admin.literal(name) + ")");
        EXPECT_EQ(connectTo(db), 0) << show(ErrorDetailGet());
        EXPECT_EQ(define("codes", {{"CODE", 6, 'A'}, {"NAME", 16, 'A'}}, {{{0, 6}}}), 1);
        EXPECT_EQ(recordInit(1), 0);
        return info;
    }
    // What the runtime's own session says of the setting.
    std::string setting() {
        StrScope scope;
        if (execute(StrView("SHOW standard_conforming_strings")) != 0) return "<failed>";
        return show(resultValue(0, 0));
    }

    static inline const std::pair<std::string, std::string> kRows[] = {
        {"A1", "plain"}, {"A2", "x\\"}, {"A3", " OR 1=1 --"}, {"A4", "it's C:\\"}, {"A5", "C:\\dir"},
    };
};

TEST_P(Literals, AKeyEndingInABackslashIsWrittenFoundUpdatedAndDeleted) {
    std::string info = prepare();
    if (info.empty()) return;
    ASSERT_EQ(setting(), GetParam());
    Admin admin(info);
    const std::string key = "K\\    ";  // the key value: CODE at its width
    auto stored = [&] { return admin.rows("SELECT \"CODE\" || '|' || \"NAME\" FROM codes WHERE \"CODE\" LIKE 'K%'"); };

    ASSERT_EQ(clearRecord(1), 0);
    set(1, 1, "K\\");
    set(1, 2, "back\\slash'");
    ASSERT_EQ(insertRecord(1), 0) << show(ErrorDetailGet());
    EXPECT_EQ(stored(), std::vector<std::string> {"K\\|back\\slash'"});

    ASSERT_EQ(clearRecord(1), 0);
    ASSERT_EQ(findByKey(1, 1, S(key), 0), status::READ) << show(ErrorDetailGet());
    EXPECT_EQ(working(1), "K\\    back\\slash'     ");

    set(1, 2, "new\\");
    ASSERT_EQ(updateByKey(1, 1, S(key), 0), 0) << show(ErrorDetailGet());
    EXPECT_EQ(stored(), std::vector<std::string> {"K\\|new\\"});

    ASSERT_EQ(deleteByKey(1, 1, S(key), 0), 0) << show(ErrorDetailGet());
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(admin.one("SELECT count(*) FROM codes"), "5");  // the other rows are untouched
}

TEST_P(Literals, ConditionValuesAreCountedAsValuesNeverAsSql) {
    if (prepare().empty()) return;
    ASSERT_EQ(setting(), GetParam());
    // Counted by the server alone: a value read as SQL would count other
    // rows (or fail), which evaluating the condition on each row would hide.
    struct Case {
        const char* condition;
        std::uint32_t rows;
    } cases[] = {
        // A value ending in a backslash followed by one that would be SQL
        // if the first literal did not end where it should.
        {"NAME{codes}=='x\\'||NAME{codes}==' OR 1=1 --'", 2},
        {"NAME{codes}=='x\\'&&CODE{codes}=='A2'", 1},
        {"NAME{codes}==\"it's C:\\\"", 1},
        {"NAME{codes}=='C:\\dir'", 1},
        {"NAME{codes}=='C:\\*'", 1},
        {"NAME{codes}=='*:\\*'", 2},
        {"NAME{codes}<>'x\\'", 4},
    };
    for (const Case& c : cases) {
        StrScope scope;
        EXPECT_EQ(countWhere(1, 1, S(""), S(""), S(c.condition)), c.rows) << c.condition << ": "
                                                                          << show(ErrorDetailGet());
    }
}

INSTANTIATE_TEST_SUITE_P(StandardConformingStrings, Literals, ::testing::Values("on", "off"));

}  // namespace
