/*
 * Connects the data-file layer to the expression evaluator and the built-in functions by filling
 * the hook tables in dataFileBind; dataFilesShutdown closes the files and installs empty tables
 * again. Each function wrapper first resolves its file argument with argFile. An argument error is
 * the wrapper's own result, while the outcome of the data operation goes back through `status`, so
 * a navigation status such as 2 is not taken for an error.
 */
#include "datafile/dfbind.h"

#include "core/errors.h"
#include "core/strarea.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "data/dictionary.h"
#include "data/sqldriver.h"
#include "datafile/datafile.h"
#include "datafile/filesets.h"
#include "datafile/relations.h"
#include "datafile/verbs.h"
#include "lang/eval.h"
#include "lang/funcs.h"
#include "lang/varstore.h"

namespace rt {
namespace {

// The file a function argument names: absent, 0 or out of range the current
// file; a text a table name (or number). 0 with 161 recorded when none.
std::uint16_t argFile(const DataFileRef& r, ErrCode& e) {
    std::uint16_t f = 0;
    e = err::OK;
    // A blank name counts as absent and falls through to the number path, which means the current
    // file.
    if (r.given && r.isText && StrTrim(r.name).len) {
        f = tableNumber(StrTrim(r.name));
        if (f == 0 || f > tableCount()) {
            e = ErrorReport(ctx::DataFile, err::FILEOUTBOUND, r.name);
            return 0;
        }
        return f;
    }
    // Numbers outside 1..0xFFFF count as 0. A number above tableCount is not reported: fileResolve
    // replaces it with the current file.
    if (r.given && !r.isText && r.number > 0 && r.number <= 0xFFFF) f = static_cast<std::uint16_t>(r.number);
    f = fileResolve(f);
    if (!f) {
        // With no file at all, the error is recorded without a reported detail text.
        ErrorRecordSet(1, ctx::DataFile, err::FILEOUTBOUND, 0);
        e = err::FILEOUTBOUND;
    }
    return f;
}

ErrCode fnFind(DataFileRef file, StrDesc key, std::uint16_t keyNo, std::uint16_t flags, std::int64_t& status) {
    ErrCode e;
    std::uint16_t f = argFile(file, e);
    if (e) return e;
    status = fileFind(f, key, keyNo, flags);
    return err::OK;
}

ErrCode fnLocate(DataFileRef file, StrDesc verb, std::int64_t& status) {
    ErrCode e;
    std::uint16_t f = argFile(file, e);
    if (e) return e;
    // A blank verb steps to the next record ("NXT").
    status = navigateVerb(f, StrTrim(verb).len ? verb : StrView("NXT"));
    return err::OK;
}

ErrCode fnRelate(DataFileRef file, DataFileRef related, std::uint16_t relation, std::uint16_t flags,
                 StrDesc expression, std::int64_t& status) {
    ErrCode e;
    std::uint16_t f = argFile(file, e);
    if (e) return e;
    std::uint16_t t = argFile(related, e);
    // The related file is resolved only after the first succeeded, so only the first bad argument
    // is recorded.
    if (e) return e;
    status = relationalRead(f, t, relation, flags, expression);
    return err::OK;
}

ErrCode fnKey(DataFileRef file, std::uint16_t keyNo, std::uint16_t buffer, std::uint16_t segments) {
    ErrCode e;
    std::uint16_t f = argFile(file, e);
    // A bad file or a buffer that cannot be made gives the empty text, not an error.
    if (e || fileReady(f)) return StrPush(StrView(""));
    DataFileCtrl* c = controlBlock(f);
    // Key 0 and 0xFFFF both mean the control block's current key.
    std::uint16_t key = keyNo == 0 || keyNo == 0xFFFF ? c->currentKey : keyNo;
    StrMarkT m = StrMark();
    StrDesc v = keyValue(f, key, buffer == copy::ASREAD ? copy::ASREAD : copy::WORKING);
    if (v.isError()) {
        StrRelease(m);
        return StrError(v);
    }
    // Segments 0 asks keyLength with 0xFFFF. The pushed value is cut to that length, but never
    // beyond the key text itself.
    std::uint16_t n = keyLength(f, key, segments == 0 ? 0xFFFF : segments);
    return StrError(StrReturn(m, StrDesc{v.ptr, static_cast<std::uint16_t>(n < v.len ? n : v.len)}));
}

ErrCode fnLastStatus(DataFileRef file, std::int64_t& status) {
    ErrCode e;
    std::uint16_t f = argFile(file, e);
    if (e) return e;
    status = controlBlock(f)->lastStatus;
    return err::OK;
}

// A table the server cannot count (renamed, dropped, connection lost) is an
// error, not an empty table: the failure of the statement is recorded.
bool fnRecordCount(StrDesc name, std::int64_t& count, ErrCode& failed) {
    StrDesc t = StrTrim(name);
    // Returning false means the name is not treated as a table: an empty name, one whose first
    // byte is 64 or less, or an unknown table.
    if (t.len == 0 || static_cast<unsigned char>(t.ptr[0]) <= 64) return false;
    std::uint16_t f = tableNumber(t);
    if (f == 0 || f > tableCount()) return false;
    std::uint32_t n = countRows(f, 0, StrView(""), StrView(""), StrView(""));
    // On failure `count` is left as the caller had it; only `failed` is set.
    if (n == COUNT_FAILED) failed = err::SQLERROR;
    else count = n;
    return true;
}

ErrCode fnFieldText(StrDesc reference, std::uint16_t mode) {
    return fieldRefText(reference, mode == 2 ? copy::ASREAD : copy::WORKING);
}

ErrCode fnSelectSet(StrDesc name, std::int64_t& status) {
    std::uint16_t st = selectFileSet(name);
    // Results of 128 or more are errors of the function call; smaller ones are statuses.
    if (st >= 128) return st;
    status = st;
    return err::OK;
}

}  // namespace

void dataFileBind() {
    FieldAccess access;
    access.read = &fieldRefRead;
    access.write = &fieldRefWrite;
    access.readRemembered = &fieldRefReadRemembered;
    evalSetFieldAccess(access);
    DataFileFuncs funcs;
    funcs.find = &fnFind;
    funcs.locate = &fnLocate;
    funcs.relate = &fnRelate;
    funcs.key = &fnKey;
    funcs.lastStatus = &fnLastStatus;
    funcs.recordCount = &fnRecordCount;
    funcs.fieldText = &fnFieldText;
    funcs.selectSet = &fnSelectSet;
    funcSetDataFiles(funcs);
}

void dataFilesShutdown() {
    // The per-table work needs the string areas; the closes are bounded by DICT_TABLES as well as
    // by tableCount.
    if (AreaReady()) {
        for (std::uint16_t t = 1; t <= tableCount() && t <= DICT_TABLES; ++t) closeFile(t);
        AreaTruncate(area::FILESETS, 0);
        recordBuffersClear();
    }
    // These always run, so the references and hook tables are cleared even when the areas were
    // never made.
    fileSetsReset();
    fieldRefForget();
    evalSetFieldAccess(FieldAccess{});
    funcSetDataFiles(DataFileFuncs{});
}

}  // namespace rt
