// External viewers: the viewer table, the registry read, and programs started
// on an argument vector (a stand-in viewer records how it was started).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "core/strstack.h"
#include "lang/varstore.h"
#include "platform/platform.h"
#include "shell/viewers.h"
#include "tests/support/argv_record.h"
#include "tests/support/runtime_fixture.h"

using namespace rt;
using platform::RegistryRoot;
using testsupport::show;

namespace {

// An environment variable set for one test and restored afterwards.
class ScopedEnv {
public:
    // Saves the variable's current value before overwriting it, so that the destructor can tell a
    // variable that was unset (old_ empty) from one that was set to an empty string.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    // Puts the saved value back, or unsets the variable when there was none. name_ only points at
    // the caller's text, so that text must outlive this object, as string literals do.
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }
private:
    const char* name_;
    std::optional<std::string> old_;
};

// Each test gets a fresh variable store and a recording registry backend installed as the
// platform. TearDown puts the console backend back, so later tests never see this registry.
class ViewersTest : public testsupport::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        ASSERT_EQ(varInit(), 0);
        auto backend = std::make_unique<testsupport::RegistryBackend>();
        // This is a raw pointer kept after platform::install takes ownership. It stays valid until
        // TearDown installs another backend.
        registry = backend.get();
        platform::install(std::move(backend));
        // Started programs write their argument record to this path. The tests hand the path to
        // them through the ARGV_RECORD variable.
        record = (dir.path() / "record").string();
    }
    void TearDown() override {
        platform::install(platform::makeConsoleBackend());
        varShutdown();
        RuntimeTest::TearDown();
    }
    void setVar(const char* name, const std::string& value) {
        ASSERT_EQ(varAssignText(StrView(name), StrView(value), true), 0);
    }
    // A link to the stand-in viewer at `path` (folders made).
    void placeRecorder(const std::filesystem::path& path) {
        // create_symlink fails if the link already exists, so each path is placed at most once in
        // a test's temporary folder.
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::create_symlink(ARGV_RECORDER, path);
    }
    // Waits for the record file, because openWithViewer returns before the started program has
    // run.
    testsupport::ArgvRecord started() { return testsupport::waitForArgvRecord(record); }

    testsupport::TempDir dir;
    testsupport::RegistryBackend* registry = nullptr;
    std::string record;
};

TEST_F(ViewersTest, RegistryReadSplitsRootKeyAndValueName) {
    // The values sit on the boundaries: 1024 bytes is refused while 1023 bytes fits, and an
    // embedded NUL cuts the result short.
    registry->values = {{RegistryRoot::CurrentUser, "Software\\X", "Value", "hello"},
                        {RegistryRoot::LocalMachine, "A\\B", "", "default"},
                        {RegistryRoot::Users, "K", "long", std::string(1024, 'x')},
                        {RegistryRoot::Users, "K", "fits", std::string(1023, 'y')},
                        {RegistryRoot::ClassesRoot, "K", "nul", std::string("ab\0cd", 5)}};
    struct Case {
        const char* path;
        std::string expected;
    } cases[] = {
        {"HKEY_CURRENT_USER\\Software\\X\\Value", "hello"},
        {"HKEY_LOCAL_MACHINE\\A\\B\\", "default"},  // empty value name: the key's default value
        {"HKEY_CURRENT_USER\\Software\\X\\Other", ""},
        {"HKEY_USERS\\K\\long", ""},  // does not fit the 1024-byte buffer
        {"HKEY_USERS\\K\\fits", std::string(1023, 'y')},
        {"HKEY_CLASSES_ROOT\\K\\nul", "ab"},  // taken up to its first NUL
        {"HKEY_NOWHERE\\K\\x", "<error 147>"},
        {"HKEY_CURRENT_USER", "<error 147>"},
    };
    for (const Case& c : cases) {
        // registryRead's result is taken from the string stack. Releasing to the mark after each
        // case frees it before the next case runs.
        StrMarkT m = StrMark();
        EXPECT_EQ(show(registryRead(StrView(c.path))), c.expected) << c.path;
        StrRelease(m);
    }
    // Checks how the first lookup was split. The root comes from the prefix, the key is
    // "Software\\X", and the value name is "Value", with the separating backslashes dropped.
    ASSERT_FALSE(registry->asked.empty());
    EXPECT_EQ(registry->asked[0].root, RegistryRoot::CurrentUser);
    EXPECT_EQ(registry->asked[0].key, "Software\\X");
    EXPECT_EQ(registry->asked[0].name, "Value");
}

