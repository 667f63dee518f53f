/*
 * String helpers over StrDesc views. Searches, trims and slices return views into their input.
 * Builders take a StrMark, reserve their result above the string-stack top with reserve, write
 * into it and pass the mark and result to StrReturn. An argument that already holds an error value
 * is handed back unchanged. The quote-aware searches (plain == false) skip spans opened by ' or "
 * up to the matching quote, and an unclosed quote ends the search as not found. StrFormatV writes
 * through BoundedOut. KeyValueFind reads key:value or key=value option texts.
 */
#include "core/strfuncs.h"

#include <climits>
#include <cstring>

#include "core/errors.h"
#include "core/strstack.h"

namespace rt {
namespace {

// Non-null pointer with length 0, the empty result of the builders.
constexpr StrDesc kEmpty{"", 0};

inline bool isQuote(char c) { return c == '\'' || c == '"'; }

// Windows-1252 case tables: ASCII letters, the accented letters of the upper
// half (except the multiplication and division signs) and the four pairs
// scattered in 0x8A-0x9F.
struct CaseTables {
    unsigned char upper[256];
    unsigned char lower[256];
};

// Every byte starts mapped to itself, then pair() sets upper[low] = up and lower[up] = low. So 'a'
// (0x61) upper-cases to 0x41, 0xE9 to 0xC9, and 0xFF to 0x9F. Skipping 0xF7 also leaves its
// partner 0xD7 unpaired.
constexpr CaseTables makeCaseTables() {
    CaseTables t{};
    for (int c = 0; c < 256; ++c) {
        t.upper[c] = static_cast<unsigned char>(c);
        t.lower[c] = static_cast<unsigned char>(c);
    }
    auto pair = [&t](int up, int low) {
        t.upper[low] = static_cast<unsigned char>(up);
        t.lower[up] = static_cast<unsigned char>(low);
    };
    for (int c = 'a'; c <= 'z'; ++c) pair(c - 32, c);
    for (int c = 0xE0; c <= 0xFE; ++c)
        if (c != 0xF7) pair(c - 32, c);
    pair(0x8A, 0x9A);
    pair(0x8C, 0x9C);
    pair(0x8E, 0x9E);
    pair(0x9F, 0xFF);
    return t;
}
// Built at compile time, so the tables are ready before any caller runs.
constexpr CaseTables kCase = makeCaseTables();

// Reserves a result of len bytes above the top; on failure `fail` holds the
// error value (146 past 65535 bytes, 145 when the stack is full).
char* reserve(std::uint32_t len, StrDesc& fail) {
    // Checked before the 16-bit narrowing below, which would otherwise wrap (65536 would become
    // 0).
    if (len > 65535) {
        fail = StrErrorValue(err::STRINGTOOLONG);
        return nullptr;
    }
    ErrCode e = StrReserve(static_cast<std::uint16_t>(len), 255);
    if (e) {
        fail = StrErrorValue(e);
        return nullptr;
    }
    return StrTopWritable();
}

// Position of the first character at or after `from` for which pred holds;
// quote-aware unless plain.
template <class Pred>
std::uint16_t scan(StrDesc s, std::uint32_t from, bool plain, Pred pred) {
    const char* p = s.ptr;
    std::uint32_t n = s.len;
    for (std::uint32_t i = from; i < n; ++i) {
        char c = p[i];
        // A quote jumps i to its closing twin, and the loop's ++i then steps past it, so neither
        // quote nor anything between them reaches pred. Example: s = a'b,c',d with pred ',' gives
        // i=1 jumping to 5, then returns 6.
        if (!plain && isQuote(c)) {
            const void* close = std::memchr(p + i + 1, c, n - i - 1);
            if (!close) return STR_NPOS;
            i = static_cast<std::uint32_t>(static_cast<const char*>(close) - p);
            continue;
        }
        if (pred(c)) return static_cast<std::uint16_t>(i);
    }
    return STR_NPOS;
}

// Plain or quote-aware search of `text` from `from`.
std::uint16_t findTextFrom(StrDesc s, std::uint32_t from, StrDesc text, bool plain) {
    // An empty text matches at `from` itself, if that is within the string.
    if (text.len == 0) return from <= s.len ? static_cast<std::uint16_t>(from) : STR_NPOS;
    if (text.len > s.len) return STR_NPOS;
    // last is the final start position where text still fits; e.g. s.len 10 and text.len 3 give 7.
    std::uint32_t last = static_cast<std::uint32_t>(s.len) - text.len;
    std::uint32_t at = from;
    while (at <= last) {
        // The first character is found through StrFindChar, so in quote-aware mode a match can
        // only start outside quotes. The rest is compared byte for byte.
        std::uint16_t cand = StrFindChar(s, static_cast<std::uint16_t>(at), text.ptr[0], plain);
        if (cand == STR_NPOS || cand > last) return STR_NPOS;
        if (std::memcmp(s.ptr + cand, text.ptr, text.len) == 0) return cand;
        // Restarting one past the candidate lets overlapping candidates be tried.
        at = cand + 1u;
    }
    return STR_NPOS;
}

// Bracket openers map to their closers; any other character closes with itself.
char closerOf(char ch) {
    switch (ch) {
    case '[': return ']';
    case '(': return ')';
    case '{': return '}';
    case '<': return '>';
    default: return ch;
    }
}

// '"' gives '\'', and every other character gives '"'.
char alternativeOf(char ch) { return ch == '"' ? '\'' : '"'; }

// An empty set contains nothing.
bool contains(StrDesc set, char c) { return set.len && std::memchr(set.ptr, c, set.len) != nullptr; }

// The result has the same length as s, with each byte passed through the table.
StrDesc mapCase(StrDesc s, const unsigned char* table) {
    if (s.isError()) return s;
    StrMarkT m = StrMark();
    StrDesc fail;
    char* w = reserve(s.len, fail);
    if (!w) return StrReturn(m, fail);
    for (std::uint16_t i = 0; i < s.len; ++i) w[i] = static_cast<char>(table[static_cast<unsigned char>(s.ptr[i])]);
    return StrReturn(m, StrTop());
}

// Appends to a bounded output; `over` is set once something did not fit.
struct BoundedOut {
    char* p;
    std::uint32_t cap;
    std::uint32_t len = 0;
    bool over = false;
    void put(char c) {
        if (len < cap) p[len] = c;
        else over = true;
        ++len;
    }
    void put(const char* s, std::uint32_t n) {
        for (std::uint32_t i = 0; i < n; ++i) put(s[i]);
    }
    void fill(char c, std::uint32_t n) {
        for (std::uint32_t i = 0; i < n; ++i) put(c);
    }
};

// Digits of v in the given base, most significant first, into buf (returns count).
int digits(std::uint64_t v, unsigned base, bool upper, char* buf) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char tmp[24];
    int n = 0;
    // A do-while, so 0 still yields the single digit "0". tmp's 24 bytes cover the 20 decimal
    // digits of the largest 64-bit value.
    do {
        tmp[n++] = set[v % base];
        v /= base;
    } while (v);
    for (int i = 0; i < n; ++i) buf[i] = tmp[n - 1 - i];
    return n;
}

}  // namespace

