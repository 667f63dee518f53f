// The generated start menu's sections: File Maintenance only in a runtime
// that serves the task lines itself and has tables to maintain.
#include <gtest/gtest.h>

#include "app/modules.h"
#include "reports/menugen.h"
#include "shell/startup.h"
#include "shell/tasks.h"
#include "tests/datafile/df_fixture.h"

using namespace rt;

namespace {

ErrCode appTask(std::uint32_t, StrDesc) { return 0; }

class StartMenu : public dftest::DataFileTest {
protected:
    void TearDown() override {
        AppCallbackRegister(nullptr);
        DataFileTest::TearDown();
    }
};

TEST_F(StartMenu, FileMaintenanceOnlyWithTablesAndWithoutAnApplicationCallback) {
    AppCallbackRegister(nullptr);
    EXPECT_EQ(StartMenuSections(), menugen::HELP);  // no tables
    define("clients", {{"CODE", 4, 'A'}}, {});
    EXPECT_EQ(StartMenuSections(), menugen::HELP | menugen::FILES);
    AppCallbackRegister(&TaskDispatch);  // the default dispatcher, registered by a first task line
    EXPECT_EQ(StartMenuSections(), menugen::HELP | menugen::FILES);
    AppCallbackRegister(&appTask);  // an application serving its own task lines
    EXPECT_EQ(StartMenuSections(), menugen::HELP);
}

}  // namespace
