/*
 * Publishes the built-in function names as one NUL-separated text in an environment entry, and
 * turns a name into its function number (from 1), trying the spelling as given before an ASCII
 * upper-cased copy.
 */
#include "lang/funclist.h"

#include "core/envstr.h"
#include "core/strarea.h"

namespace rt {

void funcListStore() {
    if (!AreaReady() || AreaGet(area::ENV, envstr::FUNCLIST).len) return;
    // FILELOCATE, the longest name, has ten characters, so each name plus its separator fits in
    // twelve.
    char text[FUNC_COUNT * 12];
    std::size_t n = 0;
    for (const FuncDef& f : kFunctions) {
        if (n) text[n++] = '\0';
        for (char c : f.name) text[n++] = c;
    }
    AreaSet(area::ENV, envstr::FUNCLIST, StrMake(text, n));
}

std::uint16_t funcLookup(std::string_view name) {
    for (std::uint16_t i = 0; i < FUNC_COUNT; ++i)
        if (kFunctions[i].name == name) return static_cast<std::uint16_t>(i + 1);
    // Every name of the list is ASCII, so ASCII upper case is the whole of
    // the case-insensitive match.
    char up[16];
    // No listed name is this long, so such a name can only give 0.
    if (name.size() > sizeof(up)) return 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        up[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    std::string_view u(up, name.size());
    for (std::uint16_t i = 0; i < FUNC_COUNT; ++i)
        if (kFunctions[i].name == u) return static_cast<std::uint16_t>(i + 1);
    return 0;
}

}  // namespace rt
