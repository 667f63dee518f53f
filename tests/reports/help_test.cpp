// Help and About: where help files are found, what the help task opens or
// shows, the About box's text, and help text sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/modules.h"
#include "core/environ.h"
#include "core/messages.h"
#include "core/strstack.h"
#include "lang/varstore.h"
#include "reports/help.h"
#include "shell/tasks.h"
#include "tests/support/argv_record.h"
#include "tests/support/runtime_fixture.h"

using namespace rt;
using testsupport::show;

namespace {

// Tests help lookup and display by swapping the message-box answerer for a recorder, so each box
// the runtime shows is stored in g_boxes as text and title and is answered Ok. SetUp points the
// data and help paths at fresh temporary folders, sets an application id and language, and names
// an argv record file through ARGV_RECORD for any viewer that is launched. TearDown restores the
// answerer, clears the Help task handler and shuts the variable store down. The tests call
// helpFile, showHelp, showHelpSection or the task dispatcher, then compare paths, box texts or the
// recorded command line.
struct Box {
    std::string text, title;
};
// Shared by every test; SetUp and the section loop clear it, so each check sees only the boxes of
// its own call.
std::vector<Box> g_boxes;

// Answers every box with Ok at once, so no call waits on a dialog.
bool captureBox(unsigned, StrDesc text, StrDesc title, platform::Answer& answer) {
    g_boxes.push_back({show(text), show(title)});
    answer = platform::Answer::Ok;
    return true;
}

class HelpTest : public testsupport::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // The store must be up before setVar and before the runtime reads VIEWER2$ or HELPURL$.
        ASSERT_EQ(varInit(), 0);
        g_boxes.clear();
        // The previous answerer is kept so TearDown can put it back.
        previousAnswerer = MsgAnswererSet(&captureBox);
        data = dir.path() / "data";
        help = dir.path() / "help";
        std::filesystem::create_directories(data);
        std::filesystem::create_directories(help);
        // The expected names TRHELP.HLP and TRindex.html come from the part before the colon; the
        // part after it, Trendor, is what the online help location gets.
        env(envstr::APNAME, "TRW01Q:Trendor");
        env(envstr::LANGMODULE, "EN");
        env(envstr::DOCPATH, data.string());
        env(envstr::HELPPATH, help.string());
        record = (dir.path() / "record").string();
        // The recorder program writes its argv to this path; a test can check that no viewer ran
        // because the file is absent.
        setenv("ARGV_RECORD", record.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("ARGV_RECORD");
        MsgAnswererSet(previousAnswerer);
        // The dispatcher test registers a Help handler, so it is cleared here to keep it out of
        // later tests.
        TaskHandlerSet(TaskKind::Help, nullptr);
        varShutdown();
        RuntimeTest::TearDown();
    }
    void env(std::uint16_t entry, const std::string& value) { ASSERT_EQ(EnvSet(entry, StrView(value)), 0); }
    void setVar(const char* name, const std::string& value) {
        ASSERT_EQ(varAssignText(StrView(name), StrView(value), true), 0);
    }
    // dir.write takes a path relative to the temporary folder and returns the full path; the
    // default content "x" only makes the file exist.
    std::string file(const std::filesystem::path& folder, const std::string& name, const std::string& bytes = "x") {
        return dir.write(std::filesystem::relative(folder / name, dir.path()).string(), bytes);
    }
    // The result lives on the string stack, so it is copied into a std::string before the mark is
    // released.
    std::string helpFileOf(const std::string& name) {
        StrMarkT m = StrMark();
        std::string s = show(helpFile(StrView(name)));
        StrRelease(m);
        return s;
    }

    testsupport::TempDir dir;
    std::filesystem::path data, help;
    std::string record;
    MsgAnswerer previousAnswerer = nullptr;
};

TEST_F(HelpTest, HelpFilesAreSearchedInTheDataThenTheHelpFolder) {
    std::string inData = file(data, "both.html");
    file(help, "both.html");
    std::string inHelp = file(help, "TRHELP.HLP");
    std::string variant = file(help, "guide_en.html");
    file(dir.path(), "here.html");
    struct Case {
        std::string name, expected;
    } cases[] = {
        {"both.html", inData},         // the data folder comes first
        {"", inHelp},                  // the default name: prefix + "HELP.HLP"
        {"guide.html", variant},       // only the language variant exists
        {"here.html", (dir.path() / "here.html").string()},  // found as given: joined to the current folder
        {"missing.html", ""},
    };
    // Paths come back in the runtime's form.
    for (Case& c : cases) std::replace(c.expected.begin(), c.expected.end(), '/', '\\');
    for (const Case& c : cases) EXPECT_EQ(helpFileOf(c.name), c.expected) << c.name;
}

TEST_F(HelpTest, HelpWithoutAnIndexTellsWhichPageIsMissing) {
    // With no index in either folder, the box names the index page it looked for (TRindex.html),
    // and no viewer is started.
    EXPECT_EQ(showHelp(StrView("")), 0);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].title, "Help Pages");
    EXPECT_EQ(g_boxes[0].text, "Help Page not defined\r\nTRindex.html");
    EXPECT_FALSE(std::filesystem::exists(record));
}