TEST_F(ViewersTest, ViewerPathsFromTheTableAndTheRegistry) {
    // The table path for viewer 1 depends on SystemRoot, so the variable is fixed here to give a
    // known expected path.
    ScopedEnv root("SystemRoot", "C:\\Windows");
    const std::string appPaths = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
    // Entries are looked up under the App Paths key by program file name. Both values carry quote
    // characters that viewerPath has to remove.
    registry->values = {
        {RegistryRoot::LocalMachine, appPaths + "AcroRd32.exe", "", "\"C:\\Program Files\\Reader\\AcroRd32.exe\""},
        {RegistryRoot::LocalMachine, appPaths + "WORDPAD.EXE", "", "%SystemRoot%\\wordpad.exe\""},
    };
    // Viewer numbers 0 and 6 lie outside the table and give an empty path.
    struct Case {
        std::uint16_t n;
        const char* expected;
    } cases[] = {
        {1, "C:\\Windows\\system32\\Notepad.exe"},
        {2, ""},  // no App Paths entry for the browser
        {3, "C:\\Program Files\\Reader\\AcroRd32.exe"},  // enclosing quotes removed
        {4, "C:\\Windows\\wordpad.exe"},                  // trailing quote removed, then expanded
        {0, ""},
        {6, ""},
    };
    for (const Case& c : cases) {
        StrMarkT m = StrMark();
        EXPECT_EQ(show(viewerPath(c.n)), c.expected) << "viewer " << c.n;
        StrRelease(m);
    }
}

TEST_F(ViewersTest, ViewerOneStartsTheTextEditorOfTheTableOnTheFile) {
    // The table's fixed path, with SystemRoot naming a folder of this system.
    std::filesystem::path win = dir.path() / "Win";
    // The recorder is linked at the exact path viewer 1 resolves to under this SystemRoot, so it
    // is found without any registry entry or VIEWER1$ variable.
    placeRecorder(win / "system32" / "Notepad.exe");
    ScopedEnv root("SystemRoot", win.string());
    ScopedEnv out("ARGV_RECORD", record);
    // A result of 0 means the program was started. It runs on its own while started() waits for
    // its record.
    ASSERT_EQ(openWithViewer(viewer::TEXT, StrView("C:\\out\\list.txt")), 0);
    testsupport::ArgvRecord r = started();
    ASSERT_TRUE(r.found);
    // The drive-style name reaches the program as a POSIX path: the drive prefix is dropped and
    // backslashes become slashes, giving "/out/list.txt".
    EXPECT_EQ(r.argv, (std::vector<std::string>{(win / "system32" / "Notepad.exe").string(), "/out/list.txt"}));
}

TEST_F(ViewersTest, ARegisteredQuotedProgramIsStartedWithoutItsQuotes) {
    // The folder name holds a blank. The program is found only if the registry value's quotes are
    // stripped and the path is not split at that blank.
    placeRecorder(dir.path() / "Reader Dir" / "AcroRd32.exe");
    registry->values = {{RegistryRoot::LocalMachine,
                         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\AcroRd32.exe", "",
                         "\"" + (dir.path() / "Reader Dir" / "AcroRd32.exe").string() + "\""}};
    dir.write("report.pdf", "%PDF");
    ScopedEnv out("ARGV_RECORD", record);
    // The folder and the file name are joined with a backslash; the recorded argument shows it
    // turned into the native separator.
    ASSERT_EQ(openWithViewer(viewer::PDF, StrView(dir.path().string() + "\\report.pdf")), 0);
    testsupport::ArgvRecord r = started();
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.argv, (std::vector<std::string>{(dir.path() / "Reader Dir" / "AcroRd32.exe").string(),
                                                (dir.path() / "report.pdf").string()}));
}

TEST_F(ViewersTest, FileNamesWithBlanksAndShellCharactersArriveAsOneArgument) {
    // The name holds blanks, quotes, command substitution, a pipe, a redirection and wildcards.
    // Run through a shell, the touch commands or the redirection would create files in the folder.
    const std::string nasty = "a b;$(touch PWNED)`touch PWNED2`'q'\"d\"|&>x*?.html";
    dir.write(nasty, "<html></html>");
    // VIEWER2$ names the program for the browser viewer directly, ahead of any table or registry
    // lookup.
    setVar("VIEWER2$", ARGV_RECORDER);
    ScopedEnv out("ARGV_RECORD", record);
    // Given in double quotes, as the help passes its pages.
    std::string file = "\"" + dir.path().string() + "\\" + nasty + "\"";
    ASSERT_EQ(openWithViewer(viewer::BROWSER, StrView(file)), 0);
    testsupport::ArgvRecord r = started();
    ASSERT_TRUE(r.found);
    // Exactly two arguments shows that the name was neither split at its blanks nor expanded.
    ASSERT_EQ(r.argv.size(), 2u);
    EXPECT_EQ(r.argv[0], ARGV_RECORDER);
    EXPECT_EQ(r.argv[1], (dir.path() / nasty).string());
    // These files could only appear if the file name had been parsed as a command line.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "PWNED"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "PWNED2"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
}

