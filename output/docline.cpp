/*
 * Takes report definition lines apart and reads pieces of them: layout slots, an option's raw
 * value, and the rewrite of a mask's decimals. DocLineParse fills a DocLine whose fields are views
 * into the caller's text, so that text must outlive it. DocLineSlots, DocLineSlot and
 * DocLineOption then read such a DocLine. DocLineOption and DocMaskDecimals take a string-stack
 * mark first, and every return goes through StrReturn with that mark.
 */
#include "output/docline.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/strfuncs.h"
#include "core/strstack.h"
#include "lang/params.h"
#include "lang/sysvars.h"
#include "lang/varstore.h"

namespace rt {

namespace {

bool isMarker(char c) { return c == DOC_FIELD_MARK || c == DOC_OFFSET_MARK || c == DOC_LIST_MARK; }

}  // namespace

// --- Definition lines ----------------------------------------------------------------

DocLine DocLineParse(StrDesc text) {
    DocLine d;
    if (text.isError()) return d;
    d.line = StrToInt(StrMid(text, 0, 2));
    d.column = StrToInt(StrMid(text, 2, 3));
    // The body starts after the five position characters. A text of five or fewer characters gives
    // an empty view at its end.
    StrDesc body = text.len > 5 ? StrMake(text.ptr + 5, text.len - 5u) : StrDesc{text.ptr + text.len, 0};
    // Only a line with LL of 0 looks for a condition before its first TAB. Without a TAB the whole
    // body stays layout.
    if (d.line == 0) {
        const void* tab = std::memchr(body.ptr, '\t', body.len);
        if (tab) {
            auto at = static_cast<std::uint16_t>(static_cast<const char*>(tab) - body.ptr);
            d.condition = StrTrim(StrMake(body.ptr, at));
            body = StrMake(body.ptr + at + 1, body.len - at - 1u);
        }
    }
    std::uint16_t mk = 0;
    while (mk < body.len && !isMarker(body[mk])) ++mk;
    d.layout = StrMake(body.ptr, mk);
    // With no marker, the line is layout only, and expressions and options keep their empty
    // defaults.
    if (mk == body.len) return d;
    d.marker = body[mk];
    std::uint16_t after = static_cast<std::uint16_t>(mk + 1);
    // A marker written twice marks a repeated line, and both characters are skipped before the
    // expressions.
    if (after < body.len && body[after] == d.marker) {
        d.doubled = true;
        ++after;
    }
    StrDesc rest = StrMake(body.ptr + after, body.len - after);
    std::string_view rv = rest.view();
    // Options keep their leading blank. For example, rest "A,B /X" gives expressions "A,B" and
    // options " /X".
    std::size_t slash = rv.find(" /");
    if (slash == std::string_view::npos) {
        d.expressions = StrTrim(rest);
        d.options = StrDesc{rest.ptr + rest.len, 0};
    } else {
        d.expressions = StrTrim(StrMake(rest.ptr, slash));
        d.options = StrMake(rest.ptr + slash, rest.len - slash);
    }
    return d;
}

std::uint16_t DocLineSlots(const DocLine& line) {
    std::uint16_t n = 1;
    for (std::uint16_t i = 0; i < line.layout.len; ++i)
        if (line.layout[i] == '|') ++n;
    return n;
}

StrDesc DocLineSlot(const DocLine& line, std::uint16_t i) {
    std::uint16_t start = 0, k = 1;
    // p runs one past the end so the last slot, which has no closing "|", is also found. For
    // example, "ab|c" gives slot 2 "c". An i of 0, or one past the count, gives an empty view at
    // the layout's end.
    for (std::uint16_t p = 0; p <= line.layout.len; ++p) {
        if (p == line.layout.len || line.layout[p] == '|') {
            if (k == i) return StrMake(line.layout.ptr + start, p - start);
            ++k;
            start = static_cast<std::uint16_t>(p + 1);
        }
    }
    return StrDesc{line.layout.ptr + line.layout.len, 0};
}

StrDesc DocLineOption(const DocLine& line, std::uint8_t code) {
    if (!line.marker || line.options.len == 0) return StrDesc{"", 0};
    StrMarkT m = StrMark();
    StrDesc name = paramName(code);
    if (name.isError() || name.len == 0) return StrReturn(m, StrDesc{"", 0});
    // Names holding "%" pass 0 as KeyValueFind's last argument; others pass 1.
    const bool raw = std::memchr(name.ptr, '%', name.len) != nullptr;
    return StrReturn(m, KeyValueFind(line.options, name, raw ? 0 : 1));
}

StrDesc DocMaskDecimals(StrDesc slot) {
    if (slot.isError()) return slot;
    StrMarkT m = StrMark();
    std::string_view v = slot.view();
    std::size_t at = v.find(",.");
    // At least one character must follow ",.", otherwise the slot comes back unchanged.
    if (at == std::string_view::npos || at + 2 >= v.size()) return StrReturn(m, slot);
    const std::size_t from = at + 2;
    char digit;
    if (v[from] == '#') {
        std::int16_t dx = sysGet(SysVar::DX);
        if (dx == 0) dx = sysGet(SysVar::PRECIS);
        // A negative count becomes 0, and only its last digit is used; for example, 12 gives '2'.
        digit = static_cast<char>('0' + (dx < 0 ? 0 : dx % 10));
    } else {
        std::int32_t n = StrToInt(StrMake(v.data() + from, v.size() - from));
        char name[24];
        int k = std::snprintf(name, sizeof name, "_V%d$", static_cast<int>(n));
        StrDesc vname = StrMake(name, static_cast<std::size_t>(k));
        VarRef ref = varLookup(vname);
        // A missing variable, or a nonzero result from varGet, leaves the slot unchanged. On
        // success the value sits on the stack top.
        if (ref.pos < 0 || varGet(vname)) return StrReturn(m, slot);
        StrDesc value = StrTop();
        if (value.isError() || value.len == 0) return StrReturn(m, slot);
        digit = value[0];
    }
    std::size_t last = v.size();
    while (last > from && !(v[last - 1] == '#' || (v[last - 1] >= '0' && v[last - 1] <= '9'))) --last;
    if (last <= from) return StrReturn(m, slot);
    const std::size_t width = last - from;
    // The copy is built in a new stack entry of the slot's length. A failed reservation returns an
    // out-of-memory error value.
    if (StrReserve(slot.len, ' ')) return StrReturn(m, StrErrorValue(err::OUTOFMEMORY));
    char* out = StrTopWritable();
    std::memcpy(out, slot.ptr, slot.len);
    std::memset(out + from, '0', width);
    out[last - 1] = digit;
    return StrReturn(m, StrTop());
}

}  // namespace rt