// --- Views and searches ------------------------------------------------------

StrDesc StrMid(StrDesc s, int start, std::uint16_t count) {
    // A negative start counts back from the end and takes the rest, ignoring count; len 10 with
    // start -3 gives the last 3 bytes. A start past the end gives an empty view at the end, and
    // count 65535 means all.
    if (s.isError()) return s;
    std::uint32_t from;
    std::uint32_t n;
    if (start < 0) {
        long f = static_cast<long>(s.len) + start;
        from = f < 0 ? 0u : static_cast<std::uint32_t>(f);
        n = s.len - from;
    } else {
        from = static_cast<std::uint32_t>(start) < s.len ? static_cast<std::uint32_t>(start) : s.len;
        n = s.len - from;
        if (count != 65535 && count < n) n = count;
    }
    return StrDesc{s.ptr + from, static_cast<std::uint16_t>(n)};
}

std::uint16_t StrFindChar(StrDesc s, std::uint16_t from, char ch, bool plain) {
    if (s.isError() || from >= s.len) return STR_NPOS;
    if (plain) {
        const void* at = std::memchr(s.ptr + from, ch, s.len - from);
        return at ? static_cast<std::uint16_t>(static_cast<const char*>(at) - s.ptr) : STR_NPOS;
    }
    return scan(s, from, false, [ch](char c) { return c == ch; });
}

// In quote-aware mode it scans forward repeatedly and keeps the last hit. Example: with "a,b,'c,d"
// and ',', the hits are 1 and 3, and the unclosed quote then stops the scan, so the result is 3.
std::uint16_t StrFindLastChar(StrDesc s, char ch, bool plain) {
    if (s.isError() || s.len == 0) return STR_NPOS;
    if (plain) {
        for (std::uint32_t i = s.len; i-- > 0;)
            if (s.ptr[i] == ch) return static_cast<std::uint16_t>(i);
        return STR_NPOS;
    }
    std::uint16_t last = STR_NPOS;
    std::uint32_t from = 0;
    for (;;) {
        std::uint16_t at = scan(s, from, false, [ch](char c) { return c == ch; });
        if (at == STR_NPOS) return last;
        last = at;
        from = at + 1u;
    }
}

