/*
 * Keeps a stack of dictionary counts so that tables defined by openFileSet can be removed again by
 * restoreFileSet, and a StringArea stack of undo entries so that selectFileSet can activate a list
 * of tables and later reverse it. openFileSet copies its texts onto the string stack, defines a
 * table, adds the fields and keys parsed from the texts and opens the file; only then does it push
 * the counts it saved beforehand, and any failure cuts the dictionary back to them. restoreFileSet
 * pops a level and cuts back the same way. selectFileSet with a table list records the current
 * file and each table's open flags before reopening the tables, and with RESTORE pops that record
 * and puts the flags and current file back.
 */
#include "datafile/filesets.h"

#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "core/strarea.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "data/dictionary.h"
#include "datafile/datafile.h"
#include "lang/eval.h"
#include "lang/varstore.h"

namespace rt {
namespace {

// One pushed level: the dictionary counts before the definition and the current file at that
// moment, both restored by restoreFileSet.
struct SetLevel {
    DictionaryCounts counts;
    std::uint16_t current = 0;
};
// g_sets[0] to g_sets[g_depth-1] hold the pushed levels; g_depth never exceeds FILESET_LEVELS
// because openFileSet refuses to push beyond it.
SetLevel g_sets[FILESET_LEVELS];
std::uint16_t g_depth = 0;

// The end of the item starting at `at`: the next `sep` outside quotes and
// parentheses, or the end.
std::uint16_t itemEnd(StrDesc s, std::uint16_t at, char sep) {
    // The open quote character, or 0 outside quotes; a quote ends only at the same character, so a
    // double quote inside single quotes does not close them.
    char quote = 0;
    int depth = 0;
    for (; at < s.len; ++at) {
        char c = s.ptr[at];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // An unmatched ')' leaves depth at zero, so a separator after it still ends the item.
            if (depth) --depth;
        } else if (c == sep && depth == 0) {
            break;
        }
    }
    // Returns s.len when no separator is found; for "A,f(1,2),B" from 2 with ',' it stops at 8,
    // skipping the comma inside the parentheses.
    return at;
}

// Reads exactly n decimal digits from `at`; a missing or non-digit character gives -1, so "0012x"
// gives 12 with n=4 and -1 with n=5.
int digitsAt(StrDesc s, std::uint16_t at, std::uint16_t n) {
    int v = 0;
    for (std::uint16_t i = 0; i < n; ++i) {
        if (at + i >= s.len || s.ptr[at + i] < '0' || s.ptr[at + i] > '9') return -1;
        v = v * 10 + (s.ptr[at + i] - '0');
    }
    return v;
}

// True when the trimmed name is RESTORE in any letter case; only ASCII a-z are folded.
bool isRestore(StrDesc name) {
    StrDesc t = StrTrim(name);
    static const char kWord[] = "RESTORE";
    if (t.len != sizeof kWord - 1) return false;
    for (std::uint16_t i = 0; i < t.len; ++i) {
        char c = t.ptr[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c != kWord[i]) return false;
    }
    return true;
}

// Removes every table beyond the counts, their files closed and buffers dropped.
void cutBack(const DictionaryCounts& counts) {
    // Walks table numbers from the highest down to counts.tables+1; table t's record buffer is
    // RECORDS entry t-1 and is blanked only if that entry exists.
    for (std::uint16_t t = tableCount(); t > counts.tables; --t) {
        closeFile(t);
        if (static_cast<std::uint16_t>(t - 1) < AreaCount(area::RECORDS))
            AreaSet(area::RECORDS, static_cast<std::uint16_t>(t - 1), StrView(""));
    }
    // The dictionary is truncated only after each removed table's file is closed.
    dictionaryTruncate(counts);
    fieldRefForget();
}

// Each comma item is NAME;width;TYPE split at the first two semicolons outside quotes and
// parentheses, the type defaulting to A without a second semicolon. For "QTY;2*3;n" the name is
// QTY, the width 2*3 evaluates to 6 and the type folds to N.
ErrCode addFields(StrDesc fields) {
    for (std::uint16_t at = 0; at < fields.len;) {
        std::uint16_t end = itemEnd(fields, at, ',');
        StrDesc def = StrTrim(StrDesc{fields.ptr + at, static_cast<std::uint16_t>(end - at)});
        // After the last item at passes fields.len by one, which ends the loop.
        at = static_cast<std::uint16_t>(end + 1);
        // Empty items, as in "A;5,,B;3", are skipped rather than rejected.
        if (def.len == 0) continue;
        std::uint16_t a = itemEnd(def, 0, ';');
        // b is the second semicolon, or def.len when there is none, including when there is no
        // first one either.
        std::uint16_t b = a < def.len ? itemEnd(def, static_cast<std::uint16_t>(a + 1), ';') : a;
        StrDesc name = StrTrim(StrDesc{def.ptr, a});
        StrDesc width = a < def.len ? StrTrim(StrDesc{def.ptr + a + 1, static_cast<std::uint16_t>(b - a - 1)})
                                    : StrView("");
        StrDesc type = b < def.len ? StrTrim(StrDesc{def.ptr + b + 1, static_cast<std::uint16_t>(def.len - b - 1)})
                                   : StrView("A");
        // A missing name or width, or a type longer than one character, rejects the call; fields
        // already added stay until openFileSet cuts back.
        if (name.len == 0 || width.len == 0 || type.len != 1) return ErrorReport(ctx::DataFile, err::BADINPUTDATA, def);
        StrMarkT m = StrMark();
        // The width is evaluated from a stack copy and the mark released right after, leaving the
        // stack as it was.
        if (ErrCode e = StrPush(width)) return e;
        std::int64_t w = evalInteger(StrTop());
        StrRelease(m);
        // Checked before the cast to 16 bits, so 0 or 70000 is rejected instead of wrapping.
        if (w < 1 || w > 65535) return ErrorReport(ctx::DataFile, err::BADINPUTDATA, def);
        char letter = type.ptr[0];
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
        if (ErrCode e = addField(name, static_cast<std::uint16_t>(w), letter)) return e;
    }
    return err::OK;
}

// Each '<' starts one key whose segments are read as 4-digit 1-based offset plus 3-digit length.
// "<0001005" defines offset 0, length 5; "<00010050012003" adds a second segment with offset 11,
// length 3.
ErrCode addKeys(std::uint16_t table, StrDesc keys) {
    bool any = false;
    for (std::uint16_t at = 0; at < keys.len; ++at) {
        if (keys.ptr[at] != '<') continue;
        KeySegment segs[KEY_SEGMENTS];
        std::uint16_t n = 0;
        std::uint16_t p = static_cast<std::uint16_t>(at + 1);
        while (n < KEY_SEGMENTS) {
            // The length is read only when the offset parsed; an offset of 0000 or a bad group
            // ends the key.
            int off = digitsAt(keys, p, 4), len = off < 0 ? -1 : digitsAt(keys, static_cast<std::uint16_t>(p + 4), 3);
            if (off < 1 || len < 1) break;
            segs[n].offset = static_cast<std::uint16_t>(off - 1);
            segs[n].length = static_cast<std::uint16_t>(len);
            ++n;
            p = static_cast<std::uint16_t>(p + 7);
        }
        if (n == 0) return ErrorReport(ctx::DataFile, err::BADINPUTDATA, keys);
        if (ErrCode e = defineKey(table, n, segs)) return e;
        any = true;
        // The loop's ++at lands on p, so a '<' right after the last group starts the next key.
        at = static_cast<std::uint16_t>(p - 1);
    }
    // A text with no '<' at all falls back to the table's default keys.
    return any ? err::OK : defaultKeysUpTo(table);
}

}  // namespace

