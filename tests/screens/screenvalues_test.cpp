// _ACCEPT$ and _ACCEPT# in PERFORM$ and ASSIGN$ read the screen being
// edited, not the values of the last confirmed dialog.
#include <gtest/gtest.h>

#include "core/strarea.h"
#include "tests/screens/screens_fixture.h"

using namespace rt;

namespace screentest {
namespace {

class ScreenValuesTest : public ScreensTest {};

TEST_F(ScreenValuesTest, AcceptReferencesReadTheCurrentScreen) {
    struct Case {
        const char* options;  // of a screen with fields _A# (N3), _B$ (A5), _C# (N5)
        const char* typed;    // into _A#
        const char* check;    // then this variable or field
        const char* expect;
    };
    const Case cases[] = {
        {"UPDFIELDS$=\"_C#\":ASSIGN$=\",,_ACCEPT#(_A#)*2\"", "21", "_C#", "42"},
        {"UPDFIELDS$=\"_C#\":ASSIGN$=\",,_ACCEPT#(1)+1\"", "-4", "_C#", "-3"},
        {"UPDFIELDS$=\"_C#\":ASSIGN$=\",,10-_ACCEPT#(_A#)\"", "-4", "_C#", "14"},
        {"PERFORM$=\"SEEN$=_ACCEPT$(_B$)\"", "5", "SEEN$", "bee  "},
        {"PERFORM$=\"SEEN$=_ACCEPT$('_A#,_B$')\"", "5", "SEEN$", "  5,bee  "},
        {"PERFORM$=\"SEEN$=_ACCEPT$(_NONE$)\"", "5", "SEEN$", ""},
        {"PERFORM$=\"SEEN$='_ACCEPT$(_B$)'\"", "5", "SEEN$", "_ACCEPT$(_B$)"},  // a literal stays
    };
    for (const Case& c : cases) {
        // The last confirmed dialog holds other values.
        ASSERT_EQ(AreaSet(area::WORK, area::WORK_DIALOG, StrView("'9','old','9'")), 0);
        eval("SEEN$='unset'");
        std::string spec = std::string("'A:':'N3','B:':'A5'::'bee','C:':'N5' /FD$=\"_A#,_B$,_C#\":") + c.options;
        std::int16_t win = NO_SCREENWIN;
        ASSERT_EQ(openBare(spec, win), 0) << spec;
        StrScope scope;
        EXPECT_EQ(ScreenFieldStore(storereq::TYPED, 1, StrView(c.typed)), 0) << spec;
        EXPECT_EQ(var(c.check), c.expect) << spec;
        ScreenWindowsReset();
    }
}

}  // namespace
}  // namespace screentest