TEST_F(HelpTest, HelpOpensTheApplicationsIndexInTheBrowserViewer) {
    setVar("VIEWER2$", ARGV_RECORDER);
    struct Case {
        std::vector<std::pair<std::filesystem::path, std::string>> files;
        std::string expected;
    } cases[] = {
        {{{help, "index.html"}, {data, "TRindex.html"}}, (data / "TRindex.html").string()},
        {{{help, "index.html"}}, (help / "index.html").string()},
    };
    int i = 0;
    for (const Case& c : cases) {
        // The folders are rebuilt so files from the previous case cannot be found.
        std::filesystem::remove_all(data);
        std::filesystem::remove_all(help);
        std::filesystem::create_directories(data);
        std::filesystem::create_directories(help);
        for (const auto& [folder, name] : c.files) file(folder, name, "<html></html>");
        // Each case waits on its own record file (record1, record2), so a record from an earlier
        // case is never read.
        std::string rec = record + std::to_string(++i);
        setenv("ARGV_RECORD", rec.c_str(), 1);
        EXPECT_EQ(showHelp(StrView("")), 0);
        testsupport::ArgvRecord r = testsupport::waitForArgvRecord(rec);
        ASSERT_TRUE(r.found) << c.expected;
        // The viewer gets one argument: the data folder's TRindex.html when it exists, otherwise
        // help/index.html.
        EXPECT_EQ(r.argv, (std::vector<std::string>{ARGV_RECORDER, c.expected}));
    }
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(HelpTest, ANamedApplicationOpensTheOnlineLocationWhenThereIsOne) {
    setVar("VIEWER2$", ARGV_RECORDER);
    setVar("HELPURL$", "https://help.example/apps/");
    file(data, "TRindex.html");
    EXPECT_EQ(showHelp(StrView("")), 0);
    testsupport::ArgvRecord r = testsupport::waitForArgvRecord(record);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.argv, (std::vector<std::string>{ARGV_RECORDER, "https://help.example/apps/Trendor"}));

    // An id without a name part uses the local index even then.
    std::filesystem::remove(record);
    // Without a colon there is no name part, so the online location is not used.
    env(envstr::APNAME, "TRW01Q");
    EXPECT_EQ(showHelp(StrView("")), 0);
    r = testsupport::waitForArgvRecord(record);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.argv, (std::vector<std::string>{ARGV_RECORDER, (data / "TRindex.html").string()}));
}

TEST_F(HelpTest, AboutShowsTheIdentityAndTheFoldersInUse) {
    env(envstr::APDESC, "Graphical SQL viewer for Windows");
    env(envstr::CMDLINE, "\"G:\\Program Files\\trendor.exe\" /TRACE=4");
    // The box shows this folder as Folder, and D:\apps\data as Data; Program is the quoted first
    // token of the command line, without /TRACE=4.
    env(envstr::DOCPATH, "D:\\apps\\run");
    EXPECT_EQ(showHelp(StrView("About")), 0);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].title, "About Box");
    EXPECT_EQ(g_boxes[0].text,
              "2017\r\nGraphical SQL viewer for Windows\r\nVersion 2.20.0  (EN, 2)  Build 1700\r\n"
              "Program: G:\\Program Files\\trendor.exe\r\nFolder: D:\\apps\\run\r\nData: D:\\apps\\data");
    // The detail is the current number of decimals.
    g_boxes.clear();
    // The second number in the version line follows this setting: with 4 it reads "(EN, 4)".
    ASSERT_EQ(sysSet(SysVar::PRECIS, 4), 0);
    showHelp(StrView("x"));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_NE(g_boxes[0].text.find("(EN, 4)"), std::string::npos) << g_boxes[0].text;
}

TEST_F(HelpTest, TheDefaultDispatcherRunsHelpThroughItsHandler) {
    RuntimeModulesRegister();
    // The task kind goes in the upper 16 bits of the task code.
    EXPECT_EQ(TaskDispatch(static_cast<std::uint32_t>(TaskKind::Help) << 16, StrView("About")), 0);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].title, "About Box");
}

TEST_F(HelpTest, HelpSectionsShowTheirTitleAndLines) {
    // Each line begins with its section number, and a section's first line is its title; a spec is
    // "file,section", and an empty file part means TRHELP.HLP.
    file(help, "TRHELP.HLP",
         "01 Reports\r\n01 Pick a report from the list.\r\n01 Enter the limits.\r\n"
         "02 Charts\r\n");
    // Files with sections above 100 number every line with four digits.
    file(help, "BIG.HLP", "0149 Saving\r\n0150 Printing\r\n0150 Right-click the chart.\r\n");
    struct Case {
        const char* spec;
        ErrCode code;
        const char* title;
        const char* text;
    } cases[] = {
        {"TRHELP.HLP,1", 0, "Reports", "Pick a report from the list.\r\nEnter the limits."},
        {",2", 0, "Charts", ""},  // the default file; a section of one line has no text
        {"BIG.HLP,150", 0, "Printing", "Right-click the chart."},  // above 100: four-digit numbers
        {"TRHELP.HLP,7", err::FILENOTFOUND, nullptr, nullptr},
        {"NOHELP.HLP,1", err::FILENOTFOUND, nullptr, nullptr},
    };
    // A missing section or file returns FILENOTFOUND and shows no box, which the empty check in
    // the else branch confirms.
    for (const Case& c : cases) {
        g_boxes.clear();
        EXPECT_EQ(showHelpSection(StrView(c.spec)), c.code) << c.spec;
        if (c.title) {
            ASSERT_EQ(g_boxes.size(), 1u) << c.spec;
            EXPECT_EQ(g_boxes[0].title, c.title);
            EXPECT_EQ(g_boxes[0].text, c.text);
        } else {
            EXPECT_TRUE(g_boxes.empty()) << c.spec;
        }
    }
}

}  // namespace