std::uint16_t StrFindAny(StrDesc s, StrDesc set, bool plain) {
    if (s.isError() || set.isError()) return STR_NPOS;
    return scan(s, 0, plain, [set](char c) { return contains(set, c); });
}

std::uint16_t StrFindText(StrDesc s, StrDesc text, bool plain) {
    if (s.isError() || text.isError()) return STR_NPOS;
    return findTextFrom(s, 0, text, plain);
}

// Counts non-overlapping matches, because the next search starts past the whole match; "aa" in
// "aaaa" counts 2. An empty text counts 0.
std::uint16_t StrCountText(StrDesc s, StrDesc text, bool plain) {
    if (s.isError() || text.isError() || text.len == 0) return 0;
    std::uint16_t n = 0;
    std::uint32_t from = 0;
    for (;;) {
        std::uint16_t at = findTextFrom(s, from, text, plain);
        if (at == STR_NPOS) return n;
        ++n;
        from = at + static_cast<std::uint32_t>(text.len);
    }
}

// Bit 1 of sides trims the left, bit 2 the right (3 does both). An error set falls back to
// kBlankTab. The result is a view into s.
StrDesc StrTrim(StrDesc s, StrDesc set, unsigned sides) {
    if (s.isError()) return s;
    if (set.isError()) set = kBlankTab;
    std::uint32_t b = 0;
    std::uint32_t e = s.len;
    if (sides & 1)
        while (b < e && contains(set, s.ptr[b])) ++b;
    if (sides & 2)
        while (e > b && contains(set, s.ptr[e - 1])) --e;
    return StrDesc{s.ptr + b, static_cast<std::uint16_t>(e - b)};
}

// Strips only a matching pair of the same quote character; "''" becomes empty, and "'a\"" is left
// as it is.
StrDesc StrUnquote(StrDesc s) {
    if (s.isError() || s.len < 2) return s;
    char q = s.ptr[0];
    if (isQuote(q) && s.ptr[s.len - 1] == q) return StrDesc{s.ptr + 1, static_cast<std::uint16_t>(s.len - 2)};
    return s;
}

// Trims blanks and tabs, then unquotes. The value is upper-cased only when neither removed
// anything. So "abc" gives "ABC", while "'abc'" and " abc" both give "abc" in their own case.
StrDesc StrCleanValue(StrDesc s) {
    if (s.isError()) return s;
    StrDesc v = StrUnquote(StrTrim(s, kBlankTab, 3));
    if (v.len != s.len) return v;
    return StrUpper(v);
}

// --- Building ----------------------------------------------------------------

StrDesc StrConcatN(std::initializer_list<StrDesc> parts) {
    // The first error value among the parts is returned. The total is summed in 32 bits, so a sum
    // past 65535 reaches reserve intact and fails there with 146.
    std::uint32_t total = 0;
    for (const StrDesc& p : parts) {
        if (p.isError()) return p;
        total += p.len;
    }
    StrMarkT m = StrMark();
    StrDesc fail;
    char* w = reserve(total, fail);
    if (!w) return StrReturn(m, fail);
    for (const StrDesc& p : parts) {
        if (p.len) std::memcpy(w, p.ptr, p.len);
        w += p.len;
    }
    return StrReturn(m, StrTop());
}

StrDesc StrConcat(StrDesc a, StrDesc b) { return StrConcatN({a, b}); }

// The separator goes in only when both sides are non-empty; "a", ",", "" gives "a".
StrDesc StrJoin(StrDesc a, StrDesc sep, StrDesc b) {
    if (a.isError()) return a;
    if (sep.isError()) return sep;
    if (b.isError()) return b;
    if (a.len && b.len) return StrConcatN({a, sep, b});
    StrMarkT m = StrMark();
    return StrReturn(m, a.len ? a : b);
}

// Both sides must be non-empty, or the result is BADINPUTDATA; "k" and "v" give "k=v".
StrDesc StrJoinPair(StrDesc a, StrDesc b) {
    if (a.isError()) return a;
    if (b.isError()) return b;
    if (!a.len || !b.len) return StrErrorValue(err::BADINPUTDATA);
    return StrConcatN({a, StrView("="), b});
}

