/*
 * Runs the console loop. ConsoleRun reads each input line with ConsoleReadLine into the shared
 * buffer g_line and hands it to the evaluator between a string-stack mark and its release. It then
 * prints the outcome through ConsoleWriteResult. After each line `out` is flushed, and the first
 * failed flush makes the run return 131 and stop reading. ConsoleClose does the same flush check
 * before closing the stream at program end.
 */
#include "lang/evalconsole.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "core/errors.h"
#include "core/errtext.h"
#include "core/strstack.h"
#include "lang/eval.h"
#include "lang/varstore.h"

namespace rt {
namespace {

constexpr const char* PROMPT = "> ";

// The line being evaluated: static, as the console runs once per process.
char g_line[CONSOLE_LINE_MAX];

// Writes the bytes of a string, escaping the backslash and control bytes.
void writeEscaped(std::FILE* out, StrDesc s) {
    static const char hex[] = "0123456789ABCDEF";
    for (std::uint16_t i = 0; i < s.len; ++i) {
        auto c = static_cast<unsigned char>(s.ptr[i]);
        if (c == '\\') {
            std::fputs("\\\\", out);
        } else if (c < 0x20) {
            // A control byte becomes four output bytes, for example 0x0A prints as \x0A.
            char esc[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
            std::fwrite(esc, 1, sizeof esc, out);
        } else {
            std::putc(c, out);
        }
    }
}

// Results were lost (errno `reason`, 0 when unknown): says so on `err`, 131.
ErrCode resultsLost(std::FILE* err, int reason) {
    std::fprintf(err, "cannot write the results: %s\n", reason ? std::strerror(reason) : "write error");
    std::fflush(err);
    return err::FILEIO;
}

// Flushes `out`: true while every write to it has gone through; *reason
// receives errno otherwise.
bool flushed(std::FILE* out, int* reason) {
    // errno is cleared first so that a failure that sets no errno gives 0, which resultsLost
    // prints as "write error".
    errno = 0;
    bool good = std::fflush(out) == 0 && !std::ferror(out);
    *reason = errno;
    return good;
}

}  // namespace

ConsoleLine ConsoleReadLine(std::FILE* in, char* buf, std::size_t cap, std::size_t& len) {
    len = 0;
    bool tooLong = false;
    int c = std::getc(in);
    if (c == EOF) return ConsoleLine::End;
    // Bytes past cap are still read and dropped, so the next call starts at the following line.
    while (c != EOF && c != '\n' && c != '\r') {
        if (len < cap) buf[len++] = static_cast<char>(c);
        else tooLong = true;
        c = std::getc(in);
    }
    // CR LF counts as one line end; any other byte after a CR is pushed back to begin the next
    // line.
    if (c == '\r') {
        int next = std::getc(in);
        if (next != '\n' && next != EOF) std::ungetc(next, in);
    }
    return tooLong ? ConsoleLine::TooLong : ConsoleLine::Text;
}

void ConsoleWriteResult(std::FILE* out, ErrCode code, StrDesc value) {
    if (code == EVAL_NUMBER) {
        std::int64_t raw = 0;
        // Only a readable 8-byte number entry is printed; anything else reports INTERNALERROR
        // instead of a meaningless value.
        if (!value.isError() && numRead(value, raw)) std::fprintf(out, "N %" PRId64 "\n", raw);
        else std::fprintf(out, "E %u\n", static_cast<unsigned>(err::INTERNALERROR));
    } else if (code == EVAL_STRING && !value.isError()) {
        std::fputs("S ", out);
        writeEscaped(out, value);
        std::putc('\n', out);
    } else {
        // A string code whose value is the error value is also reported as INTERNALERROR.
        std::fprintf(out, "E %u\n", static_cast<unsigned>(code == EVAL_STRING ? err::INTERNALERROR : code));
    }
}

ErrCode ConsoleRun(std::FILE* in, std::FILE* out, std::FILE* err, bool interactive, ConsoleEvalFn eval) {
    ErrCode written = err::OK;
    for (;;) {
        if (interactive) {
            std::fputs(PROMPT, err);
            std::fflush(err);
        }
        std::size_t len = 0;
        ConsoleLine read = ConsoleReadLine(in, g_line, sizeof g_line, len);
        if (read == ConsoleLine::End) break;

        StrMarkT m = StrMark();
        // A too-long line is not evaluated and reports STRINGTOOLONG.
        ErrCode code = err::STRINGTOOLONG;
        if (read == ConsoleLine::Text) code = eval(StrMake(g_line, len));
        // If the evaluator left nothing above the mark, an error value is passed so that older
        // stack entries are never printed as this line's result.
        StrDesc value = StrMark() != m ? StrTop() : StrErrorValue(err::INTERNALERROR);
        ConsoleWriteResult(out, code, value);
        int reason = 0;
        if (!flushed(out, &reason)) written = resultsLost(err, reason);
        // Before stopping, the stack and error record are reset so that nothing from this line
        // outlives the run.
        if (written) {
            StrRelease(m);
            ErrorRecordClear();
            break;
        }
        if (interactive && code > EVAL_STRING) {
            StrRelease(m);
            StrDesc text = ErrorText(code);
            std::fprintf(err, "%.*s\n", static_cast<int>(text.isError() ? 0 : text.len), text.isError() ? "" : text.ptr);
        }
        StrRelease(m);
        ErrorRecordClear();
    }
    if (interactive) {
        std::fputc('\n', err);
        std::fflush(err);
    }
    return written;
}

ErrCode ConsoleClose(std::FILE* out, std::FILE* err) {
    int reason = 0;
    bool good = flushed(out, &reason);
    errno = 0;
    // A close failure is reported only when the flush succeeded, so the first failure's errno is
    // the one shown.
    if (std::fclose(out) != 0 && good) {
        good = false;
        reason = errno;
    }
    return good ? err::OK : resultsLost(err, reason);
}

}  // namespace rt
