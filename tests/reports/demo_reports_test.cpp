// The demo's report file: every report loads as a parameter set, its index
// agrees with its sections, and each start expression makes exactly the
// arrays the chart draws, one element per point label (elements 1 to n).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/lists.h"
#include "core/strarea.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "core/textfile.h"
#include "lang/eval.h"
#include "lang/funcs.h"
#include "lang/varstore.h"
#include "tests/support/runtime_fixture.h"

using namespace rt;
using testsupport::show;

namespace {

std::vector<std::string> items(const std::string& list) {
    std::vector<std::string> out;
    StrDesc l = StrView(list);
    // As written, without enclosing quotes (a clean value would upper-case
    // an unquoted title).
    for (std::uint16_t i = 1; i <= ListCount(l, ','); ++i) out.push_back(show(StrUnquote(ListItem(l, ',', i))));
    return out;
}

class DemoReports : public testsupport::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        ASSERT_EQ(varInit(), 0);
        ASSERT_EQ(evalInit(), 0);
        const char* source = std::getenv("TRENDOR_TEST_SOURCE");
        ASSERT_NE(source, nullptr) << "TRENDOR_TEST_SOURCE names the source folder";
        file = std::string(source) + "/demo/TRreport.ppn";
    }
    void TearDown() override {
        funcShutdown();
        evalShutdown();
        varShutdown();
        RuntimeTest::TearDown();
    }
    // The keys of a section, read as the report runner reads them.
    bool load(int section) {
        while (AreaCount(area::TASKSTACK)) ParamDrop();
        return ParamLoad(StrView(file), 1, static_cast<std::uint16_t>(section)) != 65535;
    }
    std::string get(const char* key) {
        StrMarkT m = StrMark();
        std::string v = show(ParamGet(StrView(key)));
        StrRelease(m);
        return v;
    }
    // Evaluates the start expression: its labels.
    std::vector<std::string> reset(const std::string& expression) {
        StrMarkT m = StrMark();
        StrDesc labels = evalText(StrView(expression));
        std::string text = show(labels);
        StrRelease(m);
        return items(text);
    }
    // The element count of a one-dimensional number array: the first index
    // that cannot be read.
    int elements(const std::string& array) {
        for (int i = 0; i < 1000; ++i) {
            StrMarkT m = StrMark();
            ErrCode e = evalExpr(StrView(array + "(" + std::to_string(i) + ")"));
            std::int64_t v = e == 0 ? evalNumber(StrView(array + "(" + std::to_string(i) + ")")) : 0;
            StrRelease(m);
            if (e != 0) return i;
            if (v != 0) return -1;  // the start expression must clear every element
        }
        return 1000;
    }
    std::string file;
};

TEST_F(DemoReports, TheIndexListsEverySectionAndHidesOnlyListedTitles) {
    ASSERT_TRUE(load(0));
    std::vector<std::string> titles = items(get("FD$"));
    ASSERT_GE(titles.size(), 5u);
    for (const std::string& hidden : items(get("HIDDEN$")))
        EXPECT_NE(std::find(titles.begin(), titles.end(), hidden), titles.end()) << hidden;
    for (std::size_t n = 1; n <= titles.size(); ++n) {
        ASSERT_TRUE(load(static_cast<int>(n))) << "section " << n;
        EXPECT_EQ(items(get("FD$")).front(), titles[n - 1]) << "section " << n;
        EXPECT_NE(get("ACBOUND$").find("{}"), std::string::npos) << "section " << n;
    }
    EXPECT_FALSE(load(static_cast<int>(titles.size() + 1)));
}

TEST_F(DemoReports, StartExpressionsMakeOneClearedElementPerLabel) {
    ASSERT_TRUE(load(0));
    std::size_t count = items(get("FD$")).size();
    int single = 0, merged = 0;
    for (std::size_t n = 1; n <= count; ++n) {
        SCOPED_TRACE("section " + std::to_string(n));
        ASSERT_TRUE(load(static_cast<int>(n)));
        std::vector<std::string> arrays = items(get("ASSIGN$"));
        std::string loads = get("LOAD$");
        if (loads.empty()) {
            ++single;
            EXPECT_FALSE(get("OPEN$").empty());
            EXPECT_GE(std::atoi(get("INDEX%").c_str()), 1);
            EXPECT_FALSE(get("RD_EXP$").empty());
            // Dirty the arrays first: a second run starts from zero too.
            for (const std::string& a : arrays) evalExpr(StrView(a + "(1)=5"));
            std::vector<std::string> labels = reset(get("RESET$"));
            ASSERT_GE(labels.size(), 2u);
            // Groups count from 1: elements 1 to n, one per label (element 0 unused).
            for (const std::string& a : arrays) EXPECT_EQ(elements(a), static_cast<int>(labels.size()) + 1) << a;
            // The legend (item 2 of the title) names one series per array.
            std::vector<std::string> title = items(get("FD$"));
            if (title.size() > 1) {
                EXPECT_EQ(items(title[1]).size(), arrays.size());
            }
        } else {
            ++merged;
            EXPECT_FALSE(get("FILEDEF$").empty());
            std::size_t labels = reset(get("RESET$")).size();
            std::string parentAssign = get("ASSIGN$");
            std::vector<std::string> collected;
            for (const std::string& number : items(loads)) {
                ASSERT_TRUE(load(std::atoi(number.c_str()))) << "loaded section " << number;
                EXPECT_FALSE(get("OPEN$").empty()) << "loaded section " << number;
                EXPECT_EQ(reset(get("RESET$")).size(), labels) << "loaded section " << number;
                for (const std::string& a : items(get("ASSIGN$"))) collected.push_back(a);
            }
            EXPECT_EQ(items(parentAssign), collected);
        }
    }
    EXPECT_GE(single, 4);
    EXPECT_GE(merged, 1);
}

}  // namespace
