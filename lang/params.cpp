/*
 * Maps one-byte parameter codes to parameter names and reads their values, and decides whether a
 * parameter text is a string expression to evaluate. A code belongs to the highest group threshold
 * not above it, and the difference gives the 1-based slot in that group's name list. paramName may
 * put a prefix, chosen by the AUX system variable from a list in the work area, in front of the
 * bare name. paramValue then looks that full name up through ParamGet while the task stack has
 * entries, and paramInt clamps the result to 32 bits.
 */
#include "lang/params.h"

#include "core/lists.h"
#include "core/strarea.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "core/textfile.h"
#include "lang/eval.h"
#include "lang/varstore.h"

namespace rt {
namespace {

struct ParamGroup {
    std::uint8_t threshold;
    // Item n of a group has code threshold + n, with n from 1 to 19. Unused slots stay empty, so
    // their codes give no name.
    std::string_view names[19];
};

// The name lists, highest threshold first.
constexpr ParamGroup kGroups[] = {
    {100, {"ACCEPT_PRC%", "WINNAME$", "PROG_MODE$", "PARM_FILE$", "PARM_FILE_WRITE$", "SOURCEFILE%",
           "IMP_MODE%", "RD_EXP$", "WR_EXP$", "EOT_EXP$", "RD_COND$", "TARGET$", "LOAD_IMPORT$",
           "MNU_IMPORT$", "AUTO_IMPORT$", "STRUCT$"}},
    {90, {"DEVICE$", "DOCNAME$", "ACBOUND$", "INDEX%", "LIMITS$", "AUXLOAD$", "RESET$", "STEPS$", "PRCNAME$"}},
    {70, {"ATEND$", "BRKEND$", "BREAK$", "COND$", "MAXLINE%", "LINESTEP%", "TOTALBASE%", "CONTINUE%",
          "EXTRASTEP%", "TITLE$", "WD"}},
    {50, {"FD$", "ALARM$", "ASSIGN$", "LNASSIGN$", "FILEDEF$", "PERFORM$", "UPDFIELDS$", "WIDTHS$", "TYPES$",
          "WINDOWS$", "CLEAR$", "ON_CONFIRM$", "ON_CANCEL$", "USR_COND$", "IK$(1)", "IK$(2)", "IK$(3)"}},
    {30, {"NUMCAB$", "WRITECAB0$", "WRITECABS$", "WRITELINS$", "FITCLC$", "FTCLC$", "READCABS$", "READLINS$",
          "LNINS$", "LNDEL$", "ALARMLINS$", "BOUNDS$", "DOCTYPETXT$", "MODE$", "FASTFIND$", "FLDUPDATE$",
          "BEGINFLD%", "MAXLIN%"}},
    {10, {"SCREENSIZE$", "SET$", "OPEN$", "EDIT$", "NOEDIT$", "WRITE$", "DOC$", "DOCSETS$", "HELP$", "SAVED$",
          "HIDDEN$", "RELOPT%", "UNICNDX%", "AUTONDX%", "KEYMAP%", "SCANDEF$", "SCANWIN$", "SCANSET$",
          "VOIDMODE%"}},
    {0, {"MODULES$", "MENU$", "CALLER$", "SUBMENU$", "LOAD$", "EXEC$", "COUNTER$", "MAX_IDS_ATTR%", "STATMSG$"}},
};

// These pin the last name of some groups to its slot. A name added or removed before it, which
// would move every later code in that group, stops the build.
static_assert(kGroups[0].names[15] == "STRUCT$" && kGroups[3].names[16] == "IK$(3)");
static_assert(kGroups[5].names[18] == "VOIDMODE%" && kGroups[6].names[8] == "STATMSG$");

bool isOperator(char c) { return kOperatorChars.find(c) != std::string_view::npos; }
bool isSecondChar(char c) { return kSecondChars.find(c) != std::string_view::npos; }

}  // namespace

std::string_view paramBareName(std::uint8_t code) {
    for (const ParamGroup& g : kGroups) {
        // Groups run from the highest threshold down, and only the first group not above the code
        // is tried. Code 93 gives slot 3 of group 90, "ACBOUND$". Code 100 gives slot 0, and code
        // 89 the empty 19th slot of group 70; both give no name.
        if (code < g.threshold) continue;
        int item = code - g.threshold;
        if (item < 1 || item > 19) return {};
        return g.names[item - 1];
    }
    return {};
}

StrDesc paramName(std::uint8_t code) {
    StrMarkT m = StrMark();
    StrDesc bare = StrView(paramBareName(code));
    std::int16_t aux = sysGet(SysVar::AUX);
    StrDesc prefix{"", 0};
    // A positive AUX selects an item of the comma-separated prefix list in the work area, so COND$
    // under prefix X becomes X.COND$. With AUX 0 or less, an unknown code, or an empty or failing
    // item, the bare name is returned.
    if (bare.len && aux > 0)
        prefix = ListItem(AreaGet(area::WORK, area::WORK_PREFIXES), ',', static_cast<std::uint16_t>(aux));
    if (prefix.isError() || prefix.len == 0) return StrReturn(m, bare);
    return StrReturn(m, StrConcatN({prefix, StrView("."), bare}));
}

StrDesc paramValue(std::uint8_t code) {
    StrMarkT m = StrMark();
    StrDesc name = paramName(code);
    // The result is empty when the code has no name or the task stack has no entries.
    if (name.isError() || name.len == 0 || AreaCount(area::TASKSTACK) == 0) return StrReturn(m, StrDesc{"", 0});
    return StrReturn(m, ParamGet(name));
}

std::int32_t paramInt(std::uint8_t code) {
    StrScope scope;
    std::int64_t v = StrToInt64(paramValue(code));
    // Values outside 32 bits are clamped, so 3000000000 gives INT32_MAX.
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

StrDesc evalParam(StrDesc text) {
    if (text.isError()) return text;
    StrMarkT m = StrMark();
    StrDesc t = StrTrim(text);
    // The first operand: up to the first operator character outside quotes;
    // a name followed by '(' extends over its parenthesised part.
    std::uint16_t i = 0;
    char quote = 0;
    for (; i < t.len; ++i) {
        char c = t.ptr[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (isOperator(c)) {
            break;
        }
    }
    // The operand is cut here, so a following parenthesised part moves i past it but is not part
    // of the operand.
    StrDesc operand = StrMake(t.ptr, i);
    if (i < t.len && t.ptr[i] == '(') {
        // Quotes still count while matching, so parentheses inside quoted text do not change the
        // depth. Unbalanced parentheses run i to the end.
        int depth = 0;
        for (; i < t.len; ++i) {
            char c = t.ptr[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                ++i;
                break;
            }
        }
    }
    // Its kind: the first of ' " $ # { ( found in it decides.
    bool isString = false;
    // The characters are tried in this list's order, not by where they occur. An operand holding
    // both # and $ counts as a string because $ is tried first.
    for (char k : {'\'', '"', '$', '#', '{', '('}) {
        if (StrFindChar(operand, 0, k, true) != STR_NPOS) {
            isString = k == '\'' || k == '"' || k == '$';
            break;
        }
    }
    bool stringExpr = isString && operand.len;
    // A string operand followed by an operator stays a string expression only when that operator
    // is a single + or =. For example, ==, += or > leaves the text as it is.
    if (stringExpr && i < t.len) {
        char op = t.ptr[i];
        bool twoChars = i + 1 < t.len && isSecondChar(t.ptr[i + 1]);
        stringExpr = (op == '+' || op == '=') && !twoChars;
    }
    // Anything else comes back as the untrimmed original, while evalText gets the trimmed text.
    if (!stringExpr) return StrReturn(m, text);
    return StrReturn(m, evalText(t));
}

}  // namespace rt
