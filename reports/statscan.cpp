#include "reports/statscan.h"

#include "core/strarea.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "data/record.h"
#include "data/sqlcond.h"
#include "datafile/datafile.h"
#include "datafile/scan.h"
#include "lang/eval.h"
#include "lang/varstore.h"
#include "platform/platform.h"
#include "shell/progress.h"

namespace rt {
namespace {

constexpr std::uint16_t kMaxItems = 64;
std::uint32_t g_records = 0;

// The SQL progress hook while the scan's progress window is open: window
// events are handled during a long statement, and Cancel stops it (the
// server is told to cancel it).
ErrCode sqlProgress(StrDesc, std::uint16_t mode, void*) {
    if (mode == 0) ProgressTick(0);
    if (mode == 2) ProgressTick(2);
    return ProgressState().cancelled ? err::USERCANCELED : err::OK;
}

// Splits a ";" list at the separators outside quotes and parentheses.
std::uint16_t splitList(StrDesc text, StrDesc* items, std::uint16_t max) {
    std::uint16_t n = 0, start = 0;
    int depth = 0;
    char quote = 0;
    for (std::uint16_t i = 0; i <= text.len && n < max; ++i) {
        char c = i < text.len ? text.ptr[i] : ';';
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') quote = c;
        else if (c == '(') ++depth;
        else if (c == ')') --depth;
        else if (c == ';' && depth <= 0) {
            StrDesc item = StrTrim(StrDesc{text.ptr + start, static_cast<std::uint16_t>(i - start)});
            if (item.len) items[n++] = item;
            start = static_cast<std::uint16_t>(i + 1);
        }
    }
    return n;
}

// What the scan changes and gives back.
struct Saved {
    StrDesc records{"", 0};  // both copies (pushed)
    StrDesc scanCond{"", 0}; // StringArea table 9 entry 11 (pushed)
    std::uint16_t key = 1, lastStatus = 2;
    std::uint16_t current = 0;  // _CURFIL
};

}  // namespace

std::uint32_t scanTableRecords() { return g_records; }

ErrCode scanTable(std::uint16_t table, std::uint16_t key, StrDesc from, StrDesc to, StrDesc condition,
                  StrDesc expressions, std::uint16_t flags, std::int64_t* accumulators, std::uint16_t count) {
    g_records = 0;
    for (StrDesc s : {from, to, condition, expressions})
        if (s.isError()) return StrError(s);
    if (ErrCode e = fileReady(table)) return e;
    DataFileCtrl* c = controlBlock(table);
    if (!c) return err::FILEOUTBOUND;
    StrMarkT m = StrMark();
    // The texts may lie in the StringArea or in the parameter set.
    for (StrDesc* t : {&from, &to, &condition, &expressions}) {
        if (ErrCode e = StrPush(*t)) {
            StrRelease(m);
            return e;
        }
        *t = StrTop();
    }
    Saved saved;
    saved.key = c->currentKey;
    saved.current = currentFile();
    saved.lastStatus = c->lastStatus;
    saved.records = StrConcatN({recordCopy(table, copy::BOTH)});
    StrDesc sc = AreaGet(area::WORK, area::WORK_SCANCOND);
    saved.scanCond = StrConcatN({sc.isError() ? StrView("") : sc});
    if (saved.records.isError() || saved.scanCond.isError()) {
        StrRelease(m);
        return err::OUTOFMEMORY;
    }
    setCurrentFile(table);

    StrDesc items[kMaxItems];
    std::uint16_t itemCount = accumulators ? splitList(expressions, items, count < kMaxItems ? count : kMaxItems) : 0;

    // Without windows nobody sees the progress window or presses its Cancel:
    // the count that would size it is not asked of the server.
    bool progress = (flags & statflag::PROGRESS) && platform::backend().windowsAvailable();
    HostHook previousHook = nullptr;
    std::uint32_t total = 0;
    ErrCode result = err::OK;
    if (progress) {
        hookSet(hook::SQLPROGRESS, sqlProgress, &previousHook);
        result = ProgressOpen(0, 0, false);
    }
    // A scan of the table that is running goes on afterwards.
    bool nested = c->pageSlot != 0;
    if (!result) result = scanNest(table);
    else nested = false;
    if (!result) {
        c->currentKey = key ? key : 1;
        clearRecord(table);
        if (from.len) result = setKeyFields(table, c->currentKey, from);
    }
    if (!result && progress) {
        StrDesc V = keyValue(table, c->currentKey, copy::WORKING);
        std::uint32_t n = V.isError() ? 0xFFFFFFFF : countWhere(table, c->currentKey, V, to, condition);
        if (ProgressState().cancelled) result = err::USERCANCELED;
        total = n == 0xFFFFFFFF ? 0 : n;
    }
    bool scanEnded = false;
    std::uint16_t stepFlags = 0;
    while (!result) {
        std::uint16_t st = scanStep(table, stepFlags, condition, to);
        stepFlags = scanflag::ADVANCE;
        scanEnded = st != 0;
        if (st == 2) break;
        if (st != 0) {
            result = st;
            break;
        }
        ++g_records;
        StrMarkT rm = StrMark();
        if (accumulators) {
            for (std::uint16_t i = 0; i < itemCount && !result; ++i) {
                ErrCode e = evalExpr(items[i]);
                std::int64_t v = 0;
                if (e == EVAL_NUMBER && numRead(StrTop(), v)) accumulators[i] += v;
                else if (e >= 128) result = e;
                StrRelease(rm);
            }
        } else {
            ErrCode e = evalErrors(expressions);
            if (e) result = e;
        }
        StrRelease(rm);
        if (!result && progress) {
            ErrCode e = ProgressStep(total, 1, StrView(""));
            if (e >= 122) result = e;
        }
    }
    // A scan stopped early still holds its page; an outer scan comes back.
    if (!scanEnded && (nested || c->pageSlot)) scanEnd(table);
    if (progress) {
        ProgressClose();
        hookSet(hook::SQLPROGRESS, previousHook);
    }
    c->currentKey = saved.key;
    setRecordCopy(table, copy::BOTH, saved.records);
    c->lastStatus = saved.lastStatus;
    AreaSet(area::WORK, area::WORK_SCANCOND, saved.scanCond);
    sysSet(SysVar::CURFIL, static_cast<std::int16_t>(saved.current));
    StrRelease(m);
    if (!result && g_records == 0) return err::OUTOFDATA;
    return result;
}

}  // namespace rt