StrDesc StrReplaceAll(StrDesc s, StrDesc text, StrDesc replacement, bool plain) {
    if (s.isError()) return s;
    if (text.isError()) return text;
    if (replacement.isError()) return replacement;
    StrMarkT m = StrMark();
    // In quote-aware mode scan never tests a quote character, so a lone quote as the search text
    // could never match; plain search is forced instead.
    if (text.len == 1 && isQuote(text.ptr[0])) plain = true;
    std::uint32_t count = StrCountText(s, text, plain);
    if (count == 0) return StrReturn(m, s);
    // Example: s.len 10 with two matches of "ab" replaced by "xyz" gives 10 - 2*(2-3) = 12 bytes.
    std::int64_t total = static_cast<std::int64_t>(s.len) - static_cast<std::int64_t>(count) * (text.len - replacement.len);
    StrDesc fail;
    char* w = total >= 0 ? reserve(static_cast<std::uint32_t>(total), fail) : nullptr;
    if (!w) {
        // Any reservation failure is also recorded as MEMTESTERROR in the STRCONCAT context before
        // the reserve error value is returned.
        ErrorRecordSet(1, ctx::STRCONCAT, err::MEMTESTERROR, 0);
        return StrReturn(m, fail);
    }
    std::uint32_t from = 0;
    // This pass uses the same search as the count above, so it meets the same matches and fills
    // exactly total bytes.
    for (;;) {
        std::uint16_t at = findTextFrom(s, from, text, plain);
        std::uint32_t end = at == STR_NPOS ? s.len : at;
        std::memcpy(w, s.ptr + from, end - from);
        w += end - from;
        if (at == STR_NPOS) break;
        if (replacement.len) std::memcpy(w, replacement.ptr, replacement.len);
        w += replacement.len;
        from = at + static_cast<std::uint32_t>(text.len);
    }
    return StrReturn(m, StrTop());
}

StrDesc StrUpper(StrDesc s) { return mapCase(s, kCase.upper); }
StrDesc StrLower(StrDesc s) { return mapCase(s, kCase.lower); }
char CharUpper(char c) { return static_cast<char>(kCase.upper[static_cast<unsigned char>(c)]); }

// '(' gives "(s)", while '*' gives "*s*". The one-byte locals are copied by StrConcatN before they
// go out of scope.
StrDesc StrWrap(StrDesc s, char ch) {
    if (s.isError()) return s;
    char open = ch;
    char close = closerOf(ch);
    return StrConcatN({StrDesc{&open, 1}, s, StrDesc{&close, 1}});
}

// Tries ch, then its alternative, then the alternative of that. For ch 'x' the order is 'x', '"',
// '\''. It fails with BADINPUTDATA only when s holds all the candidates.
StrDesc StrQuote(StrDesc s, char ch) {
    if (s.isError()) return s;
    char second = alternativeOf(ch);
    char candidates[3] = {ch, second, alternativeOf(second)};
    for (char c : candidates)
        if (!contains(s, c)) return StrWrap(s, c);
    return StrErrorValue(err::BADINPUTDATA);
}

// n <= 0 or an empty s gives "". The product is taken in 64 bits so no count can wrap it; 3 bytes
// times 30000 is 90000, over 65535, and gives STRINGTOOLONG.
StrDesc StrRepeat(StrDesc s, int n) {
    if (s.isError()) return s;
    StrMarkT m = StrMark();
    if (n <= 0 || s.len == 0) return StrReturn(m, kEmpty);
    std::uint64_t total = static_cast<std::uint64_t>(s.len) * static_cast<std::uint64_t>(n);
    if (total > 65535) return StrReturn(m, StrErrorValue(err::STRINGTOOLONG));
    StrDesc fail;
    char* w = reserve(static_cast<std::uint32_t>(total), fail);
    if (!w) return StrReturn(m, fail);
    for (int i = 0; i < n; ++i, w += s.len) std::memcpy(w, s.ptr, s.len);
    return StrReturn(m, StrTop());
}

// Compares with the last byte already written, so each run of ch becomes one; "a--b---c" with '-'
// gives "a-b-c". Space for s.len is reserved, then shrunk to what was kept.
StrDesc StrCollapse(StrDesc s, char ch) {
    if (s.isError()) return s;
    StrMarkT m = StrMark();
    StrDesc fail;
    char* w = reserve(s.len, fail);
    if (!w) return StrReturn(m, fail);
    std::uint16_t n = 0;
    for (std::uint16_t i = 0; i < s.len; ++i) {
        if (s.ptr[i] == ch && n && w[n - 1] == ch) continue;
        w[n++] = s.ptr[i];
    }
    StrTopShrink(n);
    return StrReturn(m, StrTop());
}

