/*
 * Tests the path helpers that work on backslash-separated names, and the file and folder calls
 * built on them. The pure string functions (normalize, join, part extraction, resolve) run inside
 * StrScope, so their results on the string stack are freed after each check. The folder tests
 * write files into a temporary folder by relative name and check that the runtime finds, lists,
 * creates and sizes them. FileFind leaves its result on top of the string stack, so those tests
 * take a mark first and release it after reading. The last fixture sets file times with utimensat
 * and reads them back as a date and a time of day.
 */
#include <algorithm>
#include <vector>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "core/environ.h"
#include "core/errors.h"
#include "core/paths.h"
#include "core/strstack.h"
#include "tests/support/runtime_fixture.h"

using namespace rt;
using testsupport::show;

namespace {

class Paths : public testsupport::RuntimeTest {};

// One table row: two inputs and the expected result.
struct Pair {
    const char* a;
    const char* b;
    const char* expected;
};

TEST_F(Paths, JoinNormalizeAndExtension) {
    StrScope s;
    // Forward slashes become backslashes, and a trailing separator is kept.
    EXPECT_EQ(show(PathNormalize(StrView("a/b\\c/"))), "a\\b\\c\\");
    // A separator is added only when neither side supplies one; an empty side yields the other
    // side unchanged.
    const Pair joins[] = {
        {"D:\\a\\", "\\b", "D:\\a\\\\b"},  // both separators kept
        {"", "b", "b"},
        {"a", "", "a"},
        {"D:\\a", "b.txt", "D:\\a\\b.txt"},
        {"D:/a/", "c/d", "D:\\a\\c\\d"},
        {"a", "\\b", "a\\b"},
    };
    for (const Pair& p : joins) EXPECT_EQ(show(PathJoin(StrView(p.a), StrView(p.b))), p.expected) << p.a << "|" << p.b;
    // The dot is added only when both the name and the extension are non-empty.
    EXPECT_EQ(show(PathJoinExt(StrView("name"), StrView("txt"))), "name.txt");
    EXPECT_EQ(show(PathJoinExt(StrView(""), StrView("txt"))), "txt");
    EXPECT_EQ(show(PathJoinExt(StrView("name"), StrView(""))), "name");
}

TEST_F(Paths, PartsOfAPath) {
    struct Case {
        const char* path;
        std::uint16_t parts;
        const char* expected;
    };
    // parts is a bit set: 1 drive, 2 folders, 4 name, 8 extension. For example, 12 = 4|8 gives
    // "e.txt" and 15 gives the whole path.
    const Case cases[] = {
        {"D:\\a\\b\\e.txt", 1, "D:"},      {"D:\\a\\b\\e.txt", 2, "\\a\\b"},
        {"D:\\a\\b\\e.txt", 3, "D:\\a\\b"}, {"D:\\a\\b\\e.txt", 7, "D:\\a\\b\\e"},
        {"D:\\a\\b\\e.txt", 8, "txt"},      {"D:\\a\\b\\e.txt", 4, "e"},
        {"D:\\a\\b\\e.txt", 12, "e.txt"},   {"D:\\a\\b\\e.txt", 15, "D:\\a\\b\\e.txt"},
        {"a.b\\e", 8, ""},                  {"D:e.txt", 5, "D:e"},
        {"e.txt", 3, ""},                   {"x.tar.gz", 8, "gz"},
    };
    // A dot inside a folder is no extension ("a.b\\e" gives ""), only the text after the last dot
    // is ("gz"), and a bare name gives "" for drive plus folders.
    for (const Case& c : cases) {
        StrScope s;
        EXPECT_EQ(show(PathPart(StrView(c.path), c.parts)), c.expected) << c.path << " " << c.parts;
    }
}

TEST_F(Paths, ResolveRelativeNames) {
    // Each ".." removes one folder of the base, "." is dropped, and forward slashes are read as
    // separators.
    const Pair cases[] = {
        {"D:\\x\\y", "..\\APPS", "D:\\x\\APPS"},
        {"D:\\x", ".\\data", "D:\\x\\data"},
        {"D:\\x\\y\\z", "..\\..\\w", "D:\\x\\w"},
        {"D:\\x\\y", "../APPS", "D:\\x\\APPS"},
        {"\\home\\u", "a\\.\\.\\b", "\\home\\u\\a\\b"},
        {"D:\\x\\y", "..", "D:\\x"},
    };
    for (const Pair& p : cases) {
        StrScope s;
        EXPECT_EQ(show(PathResolve(StrView(p.a), StrView(p.b))), p.expected) << p.a << "|" << p.b;
    }
}

class FolderFiles : public Paths {
protected:
    // Files are written here and found by the calls below through relative names.
    testsupport::TempDir dir;
};

TEST_F(FolderFiles, SearchTriesThePlainNameThenEachFolder) {
    dir.write("here.txt", "x");
    dir.write("f1/a.txt", "1");
    dir.write("f2/a.txt", "2");
    dir.write("f2/b.txt", "2");
    StrScope s;
    // The plain name is tried first, before any listed folder.
    EXPECT_EQ(show(FileSearch(StrView("f1,f2"), StrView("here.txt"))), "here.txt");
    // Folders are tried in list order, so f1 wins for a.txt; the result is the folder joined with
    // the name.
    EXPECT_EQ(show(FileSearch(StrView("f1,f2"), StrView("a.txt"))), "f1\\a.txt");
    EXPECT_EQ(show(FileSearch(StrView("f1,f2"), StrView("b.txt"))), "f2\\b.txt");
    // No match anywhere, or an empty list with a missing plain name, gives an empty string.
    EXPECT_EQ(show(FileSearch(StrView("f1,f2"), StrView("c.txt"))), "");
    EXPECT_EQ(show(FileSearch(StrView(""), StrView("c.txt"))), "");
    // Names are matched in any case, as the application's files are named.
    EXPECT_EQ(show(FileSearch(StrView("F2"), StrView("B.TXT"))), "F2\\B.TXT");
}

TEST_F(FolderFiles, FindListsMatchingNamesSeparatedByNul) {
    dir.write("s/one.prc", "");
    dir.write("s/two.prc", "");
    dir.write("s/other.txt", "");
    // The mark is taken first because FileFind leaves its list on the string stack; the list is
    // read from the top and then released.
    StrMarkT m = StrMark();
    ASSERT_EQ(FileFind(StrView("s\\*.prc")), 0);
    std::string names = show(StrTop());
    StrRelease(m);
    // Names are separated by single NULs with none at the end; directory order is not fixed, so
    // both orders pass.
    EXPECT_TRUE(names == std::string("one.prc\0two.prc", 15) || names == std::string("two.prc\0one.prc", 15)) << names;
    // No match returns FILENOTFOUND and leaves nothing on the stack, as the mark check shows.
    EXPECT_EQ(FileFind(StrView("s\\*.xyz")), err::FILENOTFOUND);
    EXPECT_EQ(StrMark(), m);
}

TEST_F(FolderFiles, FindKeepsItsPatternWhileLongNamesGather) {
    // Names longer than the pattern once overwrote it after the first match.
    const char* files[] = {"lib_pick_a.prc", "lib_pick_b.prc", "lib_pick_c.prc", "lib_pick_d.prc"};
    for (const char* f : files) dir.write(std::string("s/") + f, "");
    StrMarkT m = StrMark();
    ASSERT_EQ(FileFind(StrView("s\\lib_pick_*.prc")), 0);
    std::string names = show(StrTop());
    StrRelease(m);
    for (const char* f : files) EXPECT_NE(names.find(f), std::string::npos) << names;
    // Four names of 14 characters plus three separators make 59 characters.
    EXPECT_EQ(names.size(), 4 * 14 + 3u);
}

TEST_F(FolderFiles, FindListsEveryMatchOfAFolderWithManyNames) {
    // Long names: the growing list must not overwrite the pattern it matches with.
    std::vector<std::string> want;
    for (int i = 0; i < 12; ++i) {
        want.push_back("report_picture_number_" + std::to_string(i) + ".png");
        dir.write("p/" + want.back(), "");
    }
    StrMarkT m = StrMark();
    ASSERT_EQ(FileFind(StrView("p\\report_*.png")), 0);
    std::string names = show(StrTop());
    StrRelease(m);
    std::vector<std::string> got;
    // Splits at each NUL; "<=" makes the text after the last NUL count as a name.
    for (std::size_t at = 0; at <= names.size();) {
        std::size_t end = names.find('\0', at);
        if (end == std::string::npos) end = names.size();
        got.push_back(names.substr(at, end - at));
        at = end + 1;
    }
    // Both lists are sorted because the listing order is not fixed.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

TEST_F(FolderFiles, CreateMakesMissingParents) {
    // The missing parents a and a\\b are created along the way.
    ASSERT_EQ(FolderCreate(StrView("a\\b\\c")), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a/b/c"));
    EXPECT_EQ(FolderCreate(StrView("a\\b\\c")), 0);  // already there
    ErrorDetailClear();
    // An empty path and a bare drive root are rejected as bad input, and the rejected text becomes
    // the error detail; the detail is cleared first so only this call is seen.
    EXPECT_EQ(FolderCreate(StrView("")), err::BADINPUTDATA);
    EXPECT_EQ(FolderCreate(StrView("D:\\")), err::BADINPUTDATA);
    EXPECT_EQ(show(ErrorDetailGet()), "D:\\");
    // A file in the way cannot become a folder.
    dir.write("file", "x");
    // Only a non-zero result is required; the exact code is not checked.
    EXPECT_NE(FolderCreate(StrView("file\\sub")), 0);
}

TEST_F(FolderFiles, CurrentFolderChangeAndSize) {
    dir.write("sub/f.bin", "12345");
    StrScope s;
    std::string here = show(CurrentFolder());
    // The current folder is reported with backslashes only.
    EXPECT_EQ(here.find('/'), std::string::npos);
    EXPECT_EQ(FolderChange(StrView("sub")), 0);
    EXPECT_EQ(show(CurrentFolder()), here + "\\sub");
    EXPECT_EQ(FileSize(StrView("f.bin")), 5u);
    // A missing file reports size 0, not an error.
    EXPECT_EQ(FileSize(StrView("none.bin")), 0u);
    EXPECT_EQ(FolderChange(StrView("nowhere")), err::FILENOTFOUND);
}

TEST_F(FolderFiles, TempNamesAreUniqueInTheTempFolder) {
    std::string tmp = dir.path().string();
    // TEMP chooses the folder for temporary names; it is unset right after so other tests do not
    // see it.
    setenv("TEMP", tmp.c_str(), 1);
    StrScope s;
    std::string a = show(TempFileName(StrView("PMT")));
    std::string b = show(TempFileName(StrView("PMT")));
    unsetenv("TEMP");
    EXPECT_NE(a, b);
    std::string folder = show(PathNormalize(StrView(tmp)));
    ASSERT_EQ(a.rfind(folder + "\\", 0), 0u) << a;
    std::string name = a.substr(folder.size() + 1);
    // The name has exactly one dot, starting the four-character ".PMT" ending built from the given
    // extension.
    EXPECT_EQ(name.find('.'), name.size() - 4);
    EXPECT_EQ(name.substr(name.size() - 4), ".PMT");
    // Only a name is produced; no file is created.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / name));
}

}  // namespace

namespace {

class FileTimes : public testsupport::RuntimeTest {
protected:
    testsupport::TempDir dir;
};

TEST_F(FileTimes, DatesAndTimesOfTheLastWriteAndAccess) {
    dir.write("t.txt", "x");
    // 2021-03-04 05:06:07.250 local time.
    struct tm when = {};
    // tm_year counts from 1900 and tm_mon from zero.
    when.tm_year = 121;
    when.tm_mon = 2;
    when.tm_mday = 4;
    when.tm_hour = 5;
    when.tm_min = 6;
    when.tm_sec = 7;
    // -1 lets mktime decide whether daylight saving applies, so the value stays local wall-clock
    // time.
    when.tm_isdst = -1;
    struct timespec ts[2];
    ts[0].tv_sec = ts[1].tv_sec = mktime(&when);
    ts[0].tv_nsec = ts[1].tv_nsec = 250000000;
    // Sets access and write times to the same instant, including 250 ms, so either kind reads back
    // the same.
    ASSERT_EQ(utimensat(AT_FDCWD, "t.txt", ts, 0), 0);
    // The second argument picks the time kind; the third is 0 for the date as YYYYMMDD and 1 for
    // milliseconds since midnight.
    EXPECT_EQ(FileTime(StrView("t.txt"), 2, 0), 20210304);
    // ((5*60+6)*60+7)*1000+250 = 18367250 ms.
    EXPECT_EQ(FileTime(StrView("t.txt"), 2, 1), ((5 * 60 + 6) * 60 + 7) * 1000 + 250);
    EXPECT_EQ(FileTime(StrView("t.txt"), 1, 0), 20210304);
    EXPECT_GT(FileTime(StrView("t.txt"), 0, 0), 20210304);  // created now
    // A missing file gives 0.
    EXPECT_EQ(FileTime(StrView("none.txt"), 2, 0), 0);
}

}  // namespace
