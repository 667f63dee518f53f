/*
 * Runs relational work on data files: the relational-update entries stored for a table, a save
 * that runs them around the write, and a read of a related table through a relation key.
 * relupEntries loads the table's entries once into the RELUP StringArea table and joins those a
 * list selects; saveWithRelations writes the record and passes those entries to
 * runRelationalUpdates, which evaluates them with SGN at -1 for the before pass, with the as-read
 * record in the working copy, and +1 for the after pass. While UPSTAT_RUNNING is set,
 * relationalRead turns its expression into an SQL UPDATE of the related table instead of reading
 * it.
 */
#include "datafile/relations.h"

#include <cstring>

#include "core/envstr.h"
#include "core/errors.h"
#include "core/macro.h"
#include "core/strarea.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "data/dictionary.h"
#include "data/sqlconn.h"
#include "data/sqldriver.h"
#include "datafile/datafile.h"
#include "datafile/verbs.h"
#include "lang/eval.h"
#include "lang/varstore.h"

namespace rt {
namespace {

// Bits of the AUXSTAT, UPSTAT and SCRSTAT system variables and the LASTKEY codes tested below.
constexpr std::uint16_t AUX_CONNECTED = 2048;
constexpr std::uint16_t UPSTAT_RUN = 1;
constexpr std::uint16_t UPSTAT_NOLIMITS = 4;
constexpr std::uint16_t UPSTAT_RUNNING = 32;
constexpr std::uint16_t UPSTAT_EXISTINGKEY = 64;
constexpr std::uint16_t SCRSTAT_PAGEKEY = 64;
constexpr std::int16_t KEY_PGUP = 23;
constexpr std::int16_t KEY_PGDN = 29;

namespace rel {
// Flag bits of relationalRead; CREATE and CONDITION together select delete mode.
constexpr std::uint16_t FILL = 0x01, ATORAFTER = 0x02, CREATE = 0x04, CONDITION = 0x08, RELATIVE = 0x10;
}

// True for an empty text too, so an empty key counts as blank.
bool isBlankText(StrDesc s) {
    for (std::uint16_t i = 0; i < s.len; ++i)
        if (s.ptr[i] != ' ') return false;
    return true;
}

// Loads the table's relational-update entries once.
ErrCode relupLoad(std::uint16_t file, DataFileCtrl* c) {
    // A negative relupBase marks entries not yet loaded; once it is set, later calls return at
    // once.
    if (c->relupBase >= 0) return err::OK;
    StrMarkT m = StrMark();
    StrDesc id = AreaGet(area::ENV, envstr::APNAME);
    StrDesc folders = AreaGet(area::ENV, envstr::DOCPATH);
    if (id.isError() || folders.isError()) return StrError(id.isError() ? id : folders);
    // The application folder: the first of the data folders.
    std::uint16_t end = 0;
    while (end < folders.len && folders.ptr[end] != ',') ++end;
    ErrCode e = StrPush(StrDesc{folders.ptr, end});
    StrDesc folder = StrTop();
    // The prefix is at most the first two characters of the application name; a shorter name is
    // taken whole.
    if (!e) e = StrPush(StrDesc{id.ptr, static_cast<std::uint16_t>(id.len < 2 ? id.len : 2)});
    StrDesc prefix = StrTop();
    std::uint16_t base = 0;
    // loadRelup reports where this table's entries start in RELUP; the connected bit of AUXSTAT is
    // passed along.
    if (!e) e = loadRelup(file, folder, prefix, sysTest(SysVar::AUXSTAT, AUX_CONNECTED) != 0, &base);
    // The base is stored only on success, so a failed load is tried again on the next call.
    if (!e) c->relupBase = static_cast<std::int16_t>(base);
    StrRelease(m);
    return e;
}

// FILEREL while relational updates run: the expression gives the SET text of
// one UPDATE of the related table; a missing row is created when asked.
std::uint16_t relatedUpdate(std::uint16_t related, std::uint16_t key, StrDesc value, std::uint16_t flags,
                            StrDesc expression) {
    // A blank expression sends nothing and reports the row as read.
    if (StrTrim(expression).len == 0) return status::READ;
    StrMarkT m = StrMark();
    StrDesc set = evalText(expression);
    if (!set.isError()) set = MacroExpand(set, 0);
    // The WHERE selects the related row whose key equals the relation value; an error from
    // evaluation or macro expansion passes straight through.
    StrDesc where = set.isError() ? set : keyWhere(value, related, key, cmp::EQ, sqlForm(related, key));
    if (where.isError()) return StrError(StrReturn(m, where));
    // An empty WHERE is not sent; it is reported as an index command error against the related
    // table's name.
    if (where.len == 0) {
        StrRelease(m);
        return ErrorReport(ctx::DataFile, err::INDEXCMDERROR, tableName(related));
    }
    // Sent here rather than through updateWhere so that the server's own
    // code reaches the caller.
    StrDesc stmt = updateWhereStatement(related, set, where);
    std::uint64_t rows = 0;
    // An empty statement counts as success without being sent; rows receives the count of rows the
    // UPDATE changed.
    std::uint16_t st = stmt.isError() ? StrError(stmt) : stmt.len ? execute(stmt, -1, &rows) : err::OK;
    // No row updated and CREATE set: a blank record keyed by the relation value is inserted,
    // RELRES becomes 4 and the same UPDATE is sent again to apply to the new row.
    if (!st && stmt.len && rows == 0 && (flags & rel::CREATE)) {
        ErrCode e = clearRecord(related);
        if (!e) e = setKeyFields(related, key, value);
        if (!e) e = insertCurrent(related);
        if (!e) {
            sysSet(SysVar::RELRES, 4);
            e = execute(stmt, -1, &rows);
        }
        // The status of the create and retry replaces the first one.
        st = e;
    }
    StrRelease(m);
    return st;
}

}  // namespace

// Turns a comma list of entry numbers into their RELUP texts joined with ';'. Number n maps to
// RELUP entry relupBase+n, and entries out of range or empty are skipped; with relupBase 10 and
// list "2, 5" the texts of entries 12 and 15 are joined. A blank list or NONE in any case gives an
// empty text without loading anything.
StrDesc relupEntries(std::uint16_t file, StrDesc list) {
    if (list.isError()) return list;
    DataFileCtrl* c = controlBlock(file);
    if (!c) return StrErrorValue(err::FILEOUTBOUND);
    StrMarkT m = StrMark();
    // The list may lie in the StringArea, which the loading changes.
    if (StrPush(StrTrim(list))) return StrReturn(m, StrErrorValue(err::OUTOFMEMORY));
    StrDesc t = StrTop();
    if (t.len == 0 || StrCompare(StrUpper(t), StrView("NONE")) == 0) return StrReturn(m, StrView(""));
    if (ErrCode e = relupLoad(file, c)) return StrReturn(m, StrErrorValue(e));
    StrDesc out = StrView("");
    StrMarkT om = StrMark();
    // at <= t.len lets the item after the last comma be read.
    for (std::uint16_t at = 0; at <= t.len;) {
        std::uint16_t end = at;
        while (end < t.len && t.ptr[end] != ',') ++end;
        StrDesc item = StrTrim(StrDesc{t.ptr + at, static_cast<std::uint16_t>(end - at)});
        at = static_cast<std::uint16_t>(end + 1);
        if (item.len == 0) continue;
        std::uint32_t n = 0;
        for (std::uint16_t i = 0; i < item.len; ++i) {
            // A non-digit or a value past 99999 rejects the whole list and reports it.
            if (item.ptr[i] < '0' || item.ptr[i] > '9' || n > 9999) {
                ErrorReport(ctx::DataFile, err::BADINPUTDATA, list);
                return StrReturn(m, StrErrorValue(err::BADINPUTDATA));
            }
            n = n * 10 + static_cast<std::uint32_t>(item.ptr[i] - '0');
        }
        std::uint32_t index = static_cast<std::uint32_t>(c->relupBase) + n;
        if (index >= AreaCount(area::RELUP)) continue;
        StrDesc text = AreaGet(area::RELUP, static_cast<std::uint16_t>(index));
        if (text.isError() || text.len == 0) continue;
        // Each partial result is returned to mark om, replacing the previous one on the stack.
        out = StrReturn(om, StrJoin(out, StrView(";"), text));
        if (out.isError()) return StrReturn(m, out);
    }
    return StrReturn(m, out);
}

// Evaluates the entry text as statements; nothing runs when it is empty or UPSTAT_RUN is clear.
// For a negative sign the working copy is swapped for asRead during evaluation and put back
// afterwards.
ErrCode runRelationalUpdates(std::uint16_t file, StrDesc entries, int sign, StrDesc asRead) {
    if (entries.isError()) return StrError(entries);
    if (entries.len == 0 || !sysTest(SysVar::UPSTAT, UPSTAT_RUN)) return err::OK;
    StrMarkT m = StrMark();
    // The entries may lie in the StringArea, which the evaluation changes.
    if (ErrCode e = StrPush(entries)) return e;
    StrDesc list = StrTop();
    StrDesc kept = StrView("");
    if (sign < 0) {
        kept = recordCopy(file, copy::WORKING);
        // If the working copy cannot be read, nothing is evaluated.
        if (ErrCode e = kept.isError() ? err::FILENOTINIT : StrPush(kept)) {
            StrRelease(m);
            return e;
        }
        kept = StrTop();
        setRecordCopy(file, copy::WORKING, asRead);
    }
    // UPSTAT_RUNNING is set during evaluation only when AUXSTAT is connected, then restored to its
    // earlier value; SGN holds -1 or +1 during evaluation and 0 after.
    bool wasRunning = sysTest(SysVar::UPSTAT, UPSTAT_RUNNING) != 0;
    sysFlag(SysVar::UPSTAT, UPSTAT_RUNNING, sysTest(SysVar::AUXSTAT, AUX_CONNECTED) != 0);
    sysSet(SysVar::SGN, static_cast<std::int16_t>(sign < 0 ? -1 : 1));
    ErrCode e = evalErrors(list);
    sysSet(SysVar::SGN, 0);
    sysFlag(SysVar::UPSTAT, UPSTAT_RUNNING, wasRunning);
    // Restored even when evaluation fails, since e is returned only afterwards.
    if (sign < 0) setRecordCopy(file, copy::WORKING, kept);
    StrRelease(m);
    return e;
}

// Order: an optional key test decides whether the record takes part; then the insert or rewrite;
// then the entries are collected; then the before pass, after a delete when the action is DELETE;
// then the after pass, only for a record that takes part. The first error skips every later step.
ErrCode saveWithRelations(std::uint16_t flags, std::uint16_t file, StrDesc entryList, StrDesc windowExpr) {
    if (!controlBlock(file)) return err::FILEOUTBOUND;
    if (ErrCode e = fileReady(file)) return e;
    if (entryList.isError()) return StrError(entryList);
    StrMarkT m = StrMark();
    // The texts may lie in the StringArea, which the evaluations change.
    if (windowExpr.isError()) windowExpr = StrView("");
    for (StrDesc* t : {&entryList, &windowExpr}) {
        if (ErrCode e = StrPush(*t)) {
            StrRelease(m);
            return e;
        }
        *t = StrTop();
    }
    // The record as read before this save: what the before pass must see.
    StrDesc old = recordCopy(file, copy::ASREAD);
    if (ErrCode e = old.isError() ? err::FILENOTINIT : StrPush(old)) {
        StrRelease(m);
        return e;
    }
    old = StrTop();
    std::uint16_t action = flags & saveflag::ACTION;
    bool takesPart = true;
    ErrCode e = err::OK;
    // With KEYTEST a blank first key leaves the record out; otherwise a window expression giving
    // the same text on a blank working record as on the real one also leaves it out.
    if (flags & saveflag::KEYTEST) {
        StrDesc key1 = keyValue(file, 1, copy::WORKING);
        if (key1.isError()) return StrError(StrReturn(m, key1));
        if (isBlankText(key1)) {
            takesPart = false;
        } else if (StrTrim(windowExpr).len) {
            StrDesc working = recordCopy(file, copy::WORKING);
            if (ErrCode e = StrPush(working)) {
                StrRelease(m);
                return e;
            }
            working = StrTop();
            // The working record is blanked for the first evaluation and put back before the
            // second.
            setRecordCopy(file, copy::WORKING, StrView(""));
            StrDesc blankValue = evalText(windowExpr);
            setRecordCopy(file, copy::WORKING, working);
            StrDesc realValue = evalText(windowExpr);
            if (blankValue.isError() || realValue.isError())
                return StrError(StrReturn(m, blankValue.isError() ? blankValue : realValue));
            if (blankValue.view() == realValue.view()) takesPart = false;
        }
        // An AFTER-only save checks key 1 unless UPSTAT_EXISTINGKEY is set; a row count above zero
        // gives 5 and the save stops.
        if (takesPart && (flags & (saveflag::AFTER | saveflag::BEFORE)) == saveflag::AFTER &&
            !sysTest(SysVar::UPSTAT, UPSTAT_EXISTINGKEY)) {
            // Counts rows of key 1 from key1 to key1, that is rows with exactly this key value.
            std::uint32_t n = countRows(file, 1, key1, key1, StrView(""));
            if (n == COUNT_FAILED) e = err::SQLERROR;
            else if (n > 0) e = 5;
            if (e) {
                StrRelease(m);
                return e;
            }
        }
    }
    // INSERT and REWRITE are the only actions written here; DELETE is done only when BEFORE is
    // set.
    if (takesPart) {
        if (action == saveflag::INSERT) e = insertCurrent(file);
        else if (action == saveflag::REWRITE) e = saveRecord(file, 0);
    }
    StrDesc entries = StrView("");
    // NORELUP skips both collecting and running the entries.
    if (!e && !(flags & saveflag::NORELUP)) {
        entries = relupEntries(file, entryList);
        if (entries.isError()) e = StrError(entries);
    }
    if (!e && (flags & saveflag::BEFORE)) {
        if (action == saveflag::DELETE) e = deleteRecord(file, 0);
        // The before pass runs even for a record that does not take part; the after pass below
        // does not.
        if (!e && !(flags & saveflag::NORELUP)) e = runRelationalUpdates(file, entries, -1, old);
    }
    if (!e && takesPart && (flags & saveflag::AFTER) && !(flags & saveflag::NORELUP))
        e = runRelationalUpdates(file, entries, 1, StrView(""));
    StrRelease(m);
    return e;
}

std::uint16_t relationalRead(std::uint16_t file, std::uint16_t related, std::uint16_t relation,
                             std::uint16_t flags, StrDesc expression) {
    file = fileResolve(file);
    if (!controlBlock(file) || !controlBlock(related)) return err::FILEOUTBOUND;
    if (expression.isError()) expression = StrView("");
    StrMarkT m = StrMark();
    // The expression may lie in the StringArea, which the reads change.
    if (ErrCode e = StrPush(expression)) return e;
    expression = StrTop();
    // With CREATE, NOLIMITS and a RELREAD hook installed, the hook does the whole job and its code
    // is returned.
    if ((flags & rel::CREATE) && sysTest(SysVar::UPSTAT, UPSTAT_NOLIMITS) && hookGet(hook::RELREAD)) {
        std::uint16_t args[3] = {file, related, relation};
        ErrCode e = hookCall(hook::RELREAD, expression, flags, args);
        StrRelease(m);
        return e;
    }
    // FILL always reaches findKey, since the masks below never clear it.
    flags |= rel::FILL;
    std::int16_t lastKey = sysGet(SysVar::LASTKEY);
    // ATORAFTER is kept only for a RELATIVE read or when LASTKEY is KEY_PGUP or KEY_PGDN.
    if ((flags & rel::ATORAFTER) && !(flags & rel::RELATIVE) && lastKey != KEY_PGUP && lastKey != KEY_PGDN)
        flags &= static_cast<std::uint16_t>(~rel::ATORAFTER);
    // RELRES starts at 0 and is later set to 4 for an insert, 12 for a delete or 2 after a page
    // step.
    sysSet(SysVar::RELRES, 0);
    if (ErrCode e = fileReady(related)) {
        StrRelease(m);
        return e;
    }
    std::uint16_t key = relationKey(file, related, relation);
    StrDesc relValue = relationValue(file, related, relation);
    // A missing key or empty relation value is reported with a text naming both, e.g. related 4
    // and relation 2 give "4R2K".
    if (key == 0 || relValue.isError() || relValue.len == 0) {
        char text[48];
        int n = std::snprintf(text, sizeof text, "%uR%uK", static_cast<unsigned>(related), static_cast<unsigned>(relation));
        ErrCode e = ErrorReport(ctx::DataFile, err::BADINPUTDATA, StrMake(text, static_cast<std::size_t>(n)));
        StrRelease(m);
        return e;
    }
    // The relation value lies in the StringArea.
    if (ErrCode e = StrPush(relValue)) {
        StrRelease(m);
        return e;
    }
    relValue = StrTop();
    // The relation value is an expression; its result is the key value searched for.
    StrDesc value = evalText(relValue);
    if (value.isError()) return StrError(StrReturn(m, value));
    bool haveExpr = StrTrim(expression).len != 0;
    bool deleteMode = (flags & (rel::CREATE | rel::CONDITION)) == (rel::CREATE | rel::CONDITION);

    // While updates run nothing is read: relatedUpdate sends an UPDATE instead, except in delete
    // mode.
    if (sysTest(SysVar::UPSTAT, UPSTAT_RUNNING) && !deleteMode) {
        std::uint16_t st = relatedUpdate(related, key, value, flags, expression);
        StrRelease(m);
        return st;
    }

    std::uint16_t findFlags = flags;
    // An empty key value drops ATORAFTER for the search unless SCRSTAT_PAGEKEY is set.
    if (value.len == 0 && !sysTest(SysVar::SCRSTAT, SCRSTAT_PAGEKEY))
        findFlags &= static_cast<std::uint16_t>(~rel::ATORAFTER);
    std::uint16_t st = findKey(related, key, value, findFlags & (rel::FILL | rel::ATORAFTER));
    if (deleteMode && st == status::READ) {
        sysSet(SysVar::RELRES, 12);
        st = deleteRecord(related, 0);
    } else if (!(flags & rel::CONDITION) &&
               ((st == status::READ && haveExpr) ||
                ((st == status::NOPREVIOUS || st == status::NONE) && (flags & rel::CREATE)))) {
        // Reached without CONDITION when a found row has an expression to apply, or with CREATE
        // when no row or a different row was found; insert is true only in the second case.
        bool insert = st != status::READ && (flags & rel::CREATE);
        ErrCode e = err::OK;
        if (st == status::NONE) sysSet(SysVar::RELRES, 4);
        if (st == status::NOPREVIOUS && insert) {
            // The record found is another one: the new record starts blank
            // with the relation's key, like a record not found at all.
            e = clearRecord(related);
            if (!e) e = setKeyFields(related, key, value);
        }
        if (!e && haveExpr) e = evalErrors(expression);
        // A found row is rewritten after the expression; a missing one is inserted.
        if (!e) e = insert ? insertCurrent(related) : saveRecord(related, 0);
        // A failure replaces the find status as the result.
        if (e) st = e;
    }
    // For a page key with ATORAFTER, a status up to NONE is followed by one PRV or NXT step chosen
    // by LASTKEY; with CONDITION the steps go on until the condition holds, giving NOPREVIOUS, an
    // evaluation code of 122 or more stops, or reading ends.
    if (st <= status::NONE && (flags & rel::ATORAFTER) && sysTest(SysVar::SCRSTAT, SCRSTAT_PAGEKEY)) {
        std::uint16_t step = verbCode(StrView(lastKey == KEY_PGUP ? "PRV" : "NXT"));
        st = readStep(related, step, StrView(""));
        if (flags & rel::CONDITION) {
            while (st == status::READ) {
                ErrCode c = evalCondition(expression);
                if (c == 1) {
                    st = status::NOPREVIOUS;
                    break;
                }
                if (c >= 122) {
                    st = c;
                    break;
                }
                st = readStep(related, step, StrView(""));
            }
        }
        // PAGEKEY is cleared so the page key is used only once.
        sysSet(SysVar::RELRES, 2);
        sysFlag(SysVar::SCRSTAT, SCRSTAT_PAGEKEY, false);
    }
    StrRelease(m);
    return st;
}

}  // namespace rt
