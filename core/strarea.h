// The StringArea: one 65535-byte block of 39 numbered tables of packed
// strings (2048 entries in all). Tables below the first queue behave as
// stacks through Push/Peek/Pop, the queue tables (37 and 38) as queues.
//
// What each table holds is listed once, in namespace area below; the
// entries of the environment table 0 are named in core/envstr.h.
//
// Views returned by AreaGet/AreaPeek point into the area and are invalidated
// by the next store into any table.
#pragma once
#include <cstdint>

#include "core/strdesc.h"

namespace rt {

constexpr std::uint16_t AREA_TABLES = 39;
constexpr std::uint16_t AREA_ENTRIES = 2048;
constexpr std::uint32_t AREA_BYTES = 65535;

// The tables of the runtime and what each holds.
namespace area {
constexpr std::uint16_t ENV = 0;             // environment strings (entries: core/envstr.h)
constexpr std::uint16_t DICT_NAMES = 1;      // dictionary: table names, entry table - 1
constexpr std::uint16_t DICT_FOLDERS = 2;    // dictionary: data folders of the tables
constexpr std::uint16_t DICT_FIELDS = 3;     // dictionary: field names, by global field index
constexpr std::uint16_t DICT_RELATIONS = 4;  // dictionary: relation texts
constexpr std::uint16_t MENUTASKS = 5;       // task lines of the menu window's entries
constexpr std::uint16_t RECORDS = 6;         // record buffers (entry file - 1), then scan conditions
constexpr std::uint16_t RELUP = 7;           // relational-update entries
constexpr std::uint16_t SHARED = 8;          // texts shared by scripts and output devices
constexpr std::uint16_t WORK = 9;            // runtime work strings (entries below)
constexpr std::uint16_t VARNAMES = 12;       // the four variable name lists
constexpr std::uint16_t VARVALUES = 13;      // string variable values

// Work stacks and queues.
constexpr std::uint16_t FIRST_STACK = 30;    // the first of them
constexpr std::uint16_t RETVALUES = 30;      // stack: values returned by scripts
constexpr std::uint16_t TASKSTACK = 31;      // stack: parameter sets of menus and tasks
constexpr std::uint16_t SCRBUF = 32;         // stack: '.scrbuf' of the language
constexpr std::uint16_t FILESETS = 33;       // stack: activated named file sets, popped by RESTORE
constexpr std::uint16_t WRET = 34;           // stack: '.wret' of the language
constexpr std::uint16_t FNARGS = 35;         // stack: arguments of a function call
constexpr std::uint16_t USRFIL = 36;         // stack: '.usrfil' of the language
constexpr std::uint16_t FIRST_QUEUE = 37;    // tables from here on are queues
constexpr std::uint16_t LINEQUEUE = 37;      // queue: lines read from text files
constexpr std::uint16_t MENUQUEUE = 38;      // queue: menu lines built from menu files

// Entries of the work table 9.
constexpr std::uint16_t WORK_MAINCOND = 1;   // condition built by the last limits screen
constexpr std::uint16_t WORK_MESSAGES = 2;   // catalogue texts
constexpr std::uint16_t WORK_PDFHEAD = 3;    // PDF page header settings
constexpr std::uint16_t WORK_DIALOG = 7;     // values of the last data-entry screen
constexpr std::uint16_t WORK_PREFIXES = 8;   // prefixes of task parameter names, chosen by _AUX
constexpr std::uint16_t WORK_DETAIL = 9;     // error detail
constexpr std::uint16_t WORK_LOGPATH = 10;   // log path
constexpr std::uint16_t WORK_SCANCOND = 11;  // condition of the running scan
}  // namespace area

// 145 when the block cannot be had.
ErrCode AreaInit();
void AreaShutdown();
bool AreaReady();
// Changes with every store, removal, start and shutdown: a view taken while
// the stamp was the same still points at its entry, so a caller may keep a
// view (a record buffer) for as long as the stamp has not changed.
std::uint32_t AreaStamp();

// The entry; "" (pointer at the text start) when the index is beyond the count;
// error value 159 (recorded with DynStrings) when the table is out of range.
StrDesc AreaGet(std::uint16_t table, std::uint16_t index);
// Stores a copy (v may point into the area). An index beyond the count first
// appends empty entries. 159 on overflow (recorded as 156/STRINGASSIGN);
// nothing changes then.
ErrCode AreaSet(std::uint16_t table, std::uint16_t index, StrDesc v);
ErrCode AreaRemove(std::uint16_t table, std::uint16_t index);
ErrCode AreaPush(std::uint16_t table, StrDesc v);
StrDesc AreaPeek(std::uint16_t table);
ErrCode AreaPop(std::uint16_t table);
// Peek copied onto the string stack, then Pop.
StrDesc AreaTake(std::uint16_t table);
ErrCode AreaTruncate(std::uint16_t table, std::uint16_t n);
std::uint16_t AreaCount(std::uint16_t table);

struct AreaStats {
    std::uint16_t entriesUsed, entriesMax;
    std::uint32_t bytesUsed, bytesMax;
};
AreaStats AreaInfo();

}  // namespace rt
