// Field specifications: names, types, positions, labels, the ";" rule.
#include <gtest/gtest.h>

#include "screens/fieldspec.h"
#include "screens/screens.h"
#include "tests/screens/screens_fixture.h"

using namespace rt;

namespace screentest {
namespace {

class FieldSpecTest : public ScreensTest {};

// Default names are _SCRF plus the field number, ending in # for '2', P, L and N, and in $ for A,
// D and C. P gives a masked field of type A. A date of edit length 10 stores 8. N without a length
// has 0 for both lengths. A lowercase 'a' joined to '12' reads as A12.
TEST_F(FieldSpecTest, TypesLengthsAndDefaultNames) {
    struct Case {
        const char* spec;
        char type;
        int store, edit;
        bool masked;
        const char* name;
    };
    const Case cases[] = {
        {"'Kgs:':'26'", '2', 6, 6, false, "_SCRF1#"},
        {"'Name:':'A30'", 'A', 30, 30, false, "_SCRF1$"},
        {"'Pin:':'P4'", 'A', 4, 4, true, "_SCRF1#"},
        {"'When:':'D10'", 'D', 8, 10, false, "_SCRF1$"},
        {"'Ok:':'L1'", 'L', 1, 1, false, "_SCRF1#"},
        {"'Code':'C5'", 'C', 5, 5, false, "_SCRF1$"},
        {"'Qty:':'N'", 'N', 0, 0, false, "_SCRF1#"},
        {"'X:':'a'+'12'", 'A', 12, 12, false, "_SCRF1$"},
    };
    for (const Case& c : cases) {
        StrScope scope;
        std::int16_t win;
        // openBare builds the screen and its window from the spec; each case closes its window
        // again.
        ASSERT_EQ(openBare(c.spec, win), 0) << c.spec;
        Screen* s = ScreenCurrent();
        const ScreenField& f = s->fields[0];
        EXPECT_EQ(f.type, c.type) << c.spec;
        EXPECT_EQ(f.storeLength, c.store) << c.spec;
        EXPECT_EQ(f.editLength, c.edit) << c.spec;
        EXPECT_EQ(f.masked, c.masked) << c.spec;
        EXPECT_EQ(FieldName(s, f).str(), c.name) << c.spec;
        ScreenWindowClose(win);
    }
}

// V3 takes its type from the variable _V3$. Without that variable the code is VARSCREENFIELD, and
// through it 'P9' gives type A of length 9. An unknown letter or an empty type gives BADINPUTDATA.
// For the dangling + the test only requires a code of at least 128.
TEST_F(FieldSpecTest, BadTypesAndTheVariableType) {
    struct Case {
        const char* spec;
        const char* setup;
        ErrCode code;
        char type;
        int length;
    };
    const Case cases[] = {
        {"'A:':'V3'", "", err::VARSCREENFIELD, 0, 0},
        {"'A:':'V3'", "_V3$='N7'", 0, 'N', 7},
        {"'A:':'V4'", "_V4$='P9'", 0, 'A', 9},
        {"'A:':'Q3'", "", err::BADINPUTDATA, 0, 0},
        {"'A:':''", "", err::BADINPUTDATA, 0, 0},
        {"'A:':'A3'+", "", err::SINTAXERROR, 0, 0},
    };
    for (const Case& c : cases) {
        StrScope scope;
        if (*c.setup) eval(c.setup);
        ParsedSpec p;
        ErrCode e = ScreenFieldsParse(StrView(c.spec), p);
        if (c.code == err::SINTAXERROR) EXPECT_GE(e, 128) << c.spec;
        else EXPECT_EQ(e, c.code) << c.spec;
        if (!e) {
            EXPECT_EQ(p.fields[0].type, c.type) << c.spec;
            EXPECT_EQ(p.fields[0].storeLength, c.length) << c.spec;
        } else if (p.count) {
            EXPECT_EQ(p.fields[0].status, e) << c.spec;
        }
        // The parse result is freed on every path, failed ones included.
        ScreenParseFree(p);
    }
}

// Labels are right-aligned to the longest label. "Long label:" is 11 wide, so both fields start at
// column 11 and "A:" starts at 11 - 2 = 9. A {row,col} prefix places the label, so "Name:" at
// column 5 puts the field at 10. /COL=20 puts the label at 20 - 4 = 16. Options joined by ";"
// apply in either order.
TEST_F(FieldSpecTest, PositionsLabelColumnsAndPrefixes) {
    struct Case {
        const char* spec;
        int field;
        int row, column, labelRow, labelColumn;
    };
    const Case cases[] = {
        {"'A:':'A5','Long label:':'A5'", 1, 1, 11, 1, 9},
        {"'A:':'A5','Long label:':'A5'", 2, 2, 11, 2, 0},
        {"'{3,5}Name:':'A5'", 1, 3, 10, 3, 5},
        {"'Qty:':'N3'::'1'/ROW=4", 1, 4, 4, 4, 0},
        {"'Qty:':'N3'::'1'/COL=20", 1, 1, 20, 1, 16},
        {"'Qty:':'N3'::'1'/ROW=3;/COL=20", 1, 3, 20, 3, 16},
        {"'Qty:':'N3'::'1'/COL=20;/ROW=6", 1, 6, 20, 6, 16},
    };
    for (const Case& c : cases) {
        StrScope scope;
        ParsedSpec p;
        ASSERT_EQ(ScreenFieldsParse(StrView(c.spec), p), 0) << c.spec;
        const ScreenField& f = p.fields[c.field - 1];
        EXPECT_EQ(f.row, c.row) << c.spec;
        EXPECT_EQ(f.column, c.column) << c.spec;
        EXPECT_EQ(f.labelRow, c.labelRow) << c.spec;
        EXPECT_EQ(f.labelColumn, c.labelColumn) << c.spec;
        ScreenParseFree(p);
    }
}

TEST_F(FieldSpecTest, PositionOptionsAreNotPartOfTheDefault) {
    // The /ROW and /COL options are not taken into the default '1', which shows as "  1" in the
    // 3-wide numeric field.
    for (const char* spec : {"'Qty:':'N3'::'1'/ROW=4", "'Qty:':'N3'::'1'/COL=20"}) {
        StrScope scope;
        std::int16_t win;
        ASSERT_EQ(openBare(spec, win), 0) << spec;
        EXPECT_EQ(value(win, 1), "  1") << spec;
        ScreenWindowClose(win);
    }
}

TEST_F(FieldSpecTest, SemicolonRule) {
    struct Case {
        const char* spec;
        const char* normalised;
    };
    // A ";" between label and type becomes ":", but one inside quotes or inside a quoted default
    // stays. A spec with a trailing :X, or with only a label, is returned unchanged.
    const Case cases[] = {
        {"'Code';'N5'", "'Code':'N5'"},
        {"'a;b';'N5'", "'a;b':'N5'"},
        {"'Code':'A5'::';'", "'Code':'A5'::';'"},
        {"'Code';'N5':X", "'Code';'N5':X"},
        {"'Code'", "'Code'"},
    };
    for (const Case& c : cases) {
        StrScope scope;
        EXPECT_EQ(testsupport::show(FieldSpecNormalize(StrView(c.spec))), c.normalised) << c.spec;
    }
    StrScope scope;
    ParsedSpec p;
    ASSERT_EQ(ScreenFieldsParse(StrView("'Code';'N5'"), p), 0);
    EXPECT_EQ(p.fields[0].type, 'N');
    EXPECT_EQ(p.fields[0].storeLength, 5);
    ScreenParseFree(p);
}

TEST_F(FieldSpecTest, ScreenNamesAndOptionsBuildTheScreen) {
    StrScope scope;
    std::int16_t win;
    // FD$ names only the first field, ASSIGN$ starts with an empty item so only the second field
    // gets _SUM#*2, and HIDDEN$ names a field that does not exist.
    ASSERT_EQ(openBare("'Alpha:':'N4','Beta:':'N4' /FD$=\"_SUM#\":ASSIGN$=\",_SUM#*2\":HIDDEN$=_SCRF9#", win), 0);
    Screen* s = ScreenCurrent();
    EXPECT_EQ(FieldName(s, s->fields[0]).str(), "_SUM#");
    EXPECT_EQ(FieldName(s, s->fields[1]).str(), "_SCRF2#");  // FD$ completed with the default name
    EXPECT_EQ(FieldOption(s, s->fields[1].assign).str(), "_SUM#*2");
    EXPECT_TRUE(s->fields[1].flags & fflag::ASSIGN);
    // The second N4 value starts after the first one's 4 characters, so the total is 4 + 4 = 8.
    EXPECT_EQ(s->fields[1].valueOffset, 4);
    EXPECT_EQ(s->totalLength, 8u);
    ParsedSpec p;
    ASSERT_EQ(ScreenFieldsParse(StrView("'Alpha:':'N4','Beta:':'N4'"), p), 0);
    EXPECT_EQ(testsupport::show(FieldSpecScreenName(p)), "AlBe");  // m = 3 items: 2 characters each
    ScreenParseFree(p);
    ASSERT_EQ(ScreenFieldsParse(StrView("'Alpha:':'N4'"), p), 0);
    EXPECT_EQ(testsupport::show(FieldSpecScreenName(p)), "Alph");  // k = 8 / 2
    ScreenParseFree(p);
}

TEST_F(FieldSpecTest, EditModesSectionsAndDependencies) {
    StrScope scope;
    std::int16_t win;
    // NOEDIT$ sets edit mode 0. EDIT$ numbers fields in its list order, so _C# gets 1 and _B# 2.
    // BOUNDS$ gives first 2 and last 3. In _A#$ the assignment X#=1 became perform and _B# became
    // upd. _B#, which _A#'s list names, carries REFRESH.
    ASSERT_EQ(openBare("'A:':'N4','B:':'N4','C:':'N4','D:':'N4' /FD$=\"_A#,_B#,_C#,_D#\":HIDDEN$=_D#:"
                       "NOEDIT$=_A#:EDIT$=\"_C#,_B#\":BOUNDS$=\"_B#,_C#\":_B#$=\"_C#,_D#\":_A#$=\"X#=1,_B#\"",
                       win),
              0);
    Screen* s = ScreenCurrent();
    EXPECT_EQ(s->fields[0].editMode, 0);
    EXPECT_EQ(s->fields[1].editMode, 2);
    EXPECT_EQ(s->fields[2].editMode, 1);
    EXPECT_EQ(s->fields[3].editMode, EDIT_HIDDEN);
    EXPECT_EQ(s->first, 2);
    EXPECT_EQ(s->last, 3);
    EXPECT_EQ(FieldOption(s, s->fields[1].upd).str(), "_C#,_D#");
    EXPECT_EQ(FieldOption(s, s->fields[0].perform).str(), "X#=1");
    EXPECT_EQ(FieldOption(s, s->fields[0].upd).str(), "_B#");
    EXPECT_FALSE(s->fields[0].flags & fflag::EDITABLE);
    EXPECT_TRUE(s->fields[1].flags & fflag::REFRESH);
}

}  // namespace
}  // namespace screentest
