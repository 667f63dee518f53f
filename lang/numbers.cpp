/*
 * Keeps the system variables the conversions read, a locale table, and the conversions between
 * text and scaled 64-bit numbers. The kept variables live in g_sysOwn until numSysBind routes
 * reads and writes to the variable store. The locale table is parsed into fixed buffers, first
 * from the built-in English texts at static initialisation and again by each numLocaleInit call.
 * The accessors hand out views into those buffers. textToNum tries a one-pass reading, then a
 * short 64-bit reading, then a saturating one. numToText and cleanNumeric build their text in a
 * local buffer and push it above the caller's string-stack mark.
 */
#include "lang/numbers.h"

#include <array>
#include <cstring>

#include "core/envstr.h"
#include "core/strarea.h"
#include "core/strfuncs.h"
#include "core/strstack.h"

namespace rt {
namespace {

// --- System variables --------------------------------------------------------

// The variables kept here; their defaults are those of the definition list.
constexpr std::uint16_t kSysKept[] = {sysvar::AUXSTAT, sysvar::COMPAT, sysvar::PRECIS, sysvar::BYEAR, sysvar::BKYEAR};
constexpr std::size_t kSysCount = std::size(kSysKept);

// Built at compile time by indexing kSysIntDefs with each kept position, so g_sysOwn starts from,
// and numSysBind resets to, the same values.
constexpr auto kSysDefaults = [] {
    std::array<std::int16_t, kSysCount> d{};
    for (std::size_t i = 0; i < kSysCount; ++i) d[i] = kSysIntDefs[kSysKept[i]].value;
    return d;
}();

std::array<std::int16_t, kSysCount> g_sysOwn = kSysDefaults;
// Both accessors are set together or both are null; numSysGet and numSysSet use the store only
// while these are non-null.
NumSysGetFn g_sysGet = nullptr;
NumSysSetFn g_sysSet = nullptr;

// Linear search over the five kept positions. It gives -1 for any other position, which numSysGet
// reads as 0 and numSysSet ignores.
int sysIndex(std::uint16_t pos) {
    for (std::size_t i = 0; i < kSysCount; ++i)
        if (kSysKept[i] == pos) return static_cast<int>(i);
    return -1;
}

// --- Locale table ------------------------------------------------------------

constexpr char kDefault0019[] = ".,'0123456789.-D',' NY','  ,NO,YES'";
constexpr char kDefault0117[] =
    "'January,February,March,April,May,June,July,August,September,October,November,December',"
    "'[M] [D],[Y]'";

// Fixed-size copies: the table is long-lived configuration, kept outside the
// string stack and the StringArea so that views handed out stay valid.
struct Piece {
    // Longer texts are cut to CAP characters, which also keeps len within uint8_t. No terminating
    // NUL is stored, so a view carries the length.
    static constexpr std::size_t CAP = 40;
    char text[CAP];
    std::uint8_t len;
    void set(const char* p, std::size_t n) {
        if (n > CAP) n = CAP;
        std::memcpy(text, p, n);
        len = static_cast<std::uint8_t>(n);
    }
    StrDesc view() const { return StrDesc{text, len}; }
};

// logical holds the empty, no and yes characters, and words holds the matching words in the same
// order. months[0] is the slot for month 1.
struct Locale {
    char decimal;
    char thousands;
    Piece accepted;
    Piece logical;
    Piece words[3];
    Piece months[12];
    Piece longTemplate;
};
Locale g_loc;

// The quoted items of a text, in order: calls f(item, n) for up to `max` items.
template <class F>
int quotedItems(StrDesc t, std::size_t from, int max, F f) {
    int found = 0;
    std::size_t i = from;
    while (found < max && i < t.len) {
        // A quote opens an item and only the same character closes it, so the other quote may
        // appear inside an item. Characters between items, such as the separating commas, are
        // skipped. With the default number text and from 2, the items are 0123456789.-D, then "
        // NY", then "  ,NO,YES".
        char q = t.ptr[i];
        if (q != '\'' && q != '"') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < t.len && t.ptr[j] != q) ++j;
        // This also ends the scan, so no later item is read.
        if (j >= t.len) break;  // unterminated: ignored
        f(found, StrDesc{t.ptr + i + 1, static_cast<std::uint16_t>(j - i - 1)});
        ++found;
        i = j + 1;
    }
    return found;
}

// Plain comma items of a text: calls f(index, item) for up to `max` items.
template <class F>
void commaItems(StrDesc t, int max, F f) {
    // An item runs to the next comma or to the end. With fewer commas than max, only the items
    // present are passed; with more, the rest is dropped. An empty text still yields one empty
    // item. "  ,NO,YES" gives "  ", "NO" and "YES".
    std::size_t start = 0;
    for (int n = 0; n < max; ++n) {
        std::size_t end = start;
        while (end < t.len && t.ptr[end] != ',') ++end;
        f(n, StrDesc{t.ptr + start, static_cast<std::uint16_t>(end - start)});
        if (end >= t.len) return;
        start = end + 1;
    }
}

void readNumberText(StrDesc t) {
    // The separators are taken only when neither of the first two characters is a quote; otherwise
    // the previous ones stay. Quoted items are searched from position 2 either way.
    if (t.len >= 2 && t.ptr[0] != '\'' && t.ptr[0] != '"' && t.ptr[1] != '\'' && t.ptr[1] != '"') {
        g_loc.decimal = t.ptr[0];
        g_loc.thousands = t.ptr[1];
    }
    quotedItems(t, 2, 3, [](int n, StrDesc item) {
        if (n == 0) {
            g_loc.accepted.set(item.ptr, item.len);
        } else if (n == 1) {
            // Only the first 3 characters are kept, for empty, no and yes, so " NY" maps empty to
            // a blank, no to N and yes to Y. A shorter item leaves the previous value.
            if (item.len >= 3) g_loc.logical.set(item.ptr, 3);
        } else {
            // Words are stored by position, so a list with fewer than three leaves the remaining
            // words unchanged.
            commaItems(item, 3, [](int k, StrDesc w) { g_loc.words[k].set(w.ptr, w.len); });
        }
    });
}

void readDateText(StrDesc t) {
    // The second item is stored whole, so the comma inside the long template is not split.
    quotedItems(t, 0, 2, [](int n, StrDesc item) {
        if (n == 0)
            commaItems(item, 12, [](int k, StrDesc m) { g_loc.months[k].set(m.ptr, m.len); });
        else
            g_loc.longTemplate.set(item.ptr, item.len);
    });
}

void localeDefaults() {
    // Clearing first means that items read from an earlier environment text do not survive a new
    // numLocaleInit.
    g_loc = Locale{};
    g_loc.decimal = '.';
    g_loc.thousands = ',';
    readNumberText(StrView(kDefault0019));
    readDateText(StrView(kDefault0117));
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

StrDesc trimmed(StrDesc t) {
    std::size_t a = 0, b = t.len;
    while (a < b && isBlank(t.ptr[a])) ++a;
    while (b > a && isBlank(t.ptr[b - 1])) --b;
    return StrDesc{t.ptr + a, static_cast<std::uint16_t>(b - a)};
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A static object of this unit, defined after g_loc, so the table holds the English defaults
// before any numLocaleInit call.
struct LocaleInit {
    LocaleInit() { localeDefaults(); }
} g_localeInit;

// Magnitude accumulator that saturates instead of wrapping.
struct Magnitude {
    std::uint64_t v = 0;
    bool over = false;
    void digit(int d) {
        if (over) return;
        std::uint64_t t;
        // Once v*10+d no longer fits 64 unsigned bits, over stays set and later digits are
        // ignored. Leading zeros keep v at 0 and so never overflow.
        if (__builtin_mul_overflow(v, 10u, &t) || __builtin_add_overflow(t, static_cast<std::uint64_t>(d), &v))
            over = true;
    }
    void addOne() {
        if (!over && __builtin_add_overflow(v, 1u, &v)) over = true;
    }
    // A negative value may reach 2^63, the magnitude of INT64_MIN; anything beyond that, or an
    // overflow, gives INT64_MIN. A positive value saturates at INT64_MAX, so 9223372036854775808
    // gives INT64_MIN with a minus and INT64_MAX without one.
    std::int64_t signedValue(bool neg) const {
        constexpr std::uint64_t maxPos = 9223372036854775807ull;
        if (neg) {
            if (over || v > maxPos + 1) return -9223372036854775807ll - 1;
            return v == maxPos + 1 ? -9223372036854775807ll - 1 : -static_cast<std::int64_t>(v);
        }
        if (over || v > maxPos) return static_cast<std::int64_t>(maxPos);
        return static_cast<std::int64_t>(v);
    }
};

}  // namespace

// --- System variables --------------------------------------------------------

void numSysBind(NumSysGetFn get, NumSysSetFn set) {
    // If either accessor is null, both are cleared and the kept values return to their defaults,
    // dropping whatever numSysSet stored meanwhile.
    if (get && set) {
        g_sysGet = get;
        g_sysSet = set;
        return;
    }
    g_sysGet = nullptr;
    g_sysSet = nullptr;
    g_sysOwn = kSysDefaults;
}

std::int16_t numSysGet(std::uint16_t pos) {
    if (g_sysGet) return g_sysGet(pos);
    int i = sysIndex(pos);
    return i < 0 ? 0 : g_sysOwn[i];
}

void numSysSet(std::uint16_t pos, std::int16_t value) {
    if (g_sysSet) {
        g_sysSet(pos, value);
        return;
    }
    int i = sysIndex(pos);
    if (i >= 0) g_sysOwn[i] = value;
}

int numPrecision() {
    int p = numSysGet(sysvar::PRECIS);
    // _PRECIS 6 reads as 4, and -1 as 0.
    return p < 0 ? 0 : (p > 4 ? 4 : p);
}

// --- Locale table ------------------------------------------------------------

ErrCode numLocaleInit(StrDesc envText) {
    // Defaults come first, so parts the environment text lacks keep the English values.
    localeDefaults();
    if (envText.isError() || envText.len == 0) return err::OK;
    const char* p = envText.ptr;
    const char* end = p + envText.len;
    // Without a NUL the whole text is the number part, and the date texts keep their defaults. The
    // date part ends at the next NUL or at the end, so the trailing blank is not read.
    const char* nul = static_cast<const char*>(std::memchr(p, '\0', envText.len));
    const char* firstEnd = nul ? nul : end;
    readNumberText(StrDesc{p, static_cast<std::uint16_t>(firstEnd - p)});
    if (nul) {
        const char* q = nul + 1;
        const char* nul2 = static_cast<const char*>(std::memchr(q, '\0', static_cast<std::size_t>(end - q)));
        const char* secondEnd = nul2 ? nul2 : end;
        readDateText(StrDesc{q, static_cast<std::uint16_t>(secondEnd - q)});
    }
    return err::OK;
}

StrDesc numLocaleEnvText(StrDesc msg0019, StrDesc msg0117) {
    if (msg0019.isError()) return msg0019;
    if (msg0117.isError()) return msg0117;
    // Two NULs and a trailing blank are added. For texts of 35 and 100 characters, total is 138,
    // with NULs at 35 and 136 and the blank at 137. The sum is taken in 32 bits so it cannot wrap
    // before the check.
    std::uint32_t total = static_cast<std::uint32_t>(msg0019.len) + msg0117.len + 3;
    if (total > 65535) return StrErrorValue(err::STRINGTOOLONG);
    StrMarkT m = StrMark();
    if (StrReserve(static_cast<std::uint16_t>(total), 255)) return StrReturn(m, StrErrorValue(err::OUTOFMEMORY));
    char* w = StrTopWritable();
    std::memcpy(w, msg0019.ptr, msg0019.len);
    w[msg0019.len] = '\0';
    std::memcpy(w + msg0019.len + 1, msg0117.ptr, msg0117.len);
    w[total - 2] = '\0';
    w[total - 1] = ' ';
    return StrTop();
}

char numDecimalSep() { return g_loc.decimal; }
char numThousandsSep() { return g_loc.thousands; }
StrDesc numAcceptedChars() { return g_loc.accepted.view(); }
StrDesc numLogicalChars() { return g_loc.logical.view(); }

StrDesc numLogicalWord(int which) {
    if (which < 0 || which > 2) return StrDesc{"", 0};
    return g_loc.words[which].view();
}

StrDesc monthName(int month) {
    if (month < 1 || month > 12) return StrDesc{"", 0};
    return g_loc.months[month - 1].view();
}

StrDesc dateLongTemplate() { return g_loc.longTemplate.view(); }

// --- Conversions -------------------------------------------------------------

std::int64_t textToNum(StrDesc text, int decimals) {
    if (text.isError()) return 0;
    if (decimals < 0) decimals = 0;
    if (decimals > 30) decimals = 30;
    // The form of field values and literals in one pass: blanks, an optional
    // "-", digits, "." and digits, blanks. Anything else takes the general
    // reading below, which gives the same value for this form.
    {
        const char* p = text.ptr;
        // This path is taken only when the text ends after the number and trailing blanks. A 19th
        // integer digit leaves p[end] a digit, which sends the text to the general reading. For "
        // 12.345" with 2 decimals, v becomes 12 and then 1234, and the dropped 5 rounds it to
        // 1235.
        std::size_t n = text.len, i = StrLeadingSpaces(text);  // number fields are right-aligned
        while (i < n && isBlank(p[i])) ++i;
        bool neg = i < n && p[i] == '-';
        if (neg) ++i;
        std::size_t intStart = i;
        std::int64_t v = 0;
        while (i < n && isDigit(p[i]) && i - intStart < 18) v = v * 10 + (p[i++] - '0');
        std::size_t intLen = i - intStart;
        std::size_t decStart = i, decLen = 0;
        if (i < n && p[i] == '.') {
            decStart = ++i;
            while (i < n && isDigit(p[i])) ++i;
            decLen = i - decStart;
        }
        std::size_t end = i;
        while (i < n && isBlank(p[i])) ++i;
        if (i == n && (end == n || !isDigit(p[end])) && intLen + static_cast<std::size_t>(decimals) <= 18) {
            for (std::size_t k = 0; k < static_cast<std::size_t>(decimals); ++k)
                v = v * 10 + (k < decLen ? p[decStart + k] - '0' : 0);
            // Only the first dropped digit decides, so 1.2349 with 2 decimals gives 123. Rounding
            // is applied to the magnitude before the sign, so -2.5 with no decimals gives -3.
            if (static_cast<std::size_t>(decimals) < decLen && p[decStart + decimals] >= '5') ++v;
            return neg ? -v : v;
        }
    }
    // The general reading stops at the first character that does not fit, so "12abc" reads as 12
    // scaled and "abc" as 0.
    StrDesc t = trimmed(text);
    const char* p = t.ptr;
    std::size_t n = t.len;

    // "D k": the count after the first D moves the decimal point k places.
    std::size_t shift = 0;
    // Only the digits directly after the first D count, and the shift is capped at 64. The D and
    // everything after it are cut from the number, so "1.5D2" gives shift 2.
    if (const char* d = static_cast<const char*>(std::memchr(p, 'D', n))) {
        std::size_t at = static_cast<std::size_t>(d - p);
        for (std::size_t i = at + 1; i < n && isDigit(p[i]) && shift < 64; ++i) shift = shift * 10 + (p[i] - '0');
        if (shift > 64) shift = 64;
        n = at;
    }

    bool neg = false;
    std::size_t i = 0;
    if (i < n && p[i] == '-') {
        neg = true;
        ++i;
    }
    // Integer digits, then the decimals when the integer part ends at ".".
    std::size_t intStart = i;
    while (i < n && isDigit(p[i])) ++i;
    std::size_t intLen = i - intStart;
    std::size_t decStart = i, decLen = 0;
    if (i < n && p[i] == '.') {
        decStart = i + 1;
        std::size_t j = decStart;
        while (j < n && isDigit(p[j])) ++j;
        decLen = j - decStart;
    }

    // Field values and literals are short: when the digits kept fit 18
    // places, 64-bit arithmetic gives the same value directly.
    if (shift == 0 && intLen + static_cast<std::size_t>(decimals) <= 18) {
        std::int64_t v = 0;
        for (std::size_t k = 0; k < intLen; ++k) v = v * 10 + (p[intStart + k] - '0');
        for (std::size_t k = 0; k < static_cast<std::size_t>(decimals); ++k)
            v = v * 10 + (k < decLen ? p[decStart + k] - '0' : 0);
        if (static_cast<std::size_t>(decimals) < decLen && p[decStart + decimals] >= '5') ++v;
        return neg ? -v : v;
    }

    // The digit sequence: integer digits, then decimal digits (zeros past
    // their end); `shift` of the decimals join the integer part. Values that
    // do not fit 64 bits saturate (leading zeros never count).
    auto digitAt = [&](std::size_t k) -> int {
        if (k < intLen) return p[intStart + k] - '0';
        k -= intLen;
        return k < decLen ? p[decStart + k] - '0' : 0;
    };
    std::size_t wholeLen = intLen + shift;
    Magnitude mag;
    for (std::size_t k = 0; k < wholeLen; ++k) mag.digit(digitAt(k));
    // For "1.5D2" with 2 decimals, wholeLen is 3 and the digits fed are 1, 5, 0, then 0, 0, giving
    // 15000. The rounding digit is the next one, a padding 0.
    for (int k = 0; k < decimals; ++k) mag.digit(digitAt(wholeLen + static_cast<std::size_t>(k)));
    // Half away from zero: the first digit dropped decides.
    if (digitAt(wholeLen + static_cast<std::size_t>(decimals)) >= 5) mag.addOne();
    return mag.signedValue(neg);
}

std::int64_t textToNum(StrDesc text) { return textToNum(text, numPrecision()); }

StrDesc numToText(std::int64_t raw, int decimals) {
    if (decimals < 0) decimals = 0;
    if (decimals > 30) decimals = 30;
    StrMarkT m = StrMark();
    char digits[64];
    int nd = 0;
    bool neg = raw < 0;
    // Negating in unsigned arithmetic gives the magnitude even of INT64_MIN, whose signed negation
    // would overflow.
    std::uint64_t mag = neg ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    while (mag) {  // least significant first
        digits[nd++] = static_cast<char>('0' + mag % 10);
        mag /= 10;
    }
    while (nd < decimals) digits[nd++] = '0';
    if (nd == 0) digits[nd++] = '0';  // decimals 0, value 0

    int lowest = 0;  // trailing decimal zeros are dropped
    while (lowest < decimals && digits[lowest] == '0') ++lowest;

    char out[72];
    int len = 0;
    if (neg) out[len++] = '-';
    // Only positions from decimals upward form the integer part, so no 0 precedes the point. Raw 5
    // with 2 decimals gives ".05", and -12340 gives "-123.4". Raw 0 with 2 decimals gives "",
    // because every decimal zero is dropped.
    for (int k = nd - 1; k >= decimals; --k) out[len++] = digits[k];
    if (lowest < decimals) {
        out[len++] = '.';
        for (int k = decimals - 1; k >= lowest; --k) out[len++] = digits[k];
    }
    return StrReturn(m, StrMake(out, static_cast<std::size_t>(len)));
}

StrDesc numToText(std::int64_t raw) { return numToText(raw, numPrecision()); }

StrDesc cleanNumeric(StrDesc input) {
    if (input.isError()) return input;
    StrMarkT m = StrMark();
    StrDesc t = trimmed(input);
    StrDesc accepted = numAcceptedChars();
    char out[20];
    std::size_t len = 0;
    bool digitsStarted = false;  // past the sign and the leading zeros
    // At most 20 characters are written; longer input is cut.
    for (std::size_t i = 0; i < t.len && len < sizeof out; ++i) {
        char c = t.ptr[i];
        // '.' passes whether or not it is in the accepted list. Reading stops at the first other
        // character that is not listed.
        bool ok = c == '.' || std::memchr(accepted.ptr, c, accepted.len) != nullptr;
        if (!ok) break;
        if (c == '-') {
            // A '-' after the first position ends the text instead of being copied.
            if (i > 0) break;
            out[len++] = c;
            continue;
        }
        // The sign does not start the digits, so "-05" gives "-5". "007" gives "7", while "0.5"
        // stays "0.5" when '.' is the separator. "0" alone gives an empty text.
        if (!digitsStarted && c == '0') {
            bool beforePoint = i + 1 < t.len && t.ptr[i + 1] == g_loc.decimal;
            if (!beforePoint) continue;
        }
        digitsStarted = true;
        // Every other accepted character, including the thousands separator if the list holds it,
        // is copied unchanged.
        out[len++] = c == g_loc.decimal ? '.' : c;
    }
    return StrReturn(m, StrMake(out, len));
}

char charUpper(char c) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
    // These letters sit 32 above their capitals, as ASCII ones do. The four cases below have
    // capitals at other positions. Every other byte, 0xF7 among them, is returned unchanged.
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char>(u - 32);
    switch (u) {
        case 0x9A: return static_cast<char>(0x8A);
        case 0x9C: return static_cast<char>(0x8C);
        case 0x9E: return static_cast<char>(0x8E);
        case 0xFF: return static_cast<char>(0x9F);
        default: return c;
    }
}

}  // namespace rt
