/*
 * Expands bracketed sections of a text, innermost first, using a names list, hooks registered from
 * a higher layer and the process environment. MacroExpand keeps the working text as one pushed
 * string. For each closing bracket it finds the last opener before it, resolves the content, and
 * builds the next text from the prefix, the value and the suffix. That text is returned to the
 * mark, so the stack holds only the current version. The hooks are shared global state set by
 * MacroSetHooks. resolveEscapes runs once after all replacements, so escaped brackets never start
 * a macro.
 */
#include "core/macro.h"

#include <cstdlib>

#include "core/strfuncs.h"
#include "core/strstack.h"

namespace rt {
namespace {

MacroHooks g_hooks;

// This bounds values that keep bringing new macros, such as a value containing its own bracketed
// name under MACRO_RESCAN; passing it gives LOOPFAILURE.
constexpr unsigned kMaxReplacements = 4096;

// Resolves "\{" and "\}" (a doubled brace keeps the backslash and one brace).
StrDesc resolveEscapes(StrDesc s) {
    StrMarkT m = StrMark();
    // With no backslash the text is returned as it is, without a copy.
    if (StrFindChar(s, 0, '\\', true) == STR_NPOS) return StrReturn(m, s);
    // Each escape shrinks, three bytes to two or two to one, so the output never exceeds s.len and
    // reserving that much is enough.
    ErrCode e = StrReserve(s.len, 255);
    if (e) return StrReturn(m, StrErrorValue(e));
    char* w = StrTopWritable();
    std::uint16_t n = 0;
    for (std::uint32_t i = 0; i < s.len;) {
        char c = s.ptr[i];
        // At the end b is '\0', so a trailing backslash is copied unchanged.
        char b = i + 1 < s.len ? s.ptr[i + 1] : '\0';
        if (c == '\\' && (b == '{' || b == '}')) {
            // "\{{" gives the two characters "\{", while "\{x" gives "[x".
            if (i + 2 < s.len && s.ptr[i + 2] == b) {
                w[n++] = '\\';
                w[n++] = b;
                i += 3;
            } else {
                w[n++] = b == '{' ? '[' : ']';
                i += 2;
            }
            continue;
        }
        w[n++] = c;
        ++i;
    }
    StrTopShrink(n);
    return StrReturn(m, StrTop());
}

// The value of a macro's content by name (MACRO_NAMES); "" when none, an
// error value when the name cannot be copied for the environment lookup.
StrDesc lookupName(StrDesc content, StrDesc names) {
    // The first non-empty value wins, in order: names list, option hook, environment. An empty
    // setting at one level falls through to the next.
    StrDesc v = KeyValueFind(names, content, 3);
    if (v.len) return v;
    if (g_hooks.option) {
        v = g_hooks.option(content);
        if (!v.isError() && v.len) return v;
    }
    ErrCode failure = err::OK;
    // getenv needs a NUL-terminated name, so a terminated copy of the content is made; if that
    // fails, the failure becomes the result.
    const char* key = StrTerminated(content, &failure);
    if (!key) return StrErrorValue(failure);
    const char* env = std::getenv(key);
    if (env && *env) return StrFromTerminated(env);
    return StrDesc{"", 0};
}

}  // namespace

void MacroSetHooks(const MacroHooks& hooks) { g_hooks = hooks; }
MacroHooks MacroGetHooks() { return g_hooks; }

StrDesc MacroExpand(StrDesc text, unsigned flags, StrDesc names) {
    if (text.isError()) return text;
    if (names.isError()) return names;
    const bool plain = flags & MACRO_PLAIN;
    StrMarkT m = StrMark();
    // The text is copied onto the stack so that cur is always a pushed string under m, which every
    // later StrReturn replaces.
    ErrCode e = StrPush(text);
    if (e) return StrReturn(m, StrErrorValue(e));
    StrDesc cur = StrTop();
    std::uint32_t d = 0;
    unsigned replacements = 0;
    while (d < cur.len) {
        // Finding a closer and then the last opener before it picks the innermost pair: in
        // "[a[b]]" the first ']' closes "[b]".
        std::uint16_t close = StrFindChar(cur, static_cast<std::uint16_t>(d), ']', plain);
        if (close == STR_NPOS) break;
        StrDesc before = StrMid(cur, static_cast<int>(d), static_cast<std::uint16_t>(close - d));
        // The search covers only d up to the closer, so an opener left before d (inside an
        // inserted value) is never paired.
        std::uint16_t rel = StrFindLastChar(before, '[', plain);
        if (rel == STR_NPOS) {
            d = close + 1u;  // a closing bracket without an opener
            continue;
        }
        std::uint32_t open = d + rel;
        StrDesc content = StrMid(cur, static_cast<int>(open + 1), static_cast<std::uint16_t>(close - open - 1));

        StrDesc value{"", 0};
        bool have = false;
        if (flags & MACRO_NAMES) {
            value = lookupName(content, names);
            if (value.isError()) return StrReturn(m, value);
            have = value.len != 0;
        }
        if (!have) {
            // Without MACRO_NAMES the content itself, without brackets, becomes the value, so
            // "[50%]" turns into "50%".
            if (content.len && content.ptr[content.len - 1] == '%') {
                value = (flags & MACRO_NAMES) ? StrDesc{"", 0} : content;
            } else if (g_hooks.eval) {
                bool numeric = false;
                StrDesc r{"", 0};
                ErrCode ee = g_hooks.eval(content, r, numeric);
                if (ee) return StrReturn(m, StrErrorValue(ee));
                if (r.isError()) return StrReturn(m, r);
                // Unless MACRO_EMPTYNUM is set, an empty numeric result is written as "0".
                value = (numeric && r.len == 0 && !(flags & MACRO_EMPTYNUM)) ? StrView("0") : r;
            } else {
                d = close + 1u;  // nothing can evaluate it: left as written
                continue;
            }
        }
        if (!(flags & MACRO_NOTRIM)) value = StrTrim(value, kBlankTab, 3);
        if (flags & MACRO_QUOTE) {
            value = StrQuote(value, (flags & MACRO_DQUOTE) ? '"' : '\'');
            if (value.isError()) return StrReturn(m, value);
        }
        StrDesc next = StrConcatN({StrMid(cur, 0, static_cast<std::uint16_t>(open)), value,
                                   StrMid(cur, static_cast<int>(close + 1))});
        if (next.isError()) return StrReturn(m, next);
        std::uint32_t after = open + value.len;
        // StrReturn moves the new text down to the mark over the old one, so the stack does not
        // grow with each replacement.
        cur = StrReturn(m, next);
        if (cur.isError()) return cur;
        // Without RESCAN the scan resumes after the inserted value, so a value "[x]" stays as
        // written; with it, d stays at the opener and "[x]" is expanded too.
        if (!(flags & MACRO_RESCAN)) d = after;
        if (++replacements > kMaxReplacements) return StrReturn(m, StrErrorValue(err::LOOPFAILURE));
    }
    if (flags & MACRO_ESCAPES) return StrReturn(m, resolveEscapes(cur));
    return StrReturn(m, cur);
}

}  // namespace rt
