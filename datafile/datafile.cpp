/*
 * Gives the language its view of data files: which file is current, opening and closing, reading
 * and writing fields, spreading text over key fields, and resolving 'FIELD{FILE}' references.
 * Reference texts are parsed by fieldRefer and kept in a 32-entry ring, checked against two
 * counters: g_refGeneration (advanced by fieldRefForget) and recordGeneration(), plus the current
 * file. fieldRefReadRemembered keeps the same stamps in a caller-owned memo, so a repeated read
 * can skip the text lookup. Text results go on the string stack, and functions that push working
 * values return only their own result above the caller's mark.
 */
#include "datafile/datafile.h"

#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "core/files.h"
#include "core/strarea.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "data/dictionary.h"
#include "data/record.h"
#include "data/sqlmulti.h"
#include "datafile/scan.h"
#include "datafile/verbs.h"
#include "lang/dates.h"
#include "lang/masks.h"
#include "lang/numbers.h"
#include "lang/varstore.h"

namespace rt {
namespace {

// A file number is valid only in 1..tableCount(); 0 is never valid.
bool validFile(std::uint16_t file) { return file >= 1 && file <= tableCount(); }

// An empty text does not count as all digits, so an empty part is never read as the number 0.
bool allDigits(StrDesc s) {
    if (s.len == 0) return false;
    for (std::uint16_t i = 0; i < s.len; ++i)
        if (s.ptr[i] < '0' || s.ptr[i] > '9') return false;
    return true;
}

// Accumulation stops once the value reaches 0x10000, which keeps it from overflowing. Any value
// that is too large still ends up above 0xFFFF, so callers can test for that: "700000" stops at
// 70000.
std::uint32_t decimalValue(StrDesc s) {
    std::uint32_t v = 0;
    for (std::uint16_t i = 0; i < s.len && v < 0x10000; ++i) v = v * 10 + static_cast<std::uint32_t>(s.ptr[i] - '0');
    return v;
}

// Texts of different lengths never match; otherwise each byte is compared after CharUpper.
bool sameIgnoringCase(StrDesc a, StrDesc b) {
    if (a.len != b.len) return false;
    for (std::uint16_t i = 0; i < a.len; ++i)
        if (CharUpper(a.ptr[i]) != CharUpper(b.ptr[i])) return false;
    return true;
}

// Remembered references: a reference text evaluated again (a scan condition,
// a report total) resolves without searching the name lists. An entry is
// valid for the current file it was made under, until a table is defined or
// removed (fields are only ever added, which leaves resolved references as
// they are).
struct RefCacheEntry {
    // Holds up to 40 bytes; longer references are never remembered or looked up.
    char text[40];
    std::uint8_t len = 0;
    std::uint16_t current = 0;
    std::uint32_t generation = 0, records = 0;
    FieldRef ref;
};
// Ring size. g_refNext picks the entry to overwrite in turn, so the oldest entry is replaced
// first.
constexpr std::size_t REFCACHE = 32;
RefCacheEntry g_refCache[REFCACHE];
std::size_t g_refNext = 0;
// Starts at 1 so that the zero-initialised entries (generation 0) can never match.
std::uint32_t g_refGeneration = 1;

// An entry hits only when its length, both generations, its current file and its text all match.
// The returned pointer points into the ring, so it must be copied before the next refRemember.
const FieldRef* refCached(StrDesc ref, std::uint16_t current) {
    if (ref.len > sizeof(RefCacheEntry::text)) return nullptr;
    std::uint32_t records = recordGeneration();
    for (const RefCacheEntry& e : g_refCache)
        if (e.len == ref.len && e.generation == g_refGeneration && e.records == records && e.current == current &&
            std::memcmp(e.text, ref.ptr, ref.len) == 0)
            return &e.ref;
    return nullptr;
}

void refRemember(StrDesc ref, std::uint16_t current, const FieldRef& out) {
    if (ref.len > sizeof(RefCacheEntry::text)) return;
    RefCacheEntry& e = g_refCache[g_refNext];
    g_refNext = (g_refNext + 1) % REFCACHE;
    std::memcpy(e.text, ref.ptr, ref.len);
    e.len = static_cast<std::uint8_t>(ref.len);
    e.current = current;
    e.generation = g_refGeneration;
    e.records = recordGeneration();
    e.ref = out;
}

// An N field holding "D<integer>" after its blanks.
bool codedField(StrDesc stored) {
    // Leading blanks are skipped. A field of only blanks is not coded.
    std::uint16_t i = StrLeadingSpaces(stored);
    return i < stored.len && stored.ptr[i] == 'D';
}

// The integer of an N field stored as "D<integer>": the integer combined
// with 10 by exclusive-or (pushed).
StrDesc codedInteger(StrDesc stored, std::uint16_t at) {
    // `at` is the position of the 'D'. Blanks after it and one '-' are skipped, then digits are
    // read until a non-digit or until the value reaches 10^14. Examples: "D12" gives 12^10 = 6,
    // and "D-3" gives -3^10 = -9.
    long long v = 0;
    bool neg = false;
    std::uint16_t i = static_cast<std::uint16_t>(at + 1);
    while (i < stored.len && stored.ptr[i] == ' ') ++i;
    if (i < stored.len && stored.ptr[i] == '-') {
        neg = true;
        ++i;
    }
    for (; i < stored.len && stored.ptr[i] >= '0' && stored.ptr[i] <= '9' && v < 100000000000000LL; ++i)
        v = v * 10 + (stored.ptr[i] - '0');
    if (neg) v = -v;
    v ^= 10;
    char buf[24];
    int n = std::snprintf(buf, sizeof buf, "%lld", v);
    // A failed push comes back as an error value instead of a number.
    if (ErrCode e = StrPush(StrMake(buf, static_cast<std::size_t>(n)))) return StrErrorValue(e);
    return StrTop();
}

}  // namespace

// ---- Current file ----------------------------------------------------------------------

void setCurrentFile(std::uint16_t file) {
    if (validFile(file)) sysSet(SysVar::CURFIL, static_cast<std::int16_t>(file));
}

std::uint16_t currentFile() {
    // A negative _CURFIL reads as 0, the same as no current file.
    std::int16_t f = sysGet(SysVar::CURFIL);
    return f > 0 ? static_cast<std::uint16_t>(f) : 0;
}

std::uint16_t fileResolve(std::uint16_t file) {
    if (validFile(file)) return file;
    std::uint16_t c = currentFile();
    return validFile(c) ? c : 0;
}

ErrCode fileReady(std::uint16_t file) {
    if (!validFile(file)) return err::FILEOUTBOUND;
    // A working copy that can be had means the buffer already exists.
    if (!recordCopy(file, copy::WORKING).isError()) return err::OK;
    // An entry that exists but gives no working copy (for example, one of the wrong length) is
    // reported. Only an absent or empty entry counts as never made, and only that case gets a
    // blank buffer from recordInit.
    StrDesc entry = static_cast<std::uint16_t>(file - 1) < AreaCount(area::RECORDS)
                        ? AreaGet(area::RECORDS, static_cast<std::uint16_t>(file - 1))
                        : StrView("");
    if (entry.isError() || entry.len != 0) return ErrorReport(ctx::DataFile, err::FILENOTINIT, tableName(file));
    return recordInit(file);
}

// ---- Opening and closing -------------------------------------------------------------------

ErrCode openFile(std::uint16_t file, std::uint16_t flags) {
    if (!validFile(file)) return ErrorReport(ctx::DataFile, err::FILEOUTBOUND, tableName(file));
    // Closing first releases any multi-read, scan pages and disk handle left by an earlier
    // opening.
    closeFile(file);
    if (ErrCode e = recordInit(file)) return e;
    DataFileCtrl* c = controlBlock(file);
    // Only the low byte is kept, so the flag values must stay below 256.
    c->openFlags = static_cast<std::uint16_t>(flags & 0xFF);
    if (!(flags & openflag::READFIRST)) return err::OK;
    std::uint16_t st = readStep(file, verbCode(StrView("TOP")), StrView(""));
    // Retried once only. The _SYSCOMPAT bit stays set afterwards, so every later read of the run
    // uses the server's NULL order too.
    if (st == err::SQLERROR && !sysTest(SysVar::SYSCOMPAT, 1)) {
        ErrorDetailClear();
        sysFlag(SysVar::SYSCOMPAT, 1, true);
        st = readStep(file, verbCode(StrView("TOP")), StrView(""));
    }
    return st;
}

void closeFile(std::uint16_t file) {
    DataFileCtrl* c = validFile(file) ? controlBlock(file) : nullptr;
    if (!c) return;
    // The multi-read holds a result slot of its own, so it is ended before the control block is
    // reset.
    if (c->multiSlot >= 0) endMultiRead(file);
    scanReleaseAll(file);
    if (c->diskHandle >= 0) FileClose(static_cast<std::uint16_t>(c->diskHandle));
    // resetControlBlock would clear the relational-update base, so it is saved here and put back.
    std::int16_t relup = c->relupBase;
    resetControlBlock(file);
    // The relational-update entries stay loaded in their table for the run.
    c->relupBase = relup;
}

// ---- Fields ------------------------------------------------------------------------------------

StrDesc fieldValue(std::uint16_t file, std::uint16_t field) {
    StrMarkT m = StrMark();
    FieldDef f;
    StrDesc stored = fieldSlice(file, field, copy::WORKING, &f);
    // Only FILENOTINIT triggers making the buffer and one more read of the slice. Every other
    // error value is returned as it is.
    if (stored.isError() && StrError(stored) == err::FILENOTINIT) {
        if (ErrCode e = fileReady(file)) return StrErrorValue(e);
        stored = fieldSlice(file, field, copy::WORKING, &f);
    }
    if (stored.isError()) return stored;
    // StrReturn puts the rewritten value at the mark and drops whatever was pushed above it.
    if (f.type == 'F' && dateSixApplies(f.type, f.length)) return StrReturn(m, dateSixRead(stored));
    // Only an N field is checked for the "D<integer>" coding; a 'D' in any other type is stored
    // text.
    if (f.type == 'N') {
        std::uint16_t i = 0;
        while (i < stored.len && stored.ptr[i] == ' ') ++i;
        if (i < stored.len && stored.ptr[i] == 'D') return StrReturn(m, codedInteger(stored, i));
    }
    ErrCode e = StrPush(stored);
    return e ? StrErrorValue(e) : StrTop();
}

ErrCode setKeyFields(std::uint16_t file, std::uint16_t key, StrDesc text) {
    if (text.isError()) return StrError(text);
    KeyFieldList F;
    if (ErrCode e = keyFields(file, key, F)) return e;
    StrMarkT m = StrMark();
    // The text may lie in the record buffer: work on a copy.
    if (ErrCode e = StrPush(text)) return e;
    StrDesc t = StrTop();
    std::uint16_t at = 0;
    ErrCode e = err::OK;
    // Each key field takes its width or what is left of the text, whichever is less. With widths 3
    // and 5, "ABCDEF" gives "ABC" and then "DEF". Text beyond the last field is ignored, and the
    // first setField error stops the loop.
    for (std::uint16_t i = 0; i < F.count && at < t.len && !e; ++i) {
        FieldDef f = fieldDef(file, F.positions[i]);
        std::uint16_t n = static_cast<std::uint16_t>(t.len - at < f.length ? t.len - at : f.length);
        e = setField(file, F.positions[i], StrDesc{t.ptr + at, n});
        at = static_cast<std::uint16_t>(at + n);
    }
    StrRelease(m);
    return e;
}

ErrCode fieldRefer(StrDesc ref, FieldRef& out) {
    if (ref.isError()) return StrError(ref);
    std::uint16_t current = currentFile();
    // The cache key includes the current file, even when the reference names its file explicitly.
    if (const FieldRef* hit = refCached(ref, current)) {
        out = *hit;
        return err::OK;
    }
    StrMarkT m = StrMark();
    std::uint16_t open = 0;
    while (open < ref.len && ref.ptr[open] != '{') ++open;
    std::uint16_t close = open;
    while (close < ref.len && ref.ptr[close] != '}') ++close;
    if (open >= ref.len || close >= ref.len) {
        ErrCode e = ErrorReport(ctx::DataFile, err::SINTAXERROR, ref);
        StrRelease(m);
        return e;
    }
    StrDesc fieldPart{ref.ptr, open};
    StrDesc filePart{ref.ptr + open + 1, static_cast<std::uint16_t>(close - open - 1)};
    std::uint16_t file = 0;
    // An empty file part with no current file fails the validity check below as FILEOUTBOUND.
    if (filePart.len == 0) file = current;
    else if (allDigits(filePart)) file = static_cast<std::uint16_t>(decimalValue(filePart) > 0xFFFF ? 0 : decimalValue(filePart));
    else file = tableNumber(filePart);
    if (!validFile(file)) {
        ErrCode e = ErrorReport(ctx::DataFile, err::FILEOUTBOUND, ref);
        StrRelease(m);
        return e;
    }
    std::uint16_t field = DICT_NOFIELD;
    if (allDigits(fieldPart)) {
        std::uint32_t v = decimalValue(fieldPart);
        if (v == 0 || v > fieldCount(file)) {
            // The number in the detail is capped at 0xFFFF so that it fits the field-number
            // argument.
            ErrCode e = fieldRangeError(file, static_cast<std::uint16_t>(v > 0xFFFF ? 0xFFFF : v));
            StrRelease(m);
            return e;
        }
        field = static_cast<std::uint16_t>(v);
    } else {
        field = fieldPosition(file, fieldPart);
        // Runs only when the exact name search failed; the first field that matches ignoring case
        // wins.
        for (std::uint16_t i = 1; field == DICT_NOFIELD && i <= fieldCount(file); ++i)
            if (sameIgnoringCase(fieldName(file, i), fieldPart)) field = i;
        if (field == DICT_NOFIELD) {
            ErrCode e = ErrorReport(ctx::DataFile, err::DATAOUTBOUND, StrConcat(StrView("Field:"), ref));
            StrRelease(m);
            return e;
        }
    }
    out.file = file;
    out.field = field;
    out.type = fieldDef(file, field).type;
    // Only successful resolutions are remembered, so an error is reported again each time.
    refRemember(ref, current, out);
    StrRelease(m);
    return err::OK;
}

ErrCode fieldRefRead(StrDesc ref, char& type) {
    FieldRef r;
    if (ErrCode e = fieldRefer(ref, r)) return e;
    type = r.type;
    // fieldValue leaves its result directly above the caller's mark.
    return StrError(fieldValue(r.file, r.field));
}

ErrCode fieldRefReadRemembered(StrDesc ref, char& type, FieldMemo& memo, std::int64_t& number) {
    std::uint16_t current = currentFile();
    std::uint32_t records = recordGeneration();
    FieldRef r;
    // A memo with file 0 has never been filled. Any mismatch of the three stamps resolves the
    // reference again through fieldRefer and refills the memo.
    if (memo.file && memo.stamps[0] == g_refGeneration && memo.stamps[1] == records && memo.current == current) {
        r = FieldRef{memo.file, memo.field, memo.type};
    } else {
        if (ErrCode e = fieldRefer(ref, r)) return e;
        memo = FieldMemo{{g_refGeneration, records}, current, r.file, r.field, r.type};
    }
    type = r.type;
    // Non-numeric types push their text the same way fieldRefRead does.
    if (!(r.type == 'N' || r.type == 'L' || (r.type >= '1' && r.type <= '9'))) return StrError(fieldValue(r.file, r.field));
    // A number is read where it is stored, unless fieldValue would rewrite
    // it (an N field coded "D<integer>", a buffer still to be made).
    int decimals = numPrecision();
    FieldDef f;
    bool known = false;
    // `known` is set when a number was already remembered for this field and precision, so no
    // conversion is needed.
    StrDesc stored = fieldNumberSlice(r.file, r.field, decimals, f, number, known);
    if (known) return err::OK;
    if (!stored.isError() && !(f.type == 'N' && codedField(stored))) {
        number = textToNum(stored, decimals);
        fieldNumberRemember(r.file, r.field, decimals, number);
        return err::OK;
    }
    // The fallback value is pushed only to be converted; releasing to the mark leaves nothing
    // pushed.
    StrMarkT m = StrMark();
    StrDesc v = fieldValue(r.file, r.field);
    ErrCode e = StrError(v);
    if (!e) number = textToNum(v);
    StrRelease(m);
    return e;
}

ErrCode fieldRefWrite(StrDesc ref, StrDesc text) {
    FieldRef r;
    if (ErrCode e = fieldRefer(ref, r)) return e;
    if (ErrCode e = fileReady(r.file)) return e;
    // The number 0 reaches here as the empty text: a number field stores it
    // as 0, not blank (which the server would receive as NULL).
    if (!text.isError() && text.len == 0 && typeIsNumeric(r.type) && r.type != 'L') text = StrView("0");
    return setField(r.file, r.field, text);
}

ErrCode fieldRefText(StrDesc ref, std::uint16_t which) {
    FieldRef r;
    if (ErrCode e = fieldRefer(ref, r)) return e;
    if (ErrCode e = fileReady(r.file)) return e;
    // Any `which` other than the as-read copy selects the working copy.
    StrDesc v = fieldText(r.file, r.field, which == copy::ASREAD ? copy::ASREAD : copy::WORKING);
    if (v.isError()) return StrError(v);
    return StrPush(v);
}

// Advancing the generation invalidates every ring entry and every memo stamped before it.
void fieldRefForget() { ++g_refGeneration; }

}  // namespace rt
