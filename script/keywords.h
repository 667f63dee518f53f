// The script language's keywords and commands: one list, in code order, read
// by the compiler (to classify a line) and by the dispatcher (to name a
// command in messages and the statement trace).
//
// Code 0 is the expression statement (no keyword). Codes 1-18 are the
// keywords; codes 19-53 the commands, which a command module serves
// through the command handler table (script/script.h).
#pragma once
#include <cstdint>
#include <string_view>

namespace rt {

inline constexpr std::string_view kScriptKeywords[] = {
    "",           "GOTO",      "GOSUB",     "CALL",      "RETURN",     "ENDIF",      "LOOP",
    "LOOP_WHILE", "LOOP_UNTIL", "ELSE",     "IF",        "IF_TRUE",    "DO_WHILE",   "IF_FALSE",
    "DO_UNTIL",   "DO",        "DEF_FN",    "LOCALVARS", "END",
    // Commands.
    "ACCEPT",     "BOUNDS",    "COLOR",     "CONNECT",   "DEVICE",     "DLOCATE",    "DPRINT",
    "ENDDEVICE",  "EXPORT",    "FILESELECT", "IMPORT",   "KILL",       "LOADSTRUCT", "LOCATE",
    "MESSAGE",    "PRINT",     "SHELL",     "READ",      "REMOTE",     "REPORT",     "DOCPRINT",
    "WAIT",       "WINMENU",   "WINOPEN",   "WINCLOSE",  "WINSELECT",  "WINPROG",    "RC_DELETE",
    "RC_INSERT",  "RC_UPDATE", "RC_WRITE",  "FILESTRUCT", "FILESCAN",  "STATSTEPS",  "SYSTEM",
};

namespace kw {
constexpr std::uint16_t EXPR = 0;
constexpr std::uint16_t GOTO = 1, GOSUB = 2, CALL = 3, RETURN = 4, ENDIF = 5, LOOP = 6, LOOP_WHILE = 7,
                        LOOP_UNTIL = 8, ELSE = 9, IF = 10, IF_TRUE = 11, DO_WHILE = 12, IF_FALSE = 13,
                        DO_UNTIL = 14, DO = 15, DEF_FN = 16, LOCALVARS = 17, END = 18;
constexpr std::uint16_t FIRST_COMMAND = 19;
constexpr std::uint16_t LAST_COMMAND = 53;
constexpr std::uint16_t COUNT = 54;
}  // namespace kw

static_assert(sizeof(kScriptKeywords) / sizeof(kScriptKeywords[0]) == kw::COUNT);
static_assert(kScriptKeywords[kw::END] == "END" && kScriptKeywords[kw::DEF_FN] == "DEF_FN");
static_assert(kScriptKeywords[kw::FIRST_COMMAND] == "ACCEPT" && kScriptKeywords[kw::LAST_COMMAND] == "SYSTEM");
static_assert(kScriptKeywords[kw::DO] == "DO" && kScriptKeywords[kw::LOCALVARS] == "LOCALVARS");

// Block closers and openers (ELSE is both: it closes the conditional and
// opens its other branch).
constexpr bool ScriptIsCloser(std::uint16_t code) { return code >= kw::ENDIF && code <= kw::ELSE; }
constexpr bool ScriptIsOpener(std::uint16_t code) { return code >= kw::ELSE && code <= kw::DO; }
constexpr bool ScriptIsCommand(std::uint16_t code) { return code >= kw::FIRST_COMMAND && code <= kw::LAST_COMMAND; }

// The code of a line's first word: the keyword it names, compared as
// written and then upper-cased (ASCII letters only); 0 when it names none.
std::uint16_t ScriptKeywordCode(std::string_view word);

}  // namespace rt
