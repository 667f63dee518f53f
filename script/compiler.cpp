/*
 * Compiles a script in three passes over one buffer of text. The first pass classifies each
 * physical line, checks the label, entry, statement and length limits, and adds up the bytes of
 * text to keep. Labels live only in a local table of views into the source, each with the position
 * of the statement that follows it. One block is then allocated for the Script header, the
 * statement and entry arrays and the texts, and a second pass re-reads the same lines to fill it.
 * A last pass resolves jump targets and pairs block openers with closers; any failure is reported
 * through fail and frees the block.
 */
#include "script/compiler.h"

#include <cstring>
#include <new>
#include <string_view>

#include "core/errors.h"
#include "core/memblocks.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "script/keywords.h"

namespace rt {

namespace {

constexpr std::uint16_t SHOWN_NAME_MAX = 80;  // a label quoted in a message is cut here

enum class LineKind { Skip, Label, Entry, Statement };

struct Line {
    LineKind kind = LineKind::Skip;
    std::uint16_t code = 0;
    std::string_view text;  // statement text, label or entry name
};

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view v) {
    while (!v.empty() && blank(v.front())) v.remove_prefix(1);
    while (!v.empty() && blank(v.back())) v.remove_suffix(1);
    return v;
}

// The next physical line (without its end: CR LF, LF or CR).
struct Cursor {
    const char* p;
    const char* end;
    // Counts physical lines, so after next() it is the 1-based number of the line just returned.
    std::uint32_t line = 0;
    bool next(std::string_view& out) {
        if (p >= end) return false;
        const char* e = p;
        while (e < end && *e != '\r' && *e != '\n') ++e;
        out = std::string_view(p, static_cast<std::size_t>(e - p));
        // CR LF, a lone CR or a lone LF each end one line. A last line without an ending is still
        // returned, and text ending in a line end yields no extra empty line.
        if (e < end && *e == '\r') {
            ++e;
            if (e < end && *e == '\n') ++e;
        } else if (e < end) {
            ++e;
        }
        p = e;
        ++line;
        return true;
    }
};

Line classify(std::string_view raw) {
    Line l;
    std::string_view t = trim(raw);
    // Remarks are recognised by their first character only, so "//" and "/x" are both remarks.
    if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '/') return l;
    std::size_t w = 0;
    while (w < t.size() && !blank(t[w])) ++w;
    std::string_view word = t.substr(0, w);
    // word is never empty here, because t is trimmed and not empty. A label is the first word
    // after the colon; the rest of the line is ignored, and ":" alone gives an empty name.
    if (word[0] == ':') {
        l.kind = LineKind::Label;
        l.text = word.substr(1);
        return l;
    }
    std::uint16_t code = ScriptKeywordCode(word);
    if (code == kw::DEF_FN) {
        l.kind = LineKind::Entry;
        l.text = trim(t.substr(w));
        return l;
    }
    l.kind = LineKind::Statement;
    l.code = code;
    // An expression statement keeps the whole trimmed line, first word included; a keyword
    // statement keeps only the trimmed rest.
    l.text = code == kw::EXPR ? t : trim(t.substr(w));
    return l;
}

StrDesc shown(std::string_view name) {
    // Names over 80 characters are cut to 80 and followed by "...".
    if (name.size() <= SHOWN_NAME_MAX) return StrView(name);
    return StrConcat(StrView(name.substr(0, SHOWN_NAME_MAX)), StrView("..."));
}

// Reports a compilation failure: the text (one %u for the statement number,
// an optional %s before it) followed by the file and its line.
ErrCode fail(ErrCode code, StrDesc file, std::uint32_t line, std::uint32_t statement, const char* format,
             StrDesc text = StrDesc{"", 0}) {
    StrMarkT m = StrMark();
    StrDesc number = StrFormat(16, StrView("%u"), statement);
    const bool named = std::string_view(format).find("%s") != std::string_view(format).rfind("%s");
    StrDesc what = named ? StrFormat(1024, StrFromTerminated(format), shown(text.view()), number)
                            : StrFormat(1024, StrFromTerminated(format), number);
    StrDesc detail = StrConcat(what, scriptWhere(file, line));
    ErrorReport(ctx::EXEC_COMPILER, code, detail.isError() ? StrView("") : detail);
    // Every string pushed since the mark, detail included, is dropped only after ErrorReport has
    // been called with it.
    StrRelease(m);
    return code;
}

