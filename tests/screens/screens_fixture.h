// A clean runtime with the variable store, the evaluator and the screens'
// field resolver, on the console backend (no windows).
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/memblocks.h"
#include "core/strarea.h"
#include "core/strstack.h"
#include "lang/eval.h"
#include "lang/numbers.h"
#include "lang/varstore.h"
#include "platform/platform.h"
#include "screens/accept.h"
#include "screens/fieldstore.h"
#include "screens/screentasks.h"
#include "screens/screenwin.h"
#include "shell/display.h"
#include "shell/replay.h"
#include "shell/winstack.h"
#include "tests/support/runtime_fixture.h"

namespace screentest {

// Test fixture that builds a fresh runtime for each test: the variable store and evaluator are set
// up on top of RuntimeTest, and screen field references are routed through the screens' resolver.
// Derived fixtures may install their own backend after calling this SetUp.
class ScreensTest : public testsupport::RuntimeTest {
protected:
    // The base fixture is set up first, then the store before the evaluator. An ASSERT failing
    // here stops the setup, and gtest then skips the test body.
    void SetUp() override {
        testsupport::RuntimeTest::SetUp();
        ASSERT_EQ(rt::varInit(), 0);
        ASSERT_EQ(rt::evalInit(), 0);
        rt::numLocaleInit();
        rt::ScreenGeometryReset();
        rt::ScreenRememberedReset();
        rt::hookSet(rt::hook::FIELDS, rt::ScreenFieldHook);
        rt::sysSet(rt::SysVar::TRACE, 0);
    }
    // Resets run in roughly the reverse order of SetUp: open replay and output, screen windows and
    // the window layer are released before the evaluator and the store shut down.
    void TearDown() override {
        rt::ReplayClose();
        rt::OutputClose();
        rt::ScreenWindowsReset();
        rt::WinLayerReset();
        rt::evalShutdown();
        rt::varShutdown();
        testsupport::RuntimeTest::TearDown();
    }
    // The value of a variable as text.
    static std::string var(const std::string& name) {
        rt::StrScope scope;
        rt::StrDesc v = rt::evalText(rt::StrView(name));
        return testsupport::show(v);
    }
    // An ASSERT inside a void helper only returns from the helper, so the calling test keeps
    // running after a failed evaluation; the text goes into the failure message.
    static void eval(const std::string& text) {
        rt::StrScope scope;
        ASSERT_LT(rt::evalErrors(rt::StrView(text)), 128) << text;
    }
    // Opens a windowless screen window for `spec` (defaults given).
    static rt::ErrCode openBare(const std::string& spec, std::int16_t& win) {
        // Each step runs only while e is still zero, and the first error is returned.
        // ScreenParseFree runs whatever the parse or build returned, so p is always released.
        rt::ParsedSpec p;
        rt::ErrCode e = rt::ScreenFieldsParse(rt::StrView(spec), p);
        std::int16_t screen = rt::NO_SCREEN;
        if (!e) e = rt::ScreenBuild(p, rt::StrView("BARE"), 0, 80, screen);
        rt::ScreenParseFree(p);
        if (!e) e = rt::ScreenWindowOpen(0, 0, 1, rt::StrDesc{"", 0}, win);
        if (!e) e = rt::ScreenDefaultsSet(rt::StrView(spec));
        return e;
    }
    // n is 1-based and reads fields[n - 1]. Nothing is checked for null, so win must name an open
    // screen window.
    static std::string value(std::int16_t win, std::uint16_t n) {
        rt::ScreenWindow* w = rt::ScreenWindowAt(win);
        rt::Screen* s = rt::ScreenAt(w->screen);
        return rt::WinFieldValue(*w, s->fields[n - 1]).str();
    }
};

}  // namespace screentest
