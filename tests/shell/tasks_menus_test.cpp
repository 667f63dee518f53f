/*
 * Exercises the task and menu layer of a started runtime. Task lines are parsed into a kind code
 * in the upper 16 bits plus an argument text, then sent to a registered handler or to the
 * application callback. That callback defaults to TaskDispatch. Menu texts use tab depth for
 * nesting. Each entry's command is stored as a task line numbered from MENU_FIRST_COMMAND, which
 * is shared across builds until MenuTasksReset. Numbered-section menu definitions are expanded
 * into such menu lines in the MENUQUEUE area. Later tests cover a generated menu file, the close
 * confirmation driven by a replay file, and MenuRun's /RUN and /INPUT paths.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/environ.h"
#include "core/errors.h"
#include "core/runtime_core.h"
#include "core/strarea.h"
#include "core/strstack.h"
#include "data/dictionary.h"
#include "lang/numbers.h"
#include "lang/varstore.h"
#include "reports/menugen.h"
#include "shell/menus.h"
#include "shell/replay.h"
#include "shell/startup.h"
#include "shell/tasks.h"
#include "tests/support/runtime_fixture.h"

using namespace rt;
using testsupport::show;

namespace {

// A started runtime (no callbacks, console backend) in a scratch folder
// whose "data" subfolder is the data folder.
class Shell : public ::testing::Test {
protected:
    testsupport::TempDir dir;

    void SetUp() override { start("prog.exe"); }
    void TearDown() override { stop(); }

    void start(const char* commandLine) {
        CoreReset();
        // The string stack must be configured before RuntimeInit.
        StrStackConfigure(512);
        InitRecord r;
        r.cmdLine = StrView(commandLine);
        ASSERT_EQ(RuntimeInit(r), 0);
        ASSERT_EQ(EnvSet(envstr::APNAME, StrView("TRW01Q:Trendor")), 0);
        ASSERT_EQ(EnvSet(envstr::DOCPATH, StrView("data")), 0);
    }
    void stop() {
        AppCallbackRegister(nullptr);
        // Every task handler is cleared, together with the callback and the screen-count source,
        // so one test's handlers cannot serve the next.
        for (int k = 0; k <= TASK_KIND_COUNT; ++k) TaskHandlerSet(static_cast<TaskKind>(k), nullptr);
        ScreenCountsSet(nullptr);
        RuntimeClose();
    }
    void restart(const char* commandLine) {
        stop();
        start(commandLine);
    }

    std::string var(const char* name) {
        StrScope s;
        return varGet(StrView(name)) ? "<none>" : show(StrTop());
    }
    std::string detail() { return show(ErrorDetailGet()); }
    // A number variable's value as an integer, -1 when it does not exist.
    std::int64_t number(const char* name) {
        StrScope s;
        std::int64_t v = 0;
        if (varGet(StrView(name)) || !numRead(StrTop(), v)) return -1;
        return v / numScale();
    }
};

// The bar as text: pop-ups "Title{...}", entries "Caption=command".
std::string describe(const std::vector<platform::MenuItem>& items) {
    std::string out;
    for (const auto& it : items) {
        if (!out.empty()) out += ",";
        // Pop-ups recurse, so nesting shows as braces within braces.
        if (it.popup) out += it.caption + "{" + describe(it.items) + "}";
        else out += it.caption + "=" + std::to_string(it.command);
    }
    return out;
}

std::string tasks() {
    std::string out;
    for (std::uint16_t i = 0; i < AreaCount(area::MENUTASKS); ++i) {
        if (i) out += "|";
        // Task lines are looked up by command number, starting at MENU_FIRST_COMMAND, which the
        // expected bars show as 1500.
        out += show(MenuTaskLine(MENU_FIRST_COMMAND + i));
    }
    return out;
}

std::string queued() {
    std::string out;
    // The queue holds menu text lines, one per entry, with tabs for depth.
    for (std::uint16_t i = 0; i < AreaCount(area::MENUQUEUE); ++i) out += show(AreaGet(area::MENUQUEUE, i)) + "\n";
    return out;
}

// --- Task lines ---------------------------------------------------------------

TEST_F(Shell, TaskParseFindsTheKindWordExactlyAndTheRestAsArguments) {
    struct Case {
        const char* line;
        std::uint32_t code;
        const char* args;
    } cases[] = {
        {"Report %APNAME%report.ppn,Edit", 11u << 16, "%APNAME%report.ppn,Edit"},
        {"Report", 11u << 16, ""},
        {"Help About", 15u << 16, "About"},
        {"report x", 163, ""},  // case-sensitive
        {"ExpEval A#=1", 19u << 16, "A#=1"},
        {"Report,x,y", 11u << 16, "x,y"},        // no blank: comma-separated
        {"'Report x',1", 163, ""},               // the blank inside quotes does not count
        {"ExpEval A$='a b',B#=2", 19u << 16, "A$='a b',B#=2"},
        {"Menu", 1u << 16, ""},
        {"", 163, ""},
        {"Reports x", 163, ""},
        {"Help  About", 15u << 16, " About"},
    };
    for (const Case& c : cases) {
        StrScope s;
        StrDesc args;
        EXPECT_EQ(TaskParse(StrView(c.line), args), c.code) << c.line;
        EXPECT_EQ(show(args), c.args) << c.line;
    }
}

TEST_F(Shell, TaskDispatchAnswersEveryKind) {
    TaskHandlerSet(TaskKind::Help, nullptr);
    struct Case {
        std::uint32_t kind;
        ErrCode result;
        const char* detail;
    } cases[] = {
        {0, 163, "Process not defined"},   {1, 163, "Process not defined"},
        {2, 163, "Process not defined"},   {3, 148, "AcceptRun"},
        {4, 148, "MantAux"},               {5, 163, "Process not defined"},
        {6, 148, "MantAuto"},              {9, 163, "Process not defined"},
        {10, 148, "PrcExec"},              {11, 148, "Report"},
        {12, 148, "Reorg"},                {13, 148, "Copy"},
        {14, 148, "FileTransWizzard"},     {15, 0, ""},
        {16, 163, "Process not defined"},  {18, 163, "Process not defined"},
        {20, 163, "Process not defined"},
    };
    for (const Case& c : cases) {
        // Clearing the error record between cases keeps each detail from leaking into the next
        // case.
        ErrorRecordClear();
        EXPECT_EQ(TaskDispatch(c.kind << 16, StrView("x")), c.result) << c.kind;
        EXPECT_EQ(detail(), c.detail) << c.kind;
    }
}

TEST_F(Shell, ExpEvalEvaluatesItsArgumentsAsAList) {
    EXPECT_EQ(TaskRun(StrView("ExpEval A#=7;B$='x y'")), 0);
    EXPECT_EQ(number("A#"), 7);
    EXPECT_EQ(var("B$"), "x y");
    EXPECT_EQ(TaskRun(StrView("ExpEval C#=9")), 0);
    // The list fails to compile, so C#=1 does not run either, and C# keeps 9.
    EXPECT_GE(TaskRun(StrView("ExpEval C#=1;C#=(1+")), 128);
    EXPECT_EQ(number("C#"), 9);  // a list that does not compile runs nothing
}

std::string g_seen;
ErrCode recordingHandler(StrDesc args) {
    g_seen = args.str();
    // 42 shows that the handler's own result reaches the caller.
    return 42;
}
ErrCode recordingCallback(std::uint32_t code, StrDesc args) {
    g_seen = std::to_string(code) + ":" + args.str();
    return 0;
}

TEST_F(Shell, HandlersServeTheirKindsAndTheApplicationCallbackTakesEveryLine) {
    TaskHandlerSet(TaskKind::Report, &recordingHandler);
    EXPECT_EQ(TaskRun(StrView("Report a.ppn,Edit")), 42);
    EXPECT_EQ(g_seen, "a.ppn,Edit");
    // Without an application callback the default dispatcher became it.
    EXPECT_EQ(AppCallbackRegistered(), &TaskDispatch);

    EXPECT_EQ(TaskRun(StrView("ExpEval A#=9")), 0);
    AppCallbackRegister(&recordingCallback);
    EXPECT_EQ(TaskRun(StrView("report x")), 0);  // unknown kinds reach the callback too
    // The unknown line reaches the callback with code 163 and empty arguments.
    EXPECT_EQ(g_seen, "163:");
    EXPECT_EQ(TaskRun(StrView("ExpEval A#=1")), 0);
    EXPECT_EQ(g_seen, std::to_string(19u << 16) + ":A#=1");
    // A# stays 9 because the callback took the ExpEval line and did not evaluate it.
    EXPECT_EQ(number("A#"), 9);
}

TEST_F(Shell, FontSetWithoutTheFontFileIsFileNotFound) {
    // The font file is looked up in the data folder.
    EXPECT_EQ(TaskRun(StrView("FontSet")), err::FILENOTFOUND);
    // The list is cancelled (no window system): the file stays as it is.
    dir.write("data/VKFONT.PPN", "16;8;;Courier\r\n20;10;BOLD;Mono\r\n");
    EXPECT_EQ(TaskRun(StrView("FontSet")), 0);
    EXPECT_EQ(dir.read("data/VKFONT.PPN"), "16;8;;Courier\r\n20;10;BOLD;Mono\r\n");
}

TEST_F(Shell, ConfirmRoutinesAreKeptByNumber) {
    auto fn = [](std::uint16_t, StrDesc, StrDesc, ErrCode) -> ErrCode { return 0; };
    ConfirmRoutineSet(4, fn);
    EXPECT_EQ(ConfirmRoutineGet(4), fn);
    EXPECT_EQ(ConfirmRoutineGet(5), nullptr);
    // Number 999 is out of range and also yields nullptr.
    EXPECT_EQ(ConfirmRoutineGet(999), nullptr);
    ConfirmRoutineSet(4, nullptr);
    EXPECT_EQ(ConfirmRoutineGet(4), nullptr);
}

// --- Menu texts ---------------------------------------------------------------

TEST_F(Shell, MenuTextLevelsMakePopupsAndEntries) {
    struct Case {
        const char* text;
        const char* bar;
        const char* tasks;
    } cases[] = {
        {"Graphic Reports\r\n\tCreate New,Report\r\n\tModify Report,Report %APNAME%report.ppn,Edit\r\n"
         "\tUser Reports,Report %APNAME%report.ppn\r\n",
         "Graphic Reports{Create New=1500,Modify Report=1501,User Reports=1502}",
         "Report|Report %APNAME%report.ppn,Edit|Report %APNAME%report.ppn"},
        // An entry at level 2 after a level-1 title goes into that title's pop-up.
        {"File\n\tLists\n\t\tList,Report x\n\tQuit,Help\nHelp\n\tAbout,Help About",
         "File{Lists{List=1500},Quit=1501},Help{About=1502}", "Report x|Help|Help About"},
        // Two levels closed at once; trailing blanks and tabs do not count.
        {"A\r\tB\r\t\tC,x\t \rD,y\r", "A{B{C=1500}},D=1501", "x|y"},
        // Empty lines are skipped; an empty pop-up stays a pop-up.
        {"\r\nEmpty\r\n\r\nTop,Help\r\n", "Empty{},Top=1500", "Help"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // Task lines accumulate, so each case starts the numbering again from 1500.
        MenuTasksReset();
        std::vector<platform::MenuItem> bar;
        EXPECT_EQ(MenuTextBuild(StrView(c.text), bar), 0) << c.text;
        EXPECT_EQ(describe(bar), c.bar) << c.text;
        EXPECT_EQ(tasks(), c.tasks) << c.text;
    }
}

TEST_F(Shell, MenuTextNestedBeyondTheLevelLimitIsRefused) {
    // Pop-ups nested 300 deep (a text holds at most 65535 bytes of tabs).
    std::string text;
    for (int i = 0; i < 300; ++i) text += std::string(i, '\t') + "T\n";
    text += std::string(300, '\t') + "E,Help\n";
    std::vector<platform::MenuItem> bar;
    EXPECT_EQ(MenuTextBuild(StrView(text), bar), 0);
    ASSERT_EQ(bar.size(), 1u);
    const platform::MenuItem* p = &bar[0];
    for (int i = 1; i < 300; ++i) p = &p->items.at(0);
    EXPECT_EQ(p->items.at(0).caption, "E");

    // MenuTasksReset is not called here, so E's command is the last task line added, after those
    // of the 300-deep text.
    std::string deepest = "T\n" + std::string(MENU_MAX_LEVELS - 1, '\t') + "E,Help\n";
    EXPECT_EQ(MenuTextBuild(StrView(deepest), bar), 0);
    EXPECT_EQ(describe(bar), "T{E=" + std::to_string(MENU_FIRST_COMMAND + AreaCount(area::MENUTASKS) - 1) + "}");
    std::string deeper = "T\n" + std::string(MENU_MAX_LEVELS, '\t') + "E,Help\n";
    // Jumping straight to MENU_MAX_LEVELS tabs fails with DATAOUTBOUND and leaves the bar empty.
    EXPECT_EQ(MenuTextBuild(StrView(deeper), bar), err::DATAOUTBOUND);
    EXPECT_TRUE(bar.empty());
}

// --- Menu definitions -------------------------------------------------------

TEST_F(Shell, MenuDefinitionSectionsBecomeMenuLines) {
    // CALLER$ lists sections to visit. MENU$ gives a title followed by captions, and EXEC$ gives
    // their task lines. LOAD$ takes a caption's entries from a section of another file.
    dir.write("data/TRMENU.PPN",
              "01 CALLER$='2,0,3'\r\n"
              "02 MENU$='Files,Clients,Orders,Plain'\r\n"
              "02 EXEC$=\"'MantAuto 1','Copy,5,10',Help x\"\r\n"
              "02 LOAD$=\"'','SUB.PPN,5'\"\r\n"
              "03 MENU$='Tools,About'\r\n"
              "03 CALLER$='4'\r\n"
              "04 EXEC$=\"'Help About'\"\r\n"
              "04 MENU$=''\r\n");
    dir.write("data/SUB.PPN", "05 MENU$='Open,Close'\r\n");
    EXPECT_EQ(MenuDefinitionRead(StrView("TRMENU.PPN")), 0);
    EXPECT_EQ(queued(),
              "Files\n"
              "\tClients,MantAuto 1\n"
              "\tOrders\n"              // LOAD$: a sub-menu titled by the caption, whose
              "\t\tOpen,Copy 5,11\n"    // entries number on from the base task line
              "\t\tClose,Copy 5,12\n"
              "\tPlain,HELP X\n"         // an unquoted item's clean value is upper-cased
              "Tools\n"
              "\tAbout,Help About\n");
    // The queue is emptied so these lines are not built into a later menu.
    AreaTruncate(area::MENUQUEUE, 0);
}

TEST_F(Shell, MenuDefinitionFallsBackToTheOldKeyNames) {
    dir.write("data/OLD.PPN",
              "01 MODULOS$='2,3'\r\n"
              "02 SUBMENU$='Sub,One,Two'\r\n"
              "02 EXEC$='Help 1,Help 2'\r\n"
              "03 MODULO$=Mod\r\n"
              "03 OPTIONS$='Only'\r\n"
              "03 EXEC$='ExpEval A#=1'\r\n");
    // The old key names are read with COMPAT set to 1.
    sysSet(SysVar::COMPAT, 1);
    EXPECT_EQ(MenuDefinitionRead(StrView("OLD.PPN")), 0);
    EXPECT_EQ(sysGet(SysVar::COMPAT), 1);  // restored
    // Unquoted values are upper-cased, so the title "Mod" becomes "MOD".
    EXPECT_EQ(queued(), "Sub\n\tOne,HELP 1\n\tTwo,HELP 2\nMOD\n\tOnly,EXPEVAL A#=1\n");
    AreaTruncate(area::MENUQUEUE, 0);
}

TEST_F(Shell, MenuDefinitionWithAMissingSectionIsFileNotFound) {
    dir.write("data/BAD.PPN", "01 CALLER$='2,7'\r\n02 MENU$='A,B'\r\n");
    EXPECT_EQ(MenuDefinitionRead(StrView("BAD.PPN")), err::FILENOTFOUND);
    // The detail names the file, and no entries are left on the task stack.
    EXPECT_NE(detail().find("BAD.PPN"), std::string::npos);
    EXPECT_EQ(AreaCount(area::TASKSTACK), 0);
    AreaTruncate(area::MENUQUEUE, 0);
    ErrorRecordClear();
    EXPECT_EQ(MenuDefinitionRead(StrView("NONE.PPN")), err::FILENOTFOUND);
}

TEST_F(Shell, MenuDefinitionThatCallsItselfIsRefusedAtTheLevelLimit) {
    dir.write("data/LOOP.PPN", "01 CALLER$='2'\r\n02 MENU$='Again'\r\n02 CALLER$='2'\r\n");
    // The string stack or the level limit stops it, whichever comes first.
    ErrCode e = MenuDefinitionRead(StrView("LOOP.PPN"));
    // A section that calls itself recurses until a limit stops it. The task stack is still empty
    // afterwards.
    EXPECT_TRUE(e == err::DATAOUTBOUND || e == err::OUTOFMEMORY) << e;
    EXPECT_EQ(AreaCount(area::TASKSTACK), 0);
    AreaTruncate(area::MENUQUEUE, 0);
}

TEST_F(Shell, MenuBuildTakesThePmtFirstThenThePpnThenQueuedLines) {
    dir.write("data/M1.PMT", "Main\r\n\tGo,ExpEval A#=1\r\n");
    dir.write("data/M1.PPN", "01 CALLER$='2'\r\n02 MENU$='Other,X'\r\n");
    dir.write("data/M2.PPN", "01 CALLER$='2'\r\n02 MENU$='Other,X'\r\n02 EXEC$='Help'\r\n");
    std::vector<platform::MenuItem> bar;
    // Only the part before the comma names the files. M1.PMT is used and M1.PPN ignored.
    EXPECT_EQ(MenuBuild(StrView("M1,Title"), bar), 0);
    EXPECT_EQ(describe(bar), "Main{Go=1500}");
    EXPECT_EQ(MenuBuild(StrView("M2"), bar), 0);
    EXPECT_EQ(describe(bar), "Other{X=1500}");
    EXPECT_EQ(tasks(), "HELP");
    ASSERT_EQ(AreaPush(area::MENUQUEUE, StrView("Queued")), 0);
    ASSERT_EQ(AreaPush(area::MENUQUEUE, StrView("\tQ,Help")), 0);
    // With no file of the name, the queued lines are built into the bar and consumed, so the next
    // call builds an empty bar.
    EXPECT_EQ(MenuBuild(StrView("NOFILE"), bar), 0);
    EXPECT_EQ(describe(bar), "Queued{Q=1500}");
    EXPECT_EQ(MenuBuild(StrView("NOFILE"), bar), 0);
    EXPECT_EQ(describe(bar), "");
}

TEST_F(Shell, AppMenuNameChecksOnlyTheDerivedName) {
    StrScope s;
    // A given name comes back unchanged. An empty name is derived from the prefix, and only when
    // its file exists in the data folder.
    EXPECT_EQ(show(AppMenuName(StrView("GIVEN,x"))), "GIVEN,x");
    EXPECT_EQ(show(AppMenuName(StrView(""))), "");
    dir.write("data/TRMENU.PPN", "01 CALLER$=''\r\n");
    EXPECT_EQ(show(AppMenuName(StrView(""))), "TRMENU");
    restart("prog.exe /APSTART='Mine,T'");
    // The /APSTART value is returned only once its .PMT file exists.
    EXPECT_EQ(show(AppMenuName(StrView(""))), "");
    dir.write("data/Mine.PMT", "A,Help\r\n");
    EXPECT_EQ(show(AppMenuName(StrView(""))), "Mine,T");
}

// --- Generated menus ---------------------------------------------------------

TEST_F(Shell, GenerateMenuWritesTheTextThenTheSectionsInOrder) {
    const char* previous = std::getenv("TEMP");
    std::string saved = previous ? previous : "";
    // TEMP is redirected to the scratch folder, which is where the generated file is checked.
    setenv("TEMP", dir.path().c_str(), 1);
    ASSERT_EQ(defineTable(0, StrView("clients"), StrView("")), 0);
    ASSERT_EQ(defineTable(0, StrView("orders"), StrView("")), 0);
    StrScope s;
    // The flags choose the sections written after the given text: file maintenance with one entry
    // per defined table, reports, reorganisation and help.
    StrDesc path = generateMenu(menugen::FILES | menugen::REORG | menugen::HELP | menugen::REPORTS, StrView("Mine\r\n\tGo,Help\r\n"));
    ASSERT_FALSE(path.isError());
    std::string file = path.str();
    for (char& c : file)
        if (c == '\\') c = '/';
    EXPECT_EQ(file.substr(file.size() - 4), ".PMT");
    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string bytes;
    char buf[512];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
    EXPECT_EQ(bytes,
              "Mine\r\n\tGo,Help\r\n"
              "File Maintenance\r\n\tclients,MantAuto 1,1\r\n\torders,MantAuto 2,1\r\n"
              "Reports\r\n\tCreate New,Report \r\n\tReports,Report %APNAME%report.ppn\r\n"
              "Reorganization,Reorg\r\n"
              "Help\r\n\tHelp,Help\r\n\tAbout,Help About\r\n");
    // The generated text reads back as a menu.
    std::vector<platform::MenuItem> bar;
    EXPECT_EQ(MenuTextBuild(StrView(bytes), bar), 0);
    EXPECT_EQ(describe(bar),
              "Mine{Go=1500},File Maintenance{clients=1501,orders=1502},Reports{Create New=1503,Reports=1504},"
              "Reorganization=1505,Help{Help=1506,About=1507}");
    std::remove(file.c_str());
    // Without a window system the table list is cancelled and returns 0.
    EXPECT_EQ(selectTable(), 0);  // cancelled without a window system
    // TEMP is restored, or removed if it was unset.
    if (previous) setenv("TEMP", saved.c_str(), 1);
    else unsetenv("TEMP");
}

// --- The close confirmation --------------------------------------------------

int g_screens = 0, g_windows = 0;
// Stands in for the screen and window counts through ScreenCountsSet.
void counts(int& s, int& w) {
    s = g_screens;
    w = g_windows;
}

TEST_F(Shell, CloseCheckCountsThenAsks) {
    ScreenCountsSet(&counts);
    dir.write("answers.txt", "N\r\nY\r\n");
    struct Case {
        int screens, windows;
        bool noConfirm;
        bool replay;
        int close;
    } cases[] = {
        {1, 1, true, false, 1},   // one screen, one window, bit 32: no question
        {2, 1, true, false, 0},   // two screens: message 0032, stays open
        {1, 2, true, false, 0},
        {0, 1, false, true, 0},   // asked: the answer "N"
        {0, 1, false, true, 1},   // asked again: "Y"
    };
    bool opened = false;
    for (const Case& c : cases) {
        g_screens = c.screens;
        g_windows = c.windows;
        // Bit 32 of AUXSTAT skips the question, but only when there is exactly one screen and one
        // window. More screens or windows keep the program open.
        sysFlag(SysVar::AUXSTAT, 32, c.noConfirm);
        if (c.replay && !opened) {
            // Later questions are answered from the replay file in order: first "N", then "Y".
            ASSERT_EQ(ReplayOpen(StrView("answers.txt")), 0);
            opened = true;
        }
        EXPECT_EQ(CloseCheck(), c.close) << c.screens << "," << c.windows;
    }
    ReplayClose();
}

// --- The start menu --------------------------------------------------------

TEST_F(Shell, MenuRunWithRunRunsTheTaskInsteadOfAWindow) {
    // Without /RUN and without a window system, an empty menu gives BADINPUTDATA.
    EXPECT_EQ(MenuRun(StrView("")), err::BADINPUTDATA);
    restart("prog.exe /RUN='ExpEval A#=5'");
    EXPECT_EQ(MenuRun(StrView("")), 0);
    EXPECT_EQ(number("A#"), 5);
    // Running the /RUN task sets SCRSTAT bit 8 and leaves bit 2 clear.
    EXPECT_TRUE(sysTest(SysVar::SCRSTAT, 8));
    EXPECT_FALSE(sysTest(SysVar::SCRSTAT, 2));
    restart("prog.exe /RUN='Perform x'");
    // The /RUN text is not a known task, so the result is BADINPUTDATA.
    EXPECT_EQ(MenuRun(StrView("MENU")), err::BADINPUTDATA);
}

TEST_F(Shell, MenuRunRunsInputLinesUntilOneFails) {
    dir.write("in.txt", "ExpEval A#=1\r\nExpEval B#=(1+\r\nExpEval C#=3\r\n");
    dir.write("ok.txt", "ExpEval A#=1\r\nExpEval C#=3\r\n");
    restart("prog.exe /INPUT='in.txt' /RUN='ExpEval D#=4'");
    ASSERT_EQ(TaskRun(StrView("ExpEval C#=9;D#=9")), 0);
    // The second input line fails to compile. The third line never runs, so C# and D# keep the 9
    // set before.
    EXPECT_GE(MenuRun(StrView("M")), 128);
    EXPECT_EQ(number("A#"), 1);
    EXPECT_EQ(number("C#"), 9);
    EXPECT_EQ(number("D#"), 9);  // RUN does not run after a failure
    // The input handle is closed again afterwards.
    EXPECT_EQ(sysGet(SysVar::INHND), 0);
    // Without RUN and without windows the INPUT result is the result.
    restart("prog.exe /INPUT='ok.txt' /OUTPUT='out.txt'");
    EXPECT_EQ(MenuRun(StrView("M")), 0);
    EXPECT_EQ(number("C#"), 3);
    // The output file is created but stays empty, and output is inactive after the run.
    EXPECT_EQ(dir.read("out.txt"), "");
    EXPECT_FALSE(OutputActive());
    restart("prog.exe /INPUT='none.txt'");
    EXPECT_EQ(MenuRun(StrView("M")), err::FILENOTFOUND);
}

}  // namespace
