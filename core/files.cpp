/*
 * Maps small handle numbers to C streams: slots 0 to 2 are stdin, stdout and stderr, and the rest
 * hold files opened by name. Reads take two forms: a counted block, or one line whose CR, LF or CR
 * LF end is consumed but not returned. Writes seek, go out in 512-byte pieces and are flushed at
 * once, so fstat gives the stream's size. By-name operations open, act and close through
 * OpenedFile, while whole-file stores write a temporary file beside the target and rename it over.
 * Failures append the name to the error detail under context Streams.
 */
#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "core/osname.h"
#include "core/strstack.h"

namespace rt {
namespace {

// The largest number of bytes one fread or fwrite call moves.
constexpr std::uint32_t kPiece = 512;
// Slots below this are the console streams. FileOpen never hands them out as files, and closing
// them does nothing.
constexpr std::uint16_t kFirstFileSlot = 3;
// When the bytes of a line read so far are exactly this one byte, it is dropped and the read goes
// on.
constexpr char kEofMark = 0x1A;

// ready is false until first use and again after FileCloseAll. slot holds the stream of each
// handle and is null when free.
struct HandleTable {
    bool ready = false;
    std::FILE* slot[FILE_HANDLES] = {};
};
HandleTable g_table;
// Counts temporary names within this process, so each attempt in replaceFile tries a fresh name.
std::uint32_t g_tempSerial = 0;

// Called by streamOf and FileOpen, so the console streams are in place before any handle is looked
// up.
void tableInit() {
    if (g_table.ready) return;
    for (auto& s : g_table.slot) s = nullptr;
    g_table.slot[0] = stdin;
    g_table.slot[1] = stdout;
    g_table.slot[2] = stderr;
    g_table.ready = true;
}

// The stream of a valid handle, null for a handle out of range or a free slot.
std::FILE* streamOf(std::uint16_t handle) {
    tableInit();
    return handle < FILE_HANDLES ? g_table.slot[handle] : nullptr;
}

bool isConsole(std::uint16_t handle) { return handle < kFirstFileSlot; }

bool nameUsable(StrDesc name) { return !name.isError() && name.len > 0 && name.len <= FILE_NAME_MAX; }

bool isConName(StrDesc name) { return !name.isError() && name.view() == "CON"; }

// Appends the name to the error detail and records the code with context
// Streams, unless the quiet bit is set. Returns the code.
ErrCode fail(ErrCode code, StrDesc name, std::uint16_t flags) {
    if (code >= 128 && !(flags & fileflag::QUIET)) ErrorReport(ctx::Streams, code, name, true);
    return code;
}

// Limits a value to 0..4294967295 so that sizes and positions fit the 32-bit interface.
std::uint32_t clamp32(long long v) {
    if (v < 0) return 0;
    return v > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

// Writes are flushed as they happen, so the descriptor's size is the stream's.
std::uint32_t streamSize(std::FILE* f) {
    struct stat st;
    return fstat(fileno(f), &st) == 0 ? clamp32(st.st_size) : 0;
}

std::uint32_t streamTell(std::FILE* f) {
    off_t p = ftello(f);
    return p < 0 ? 0 : clamp32(p);
}

// Opens with the mode text of the flags; without the read-only bit a missing
// file is created first (exclusively, so an existing file that merely refused
// the mode is never truncated). A folder is not a file.
std::FILE* openStream(const char* sysName, std::uint16_t flags) {
    char mode[8];
    int n = 0;
    // WRITE wins over APPEND, and without either the file opens for reading. For example, WRITE
    // alone gives "wb+e" and READONLY alone gives "rbe".
    mode[n++] = (flags & fileflag::WRITE) ? 'w' : (flags & fileflag::APPEND) ? 'a' : 'r';
    mode[n++] = 'b';
    if (!(flags & fileflag::READONLY)) mode[n++] = '+';
    mode[n++] = 'e';  // not inherited by programs the runtime starts
    mode[n] = '\0';
    if ((flags & fileflag::PRIVATE) && !(flags & fileflag::READONLY)) {
        // Created here first so that it never exists with wider permissions.
        int fd = ::open(sysName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
    std::FILE* f = std::fopen(sysName, mode);
    if (!f && !(flags & fileflag::READONLY)) {
        // The "x" mode fails when the file exists by now; the open is then not retried and the
        // result stays null.
        if (std::FILE* made = std::fopen(sysName, "wbxe")) {
            std::fclose(made);
            f = std::fopen(sysName, mode);
        }
    }
    if (f) {
        struct stat st;
        // fopen can open a directory in a read mode, so the type is checked on the opened
        // descriptor.
        if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
            std::fclose(f);
            f = nullptr;
        }
    }
    return f;
}

// Frees the slot before closing, so the handle is free even when fclose reports lost data; the
// result is then false.
bool closeSlot(std::uint16_t handle) {
    std::FILE* f = g_table.slot[handle];
    g_table.slot[handle] = nullptr;
    return f == nullptr || std::fclose(f) == 0;
}

// The read of FileRead on the stream of a valid handle, with the line/block
// choice explicit. False where FileRead gives 65535.
bool readStream(std::uint16_t handle, std::FILE* f, std::uint32_t position, bool line, std::uint32_t count,
                char* buf, std::uint32_t cap, std::uint32_t& got) {
    got = 0;
    if (handle == 1 || handle == 2) return false;  // output streams
    // A null buffer is accepted only with capacity 0.
    if (!buf && cap) return false;
    // stdin is read one byte at a time, because it cannot seek back over bytes read past the count
    // or the line end.
    const bool byteWise = handle == 0;
    const bool seekable = !isConsole(handle);
    // Console streams are read as if 65535 bytes long. A position of FILE_NONE keeps the current
    // one.
    const std::uint64_t size = seekable ? streamSize(f) : 65535u;
    if (seekable && position != FILE_NONE && fseeko(f, static_cast<off_t>(position), SEEK_SET) != 0) return false;
    std::uint64_t start = seekable ? streamTell(f) : 0;
    // Returns a seekable stream to where the read began, so a failed read consumes nothing.
    auto putBack = [&] {
        if (seekable) fseeko(f, static_cast<off_t>(start), SEEK_SET);
    };

    if (!line) {
        for (;;) {
            // A block read stops at the end of data, after count bytes, or on a short fread. A
            // piece that would overflow the buffer fails the whole read. For example, count 1200,
            // capacity 2000 and 5000 bytes left give pieces of 512, 512 and 176.
            if (start + got >= size) break;
            if (got == count) return true;
            std::uint64_t piece = byteWise ? 1 : std::min<std::uint64_t>({count - got, kPiece, size - start - got});
            if (piece > cap - got) {
                putBack();
                return false;
            }
            std::size_t n = std::fread(buf + got, 1, piece, f);
            got += static_cast<std::uint32_t>(n);
            if (n < piece) break;
        }
        // After the end of data or a short read, success needs at least one byte.
        return got > 0;
    }

    for (;;) {
        if (start + got >= size) break;
        if (got == cap) {
            // The buffer is full: the line fits only when its end follows.
            int c = std::getc(f);
            // When the data ends right after a full buffer, the buffer holds the whole last line.
            if (c == EOF) break;
            if (c == '\n') return true;
            if (c == '\r') {
                int d = std::getc(f);
                if (d != '\n' && d != EOF) std::ungetc(d, f);
                return true;
            }
            // Otherwise the line is longer than the buffer: nothing is kept, and a seekable stream
            // goes back to the line's start.
            std::ungetc(c, f);
            putBack();
            got = 0;
            return false;
        }
        // Each line piece is limited by the room left in the buffer, so a long line reaches the
        // full-buffer check above.
        std::uint64_t piece = byteWise ? 1 : std::min<std::uint64_t>({cap - got, kPiece, size - start - got});
        std::size_t n = std::fread(buf + got, 1, piece, f);
        // The bytes gathered before hold no CR or LF: look at the new ones.
        for (std::uint32_t i = got; i < got + n; ++i) {
            if (buf[i] != '\r' && buf[i] != '\n') continue;
            std::uint32_t term = 1;
            if (buf[i] == '\r') {
                if (i + 1 < got + n) {
                    if (buf[i + 1] == '\n') term = 2;
                } else {
                    // A CR ends the bytes read: its LF may be the next byte.
                    int c = std::getc(f);
                    // A CR LF split across two reads: the LF is consumed here.
                    if (c == '\n') {
                        got = i;
                        return true;
                    }
                    // Any other byte goes back, so a lone CR ends the line by itself.
                    if (c != EOF) std::ungetc(c, f);
                }
            }
            // The piece may hold bytes past the terminator, and seeking to just after it gives
            // them back. For example, start 100 and a CR LF at i=7 within 20 bytes read seek to
            // 109.
            if (seekable && i + term != got + n) fseeko(f, static_cast<off_t>(start + i + term), SEEK_SET);
            got = i;
            return true;
        }
        got += static_cast<std::uint32_t>(n);
        if (n < piece) break;
        if (got == 1 && buf[0] == kEofMark) {  // the old end-of-file mark
            got = 0;
            // Moving start past the mark keeps the end-of-data check and putBack on the real data.
            ++start;
        }
    }
    return got > 0;
}

// The position is ignored on a console stream; on a seekable one, FILE_NONE appends at the end. A
// failed write or flush clears the stream's error flag, so later calls start fresh.
bool writeStream(std::FILE* f, bool seekable, std::uint32_t position, const char* data, std::uint32_t length) {
    if (seekable) {
        int rc = position == FILE_NONE ? fseeko(f, 0, SEEK_END) : fseeko(f, static_cast<off_t>(position), SEEK_SET);
        if (rc != 0) return false;
    }
    for (std::uint32_t done = 0; done < length;) {
        std::uint32_t piece = std::min(length - done, kPiece);
        if (std::fwrite(data + done, 1, piece, f) != piece) {
            std::clearerr(f);
            return false;
        }
        done += piece;
    }
    if (std::fflush(f) != 0) {
        std::clearerr(f);
        return false;
    }
    return true;
}

// A file opened by a by-name operation, closed on every path.
class OpenedFile {
public:
    OpenedFile(StrDesc name, std::uint16_t flags) : handle_(FileOpen(name, flags)) {}
    ~OpenedFile() { close(); }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    bool ok() const { return handle_ < FILE_HANDLES; }
    std::uint16_t handle() const { return handle_; }
    // Indexes the table directly, so it is meaningful only while ok() holds.
    std::FILE* stream() const { return g_table.slot[handle_]; }
    // False when closing lost data.
    bool close() {
        if (!ok()) return true;
        bool good = isConsole(handle_) || closeSlot(handle_);
        // Marking the handle closed makes a second close, including the destructor's, do nothing.
        handle_ = FILE_HANDLES;
        return good;
    }
private:
    std::uint16_t handle_;
};

// Where a by-name range starts and how long it is (count 65535: to the end).
struct Range {
    std::uint32_t start;
    std::uint64_t length;
};

// For example, with size 1000 and start 300, count FILE_NONE gives length 700 and count 200 gives
// 200; a start of 1200 gives length 0.
Range rangeOf(std::uint16_t handle, std::uint32_t position, std::uint32_t count) {
    std::uint64_t size = FileLength(handle);
    std::uint32_t start = position == FILE_NONE ? FileTell(handle) : position;
    std::uint64_t length = start >= size ? 0 : size - start;
    if (count != FILE_NONE && count < length) length = count;
    return Range{start, length};
}

// Writes the data to a new file beside the target and renames it over the
// target, so that the old content survives any failure. The new file takes
// the target's permission bits, or only the owner's read and write with
// `ownerOnly`.
bool replaceFile(StrDesc name, const char* data, std::uint32_t length, bool ownerOnly) {
    char target[OSNAME_BYTES];
    if (!nameUsable(name) || FileSystemName(name, target, sizeof target)) {
        fail(err::BADINPUTDATA, name, 0);
        return false;
    }
    char temp[OSNAME_BYTES + 40];
    std::size_t base = std::strlen(target);
    std::memcpy(temp, target, base);
    int fd = -1;
    for (int attempt = 0; attempt < 50 && fd < 0; ++attempt) {
        // The temporary name is the target plus a dot, the process id, a tilde and a serial. It
        // lies in the same folder, so the rename stays within one file system.
        std::snprintf(temp + base, sizeof temp - base, ".%ld~%u", static_cast<long>(getpid()), g_tempSerial++);
        fd = ::open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly ? 0600 : 0666);
        // O_EXCL refuses an existing name. Only on that error is another name tried, up to 50
        // times.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        fail(err::FILENOTFOUND, name, 0);
        return false;
    }
    struct stat st;
    // The mode given to open is reduced by the umask, so the bits are set again on the descriptor.
    if (ownerOnly) fchmod(fd, 0600);
    else if (::stat(target, &st) == 0 && S_ISREG(st.st_mode)) fchmod(fd, st.st_mode & 07777);
    std::FILE* f = fdopen(fd, "wb");
    bool ok = f != nullptr;
    if (!f) ::close(fd);
    if (ok) ok = writeStream(f, true, 0, data, length);
    // fclose also closes the descriptor, and its failure fails the store.
    if (f) ok = std::fclose(f) == 0 && ok;
    // The rename comes only after everything is written and closed, so the target holds either the
    // old or the new content.
    if (ok) ok = std::rename(temp, target) == 0;
    if (!ok) {
        ::unlink(temp);
        fail(err::FILEIO, name, 0);
    }
    return ok;
}

bool storeData(StrDesc name, std::uint32_t position, const char* data, std::uint32_t length) {
    if (!data || length == 0) return false;
    // FILE_REPLACE rewrites the whole file, except for CON, which is written through its console
    // handle starting at position 0.
    if (position == FILE_REPLACE && !isConName(name)) return replaceFile(name, data, length, false);
    OpenedFile file(name, fileflag::READ);
    if (!file.ok()) return false;
    // Handle 0, which is stdin and is what CON gives for flags other than WRITE alone, is never
    // written.
    bool ok = file.handle() != 0 &&
              writeStream(file.stream(), !isConsole(file.handle()), position == FILE_REPLACE ? 0 : position, data, length);
    ok = file.close() && ok;
    if (!ok) fail(err::FILEIO, name, 0);
    return ok;
}

// The operating-system name of a usable runtime name; false otherwise.
bool systemName(StrDesc name, char* out) {
    return nameUsable(name) && FileSystemName(name, out, OSNAME_BYTES) == err::OK;
}

}  // namespace

std::uint16_t FileOpen(StrDesc name, std::uint16_t flags) {
    tableInit();
    if (!nameUsable(name)) return fail(err::BADINPUTDATA, name, flags);
    // The search for a free slot runs before the CON test, so a full table also refuses CON with
    // DATAOUTBOUND.
    std::uint16_t slot = kFirstFileSlot;
    while (slot < FILE_HANDLES && g_table.slot[slot]) ++slot;
    if (slot == FILE_HANDLES) return fail(err::DATAOUTBOUND, name, flags);
    // CON takes no slot: exactly the WRITE flag among the low five bits gives stdout, and anything
    // else gives stdin.
    if (isConName(name)) return (flags & 0x1F) == fileflag::WRITE ? 1 : 0;
    char sys[OSNAME_BYTES];
    if (FileSystemName(name, sys, sizeof sys)) return fail(err::BADINPUTDATA, name, flags);
    std::FILE* f = openStream(sys, flags);
    if (!f) return fail(err::FILENOTFOUND, name, flags);
    g_table.slot[slot] = f;
    return slot;
}

std::uint16_t FileClose(std::uint16_t handle) {
    if (!streamOf(handle)) return 0;
    // Console handles stay open; the handle is returned as for a closed file.
    if (isConsole(handle)) return handle;
    closeSlot(handle);
    return handle;
}

void FileCloseAll() {
    if (!g_table.ready) return;
    for (std::uint16_t h = kFirstFileSlot; h < FILE_HANDLES; ++h) closeSlot(h);
    // Clearing ready makes the next lookup install the console streams again.
    g_table.ready = false;
}

std::uint32_t FileLength(std::uint16_t handle) {
    std::FILE* f = streamOf(handle);
    if (!f) return 0;
    return isConsole(handle) ? 65535u : streamSize(f);
}

std::uint32_t FileTell(std::uint16_t handle) {
    std::FILE* f = streamOf(handle);
    // The position of stdin is reported as 0.
    if (!f || handle == 0) return 0;
    return streamTell(f);
}

std::uint16_t FileAtEnd(std::uint16_t handle) {
    std::FILE* f = streamOf(handle);
    if (!f) return 1;
    // stdin is at its end only after a read met end of file. stdout and stderr always count as at
    // their end.
    if (handle == 0) return std::feof(f) ? 1 : 0;
    if (isConsole(handle)) return 1;
    return streamTell(f) >= streamSize(f) ? 1 : 0;
}

std::uint32_t FileRead(std::uint16_t handle, std::uint32_t position, std::uint32_t count, char* buffer,
                       std::uint32_t capacity) {
    std::FILE* f = streamOf(handle);
    std::uint32_t got = 0;
    // A count of FILE_NONE asks for one line, and anything else for a block of that many bytes.
    if (!f || !readStream(handle, f, position, count == FILE_NONE, count, buffer, capacity, got)) return FILE_NONE;
    return got;
}

StrDesc FileReadValue(std::uint16_t handle, std::uint32_t position, std::uint32_t count) {
    std::FILE* f = streamOf(handle);
    StrScratchArea room = StrScratch();
    // The read goes straight into the free room of the string stack, capped at 65535 bytes, the
    // most one value holds.
    std::uint32_t cap = std::min<std::uint32_t>(room.len, 65535u);
    std::uint32_t got = 0;
    if (!f || !room.ptr || !readStream(handle, f, position, count == FILE_NONE, count, room.ptr, cap, got))
        return StrErrorValue(err::DISKIO);
    // The bytes already lie where the next value goes: claim them.
    if (StrReserve(static_cast<std::uint16_t>(got), 255)) return StrErrorValue(err::OUTOFMEMORY);
    return StrTop();
}

std::uint32_t FileWrite(std::uint16_t handle, std::uint32_t position, const char* data, std::uint32_t length) {
    if (!data) return err::BADINPUTDATA;
    std::FILE* f = streamOf(handle);
    // stdin and free or out-of-range handles cannot be written.
    if (!f || handle == 0) return FILE_NONE;
    return writeStream(f, !isConsole(handle), position, data, length) ? length : FILE_NONE;
}

std::uint32_t FileWriteValue(std::uint16_t handle, std::uint32_t position, StrDesc value) {
    if (value.isError()) return StrError(value);
    return FileWrite(handle, position, value.ptr, value.len);
}

std::uint32_t FileLoadRange(StrDesc name, std::uint32_t position, std::uint32_t count, char* buffer,
                            std::uint32_t capacity) {
    OpenedFile file(name, fileflag::READONLY);
    if (!file.ok()) return FILE_NONE;
    Range r = rangeOf(file.handle(), position, count);
    if (r.length == 0) return 0;
    // A range larger than the buffer fails instead of reading only part of it.
    if (r.length > capacity) return FILE_NONE;
    std::uint32_t got = 0;
    if (!readStream(file.handle(), file.stream(), r.start, false, static_cast<std::uint32_t>(r.length), buffer,
                    capacity, got))
        return FILE_NONE;
    return got;
}

StrDesc FileLoad(StrDesc name, std::uint32_t position, std::uint32_t count) {
    StrMarkT m = StrMark();
    OpenedFile file(name, fileflag::READONLY);
    // FileOpen has already appended the name to the detail, unless the name was unusable.
    if (!file.ok()) return StrErrorValue(err::NOTFOUND);
    Range r = rangeOf(file.handle(), position, count);
    if (r.length == 0) {
        ErrCode e = StrPush(StrView(""));
        return e ? StrErrorValue(fail(e, name, 0)) : StrTop();
    }
    if (r.length > 65535) return StrErrorValue(fail(err::STRINGTOOLONG, name, 0));
    auto len = static_cast<std::uint16_t>(r.length);
    // Space is reserved on the stack first and the file is read straight into it. StrTopShrink
    // then trims the value to the bytes that arrived.
    if (StrReserve(len, 255)) return StrErrorValue(fail(err::OUTOFMEMORY, name, 0));
    std::uint32_t got = 0;
    if (!readStream(file.handle(), file.stream(), r.start, false, len, StrTopWritable(), len, got)) {
        // Releasing to the mark drops the reserved value.
        StrRelease(m);
        return StrErrorValue(err::NOTFOUND);
    }
    StrTopShrink(static_cast<std::uint16_t>(got));
    return StrTop();
}

StrDesc FileLoadText(StrDesc name, StrDesc replacement) {
    if (replacement.isError()) return replacement;
    StrMarkT m = StrMark();
    StrDesc text = FileLoad(name, 0, FILE_NONE);
    if (text.isError()) return text;
    std::uint32_t ends = 0, endBytes = 0;
    // A first pass counts the line ends, so the length of the result is known before reserving.
    // For example, "a\r\nb\nc" with replacement "|" has 2 ends in 3 bytes: 6 - 3 + 2 = 5, giving
    // "a|b|c".
    for (std::uint32_t i = 0; i < text.len; ++i) {
        // A CR not followed by LF stays as ordinary text.
        if (text[i] == '\r' && i + 1 < text.len && text[i + 1] == '\n') {
            ++ends;
            endBytes += 2;
            ++i;
        } else if (text[i] == '\n') {
            ++ends;
            endBytes += 1;
        }
    }
    // Text without line ends is returned as loaded.
    if (ends == 0) return text;
    std::uint64_t total = static_cast<std::uint64_t>(text.len) - endBytes + static_cast<std::uint64_t>(ends) * replacement.len;
    if (total > 65535) {
        StrRelease(m);
        return StrErrorValue(fail(err::STRINGTOOLONG, name, 0));
    }
    if (StrReserve(static_cast<std::uint16_t>(total), 255)) {
        StrRelease(m);
        return StrErrorValue(fail(err::OUTOFMEMORY, name, 0));
    }
    char* w = StrTopWritable();
    for (std::uint32_t i = 0; i < text.len; ++i) {
        bool crlf = text[i] == '\r' && i + 1 < text.len && text[i + 1] == '\n';
        if (crlf || text[i] == '\n') {
            if (replacement.len) std::memcpy(w, replacement.ptr, replacement.len);
            w += replacement.len;
            if (crlf) ++i;
        } else {
            *w++ = text[i];
        }
    }
    // Only the converted text is kept above the caller's mark; the loaded copy below it is
    // dropped.
    return StrReturn(m, StrTop());
}

std::uint32_t FileSizeOf(StrDesc name) {
    // QUIET keeps a missing file out of the error record. Any failure gives 0, as an empty file
    // does.
    OpenedFile file(name, fileflag::READONLY | fileflag::QUIET);
    return file.ok() ? FileLength(file.handle()) : 0;
}

bool FileAbsent(StrDesc name) {
    char sys[OSNAME_BYTES];
    struct stat st;
    // Only an unusable name or a missing path counts as absent; other lstat errors, such as denied
    // permission, count as present. lstat does not follow a final link, so a dangling link is
    // present.
    return !systemName(name, sys) || (::lstat(sys, &st) != 0 && (errno == ENOENT || errno == ENOTDIR));
}

std::uint32_t FileStore(StrDesc name, std::uint32_t position, const char* data, std::uint32_t length) {
    return storeData(name, position, data, length) ? length : FILE_NONE;
}

ErrCode FileStoreChecked(StrDesc name, std::uint32_t position, const char* data, std::uint32_t length) {
    return storeData(name, position, data, length) ? err::OK : err::FILEIO;
}

ErrCode FileStorePrivate(StrDesc name, StrDesc content) {
    if (content.isError()) return StrError(content);
    // Empty content and CON both give FILEIO without writing anything.
    if (content.len == 0 || isConName(name)) return err::FILEIO;
    return replaceFile(name, content.ptr, content.len, true) ? err::OK : err::FILEIO;
}

int FileDelete(StrDesc name) {
    char sys[OSNAME_BYTES];
    // -1 for an unusable name; otherwise the result of remove.
    return systemName(name, sys) ? std::remove(sys) : -1;
}

int FileRename(StrDesc oldName, StrDesc newName) {
    char from[OSNAME_BYTES], to[OSNAME_BYTES];
    if (!systemName(oldName, from) || !systemName(newName, to)) return -1;
    return std::rename(from, to);
}

}  // namespace rt
