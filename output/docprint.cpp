/*
 * Prints the lines of a report definition for the current record, from `firstLine` up to
 * `endLine`. `prepare` turns each line into a page row, column and marker flags, and `advance`
 * skips lines whose relative condition fails. Plain lines go to `printLine`, which evaluates each
 * slot and formats it through the slot's mask. List lines go to `listSection`, which reads the
 * records itself and hands consecutive list lines to `blockNextLine`. A full page sets OVERFLOW;
 * `overflow` then walks round the definition printing repeated and header lines until it is back
 * at the list line. Every helper brackets its string-stack work with `StrMark`/`StrRelease`, and
 * all shared state lives in `DocumentContext`.
 */
#include "output/docprint.h"

#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "core/lists.h"
#include "core/macro.h"
#include "core/strarea.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "data/dictionary.h"
#include "data/record.h"
#include "datafile/datafile.h"
#include "datafile/scan.h"
#include "datafile/verbs.h"
#include "lang/dates.h"
#include "lang/eval.h"
#include "lang/masks.h"
#include "lang/numbers.h"
#include "lang/params.h"
#include "lang/sysvars.h"
#include "lang/varstore.h"
#include "shell/progress.h"

namespace rt {

namespace {

// Option codes of definition lines (task-parameter codes).
namespace opt {
// Codes handed to `DocLineOption` to pick one option out of a line's " /" tail.
constexpr std::uint8_t ATEND = 71, BRKEND = 72, BREAK = 73, COND = 74, MAXLINE = 75, LINESTEP = 76,
                       TOTALBASE = 77, CONTINUE = 78, EXTRASTEP = 79, WD = 81;
}

// Name of the accumulator array that `addToAccumulator` reads and writes; the length 3 is the
// length of the text.
constexpr StrDesc kAccum{"_#(", 3};
// Default BRKEND$ condition; `optionCondition` replaces its "[$]" with `ctx.upperLimit` before
// evaluating it.
constexpr const char* kDefaultBrkEnd = "(KEY$()>'[$]~')";
// UPSTAT bit that `nextRecord` tests: when it is set and the line has no ATEND$, the list steps
// with a NEXT read.
constexpr std::uint16_t UPSTAT_NO_LIMITS = 4;
// Bound on the iterations of `advance` and `overflow`; exhausting it in `advance` reports
// LOOPFAILURE, while `overflow` just stops.
constexpr std::uint16_t kLoopGuard = 60000;

// The definition line at `index`, copied onto the string stack (the table's
// views do not survive a store into the area, and expressions store).
StrDesc lineText(std::uint16_t index) {
    StrDesc v = AreaGet(area::SHARED, index);
    if (v.isError()) return v;
    // A failed push yields an error value. On success the copy sits above the caller's mark, so
    // the caller must release it.
    if (StrPush(v)) return StrErrorValue(err::OUTOFMEMORY);
    return StrTop();
}

// The parsed line points into the pushed copy and is valid only until the caller releases its
// mark, which is why every caller takes a mark first.
DocLine lineAt(std::uint16_t index) { return DocLineParse(lineText(index)); }

// The line number LL of an entry (0 for a relative line).
std::int32_t lineNumberAt(std::uint16_t index) {
    StrDesc v = AreaGet(area::SHARED, index);
    if (v.isError()) return 0;
    // Uses the area view directly, because nothing is stored between `AreaGet` and the conversion.
    return StrToInt(StrMid(v, 0, 2));
}

// The first marker character of an entry (0 when none).
char markerAt(std::uint16_t index) {
    // Its own mark drops the parsed copy before returning a plain char, so the loops in
    // `maximumLine` and `continuation` do not grow the stack.
    StrMarkT m = StrMark();
    char c = lineAt(index).marker;
    StrRelease(m);
    return c;
}

bool hasOption(const DocLine& ln, std::uint8_t code) {
    StrMarkT m = StrMark();
    StrDesc v = DocLineOption(ln, code);
    // An option that is present but empty counts as absent.
    bool has = !v.isError() && v.len > 0;
    StrRelease(m);
    return has;
}

// An integer option read with evalInteger; `dflt` when absent.
std::int32_t optionInt(const DocLine& ln, std::uint8_t code, std::int32_t dflt) {
    StrMarkT m = StrMark();
    StrDesc v = DocLineOption(ln, code);
    std::int32_t r = dflt;
    // Evaluated as an expression, unlike `optionNumber`, which converts the text directly.
    if (!v.isError() && v.len) r = static_cast<std::int32_t>(evalInteger(v));
    StrRelease(m);
    return r;
}

// An integer option read with StrToInt; `dflt` when absent.
std::int32_t optionNumber(const DocLine& ln, std::uint8_t code, std::int32_t dflt) {
    StrMarkT m = StrMark();
    StrDesc v = DocLineOption(ln, code);
    std::int32_t r = dflt;
    if (!v.isError() && v.len) r = StrToInt(v);
    StrRelease(m);
    return r;
}

std::int32_t fromPageEnd(const DocumentContext& ctx, std::int32_t v) {
    // A negative value counts back from the page end: pageLength 66 and v -6 give 60; 0 stays 0.
    return v < 0 ? ctx.device.pageLength + v : v;
}

// Clamps to 0..32767: -5 becomes 0 and 40000 becomes 32767.
std::uint16_t clampRow(std::int32_t v) { return static_cast<std::uint16_t>(v < 0 ? 0 : (v > 32767 ? 32767 : v)); }

std::int32_t lineStep(const DocumentContext& ctx, const DocLine& ln) {
    // LINESTEP% overrides the device's step; absent or 0 falls back to it.
    std::int32_t s = optionInt(ln, opt::LINESTEP, 0);
    return s ? s : ctx.device.step;
}

// --- Preparing and advancing -----------------------------------------------------

enum class Prep { Print, Skip, Error };

// Computes row, column and marker flags for `currentLine`. Returns Skip when a relative line's
// condition is not 1, and Error (with `ctx.error` set) when it fails with 128 or more.
Prep prepare(DocumentContext& ctx) {
    // Drops the per-line bits FIELD, REPEATED and OFFSET, keeping only KEPT.
    ctx.flags &= docflag::KEPT;
    StrMarkT m = StrMark();
    DocLine ln = lineAt(ctx.currentLine);
    ctx.column = clampRow(ln.column);
    std::int32_t row = ln.line;
    if (ln.line == 0 && ln.condition.len) {
        // Only relative lines carry a condition. 1 prints; 128 or more fails; 0 or any other code
        // below 128 skips the line.
        ErrCode c = evalCondition(ln.condition);
        if (c >= 128) {
            ctx.error = c;
            StrRelease(m);
            return Prep::Error;
        }
        if (c != 1) {
            StrRelease(m);
            return Prep::Skip;
        }
    }
    if (ln.line == 0 || ln.marker == DOC_OFFSET_MARK) {
        std::int32_t d = ctx.device.column == 1 ? ctx.device.step : 0;
        if (ln.line == 0) {
            row = ctx.device.line + ctx.device.step - d;
        } else {
            std::int32_t before = ctx.currentLine > ctx.firstLine ? lineNumberAt(ctx.currentLine - 1) : 0;
            row = ctx.device.line + (ln.line - before) - d;
        }
    }
    ctx.row = clampRow(row);
    // A row clamped to 0 sets no marker flags, so the line is treated as a plain line.
    if (ctx.row != 0 && ln.marker) {
        // Field marker gives FIELD, offset marker gives OFFSET, and any other marker gives LIST.
        ctx.flags |= ln.marker == DOC_FIELD_MARK ? docflag::FIELD
                     : ln.marker == DOC_OFFSET_MARK ? docflag::OFFSET
                                                     : docflag::LIST;
        if (ln.doubled) ctx.flags |= docflag::REPEATED;
    }
    StrRelease(m);
    return Prep::Print;
}

// Moves to the next line to print; false at the end (docflag::END set
// outside overflow handling) or on an error (ctx.error).
bool advance(DocumentContext& ctx) {
    // `currentLine` wraps to `firstLine` only while OVERFLOW is set, which is how `overflow`
    // reaches the header lines again.
    for (std::uint32_t guard = 0; guard < kLoopGuard; ++guard) {
        ++ctx.currentLine;
        if (ctx.currentLine >= ctx.endLine) {
            if (!(ctx.flags & docflag::OVERFLOW)) {
                ctx.flags |= docflag::END;
                return false;
            }
            ctx.currentLine = ctx.firstLine;
        }
        Prep p = prepare(ctx);
        if (p == Prep::Error) return false;
        if (p == Prep::Print) return true;
    }
    // Reached only when kLoopGuard lines in a row were all skipped.
    ctx.error = ErrorReport(ctx::NONE, err::LOOPFAILURE, ctx.definitionName);
    return false;
}

// --- Printing ---------------------------------------------------------------------

ErrCode addToAccumulator(std::uint16_t k, std::int64_t value) {
    ArrayShape shape;
    // The index must lie inside the current dimension of _#( before anything is read.
    if (arrayShape(kAccum, shape) || k >= shape.count)
        return ErrorReport(ctx::VarStruct, err::DIMSTRUCERROR, StrView("_#("));
    StrMarkT m = StrMark();
    VarArg idx;
    // The element index is passed as a VarArg number, multiplied by `numScale()`.
    idx.num = static_cast<std::int64_t>(k) * numScale();
    ErrCode e = arrayGet(kAccum, &idx, 1);
    std::int64_t old = 0;
    // An element whose content does not read as a number is reported as DIMSTRUCERROR.
    if (!e && !numRead(StrTop(), old)) e = err::DIMSTRUCERROR;
    if (!e) {
        std::int64_t sum = old + value;
        // The new total is stored as the 8 raw bytes of the int64.
        e = arraySet(kAccum, &idx, 1, StrMake(reinterpret_cast<const char*>(&sum), 8));
    }
    StrRelease(m);
    return e;
}

// Prints one slot; errors go to ctx.error.
void printSlot(DocumentContext& ctx, StrDesc slot, StrDesc expr, std::int32_t accum, bool takeBack) {
    // `evalExpr` returns 1 for text left on the stack, 0 for a number, and 128 or more for a
    // failure. Any other code keeps the slot text as the value. Numbers are added to the
    // accumulator when `accum` is 0 or more.
    StrMarkT m = StrMark();
    StrDesc text = slot;
    if (expr.len) {
        ErrCode r = evalExpr(expr);
        StrDesc value = slot;
        bool number = false;
        if (r == 1) {
            value = StrTop();
        } else if (r == 0) {
            std::int64_t num = 0;
            // If the number cannot be read, `num` stays 0.
            numRead(StrTop(), num);
            if (accum >= 0) {
                if (ErrCode e = addToAccumulator(static_cast<std::uint16_t>(accum), num)) {
                    ctx.error = e;
                    StrRelease(m);
                    return;
                }
            }
            value = numToText(num);
            number = true;
        } else if (r >= 128) {
            ctx.error = r;
            StrRelease(m);
            return;
        }
        // A number that formats to empty text prints as blanks of the slot's width, so the
        // following slots keep their columns.
        if (number && !value.isError() && value.len == 0) {
            text = StrRepeat(StrView(" "), slot.len);
        } else {
            // The slot text itself serves as the mask, with its decimals adjusted and macros
            // expanded before formatting.
            StrDesc mask = MacroExpand(DocMaskDecimals(slot), MACRO_EMPTYNUM | MACRO_NAMES | MACRO_PLAIN);
            text = maskFormat(mask, value, maskmode::ALL);
        }
        if (text.isError()) {
            ctx.error = StrError(text);
            StrRelease(m);
            return;
        }
    }
    if (takeBack) DevicePublish(ctx.device, true);
    if (ErrCode e = DevicePrint(ctx.device, text)) ctx.error = e;
    StrRelease(m);
}

// Prints the current line at (row, column); progress after slot p (0: none).
void printLine(DocumentContext& ctx, std::uint16_t p) {
    // Prints slots 1..n separated by one space and stops at the first error. WD% overrides the
    // device width only for this line.
    StrMarkT m = StrMark();
    DocLine ln = lineAt(ctx.currentLine);
    std::uint16_t n = DocLineSlots(ln);
    std::int32_t base = optionNumber(ln, opt::TOTALBASE, 0);
    const std::uint16_t width = ctx.device.width;
    if (hasOption(ln, opt::WD)) ctx.device.width = static_cast<std::uint16_t>(optionNumber(ln, opt::WD, width));
    if (ErrCode e = DeviceLocate(ctx.device, ctx.row, ctx.column)) ctx.error = e;
    // Field defaults apply only to list lines printed outside overflow handling, so repeated lines
    // printed by `overflow` get none.
    const bool asList = (ctx.flags & docflag::LIST) && !(ctx.flags & docflag::OVERFLOW);
    const std::uint16_t file = currentFile();
    for (std::uint16_t i = 1; i <= n && !ctx.error; ++i) {
        StrMarkT mi = StrMark();
        StrDesc expr = StrTrim(ListItem(ln.expressions, ',', i));
        if (expr.isError()) expr = StrView("");
        if (expr.len == 0 && asList && file && i <= fieldCount(file)) {
            char num[8];
            int k = std::snprintf(num, sizeof num, "%u", static_cast<unsigned>(file));
            // Builds "name{file}": field 2 of file 3 named NAME gives "NAME{3}".
            expr = StrConcatN({fieldName(file, i), StrView("{"), StrMake(num, static_cast<std::size_t>(k)), StrView("}")});
            if (expr.isError()) expr = StrView("");
        }
        printSlot(ctx, DocLineSlot(ln, i), expr, base ? base + i - 1 : -1, i == 1 && ctx.device.line == 1);
        // `listSection` passes 1, so progress shows once per record; other callers pass 0 and show
        // none.
        if (i == p) DocumentProgress(ctx);
        if (i < n && !ctx.error) {
            if (ErrCode e = DevicePrint(ctx.device, StrView(" "))) ctx.error = e;
        }
        StrRelease(mi);
    }
    // The width is restored even after an error.
    ctx.device.width = width;
    DevicePublish(ctx.device, false);
    StrRelease(m);
}

// --- Lists ---------------------------------------------------------------------------

// The last page line on which a record of the current list line may start.
std::int32_t maximumLine(DocumentContext& ctx, const DocLine& ln) {
    // MAXLINE% wins, with a negative value counted from the page end. Otherwise the first
    // field-marked line below gives the first nonzero LL at or after it, minus 2 (LL 50 gives 48).
    // Otherwise the page length minus 3 (66 gives 63).
    std::int32_t v = optionInt(ln, opt::MAXLINE, 0);
    if (v) return fromPageEnd(ctx, v);
    for (std::uint16_t j = ctx.currentLine + 1; j < ctx.endLine; ++j) {
        if (markerAt(j) != DOC_FIELD_MARK) continue;
        for (std::uint16_t k = j; k < ctx.endLine; ++k) {
            std::int32_t ll = lineNumberAt(k);
            if (ll != 0) return ll - 2;
        }
        // Only the first field line found is used; if no line from it on has an LL, the page
        // default applies.
        break;
    }
    // Without paging a list runs on as long as it has records.
    if (ctx.device.pageLength == 0) return 32767;
    return ctx.device.pageLength - 3;
}

// The record condition of a list: the last limits screen's condition, the
// document's condition and the line's COND$ (pushed).
StrDesc listCondition(const DocumentContext& ctx, const DocLine& ln) {
    StrMarkT m = StrMark();
    // Concatenating with "" copies the work-area condition onto the string stack.
    StrDesc a = StrConcat(StrView(""), AreaGet(area::WORK, area::WORK_MAINCOND));
    StrDesc parts[2] = {ctx.documentCondition, DocLineOption(ln, opt::COND)};
    for (StrDesc p : parts) {
        if (p.isError() || p.len == 0) continue;
        // Empty parts are skipped: "A", "" and "B" give "A&&B".
        a = a.len ? StrConcatN({a, StrView("&&"), p}) : p;
    }
    // The combined condition stays on the string stack for the caller.
    return StrReturn(m, a);
}

// Callback for `scanStep`: ticks the progress bar for each scanned record and ignores its
// arguments.
ErrCode scanProgress(StrDesc, void*) { return ProgressStep(0, 0, StrView("")); }

// The ATEND$ of a list printed without limits when the line gives none,
// StatMove('NEXT')==0: the list moves the current data file to its next
// record under its current key itself (a NEXT read, as FILELOCATE does).
// 1 when there was one, 0 at the end, 122 or more a failure.
ErrCode statMoveNext() {
    // No current file means no records (0).
    const std::uint16_t file = currentFile();
    if (!file) return 0;
    StrMarkT m = StrMark();
    std::uint16_t status = navigateVerb(file, StrView("NEXT"));
    StrRelease(m);
    // NEXT status 0 gives 1, 122 or more passes through, and anything else means the end (0).
    return status == 0 ? 1 : (status >= 122 ? status : 0);
}

// The next record of a list: 1 there is one, 0 none, 122 or more a failure.
ErrCode nextRecord(DocumentContext& ctx, const DocLine& ln, StrDesc condition) {
    StrMarkT m = StrMark();
    StrDesc atEnd = DocLineOption(ln, opt::ATEND);
    // Order of choice: the NEXT read when there is no ATEND$ and no limits; a given ATEND$ is
    // evaluated as the answer; otherwise the scan below.
    if (!atEnd.isError() && atEnd.len == 0 && sysTest(SysVar::UPSTAT, UPSTAT_NO_LIMITS)) {
        StrRelease(m);
        return statMoveNext();
    }
    if (!atEnd.isError() && atEnd.len) {
        ErrCode r = evalCondition(atEnd);
        StrRelease(m);
        return r;
    }
    ErrCode r = 0;
    const std::uint16_t file = currentFile();
    DataFileCtrl* c = file ? controlBlock(file) : nullptr;
    // A file whose last status is 2 or more gives 0 and ends the list.
    if (c && c->lastStatus < 2) {
        StrDesc key = keyValue(file, c->currentKey);
        const StrDesc limit = ctx.upperLimit;
        bool within = !key.isError();
        // An empty limit, or one made of the single byte 0xFF, skips the check. Example: with
        // limit "AB", key "ABCD" compares "AB" against "AB" and stays within; key "AC" ends the
        // list.
        if (within && limit.len && !(limit.len == 1 && static_cast<unsigned char>(limit[0]) == 0xFF)) {
            // The key cut to the limit's length must not sort after it.
            std::uint16_t n = key.len < limit.len ? key.len : limit.len;
            within = std::memcmp(key.ptr, limit.ptr, n) <= 0;
        }
        if (within) {
            std::uint16_t st = scanStep(file, scanflag::ADVANCE | 0x10, condition, limit, &scanProgress, nullptr);
            // Scan status below 2 means a record, 122 or more a failure, and anything else the
            // end.
            r = st < 2 ? 1 : (st >= 122 ? st : 0);
        }
    }
    StrRelease(m);
    return r;
}

// A condition option evaluated: 1 true, 0 false, or the failure's code.
ErrCode optionCondition(const DocLine& ln, std::uint8_t code, StrDesc dflt, StrDesc limit) {
    StrMarkT m = StrMark();
    StrDesc v = DocLineOption(ln, code);
    // An option that is missing or empty falls back to `dflt`.
    if (v.isError() || v.len == 0) v = dflt;
    if (code == opt::BRKEND) v = StrReplaceAll(v, StrView("[$]"), limit, true);
    ErrCode r = v.isError() ? StrError(v) : evalCondition(v);
    StrRelease(m);
    return r;
}

// Declared ahead because `listSection` and `blockNextLine` call each other.
void listSection(DocumentContext& ctx);

// Runs the list line after the current one as the next line of a
// multi-line block for the record just printed.
void blockNextLine(DocumentContext& ctx) {
    // Saves the context, moves to the next list line, places it one line step below the saved row
    // and runs it as a list section. Without an overflow, the saved state comes back but the
    // device and row are kept, so the outer list continues below the block.
    DocumentContext saved = ctx;
    // Clearing `resumeLine` makes the inner line's block test depend only on the marker of the
    // line after it.
    ctx.resumeLine = 0;
    if (!advance(ctx)) return;
    StrMarkT m = StrMark();
    DocLine ln = lineAt(ctx.currentLine);
    ctx.row = clampRow(saved.row + lineStep(ctx, ln));
    StrRelease(m);
    listSection(ctx);
    if (ctx.error) return;
    if (ctx.flags & docflag::OVERFLOW) {
        // On overflow the outer line is remembered, so the block resumes from it after `overflow`
        // finishes.
        ctx.resumeLine = saved.currentLine;
    } else {
        std::uint16_t row = ctx.row;
        DeviceRecord device = ctx.device;
        ctx = saved;
        ctx.device = device;
        ctx.row = row;
    }
}

// Per pass: evaluate the record condition, print if it is 1, run the block's next line, then
// (outside overflow) fetch the next record and test BRKEND$, then BREAK$ or maxLine. The loop
// repeats while, of the KEPT bits, exactly LIST remains.
void listSection(DocumentContext& ctx) {
    StrMarkT m = StrMark();
    const std::uint16_t listLine = ctx.currentLine;
    DocLine ln = lineAt(listLine);
    // A block exists when a block is being resumed or when the next definition line is also a list
    // line.
    bool block = ctx.resumeLine != 0 ||
                 (listLine + 1 < ctx.endLine && markerAt(static_cast<std::uint16_t>(listLine + 1)) == DOC_LIST_MARK);
    StrDesc condition = listCondition(ctx, ln);
    if (condition.isError()) {
        ctx.error = StrError(condition);
        StrRelease(m);
        return;
    }
    const std::int32_t maxLine = maximumLine(ctx, ln);
    const std::int32_t extra = optionInt(ln, opt::EXTRASTEP, 0);
    const std::uint16_t file = currentFile();
    DataFileCtrl* c = file ? controlBlock(file) : nullptr;
    // Lets `scanEnd` run only when the scan moved to a different, nonzero page slot during this
    // list.
    const std::uint16_t pageAtStart = c ? c->pageSlot : 0;
    // Gap is 0 for the first record. With row 10, step 1 and extra 0, records print on rows 10, 11
    // and 12.
    std::int32_t gap = 0;
    bool printed = false, wrote = false;
    ErrCode E = 0;
    for (;;) {
        E = evalCondition(condition);
        if (E == 1) {
            printed = true;
            std::int32_t row = ctx.row + gap + extra;
            if (row > maxLine) {
                // A record that does not fit becomes 1 below, so the break tests run and maxLine
                // forces the overflow.
                E = err::DATAOUTBOUND;
            } else {
                ctx.row = clampRow(row);
                printLine(ctx, 1);
                E = ctx.error;
                if (!E) {
                    gap = lineStep(ctx, ln);
                    wrote = true;
                }
            }
        }
        // E is 0 both after a successful print and when the condition gave 0, so the block's next
        // line runs in either case.
        if (E == 0 && block) {
            blockNextLine(ctx);
            E = ctx.error;
        }
        // During an overflow no record is fetched; the loop then exits because OVERFLOW is among
        // the kept bits.
        if (!(ctx.flags & docflag::OVERFLOW)) {
            if (E == err::DATAOUTBOUND) E = 1;
            else if (E == 0) E = nextRecord(ctx, ln, condition);
            bool ended = false;
            if (E == 1) {
                ErrCode brk = optionCondition(ln, opt::BRKEND, StrView(kDefaultBrkEnd), ctx.upperLimit);
                // Codes of 122 or more are failures; 122 is the user cancel.
                if (brk >= 122) {
                    E = brk;
                } else if (brk == 1) {
                    ended = true;
                } else {
                    // BREAK$ forces a page break only once something was printed; otherwise a row
                    // at or past maxLine does.
                    ErrCode br = optionCondition(ln, opt::BREAK, StrView("0"), ctx.upperLimit);
                    if (br >= 122) E = br;
                    else if (br == 1 && printed) ctx.flags |= docflag::OVERFLOW;
                    else if (ctx.row >= maxLine) ctx.flags |= docflag::OVERFLOW;
                }
            }
            // No next record, or a true BRKEND$, ends the list by clearing LIST and OVERFLOW.
            if (E < 122 && (E == 0 || ended)) {
                ctx.flags &= static_cast<std::uint16_t>(~(docflag::LIST | docflag::OVERFLOW));
                if (c && c->pageSlot != pageAtStart && c->pageSlot != 0) scanEnd(file);
            }
        }
        if (!(E < 122 && (ctx.flags & docflag::KEPT) == docflag::LIST)) break;
    }
    // Codes 122 to 127 end the list without setting an error.
    if (E >= 128) {
        ctx.error = E;
    } else {
        if (E >= 122) ctx.flags &= static_cast<std::uint16_t>(~(docflag::LIST | docflag::OVERFLOW));
        // Moves past the block's lines, since `advance` increments from here and the block's next
        // line has already been printed.
        if (block && (ctx.resumeLine != 0 || !(ctx.flags & docflag::LIST)))
            ctx.currentLine = ctx.resumeLine ? ctx.resumeLine : static_cast<std::uint16_t>(listLine + 1);
    }
    // A record that fits on no page would overflow for ever.
    if (!ctx.error && (ctx.flags & docflag::OVERFLOW)) {
        // Any printed record resets the count; the third empty overflow in a row reports
        // DATAOUTBOUND.
        ctx.emptyOverflows = wrote ? 0 : static_cast<std::uint16_t>(ctx.emptyOverflows + 1);
        if (ctx.emptyOverflows > 2) ctx.error = ErrorReport(ctx::NONE, err::DATAOUTBOUND, ctx.definitionName);
    } else {
        ctx.emptyOverflows = 0;
    }
    StrRelease(m);
}

// --- Page overflow ---------------------------------------------------------------

// After a repeated line was printed: its CONTINUE% lets the list go on
// below it on the same page. True when the list continues.
bool continuation(DocumentContext& ctx) {
    // CONTINUE% gives the last device line (negative counts from the page end) below which the
    // list may go on. It searches back for the nearest list line and resumes it one step lower.
    // Without a list line above, PROCEXEC is reported.
    StrMarkT m = StrMark();
    DocLine ln = lineAt(ctx.currentLine);
    if (!hasOption(ln, opt::CONTINUE)) {
        StrRelease(m);
        return false;
    }
    std::int32_t limit = fromPageEnd(ctx, optionInt(ln, opt::CONTINUE, 0));
    // At or past the limit there is no continuation, and `overflow` goes on to the header lines.
    if (ctx.device.line >= limit) {
        StrRelease(m);
        return false;
    }
    ctx.flags &= static_cast<std::uint16_t>(~docflag::LIST);
    std::int32_t g = lineStep(ctx, ln);
    std::int32_t i = static_cast<std::int32_t>(ctx.currentLine) - 1;
    while (i >= static_cast<std::int32_t>(ctx.firstLine) && markerAt(static_cast<std::uint16_t>(i)) != DOC_LIST_MARK) --i;
    if (i < static_cast<std::int32_t>(ctx.firstLine)) {
        ctx.error = ErrorReport(ctx::NONE, err::PROCEXEC, ctx.definitionName);
        StrRelease(m);
        return false;
    }
    DocLine list = lineAt(static_cast<std::uint16_t>(i));
    ctx.row = clampRow(ctx.row + g);
    ctx.column = clampRow(list.column);
    ctx.currentLine = static_cast<std::uint16_t>(i);
    ctx.flags |= docflag::LIST;
    StrRelease(m);
    return true;
}

// b is the list line. Before the wrap, only doubled-marker lines print, and only while the device
// is above the line's limit. After the wrap every line prints until b is reached again. Clearing
// OVERFLOW lets `DocumentPrint` resume the list at `currentLine`.
void overflow(DocumentContext& ctx) {
    const std::uint16_t b = ctx.currentLine;
    bool wrapped = false;
    for (std::uint32_t guard = 0; guard < kLoopGuard && !ctx.error; ++guard) {
        const std::uint16_t before = ctx.currentLine;
        if (!advance(ctx)) break;
        // A line index that did not grow means `advance` wrapped to `firstLine`.
        if (ctx.currentLine <= before) wrapped = true;
        if (wrapped && ctx.currentLine >= b) {
            // Back at the list line (or past it, when it is now skipped).
            if (ctx.currentLine != b) {
                // b may now fail its condition and be passed over; resetting to it and preparing
                // again recomputes its row and flags.
                ctx.currentLine = b;
                prepare(ctx);
            }
            break;
        }
        bool print = true;
        if (!wrapped) {
            StrMarkT m = StrMark();
            DocLine ln = lineAt(ctx.currentLine);
            std::int32_t limit = fromPageEnd(ctx, optionInt(ln, opt::MAXLINE, 0));
            // Without MAXLINE% the limit is the page length, or 32767 on an unpaged device.
            if (limit == 0) limit = ctx.device.pageLength ? ctx.device.pageLength : 32767;
            print = ln.marker && ln.doubled && ctx.device.line < limit;
            StrRelease(m);
        }
        if (!print) continue;
        printLine(ctx, 0);
        if (ctx.error) break;
        if (continuation(ctx)) break;
    }
    ctx.flags &= static_cast<std::uint16_t>(~docflag::OVERFLOW);
}

}  // namespace

// --- Documents ------------------------------------------------------------------------

DocumentContext& DocumentProgress(DocumentContext& ctx) {
    StrMarkT m = StrMark();
    // Positions in ",PROGRESS,NONE": the empty first item is 1, PROGRESS is 2, NONE is 3; 0 means
    // not listed, which evaluates the mode as text.
    std::uint16_t mode = ListIndexOf(StrView(",PROGRESS,NONE"), ctx.progressMode, ',');
    ErrCode r = 0;
    if (mode == 3) {
        // NONE: nothing shown.
    } else if (mode == 2) {
        r = ProgressStep(0, 0, StrView(""));
    } else if (mode == 1 || ctx.progressMode.len == 0) {
        StrDesc text = StrView("");
        const std::uint16_t file = currentFile();
        if (DataFileCtrl* c = file ? controlBlock(file) : nullptr) {
            text = keyValue(file, c->currentKey);
            KeyFieldList fields;
            // A date-typed first key field shows its key formatted as a date.
            if (!text.isError() && keyFields(file, c->currentKey, fields) == 0 && fields.count &&
                fieldDef(file, fields.positions[0]).type == 'D')
                text = dateFormat(text, 2);
            if (text.isError()) text = StrView("");
        }
        r = ProgressStep(0, 0, StrTrim(text));
    } else {
        StrDesc text = evalText(ctx.progressMode);
        r = ProgressStep(0, 0, text.isError() ? StrView("") : text);
    }
    // Only the flag is set; `DocumentPrint` turns it into USERCANCELED at the end.
    if (r == err::USERCANCELED) ctx.flags |= docflag::CANCEL;
    StrRelease(m);
    return ctx;
}

// Resets the run state and prepares the first printable line. Each turn runs `overflow`,
// `listSection` or `printLine`. After an overflow, or a list that set one, it does not advance, so
// the same list line resumes.
ErrCode DocumentPrint(DocumentContext& ctx) {
    ctx.flags = 0;
    ctx.error = 0;
    ctx.resumeLine = 0;
    ctx.emptyOverflows = 0;
    ctx.currentLine = ctx.firstLine;
    DevicePublish(ctx.device, false);
    bool go = ctx.firstLine < ctx.endLine;
    if (!go) {
        ctx.flags |= docflag::END;
    } else {
        Prep p = prepare(ctx);
        if (p == Prep::Error) go = false;
        else if (p == Prep::Skip) go = advance(ctx);
    }
    for (std::uint32_t guard = 0; go && !ctx.error; ++guard) {
        // Caps the turns at 4,000,000 and reports LOOPFAILURE beyond that.
        if (guard > 4000000) {
            ctx.error = ErrorReport(ctx::NONE, err::LOOPFAILURE, ctx.definitionName);
            break;
        }
        const bool wasOverflow = ctx.flags & docflag::OVERFLOW;
        if (wasOverflow) overflow(ctx);
        else if (ctx.flags & docflag::LIST) listSection(ctx);
        else printLine(ctx, 0);
        if (ctx.error) break;
        if (wasOverflow || (ctx.flags & docflag::OVERFLOW)) continue;
        if (!advance(ctx)) break;
        if (ctx.flags & (docflag::END | docflag::CANCEL)) break;
    }
    if (!ctx.error) {
        if (ctx.flags & docflag::CANCEL) ctx.error = err::USERCANCELED;
        else if (ErrCode e = DeviceLocate(ctx.device, 1, 1)) ctx.error = e;
    }
    return ctx.error;
}

}  // namespace rt
