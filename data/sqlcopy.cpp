#include "data/sqlcopy.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/environ.h"
#include "core/errors.h"
#include "core/errtext.h"
#include "core/files.h"
#include "core/lists.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/osname.h"
#include "core/paths.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "data/dictionary.h"
#include "data/sqlcond.h"
#include "data/sqlconn.h"
#include "data/sqldriver.h"
#include "lang/eval.h"
#include "lang/varstore.h"

namespace rt {
namespace {

constexpr int kPollMillis = 20;
constexpr std::size_t kChunk = 65536;
constexpr const char* kSavepoint = "trendor_copy";

// ---- Local files -------------------------------------------------------------------

// An operating-system file descriptor closed on scope exit.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void adopt(int fd) {
        reset();
        fd_ = fd;
    }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    // Closes; false when the close reported a failure (a write not done).
    bool reset() {
        bool good = true;
        if (fd_ >= 0) good = ::close(fd_) == 0;
        fd_ = -1;
        return good;
    }

private:
    int fd_ = -1;
};

// The operating system's name of a runtime name; false when it cannot be mapped.
bool osName(StrDesc name, char (&out)[OSNAME_BYTES]) { return FileSystemName(name, out, sizeof out) == err::OK; }

int openRead(StrDesc name) {
    char os[OSNAME_BYTES];
    return osName(name, os) ? ::open(os, O_RDONLY | O_CLOEXEC) : -1;
}