constexpr const char* kLabelNotFound = "\r\nLabel '%s' in line %s (+ remmarks) not found";
constexpr const char* kNoOpener =
    "\r\nFinal of Conditional or loop without \r\nBegin (Loop, Endif...) in line %s (+ remmarks)";

struct Label {
    std::string_view name;
    std::uint16_t pos;
};

// Rounds up to a multiple of 8: 13 gives 16, and 16 stays 16.
std::size_t align8(std::size_t n) { return (n + 7) & ~static_cast<std::size_t>(7); }

}  // namespace

StrDesc scriptWhere(StrDesc name, std::uint32_t line) {
    return StrFormat(1024, StrView("\r\n(line %u of %s)"), line, name);
}

ErrCode scriptCompile(StrDesc name, const char* data, std::uint32_t size, Script** out) {
    *out = nullptr;
    if (name.isError()) return StrError(name);
    // Null data with size 0 is allowed and compiles to a script without statements.
    if (!data && size) return err::BADINPUTDATA;

    // First pass: count and check the limits.
    Label labels[SCRIPT_LABELS];
    std::uint16_t labelCount = 0;
    std::uint32_t statements = 0, entries = 0;
    std::size_t textBytes = 0;
    Cursor c{data, data + size};
    std::string_view raw;
    while (c.next(raw)) {
        Line l = classify(raw);
        switch (l.kind) {
        case LineKind::Skip:
            break;
        case LineKind::Label:
            if (labelCount == SCRIPT_LABELS)
                return fail(err::OUTOFMEMORY, name, c.line, statements + 1,
                            "\r\nMore than 128 labels: label '%s' before line %s (+ remmarks)", StrView(l.text));
            // A label's position is the 0-based index of the next statement, or the statement
            // count for a label after the last one. Duplicate names are all kept, and resolution
            // uses the first.
            labels[labelCount++] = Label{l.text, static_cast<std::uint16_t>(statements)};
            break;
        case LineKind::Entry:
            if (entries == SCRIPT_ENTRIES)
                return fail(err::OUTOFMEMORY, name, c.line, statements + 1,
                            "\r\nMore than 128 entry points: '%s' before line %s (+ remmarks)", StrView(l.text));
            ++entries;
            textBytes += l.text.size() + 1;
            break;
        case LineKind::Statement:
            // Checked before counting, so at most 65534 statements are accepted.
            if (statements == SCRIPT_STATEMENTS)
                return fail(err::OUTOFMEMORY, name, c.line, statements + 1,
                            "\r\nMore than 65534 statements: line %s (+ remmarks)");
            if (l.text.size() > 65535)
                return fail(err::STRINGTOOLONG, name, c.line, statements + 1,
                            "\r\nStatement longer than 65535 characters in line %s (+ remmarks)");
            ++statements;
            // Each kept text costs its length plus one '\n' separator; labels store no text.
            textBytes += l.text.size() + 1;
            break;
        }
    }

    // The block.
    const std::size_t stmtOffset = align8(sizeof(Script));
    const std::size_t entryOffset = stmtOffset + align8(statements * sizeof(ScriptStmt));
    const std::size_t textOffset = entryOffset + align8(entries * sizeof(ScriptEntry));
    // The arrays start at 8-byte aligned offsets; the texts follow, then the file name and one
    // more byte.
    const std::size_t total = textOffset + textBytes + name.len + 1;
    char* block = MemAllocPtr(SCRIPT_TAG, static_cast<std::uint32_t>(total));
    // Here the file name itself is the detail, not a formatted message.
    if (!block) return ErrorReport(ctx::EXEC_COMPILER, err::OUTOFMEMORY, name);
    Script* s = new (block) Script();
    auto* stmts = reinterpret_cast<ScriptStmt*>(block + stmtOffset);
    auto* entryList = reinterpret_cast<ScriptEntry*>(block + entryOffset);
    char* texts = block + textOffset;
    s->stmts = stmts;
    s->entries = entryList;
    s->texts = texts;

    // Second pass: fill.
    std::size_t used = 0;
    std::uint32_t n = 0;
    std::uint16_t e = 0;
    // The second pass classifies the same bytes again and must meet the same lines, since the
    // arrays were sized from the first pass's counts.
    c = Cursor{data, data + size};
    while (c.next(raw)) {
        Line l = classify(raw);
        if (l.kind == LineKind::Entry) {
            // An entry names the index of the next statement, as a label does.
            entryList[e] = ScriptEntry{static_cast<std::uint32_t>(used), static_cast<std::uint16_t>(l.text.size()),
                                       static_cast<std::uint16_t>(n)};
            ++e;
        } else if (l.kind == LineKind::Statement) {
            ScriptStmt& st = stmts[n++];
            st.code = l.code;
            st.target = 0;
            st.text = static_cast<std::uint32_t>(used);
            st.len = static_cast<std::uint16_t>(l.text.size());
            // Set when both brackets occur anywhere in the text, in either order.
            st.macro = (l.text.find('[') != std::string_view::npos && l.text.find(']') != std::string_view::npos);
            st.spare = 0;
            st.line = c.line;
        } else {
            // Labels and skipped lines store nothing in this pass.
            continue;
        }
        if (!l.text.empty()) std::memcpy(texts + used, l.text.data(), l.text.size());
        used += l.text.size();
        texts[used++] = '\n';
    }
    // The name is copied into the block, so s->name needs nothing from the caller's descriptor
    // afterwards.
    if (name.len) std::memcpy(texts + used, name.ptr, name.len);
    s->name = StrDesc{texts + used, name.len};
    s->count = n;
    s->entryCount = e;

    // Resolution.
    std::uint16_t open[SCRIPT_BLOCKS];
    int depth = 0;
    ErrCode result = err::OK;
    for (std::uint32_t i = 0; i < n && !result; ++i) {
        ScriptStmt& st = stmts[i];
        if (st.code == kw::GOTO || st.code == kw::GOSUB) {
            // For GOTO and GOSUB the statement's own text is the label name looked up here.
            std::string_view label(texts + st.text, st.len);
            int found = -1;
            for (int k = 0; k < labelCount && found < 0; ++k)
                if (labels[k].name == label) found = k;
            if (found < 0) {
                result = fail(err::SINTAXERROR, name, st.line, i + 1, kLabelNotFound, StrView(label));
                break;
            }
            st.target = labels[found].pos;
            // Jumps skip the block checks below.
            continue;
        }
        // Closers are checked before openers, so a code counted as both closes the innermost block
        // and then opens the next one. For an opener at 0, a statement at 1 and a closer at 2: the
        // opener's target becomes 3 and the closer's becomes 0.
        if (ScriptIsCloser(st.code)) {
            if (depth == 0) {
                result = fail(err::SINTAXERROR, name, st.line, i + 1, kNoOpener);
                break;
            }
            std::uint16_t o = open[--depth];
            stmts[o].target = static_cast<std::uint16_t>(i + 1);
            st.target = o;
        }
        if (ScriptIsOpener(st.code)) {
            if (depth == SCRIPT_BLOCKS) {
                result = fail(err::OUTOFMEMORY, name, st.line, i + 1,
                              "\r\nMore than 16 nested blocks in line %s (+ remmarks)");
                break;
            }
            open[depth++] = static_cast<std::uint16_t>(i);
        }
    }
    // An opener left open at the end of the file.
    if (!result && depth > 0) {
        // Only the innermost opener still open is reported, with its own line.
        std::uint16_t o = open[depth - 1];
        result = fail(err::SINTAXERROR, name, stmts[o].line, o + 1u, kNoOpener);
    }
    if (result) {
        // The block is freed, so *out stays null.
        scriptFree(s);
        return result;
    }
    *out = s;
    return err::OK;
}

void scriptFree(Script* s) {
    if (!s) return;
    // The destructor runs before the block goes back under SCRIPT_TAG, matching the placement new
    // in scriptCompile.
    s->~Script();
    MemFree(SCRIPT_TAG, s);
}

}  // namespace rt