// Keeps only the bytes found in set, in order; an empty set gives "".
StrDesc StrKeepChars(StrDesc s, StrDesc set) {
    if (s.isError()) return s;
    if (set.isError()) return set;
    StrMarkT m = StrMark();
    StrDesc fail;
    char* w = reserve(s.len, fail);
    if (!w) return StrReturn(m, fail);
    std::uint16_t n = 0;
    for (std::uint16_t i = 0; i < s.len; ++i)
        if (contains(set, s.ptr[i])) w[n++] = s.ptr[i];
    StrTopShrink(n);
    return StrReturn(m, StrTop());
}

// Position-wise mapping where the first occurrence in from decides. A byte whose position in from
// has no counterpart in to is kept; from "abc" to "xy" maps a to x and b to y, and leaves c.
StrDesc StrTranslate(StrDesc s, StrDesc from, StrDesc to) {
    if (s.isError()) return s;
    if (from.isError()) return from;
    if (to.isError()) return to;
    StrMarkT m = StrMark();
    StrDesc fail;
    char* w = reserve(s.len, fail);
    if (!w) return StrReturn(m, fail);
    for (std::uint16_t i = 0; i < s.len; ++i) {
        char c = s.ptr[i];
        const void* at = from.len ? std::memchr(from.ptr, c, from.len) : nullptr;
        if (at) {
            std::size_t k = static_cast<const char*>(at) - from.ptr;
            if (k < to.len) c = to.ptr[k];
        }
        w[i] = c;
    }
    return StrReturn(m, StrTop());
}