ErrCode openFileSet(StrDesc name, StrDesc fields, StrDesc keys) {
    // An error descriptor among the inputs is returned as its code before anything is pushed.
    if (name.isError() || fields.isError() || keys.isError())
        return StrError(name.isError() ? name : fields.isError() ? fields : keys);
    // A full level stack is refused before the dictionary is touched.
    if (g_depth >= FILESET_LEVELS) return ErrorReport(ctx::DataFile, err::DATAOUTBOUND, name);
    StrMarkT m = StrMark();
    // The texts may lie in the StringArea, which the definitions change.
    for (StrDesc* t : {&name, &fields, &keys}) {
        if (ErrCode e = StrPush(*t)) {
            StrRelease(m);
            return e;
        }
        *t = StrTop();
    }
    // Counts and current file are captured before defineTable, so a failure or a later
    // restoreFileSet returns to exactly this state.
    SetLevel level{dictionaryCounts(), currentFile()};
    ErrCode e = defineTable(0, StrTrim(name), StrView(""));
    // The new table is the last one, so its number is the table count right after defineTable.
    std::uint16_t table = tableCount();
    if (!e) e = addFields(fields);
    if (!e) e = addKeys(table, keys);
    if (!e) e = openFile(table, 0);
    if (e) {
        // The level is not pushed on failure; cutBack removes the table and whatever fields or
        // keys were already added.
        cutBack(level.counts);
        StrRelease(m);
        return e;
    }
    // Pushed only after openFile succeeds, so g_depth counts fully opened sets.
    g_sets[g_depth++] = level;
    fieldRefForget();
    setCurrentFile(table);
    StrRelease(m);
    return err::OK;
}

ErrCode restoreFileSet() {
    if (g_depth == 0) {
        // A default DictionaryCounts cuts back every table, and the current file becomes 0.
        cutBack(DictionaryCounts{});
        sysSet(SysVar::CURFIL, 0);
        return err::OK;
    }
    // The reference stays valid after the decrement because g_sets is a static array.
    const SetLevel& level = g_sets[--g_depth];
    cutBack(level.counts);
    sysSet(SysVar::CURFIL, static_cast<std::int16_t>(level.current));
    return err::OK;
}

