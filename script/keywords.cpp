/*
 * Maps a word to its keyword code: ASCII letters are upper-cased and the list is scanned from code
 * 1; an empty, unmatched or over-16-character word gives 0.
 */
#include "script/keywords.h"

namespace rt {

std::uint16_t ScriptKeywordCode(std::string_view word) {
    if (word.empty() || word.size() > 16) return kw::EXPR;
    char upper[16];
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        upper[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    std::string_view u(upper, word.size());
    for (std::uint16_t code = 1; code < kw::COUNT; ++code)
        if (kScriptKeywords[code] == u) return code;
    return kw::EXPR;
}

}  // namespace rt
