/*
 * Reads values out of a screen's option text and returns them as views or offsets into that text.
 * Lookups by code try the full parameter name first, then the bare name. Each caller then trims,
 * unquotes, evaluates or reads the value as a number as it needs.
 */
#include "screens/screenopts.h"

#include "core/lists.h"
#include "core/strfuncs.h"
#include "core/strstack.h"

namespace rt {

namespace {

// True when v lies wholly inside base; any value that is not such a view is treated as absent.
bool inside(StrDesc base, StrDesc v) {
    return v.ptr && base.ptr && v.ptr >= base.ptr && v.ptr + v.len <= base.ptr + base.len;
}

}  // namespace

StrDesc ScreenOptionRawNamed(StrDesc options, StrDesc name) {
    if (options.isError() || name.isError() || name.len == 0) return StrDesc{"", 0};
    StrDesc v = KeyValueFind(options, name, 0);
    if (v.isError() || !inside(options, v)) return StrDesc{"", 0};
    return v;
}

StrDesc ScreenOptionRaw(StrDesc options, std::uint8_t code) {
    StrMarkT m = StrMark();
    StrDesc full = paramName(code);
    StrDesc v = ScreenOptionRawNamed(options, full);
    StrDesc bare = StrView(paramBareName(code));
    // The bare name is tried only when the full name found nothing and differs from it; names of
    // equal length are taken as the same name.
    if (v.len == 0 && (full.isError() || full.len != bare.len)) v = ScreenOptionRawNamed(options, bare);
    StrRelease(m);  // v is a view into options
    return v;
}

StrDesc ScreenOptionText(StrDesc options, std::uint8_t code) {
    StrMarkT m = StrMark();
    StrDesc raw = ScreenOptionRaw(options, code);
    if (raw.len == 0) return StrReturn(m, StrDesc{"", 0});
    return StrReturn(m, evalParam(StrTrim(raw)));
}

std::int32_t ScreenOptionInt(StrDesc options, std::uint8_t code, std::int32_t absent) {
    StrScope scope;
    StrDesc raw = ScreenOptionRaw(options, code);
    if (raw.len == 0) return absent;
    return StrToInt(StrUnquote(StrTrim(raw)));
}

StrDesc ScreenOptionList(StrDesc options, std::uint8_t code) {
    return StrUnquote(StrTrim(ScreenOptionRaw(options, code)));
}

TextRef ScreenListEntry(StrDesc options, StrDesc list, std::uint16_t i) {
    if (list.len == 0 || !inside(options, list)) return {};
    StrDesc e = StrTrim(ListItem(list, ',', i));
    if (e.isError() || e.len == 0 || !inside(options, e)) return {};
    // The entry is given as an offset from the start of options, so it indexes into any copy of
    // the same text.
    return TextRef{static_cast<std::uint16_t>(e.ptr - options.ptr), e.len};
}

std::uint16_t NameListFind(StrDesc list, StrDesc name) {
    if (list.isError() || name.isError() || name.len == 0) return 0;
    std::uint16_t n = ListCount(list, ',');
    // Items count from 1, and the first exact, case-sensitive match wins.
    for (std::uint16_t i = 1; i <= n; ++i) {
        StrDesc item = StrUnquote(StrTrim(ListItem(list, ',', i)));
        if (item.len == name.len && item.view() == name.view()) return i;
    }
    return 0;
}

}  // namespace rt