std::uint16_t fileSetDepth() { return g_depth; }

std::uint16_t selectFileSet(StrDesc name) {
    if (name.isError()) return StrError(name);
    StrMarkT m = StrMark();
    if (isRestore(name)) {
        // With no undo entry left, RESTORE reports an internal error.
        if (AreaCount(area::FILESETS) == 0)
            return ErrorReport(ctx::DataFile, err::INTERNALERROR, StrView("FILESEL(RESTORE)"));
        // "<current file>;<file>:<open flags>,..."
        StrDesc entry = AreaTake(area::FILESETS);
        if (entry.isError()) return StrError(StrReturn(m, entry));
        std::uint16_t at = 0;
        int current = 0;
        // Parses the leading current-file number; the ++at below skips the ';'.
        while (at < entry.len && entry.ptr[at] >= '0' && entry.ptr[at] <= '9')
            current = current * 10 + (entry.ptr[at++] - '0');
        ++at;
        // Each entry is file:flags then a comma; digits stop at a separator, which the following
        // ++at skips. For "3;5:1,7:0" current is 3, file 5 gets flags 1 and file 7 gets flags 0.
        while (at < entry.len) {
            int file = 0, flags = 0;
            while (at < entry.len && entry.ptr[at] >= '0' && entry.ptr[at] <= '9') file = file * 10 + (entry.ptr[at++] - '0');
            ++at;
            while (at < entry.len && entry.ptr[at] >= '0' && entry.ptr[at] <= '9') flags = flags * 10 + (entry.ptr[at++] - '0');
            ++at;
            // Entries naming a table number of 0 or beyond the table count are skipped.
            if (DataFileCtrl* c = file > 0 && file <= tableCount() ? controlBlock(static_cast<std::uint16_t>(file)) : nullptr) {
                // The file is closed before its saved flags are put back.
                closeFile(static_cast<std::uint16_t>(file));
                c->openFlags = static_cast<std::uint16_t>(flags);
            }
        }
        sysSet(SysVar::CURFIL, static_cast<std::int16_t>(current));
        StrRelease(m);
        return err::OK;
    }
    if (ErrCode e = StrPush(name)) return e;
    StrDesc list = StrTop();
    // Resolve every table first: an unknown one activates nothing.
    std::uint16_t files[DICT_TABLES];
    std::uint16_t count = 0;
    // at <= list.len lets a trailing empty item be seen and skipped; at most DICT_TABLES tables
    // are taken.
    for (std::uint16_t at = 0; at <= list.len && count < DICT_TABLES;) {
        std::uint16_t end = itemEnd(list, at, ',');
        StrDesc item = StrTrim(StrDesc{list.ptr + at, static_cast<std::uint16_t>(end - at)});
        at = static_cast<std::uint16_t>(end + 1);
        if (item.len == 0) continue;
        // A result of 0 means the item names no table.
        std::uint16_t t = tableNumber(item);
        if (t == 0 || t > tableCount()) {
            ErrCode e = ErrorReport(ctx::DataFile, err::FILENOTFOUND, item);
            StrRelease(m);
            return e;
        }
        files[count++] = t;
    }
    // An all-empty list such as " , " is treated like an unknown table.
    if (count == 0) {
        ErrCode e = ErrorReport(ctx::DataFile, err::FILENOTFOUND, name);
        StrRelease(m);
        return e;
    }
    char text[16 + DICT_TABLES * 12];
    // Builds the undo entry in the layout RESTORE parses: current file 2 with tables 5 and 7 at
    // flags 1 and 0 gives "2;5:1,7:0".
    int n = std::snprintf(text, sizeof text, "%u;", static_cast<unsigned>(currentFile()));
    for (std::uint16_t i = 0; i < count; ++i)
        n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "%s%u:%u", i ? "," : "",
                           static_cast<unsigned>(files[i]), static_cast<unsigned>(controlBlock(files[i])->openFlags));
    // The undo entry is pushed before any file is reopened, so RESTORE also undoes an activation
    // whose opens failed.
    if (ErrCode e = AreaPush(area::FILESETS, StrMake(text, static_cast<std::size_t>(n)))) {
        StrRelease(m);
        return e;
    }
    // The result is the first file's read, unless a later open fails.
    std::uint16_t st = err::OK;
    for (std::uint16_t i = 0; i < count; ++i) {
        // Reopened with bit 8 added to the flags recorded in the undo entry.
        std::uint16_t r = openFile(files[i], static_cast<std::uint16_t>(controlBlock(files[i])->openFlags | 8));
        if (i == 0) st = r;
        else if (r >= 128 && st < 128) st = r;
    }
    // The first listed table becomes the current file even if an open failed.
    setCurrentFile(files[0]);
    StrRelease(m);
    return st;
}

// Only the depth is cleared; the tables stay defined, so a later restoreFileSet at depth 0 removes
// all of them.
void fileSetsReset() { g_depth = 0; }

}  // namespace rt
