// The script compiler: a script file's text turned into its statement
// table, in one block of the memory-block registry.
//
// Lines are trimmed of blanks and tabs and classified by their first word:
// empty lines and remarks (";", "#" or "/" first) are skipped, ":NAME"
// labels and "DEF_FN NAME" entry points name the position of the next
// statement, a keyword starts a statement whose text is the rest of the
// line, anything else is an expression statement (the whole line).
// Statements are numbered from 1 in order; messages give that number with
// "(+ remmarks)" and, after the text, the file's own line number.
//
// Resolution gives GOTO/GOSUB the label's position, and pairs block closers
// with the innermost open opener (the opener's target is the position after
// its closer, the closer's target the opener's position).
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"

namespace rt {

// Limits per file.
constexpr std::uint16_t SCRIPT_LABELS = 128;
constexpr std::uint16_t SCRIPT_ENTRIES = 128;
constexpr std::uint16_t SCRIPT_BLOCKS = 16;
constexpr std::uint32_t SCRIPT_STATEMENTS = 65534;   // positions are 16-bit, the end included
constexpr std::uint32_t SCRIPT_FILE_MAX = 64u << 20; // bytes of a script file

// Memory-block owner tags.
constexpr std::uint16_t SCRIPT_TAG = 24;       // compiled scripts
constexpr std::uint16_t SCRIPT_READ_TAG = 25;  // a file's text while it is compiled

struct ScriptStmt {
    std::uint16_t code;     // keyword code (script/keywords.h)
    std::uint16_t target;   // resolved position (jumps and blocks)
    std::uint32_t text;     // offset of the statement text in the texts
    std::uint16_t len;      // its length
    std::uint8_t macro;     // 1 when the text may hold a bracket macro
    std::uint8_t spare;
    std::uint32_t line;     // the file's line number (1-based)
};

struct ScriptEntry {
    std::uint32_t name;     // offset of the name in the texts
    std::uint16_t len;
    std::uint16_t pos;      // position of the statement it names
};

// A compiled script: header, statements, entry points, then the statement
// texts and entry names ("\n"-separated) and the file name, in one block.
struct Script {
    std::uint32_t count = 0;        // statements
    std::uint16_t entryCount = 0;
    const ScriptStmt* stmts = nullptr;
    const ScriptEntry* entries = nullptr;
    const char* texts = nullptr;
    StrDesc name{"", 0};            // the file name as it was loaded
    // Kept by the runner.
    std::uint32_t sequence = 0;     // load order
    std::uint16_t runs = 0;         // runs in progress
    bool unloadPending = false;     // unloaded while running: freed when the last run ends
    ErrCode lastError = 0;          // result of the last run
    std::uint16_t position = 0;     // where the last run stood

    StrDesc textOf(std::uint32_t i) const { return StrDesc{texts + stmts[i].text, stmts[i].len}; }
    StrDesc entryName(std::uint16_t i) const { return StrDesc{texts + entries[i].name, entries[i].len}; }
};

// Compiles `size` bytes of script text. On success *out is a new block
// (tag SCRIPT_TAG) to be freed with scriptFree. Failures: 145 for more than
// 128 labels or entry points, more than 16 open blocks, more statements than
// positions, or no memory; 146 a line longer than 65535 bytes; 147 a label
// not found, a closer without its opener, an opener without its closer.
// The failure is reported (context EXEC_COMPILER) with its detail text
// naming the statement and, after it, the file and its line.
ErrCode scriptCompile(StrDesc name, const char* data, std::uint32_t size, Script** out);
void scriptFree(Script* s);

// The texts of messages: "\r\n(line <line> of <name>)" pushed.
StrDesc scriptWhere(StrDesc name, std::uint32_t line);

}  // namespace rt