TEST_F(ViewersTest, WebAddressesAndRelativeNamesAsTheProgramNeedsThem) {
    setVar("VIEWER2$", ARGV_RECORDER);
    struct Case {
        std::string file, expected;
    } cases[] = {
        {"https://help.example/Trendor?a=1&b=2", "https://help.example/Trendor?a=1&b=2"},
        {"sub\\page one.html", (dir.path() / "sub" / "page one.html").string()},  // relative: from the current folder
    };
    // Each case writes to its own numbered record file, so a record left by one started program
    // cannot be read as the next case's result.
    int i = 0;
    for (const Case& c : cases) {
        std::string rec = record + std::to_string(++i);
        ScopedEnv out("ARGV_RECORD", rec);
        // A web address passes through unchanged, query characters included, while a relative file
        // name arrives as an absolute path.
        ASSERT_EQ(openWithViewer(viewer::BROWSER, StrView(c.file)), 0);
        testsupport::ArgvRecord r = testsupport::waitForArgvRecord(rec);
        ASSERT_TRUE(r.found) << c.file;
        ASSERT_EQ(r.argv.size(), 2u);
        EXPECT_EQ(r.argv[1], c.expected);
    }
}

TEST_F(ViewersTest, WithoutATableProgramTheDesktopOpenerIsUsed) {
    // No App Paths entry for the browser: the desktop opener, found in PATH.
    placeRecorder(dir.path() / "bin" / DESKTOP_OPENER);
    ScopedEnv path("PATH", (dir.path() / "bin").string());
    ScopedEnv out("ARGV_RECORD", record);
    dir.write("index.html", "<html></html>");
    ASSERT_EQ(openWithViewer(viewer::BROWSER, StrView("index.html")), 0);
    testsupport::ArgvRecord r = started();
    ASSERT_TRUE(r.found);
    // The opener arrives by its bare name as argv[0], as it was found through PATH, while the file
    // name is made absolute.
    EXPECT_EQ(r.argv, (std::vector<std::string>{DESKTOP_OPENER, (dir.path() / "index.html").string()}));
}

TEST_F(ViewersTest, TheViewerInheritsNoFilesAndReadsNothingFromOurInput) {
    int leaked = ::open("/dev/zero", O_RDONLY);  // deliberately without close-on-exec
    // Descriptors 0 to 2 belong to the standard streams, so this one is at least 3. If it were
    // inherited, it would appear in the program's list of open descriptors.
    ASSERT_GE(leaked, 3);
    setVar("VIEWER1$", ARGV_RECORDER);
    ScopedEnv out("ARGV_RECORD", record);
    EXPECT_EQ(openWithViewer(viewer::TEXT, StrView("x.txt")), 0);
    testsupport::ArgvRecord r = started();
    ::close(leaked);
    ASSERT_TRUE(r.found);
    // The started program reads from /dev/null, not from this process's standard input.
    EXPECT_EQ(r.stdinTarget, "/dev/null");
    // An empty list means no descriptor beyond the standard ones stayed open in the program, the
    // leaked one included.
    EXPECT_EQ(r.openFds, "");
    // The program is not our child: nothing is left to wait for.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

TEST_F(ViewersTest, ProgramsThatCannotStartGiveMinusOne) {
    // Three failures in turn: a file that does not exist, a file without execute permission, and
    // no usable viewer at all.
    setVar("VIEWER1$", (dir.path() / "no-such-viewer").string());
    EXPECT_EQ(openWithViewer(viewer::TEXT, StrView("x.txt")), -1);
    dir.write("not-executable", "#!/bin/sh\n");
    setVar("VIEWER1$", (dir.path() / "not-executable").string());
    EXPECT_EQ(openWithViewer(viewer::TEXT, StrView("x.txt")), -1);
    // The desktop opener missing from PATH as well.
    setVar("VIEWER1$", "");
    ScopedEnv root("SystemRoot", (dir.path() / "nowhere").string());
    ScopedEnv path("PATH", (dir.path() / "empty").string());
    EXPECT_EQ(openWithViewer(viewer::TEXT, StrView("x.txt")), -1);

    std::string why;
    // An empty argument vector is refused. A program that cannot be run also fails, and its reason
    // is written into why.
    EXPECT_FALSE(platform::startDetached({}, &why));
    EXPECT_FALSE(platform::startDetached({"/nonexistent/program", "a"}, &why));
    EXPECT_FALSE(why.empty());
}

}  // namespace