bool writeAll(int fd, const char* data, std::size_t len) {
    while (len) {
        ssize_t n = ::write(fd, data, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

// True when both names reach the same existing file (a local folder that
// is the LAN folder itself).
bool sameFile(StrDesc a, StrDesc b) {
    char osA[OSNAME_BYTES], osB[OSNAME_BYTES];
    struct stat sa {}, sb {};
    if (!osName(a, osA) || !osName(b, osB)) return false;
    if (::stat(osA, &sa) != 0 || ::stat(osB, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

ssize_t readSome(int fd, char* buf, std::size_t cap) {
    for (;;) {
        ssize_t n = ::read(fd, buf, cap);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

// A file written beside its target (target + ".new") and renamed over it
// once complete and on disk; dropped when not committed.
class ReplacingFile {
public:
    explicit ReplacingFile(StrDesc target) {
        StrMarkT m = StrMark();
        StrDesc tmp = StrConcat(target, StrView(".new"));
        ok_ = !tmp.isError() && osName(target, target_) && osName(tmp, tmp_);
        StrRelease(m);
        if (ok_) fd_.adopt(::open(tmp_, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        ok_ = ok_ && fd_.ok();
    }
    ~ReplacingFile() {
        if (!done_ && fd_.ok()) {
            fd_.reset();
            ::unlink(tmp_);
        }
    }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    bool ok() const { return ok_; }
    // Rows arrive one by one: they are gathered into whole blocks.
    bool write(const char* data, std::size_t len) {
        if (!ok_) return false;
        if (used_ + len > sizeof buf_ && !flush()) return false;
        if (len >= sizeof buf_) return ok_ = writeAll(fd_.get(), data, len);
        std::memcpy(buf_ + used_, data, len);
        used_ += len;
        return true;
    }
    // Flushes the new file to disk and renames it over the target.
    bool commit() {
        if (!ok_ || !flush()) return false;
        bool good = ::fsync(fd_.get()) == 0;
        good = fd_.reset() && good;
        done_ = true;
        if (good && ::rename(tmp_, target_) == 0) return true;
        ::unlink(tmp_);
        return ok_ = false;
    }

private:
    bool flush() {
        if (used_ && ok_) ok_ = writeAll(fd_.get(), buf_, used_);
        used_ = 0;
        return ok_;
    }
    char buf_[kChunk];
    std::size_t used_ = 0;
    char target_[OSNAME_BYTES] = {};
    char tmp_[OSNAME_BYTES] = {};
    Fd fd_;
    bool ok_ = false;
    bool done_ = false;
};

// ---- Statements ------------------------------------------------------------------------


void waitReadable(PGconn* c) {
    pollfd p{PQsocket(c), POLLIN, 0};
    if (p.fd >= 0) poll(&p, 1, kPollMillis);
}

ErrCode callHook(HostHook hook, std::uint16_t phase) { return hook ? hook(StrView(""), phase, nullptr) : err::OK; }

// Reads whatever is left of the running exchange so the connection takes
// the next statement.
void drain(PGconn* c) {
    while (PGresult* r = PQgetResult(c)) {
        ExecStatusType st = PQresultStatus(r);
        PQclear(r);
        if (st == PGRES_COPY_IN) PQputCopyEnd(c, "stopped");
        if (st == PGRES_COPY_OUT) {
            char* buf = nullptr;
            while (PQgetCopyData(c, &buf, 0) > 0) PQfreemem(buf);
        }
    }
}

void cancelRunning(PGconn* c) {
    if (PGcancel* cancel = PQgetCancel(c)) {
        char buf[256];
        PQcancel(cancel, buf, sizeof buf);
        PQfreeCancel(cancel);
    }
}

// Waits until the next result can be read without blocking, calling the hook
// with phase 2 on every poll: 0, 162 when reading fails, or the hook's answer.
ErrCode waitResult(PGconn* c, HostHook hook) {
    while (PQisBusy(c)) {
        waitReadable(c);
        if (!PQconsumeInput(c)) return err::SQLERROR;
        if (ErrCode code = callHook(hook, 2)) return code;
    }
    return err::OK;
}

// Ends an exchange that failed or was stopped: the server is told to stop,
// what is left is read. A hook's answer is recorded as execute records it;
// 162 gets the server's message.
ErrCode abandon(PGconn* c, ErrCode code, StrDesc statement, const PGresult* r = nullptr) {
    StrMarkT m = StrMark();
    StrDesc message = StrView("");
    if (code == err::SQLERROR) {
        const char* text = r ? PQresultErrorMessage(r) : "";
        message = StrConcat(StrFromTerminated(text && *text ? text : PQerrorMessage(c)), StrView(""));
    }
    if (code != err::SQLERROR) cancelRunning(c);
    drain(c);
    if (code == err::SQLERROR)
        failStatement(code, message, statement);
    else
        ErrorRecordSet(1, ctx::SQLEXEC, code, 0);
    StrRelease(m);
    traceStatement(statement, code);
    return code;
}

// Sends a COPY statement and waits for the server to enter the copy state
// `want`: 0, or the code of the failure (already recorded and drained).
ErrCode copyStart(PGconn* c, StrDesc statement, ExecStatusType want, HostHook hook) {
    StrMarkT m = StrMark();
    StrDesc text = StrConcat(statement, StrChar('\0'));
    bool sent = !text.isError() && PQsendQuery(c, text.ptr);
    StrRelease(m);
    if (!sent) return abandon(c, err::SQLERROR, statement);
    callHook(hook, 0);
    if (ErrCode code = waitResult(c, hook)) return abandon(c, code, statement);
    PGresult* r = PQgetResult(c);
    ExecStatusType st = PQresultStatus(r);
    if (st == want) {
        PQclear(r);
        return err::OK;
    }
    ErrCode code = abandon(c, err::SQLERROR, statement, r);
    PQclear(r);
    return code;
}

// The last result of a finished copy: 0 when the command completed.
ErrCode copyFinish(PGconn* c, StrDesc statement, HostHook hook) {
    if (ErrCode code = waitResult(c, hook)) return abandon(c, code, statement);
    PGresult* r = PQgetResult(c);
    bool good = PQresultStatus(r) == PGRES_COMMAND_OK;
    ErrCode code = good ? err::OK : abandon(c, err::SQLERROR, statement, r);
    PQclear(r);
    if (good) {
        drain(c);
        callHook(hook, 1);
        traceStatement(statement, code);
    }
    return code;
}

PGconn* connectionOrFail(StrDesc statement) {
    PGconn* c = statementConnectionHandle();
    if (!c) {
        StrMarkT m = StrMark();
        failStatement(err::SQLERROR, MsgText(StrView("0021")), statement);
        StrRelease(m);
        traceStatement(statement, err::SQLERROR);
    }
    return c;
}

// `"table"` quoted as a name, and a statement around it (pushed).
StrDesc copyStatement(StrDesc table, const char* tail) {
    return StrConcatN({StrView("COPY "), quoteName(table), StrFromTerminated(tail)});
}

// ---- Transactions ------------------------------------------------------------------

struct Transaction {
    bool open = false;
    bool savepoint = false;
};
Transaction g_snapshot;

ErrCode transactionBegin(Transaction& t, const char* begin) {
    t = Transaction{};
    PGconn* c = statementConnectionHandle();
    t.savepoint = c && PQtransactionStatus(c) != PQTRANS_IDLE;
    StrMarkT m = StrMark();
    ErrCode code = t.savepoint ? run(StrConcat(StrView("SAVEPOINT "), StrFromTerminated(kSavepoint)))
                               : run(StrFromTerminated(begin));
    StrRelease(m);
    // A BEGIN stopped by the hook may still have reached the server: the
    // transaction it opened is rolled back like any other.
    t.open = code == err::OK || (!t.savepoint && c && PQtransactionStatus(c) != PQTRANS_IDLE);
    return code;
}

ErrCode transactionEnd(Transaction& t, bool ok) {
    if (!t.open) return err::OK;
    t.open = false;
    // The end is never stopped by the hook: a Cancel that stopped the copy
    // must not leave its transaction open.
    HostHook hook = nullptr;
    hookSet(hook::SQLPROGRESS, nullptr, &hook);
    StrMarkT m = StrMark();
    StrDesc name = StrFromTerminated(kSavepoint);
    ErrCode code;
    if (t.savepoint) {
        code = ok ? run(StrConcat(StrView("RELEASE SAVEPOINT "), name))
                  : run(StrConcat(StrView("ROLLBACK TO SAVEPOINT "), name));
        if (!ok && code == err::OK) code = run(StrConcat(StrView("RELEASE SAVEPOINT "), name));
    } else {
        code = run(StrView(ok ? "COMMIT;" : "ROLLBACK;"));
    }
    StrRelease(m);
    hookSet(hook::SQLPROGRESS, hook);
    return code;
}

// Runs `fill` after emptying the table, in one transaction: committed when
// both worked, rolled back otherwise (the first failure is the result).
template <class Fill>
ErrCode replaceRows(StrDesc table, Fill fill) {
    Transaction t;
    ErrCode code = transactionBegin(t, "BEGIN;");
    if (code == err::OK) {
        StrMarkT m = StrMark();
        code = run(StrConcatN({StrView("DELETE FROM ONLY "), quoteName(table), StrView(";")}));
        StrRelease(m);
    }
    if (code == err::OK) code = fill();
    ErrCode end = transactionEnd(t, code == err::OK);
    return code ? code : end;
}

// ---- Server paths ------------------------------------------------------------------

// The entries of the server paths file, one per ";" item (pushed, "" when none).
StrDesc serverPathsText() {
    StrDesc name = StrFromTerminated(SERVER_PATHS_FILE);
    if (FileAbsent(name)) return StrView("");
    StrMarkT m = StrMark();
    StrDesc text = FileLoadText(name, StrView(";"));
    if (text.isError()) {
        StrRelease(m);
        return StrView("");
    }
    return StrReturn(m, text);
}

// The name of an entry ("name=value"), trimmed (a view).
StrDesc entryName(StrDesc entry) {
    std::uint16_t at = StrFindAny(entry, StrView("=:"), false);
    return StrTrim(at == 0xFFFF || at >= entry.len ? entry : StrMid(entry, 0, at));
}

// A name the language can assign a string to: a letter, then letters,
// digits, '_' or '.', then '$'.
bool plainVariableName(StrDesc name) {
    std::string_view v = name.view();
    if (v.size() < 2 || v.back() != '$') return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(v[0])) return false;
    for (char c : v.substr(1, v.size() - 2))
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '.') return false;
    return true;
}

bool sameName(StrDesc a, StrDesc b) {
    StrMarkT m = StrMark();
    bool same = StrLower(a).view() == StrLower(b).view();
    StrRelease(m);
    return same;
}

}  // namespace

// ---- Server paths ------------------------------------------------------------------

StrDesc serverPathsHost() {
    StrMarkT m = StrMark();
    StrDesc host = StrUnquote(StrTrim(ListItem(EnvGet(envstr::DATABASE), ',', 1)));
    return StrReturn(m, StrLower(host));
}

StrDesc serverPathsRead(StrDesc host) {
    if (host.isError()) return host;
    StrMarkT m = StrMark();
    StrDesc text = serverPathsText();
    if (!text.len || !host.len) return StrReturn(m, StrView(""));
    StrDesc set = StrReplaceAll(text, StrView(";"), StrView(":"), true);
    StrDesc key = StrConcat(StrLower(host), StrView("$"));
    StrDesc value = set.isError() || key.isError() ? StrView("") : KeyValueFind(set, key, 3);
    return StrReturn(m, value.isError() ? StrView("") : value);
}

ErrCode serverPathsStore(StrDesc host, StrDesc serverFolder, StrDesc lanFolder) {
    for (StrDesc v : {host, serverFolder, lanFolder})
        if (v.isError()) return StrError(v);
    if (!host.len) return ErrorDetail(err::BADINPUTDATA, StrFromTerminated(SERVER_PATHS_FILE));
    // The paths stand between apostrophes inside a value between double quotes.
    for (StrDesc v : {serverFolder, lanFolder})
        if (StrFindAny(v, StrView("'\""), true) != 0xFFFF) return ErrorDetail(err::BADINPUTDATA, v);
    StrMarkT m = StrMark();
    StrDesc name = StrConcat(StrLower(host), StrView("$"));
    StrDesc content = StrConcatN({name, StrView("=\"'"), serverFolder, StrView("','"), lanFolder, StrView("'\"")});
    StrDesc old = serverPathsText();
    std::uint16_t n = ListCount(old, ';');
    for (std::uint16_t i = 1; i <= n && !content.isError(); ++i) {
        StrDesc entry = StrTrim(ListItem(old, ';', i));
        if (!entry.len || sameName(entryName(entry), name)) continue;
        content = StrConcatN({content, StrView(";"), entry});
    }
    if (content.isError()) {
        StrRelease(m);
        return StrError(content);
    }
    ErrCode code = FileStoreChecked(StrFromTerminated(SERVER_PATHS_FILE), FILE_REPLACE, content.ptr, content.len);
    if (code == err::OK) {
        // Entries named after hosts that are no variable names (an address,
        // a socket folder) are stored but not evaluated.
        std::uint16_t count = ListCount(content, ';');
        for (std::uint16_t i = 1; i <= count; ++i) {
            StrDesc entry = StrTrim(ListItem(content, ';', i));
            if (plainVariableName(entryName(entry))) evalErrors(entry);
        }
    }
    StrRelease(m);
    return code;
}

// ---- Files -------------------------------------------------------------------------

bool fileCopyReplacing(StrDesc from, StrDesc to) {
    if (from.isError() || to.isError() || !from.len || !to.len) return false;
    Fd in(openRead(from));
    if (!in.ok()) return false;
    ReplacingFile out(to);
    static char buf[kChunk];
    for (;;) {
        ssize_t n = readSome(in.get(), buf, sizeof buf);
        if (n < 0) return false;
        if (n == 0) break;
        if (!out.write(buf, static_cast<std::size_t>(n))) return false;
    }
    return out.commit();
}

// ---- Copies through the connection ---------------------------------------------

ErrCode copyTableToFile(StrDesc table, StrDesc file) {
    if (table.isError()) return StrError(table);
    if (file.isError()) return StrError(file);
    StrMarkT m = StrMark();
    StrDesc statement = copyStatement(table, " TO STDOUT;");
    if (statement.isError()) return StrError(statement);
    PGconn* c = connectionOrFail(statement);
    if (!c) {
        StrRelease(m);
        return err::SQLERROR;
    }
    ReplacingFile out(file);
    if (!out.ok()) {
        ErrorReport(ctx::Streams, err::FILEIO, file);
        StrRelease(m);
        return err::FILEIO;
    }
    HostHook hook = hookGet(hook::SQLPROGRESS);
    ErrCode code = copyStart(c, statement, PGRES_COPY_OUT, hook);
    bool written = true;
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastPoll = Clock::now();
    std::uint64_t rows = 0;
    while (code == err::OK) {
        char* buf = nullptr;
        int n = PQgetCopyData(c, &buf, 1);
        if (n > 0) {
            written = written && out.write(buf, static_cast<std::size_t>(n));
            PQfreemem(buf);
            // Rows may flow without a pause for a long time: the hook still
            // gets its polls, about as often as while waiting.
            if (hook && ++rows % 256 == 0 && Clock::now() - lastPoll >= std::chrono::milliseconds(kPollMillis)) {
                lastPoll = Clock::now();
                if (ErrCode stop = callHook(hook, 2)) code = abandon(c, stop, statement);
            }
        } else if (n == 0) {
            lastPoll = Clock::now();
            waitReadable(c);
            if (!PQconsumeInput(c))
                code = abandon(c, err::SQLERROR, statement);
            else if (ErrCode stop = callHook(hook, 2))
                code = abandon(c, stop, statement);
        } else {
            // -1: the rows are complete; -2: the copy failed (the result tells).
            code = copyFinish(c, statement, hook);
            break;
        }
    }
    if (code == err::OK && !(written && out.commit())) code = ErrorReport(ctx::Streams, err::FILEIO, file);
    StrRelease(m);
    return code;
}

ErrCode copyTableFromFile(StrDesc table, StrDesc file) {
    if (table.isError()) return StrError(table);
    if (file.isError()) return StrError(file);
    Fd in(openRead(file));
    if (!in.ok()) return ErrorReport(ctx::Streams, err::FILENOTFOUND, file);
    return replaceRows(table, [&]() -> ErrCode {
        StrMarkT m = StrMark();
        StrDesc statement = copyStatement(table, " FROM STDIN;");
        if (statement.isError()) return StrError(statement);
        PGconn* c = connectionOrFail(statement);
        if (!c) {
            StrRelease(m);
            return err::SQLERROR;
        }
        HostHook hook = hookGet(hook::SQLPROGRESS);
        ErrCode code = copyStart(c, statement, PGRES_COPY_IN, hook);
        static char buf[kChunk];
        while (code == err::OK) {
            ssize_t n = readSome(in.get(), buf, sizeof buf);
            if (n == 0) break;
            if (n < 0) {
                // The server is told the copy failed: nothing of it stays.
                PQputCopyEnd(c, "the backup file cannot be read");
                drain(c);
                traceStatement(statement, err::DISKREADERROR);
                code = ErrorReport(ctx::Streams, err::DISKREADERROR, file);
            } else if (PQputCopyData(c, buf, static_cast<int>(n)) != 1) {
                code = abandon(c, err::SQLERROR, statement);
            } else if (ErrCode stop = callHook(hook, 2)) {
                PQputCopyEnd(c, "stopped by the user");
                code = abandon(c, stop, statement);
            }
        }
        if (code == err::OK) {
            if (PQputCopyEnd(c, nullptr) != 1)
                code = abandon(c, err::SQLERROR, statement);
            else
                code = copyFinish(c, statement, hook);
        }
        StrRelease(m);
        return code;
    });
}

// ---- One table -------------------------------------------------------------------

ErrCode copyTableWith(std::uint16_t index, StrDesc paths, StrDesc localFolder, std::uint16_t direction,
                      CopyStep step) {
    if (paths.isError()) return StrError(paths);
    if (localFolder.isError()) return StrError(localFolder);
    if (!paths.len) return ErrorDetail(err::BADINPUTDATA, StrFromTerminated(SERVER_PATHS_FILE));
    if (direction > copydir::RESTORE) return err::BADINPUTDATA;
    StrMarkT m = StrMark();
    StrDesc list = tableList();
    if (list.isError()) return StrError(StrReturn(m, list));
    StrDesc table = ListItem(list, ',', index);
    if (index == 0 || !table.len) {
        StrRelease(m);
        return ErrorDetail(err::BADINPUTDATA, list);
    }
    const bool restore = direction == copydir::RESTORE;
    StrDesc serverFolder = StrUnquote(StrTrim(ListItem(paths, ',', 1)));
    StrDesc lanFolder = StrUnquote(StrTrim(ListItem(paths, ',', 2)));
    StrDesc local = localFolder.len ? PathJoin(localFolder, table) : StrView("");
    auto done = [&](ErrCode code) {
        StrRelease(m);
        return code;
    };
    auto stepped = [&]() -> ErrCode { return step ? step() : err::OK; };

    if (!serverFolder.len) {
        // Straight between the local file and the connection.
        if (!local.len) return done(ErrorDetail(err::BADINPUTDATA, table));
        if (local.isError()) return done(StrError(local));
        if (restore && FileAbsent(local)) return done(ErrorReport(ctx::Streams, err::FILENOTFOUND, local));
        if (ErrCode code = stepped()) return done(code);
        return done(restore ? copyTableFromFile(table, local) : copyTableToFile(table, local));
    }

    // The server file as the server names it; the same file seen from here.
    StrDesc serverFile = StrConcatN({serverFolder, StrView("/"), table});
    StrDesc lanFile = lanFolder.len ? PathJoin(lanFolder, table) : StrView("");
    for (StrDesc v : {serverFile, lanFile, local})
        if (v.isError()) return done(StrError(v));
    if (restore) {
        if (!local.len) return done(ErrorDetail(err::BADINPUTDATA, table));
        // A file chosen in the LAN folder itself is already where the server
        // reads it (deleting "the old LAN file" would delete it).
        bool inPlace = lanFile.len && sameFile(local, lanFile);
        if (lanFile.len && !inPlace) FileDelete(lanFile);
        if (!inPlace && !fileCopyReplacing(local, lanFile))
            return done(ErrorReport(ctx::Streams, err::PERMISSIONDENIED, lanFile.len ? lanFile : local));
        return done(replaceRows(table, [&]() -> ErrCode {
            if (ErrCode code = stepped()) return code;
            StrMarkT mm = StrMark();
            ErrCode code = run(StrConcatN(
                {StrView("COPY "), quoteName(table), StrView(" FROM "), quoteLiteral(serverFile), StrView(";")}));
            StrRelease(mm);
            return code;
        }));
    }
    if (ErrCode code = stepped()) return done(code);
    // A file left by a restore belongs to this workstation's user, whom the
    // server may not be allowed to overwrite: the server writes a new one.
    bool inPlace = lanFile.len && local.len && sameFile(local, lanFile);
    if (lanFile.len) FileDelete(lanFile);
    StrDesc statement = StrConcatN({StrView("COPY "), quoteName(table), StrView(" TO "), quoteLiteral(serverFile), StrView(";")});
    if (ErrCode code = run(statement)) return done(code);
    if (!lanFile.len) {
        // The server has the copy; nothing reached this workstation.
        ErrorDetail(err::GENERIC, MsgText(StrView("0121")));
        ErrorShow(err::GENERIC);
        return done(err::GENERIC);
    }
    if (local.len && !inPlace && !fileCopyReplacing(lanFile, local))
        return done(ErrorReport(ctx::Streams, err::PERMISSIONDENIED, lanFile));
    return done(err::OK);
}

// ---- Snapshot ------------------------------------------------------------------------

ErrCode copySnapshotBegin() {
    return transactionBegin(g_snapshot, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY;");
}

ErrCode copySnapshotEnd(bool ok) { return transactionEnd(g_snapshot, ok); }

// ---- Reindex -------------------------------------------------------------------------

ErrCode reindexTable(std::uint16_t table, CopyStep step) {
    StrMarkT m = StrMark();
    StrDesc name = tableName(table);
    if (name.isError() || !name.len) {
        StrRelease(m);
        return ErrorDetail(err::BADINPUTDATA, StrView("Reorg"));
    }
    auto stepped = [&]() -> ErrCode { return step ? step() : err::OK; };
    auto counted = [&]() { return countWhere(table, 0, StrView(""), StrView(""), StrView("")); };
    // A count that cannot be had was reported by execute.
    auto failed = []() { return err::SQLERROR; };
    ErrCode code = err::OK;
    std::uint32_t before = counted();
    if (before == COUNT_FAILED) code = failed();
    if (!code) code = stepped();
    StrDesc statement = StrConcatN({StrView("REINDEX TABLE "), quoteName(name), StrView(";")});
    for (int i = 0; i < 2 && !code; ++i) {
        code = run(statement);
        if (!code) code = stepped();
    }
    if (!code) {
        std::uint32_t after = counted();
        if (after == COUNT_FAILED) {
            code = failed();
        } else if (after != before) {
            StrDesc detail = StrFormat(200, MsgText(StrView("0101")), static_cast<std::int64_t>(after), name);
            code = ErrorReport(ctx::SQLEXEC, err::INTERNALERROR, detail.isError() ? name : detail);
        }
    }
    if (!code) code = stepped();
    StrRelease(m);
    return code;
}

}  // namespace rt