// patterns holds chars.len patterns of equal width (patterns.len / chars.len), and pattern k
// becomes chars[k]. Example: chars "AB" with patterns "&a;&b;" gives width 3, so "x&b;" becomes
// "xB". Patterns are tried in order at each position, and a width of 0 returns s unchanged.
StrDesc StrReplaceSet(StrDesc s, StrDesc patterns, StrDesc chars) {
    if (s.isError()) return s;
    if (patterns.isError()) return patterns;
    if (chars.isError()) return chars;
    StrMarkT m = StrMark();
    std::uint16_t n = chars.len;
    std::uint16_t width = n ? static_cast<std::uint16_t>(patterns.len / n) : 0;
    if (width == 0) return StrReturn(m, s);
    StrDesc fail;
    char* w = reserve(s.len, fail);  // every replacement shortens or keeps the length
    if (!w) return StrReturn(m, fail);
    std::uint16_t out = 0;
    std::uint32_t i = 0;
    while (i < s.len) {
        bool replaced = false;
        if (i + width <= s.len) {
            for (std::uint16_t k = 0; k < n; ++k) {
                if (std::memcmp(s.ptr + i, patterns.ptr + static_cast<std::size_t>(k) * width, width) == 0) {
                    w[out++] = chars.ptr[k];
                    i += width;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) w[out++] = s.ptr[i++];
    }
    StrTopShrink(out);
    return StrReturn(m, StrTop());
}

// Copies s plus a NUL onto the string stack and returns the pointer. An error value gives "". A
// failed reservation releases the mark, stores the error in *failure when given, and returns
// nullptr.
const char* StrTerminated(StrDesc s, ErrCode* failure) {
    if (s.isError()) return "";
    StrMarkT m = StrMark();
    StrDesc fail;
    char* w = reserve(static_cast<std::uint32_t>(s.len) + 1, fail);
    if (!w) {
        StrRelease(m);
        if (failure) *failure = StrError(fail);
        return nullptr;
    }
    if (s.len) std::memmove(w, s.ptr, s.len);
    w[s.len] = '\0';
    return StrReturn(m, StrTop()).ptr;
}

StrDesc StrChar(char ch) {
    StrMarkT m = StrMark();
    return StrReturn(m, StrDesc{&ch, 1});
}

// Pushes s onto the string stack and overwrites that pushed top through StrWriteAt. On success the
// pushed entry is left as the result, without StrReturn.
StrDesc StrOverlay(StrDesc s, int pos, StrDesc data) {
    if (s.isError()) return s;
    if (data.isError()) return data;
    StrMarkT m = StrMark();
    ErrCode e = StrPush(s);
    if (e) return StrReturn(m, StrErrorValue(e));
    return StrWriteAt(StrTop(), pos, data);
}

// --- Tests and conversions ---------------------------------------------------

std::uint16_t StrCompare(StrDesc a, StrDesc b) {
    // A null pointer gives the STROUTBOUND code. Otherwise it returns 1 for greater, 65535 for
    // less and 0 for equal, comparing bytes unsigned; a shorter prefix is less, so "ab" against
    // "abc" gives 65535.
    if (!a.ptr || !b.ptr) return err::STROUTBOUND;
    std::uint16_t n = a.len < b.len ? a.len : b.len;
    int c = n ? std::memcmp(a.ptr, b.ptr, n) : 0;
    if (c == 0) c = (a.len > b.len) - (a.len < b.len);
    return c > 0 ? 1 : c < 0 ? 65535 : 0;
}

// '(' must be closed by ')'; a quote must be closed by the same quote.
bool StrIsEnclosed(StrDesc s, char ch) {
    return !s.isError() && s.len >= 2 && s.ptr[0] == ch && s.ptr[s.len - 1] == closerOf(ch);
}

// Compared case-insensitively through CharUpper; anything longer than 3 bytes is never a yes.
bool StrIsYes(StrDesc s) {
    if (s.isError() || s.len == 0 || s.len > 3) return false;
    char u[3];
    for (std::uint16_t i = 0; i < s.len; ++i) u[i] = CharUpper(s.ptr[i]);
    std::string_view v(u, s.len);
    return v == "YES" || v == "SI" || v == "Y" || v == "S" || v == "ON";
}

// Skips leading blanks and tabs, takes one optional sign, then reads digits up to the first
// non-digit; "-12abc" gives -12, and no digits give 0.
std::int64_t StrToInt64(StrDesc s) {
    if (s.isError()) return 0;
    std::uint32_t i = 0;
    while (i < s.len && (s.ptr[i] == ' ' || s.ptr[i] == '\t')) ++i;
    bool neg = false;
    if (i < s.len && (s.ptr[i] == '+' || s.ptr[i] == '-')) neg = s.ptr[i++] == '-';
    std::uint64_t v = 0;
    constexpr std::uint64_t limit = static_cast<std::uint64_t>(INT64_MAX) + 1;
    for (; i < s.len && s.ptr[i] >= '0' && s.ptr[i] <= '9'; ++i) {
        v = v * 10 + static_cast<unsigned>(s.ptr[i] - '0');
        if (v > limit) v = limit;
    }
    // The magnitude 2^63 is only reachable as the negative limit, so it maps to INT64_MIN here and
    // to INT64_MAX when positive.
    if (neg) return v >= limit ? INT64_MIN : -static_cast<std::int64_t>(v);
    return v >= limit ? INT64_MAX : static_cast<std::int64_t>(v);
}

// A yes word counts as 1 before any numeric parse; other values are clamped into the 32-bit range.
std::int32_t StrToInt(StrDesc s) {
    if (StrIsYes(s)) return 1;
    std::int64_t v = StrToInt64(s);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

// --- In place ----------------------------------------------------------------

StrDesc StrWriteAt(StrDesc s, int pos, StrDesc data) {
    // Writes into s's own bytes, so s must be writable; its length never changes. A negative pos
    // counts from the end and is clamped to 0, and a pos past the end does nothing. Example: len
    // 5, pos -2, "xyz" gives p 3 and writes "xy".
    if (s.isError()) return s;
    if (data.isError()) return data;
    long p = pos;
    if (p < 0) p += s.len;
    if (p < 0) p = 0;
    if (p >= s.len) return s;
    std::uint32_t n = data.len;
    if (n > s.len - static_cast<std::uint32_t>(p)) n = s.len - static_cast<std::uint32_t>(p);
    if (n) std::memmove(const_cast<char*>(s.ptr) + p, data.ptr, n);
    return s;
}

// records is count records of width bytes; only the first width bytes of value are compared, and a
// shorter value never matches. 65535 is the not-found answer, so index 65535 is never returned as
// a hit.
std::uint16_t ArrayFind(const void* records, std::uint16_t count, StrDesc value, std::uint16_t width) {
    if (!records || value.isError() || value.len < width) return 65535;
    const char* r = static_cast<const char*>(records);
    for (std::uint16_t i = 0; i < count && i != 65535; ++i, r += width)
        if (std::memcmp(r, value.ptr, width) == 0) return i;
    return 65535;
}

// Reads s as an array of 16-bit values in native byte order; memcpy avoids alignment needs. An odd
// length or an index out of range gives 0.
std::uint16_t ElemGet16(StrDesc s, std::uint16_t i) {
    if (s.isError() || s.len % 2 || i >= s.len / 2) return 0;
    std::uint16_t v;
    std::memcpy(&v, s.ptr + 2u * i, 2);
    return v;
}

// Writes in place; it returns 0 on success and 65535 for an odd length or an index out of range.
std::uint16_t ElemSet16(StrDesc s, std::uint16_t i, std::uint16_t v) {
    if (s.isError() || s.len % 2 || i >= s.len / 2) return 65535;
    std::memcpy(const_cast<char*>(s.ptr) + 2u * i, &v, 2);
    return 0;
}

// Same rules as ElemGet16 for 8-byte values; a bad length or index gives 0.
std::int64_t ElemGet64(StrDesc s, std::uint16_t i) {
    if (s.isError() || s.len % 8 || i >= s.len / 8) return 0;
    std::int64_t v;
    std::memcpy(&v, s.ptr + 8u * i, 8);
    return v;
}

// pos 65535 appends at b.used. The error is sticky: once b.error is set, later writes return ""
// and change nothing. A gap between used and pos is zero-filled, and used only grows. Example:
// used 4, pos 8 and 3 bytes zero bytes 4..7 and set used to 11.
StrDesc BufWrite(MemBuffer& b, StrDesc data, std::uint16_t pos) {
    if (data.isError()) return data;
    if (b.error || !b.ptr) return kEmpty;
    std::uint32_t at = pos == 65535 ? b.used : pos;
    if (at + data.len > b.capacity) {
        b.error = err::STRCONCATERR;
        return StrErrorValue(err::STRCONCATERR);
    }
    if (at > b.used) std::memset(b.ptr + b.used, 0, at - b.used);
    if (data.len) std::memmove(b.ptr + at, data.ptr, data.len);
    if (at + data.len > b.used) b.used = static_cast<std::uint16_t>(at + data.len);
    return StrDesc{b.ptr + at, data.len};
}

// --- Formatting --------------------------------------------------------------

StrDesc StrFormatV(std::uint16_t max, StrDesc format, const FmtArg* args, std::size_t count) {
    if (format.isError()) return format;
    for (std::size_t k = 0; k < count; ++k)
        if (args[k].isText && args[k].text.isError()) return args[k].text;
    StrMarkT m = StrMark();
    // One byte beyond max is reserved, capped at 65535, while the writer may fill only max.
    // Anything longer sets over and ends in STRINGTOOLONG.
    std::uint32_t size = max + 1u > 65535u ? 65535u : max + 1u;
    StrDesc fail;
    char* w = reserve(size, fail);
    if (!w) return StrReturn(m, fail);
    BoundedOut out{w, max};
    std::size_t next = 0;
    const char* f = format.ptr;
    std::uint32_t n = format.len;
    for (std::uint32_t i = 0; i < n; ++i) {
        // A '%' that is the last character is copied as it stands.
        if (f[i] != '%' || i + 1 >= n) {
            out.put(f[i]);
            continue;
        }
        std::uint32_t start = i++;
        bool left = false, zero = false, plus = false, space = false;
        for (; i < n; ++i) {
            if (f[i] == '-') left = true;
            else if (f[i] == '0') zero = true;
            else if (f[i] == '+') plus = true;
            else if (f[i] == ' ') space = true;
            else break;
        }
        std::uint32_t width = 0;
        for (; i < n && f[i] >= '0' && f[i] <= '9'; ++i) width = width * 10 + (f[i] - '0');
        int precision = -1;
        if (i < n && f[i] == '.') {
            precision = 0;
            for (++i; i < n && f[i] >= '0' && f[i] <= '9'; ++i) precision = precision * 10 + (f[i] - '0');
        }
        while (i < n && (f[i] == 'l' || f[i] == 'h')) ++i;
        // A format that ends inside a specification copies the raw remainder.
        if (i >= n) {
            out.put(f + start, n - start);
            break;
        }
        char conv = f[i];
        if (conv == '%') {
            out.put('%');
            continue;
        }
        // An unknown conversion is copied raw and takes no argument.
        if (!std::strchr("sidcuxX", conv)) {
            out.put(f + start, i + 1 - start);
            continue;
        }
        // Arguments are taken in order; a missing one prints as "" or 0.
        const FmtArg* a = next < count ? &args[next] : nullptr;
        ++next;
        char numBuf[32];
        const char* body = numBuf;
        std::uint32_t bodyLen = 0;
        char sign = 0;
        bool numeric = conv != 's' && conv != 'c';
        // %s with a number argument falls to the numeric branch and prints it in decimal.
        // Precision limits only %s text.
        if (conv == 's' && (!a || a->isText)) {
            body = a ? a->text.ptr : "";
            bodyLen = a ? a->text.len : 0;
            if (precision >= 0 && static_cast<std::uint32_t>(precision) < bodyLen) bodyLen = precision;
        } else if (conv == 'c') {
            // A text argument gives its first byte, and an empty text or a missing argument gives
            // '\0'.
            numBuf[0] = !a ? '\0' : a->isText ? (a->text.len ? a->text.ptr[0] : '\0') : static_cast<char>(a->number);
            bodyLen = 1;
        } else {
            // A text argument is parsed with StrToInt64.
            std::int64_t v = !a ? 0 : a->isText ? StrToInt64(a->text) : a->number;
            if (conv == 'x' || conv == 'X' || conv == 'u') {
                // A negative value reads as its 32-bit two's complement, as printf does.
                std::uint64_t u = v >= 0 ? static_cast<std::uint64_t>(v) : static_cast<std::uint32_t>(v);
                bodyLen = digits(u, conv == 'u' ? 10 : 16, conv == 'X', numBuf);
            } else {
                std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
                if (v < 0) sign = '-';
                else if (plus) sign = '+';
                else if (space) sign = ' ';
                bodyLen = digits(mag, 10, false, numBuf);
            }
            numeric = true;
        }
        // Example: "%05d" with -42 gives shown 3 and pad 2, so the output is "-0042". "%-4s" with
        // "ab" gives "ab  ". Zero padding applies only to numbers.
        std::uint32_t shown = bodyLen + (sign ? 1 : 0);
        std::uint32_t pad = width > shown ? width - shown : 0;
        if (!left && !(zero && numeric)) out.fill(' ', pad);
        if (sign) out.put(sign);
        if (!left && zero && numeric) out.fill('0', pad);
        out.put(body, bodyLen);
        if (left) out.fill(' ', pad);
    }
    if (out.over) {
        ErrorRecordSet(1, ctx::FormatStrings, err::STRINGTOOLONG, 0);
        return StrReturn(m, StrErrorValue(err::STRINGTOOLONG));
    }
    // The reservation is trimmed to the bytes actually written.
    StrTopShrink(static_cast<std::uint16_t>(out.len));
    return StrReturn(m, StrTop());
}

// --- Option texts ------------------------------------------------------------

StrDesc KeyValueFind(StrDesc text, StrDesc key, unsigned flags) {
    // The key is searched with ':' as separator over the whole text first, then with '='. In
    // normal mode the key must start the text or follow ':', ' ', '&' or '/', and the value runs
    // quote-aware to the next such character. With flags bit 4 (block) the key must follow a NUL,
    // the search is plain, and the value runs to the next NUL. Example: "a:1 b=2" with key "b"
    // fails the ':' pass and gives "2". Flags 3 cleans the value, 1 unquotes it, and not found
    // gives an empty view at the end.
    if (text.isError()) return text;
    if (key.isError()) return key;
    const bool block = flags & 4;
    const StrDesc none{text.ptr + text.len, 0};
    if (key.len == 0 || key.len >= text.len) return none;
    auto counts = [&](std::uint16_t at) {
        if (at == 0) return true;
        char c = text.ptr[at - 1];
        return block ? c == '\0' : (c == ':' || c == ' ' || c == '&' || c == '/');
    };
    for (char sep : {':', '='}) {
        std::uint32_t from = 0;
        for (;;) {
            std::uint16_t at = findTextFrom(text, from, key, block);
            if (at == STR_NPOS) break;
            std::uint32_t after = at + static_cast<std::uint32_t>(key.len);
            if (after < text.len && text.ptr[after] == sep && counts(at)) {
                std::uint32_t vstart = after + 1;
                std::uint16_t vend;
                if (block) vend = StrFindChar(text, static_cast<std::uint16_t>(vstart), '\0', true);
                else
                    vend = scan(text, vstart, false, [](char c) { return c == ':' || c == ' ' || c == '&' || c == '/'; });
                if (vend == STR_NPOS) vend = text.len;
                StrDesc v{text.ptr + vstart, static_cast<std::uint16_t>(vend - vstart)};
                if ((flags & 3) == 3) return StrCleanValue(v);
                if (flags & 1) return StrUnquote(v);
                return v;
            }
            from = at + 1u;
        }
    }
    return none;
}

// Not found, an unclosed quote, an empty word and a start past the end all give t.len, not
// STR_NPOS; an error value gives 0. Quoted spans are skipped whole, so a word inside quotes is
// never found.
std::uint16_t StrFindOutsideQuotes(StrDesc t, std::uint16_t from, std::string_view word) {
    if (t.isError() || word.empty()) return t.isError() ? 0 : t.len;
    for (std::uint16_t i = from; i < t.len; ++i) {
        char c = t.ptr[i];
        if (c == '\'' || c == '"') {
            const void* q = std::memchr(t.ptr + i + 1, c, t.len - i - 1u);
            if (!q) return t.len;
            i = static_cast<std::uint16_t>(static_cast<const char*>(q) - t.ptr);
        } else if (c == word[0] && static_cast<std::size_t>(t.len - i) >= word.size() &&
                   std::memcmp(t.ptr + i, word.data(), word.size()) == 0) {
            return i;
        }
    }
    return t.len;
}

}  // namespace rt
