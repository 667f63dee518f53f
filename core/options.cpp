/*
 * Builds the normalised command line and reads option values from it. CmdLineNormalizeArgs joins
 * an argument vector into one line and passes it to CmdLineNormalize, which trims it, collapses
 * blanks and turns dash prefixes into "/". The lookups read the normalised line from the CMDLINE
 * environment string and find "/name" values there with KeyValueFind. Option numbers are 1-based
 * positions in OPTION_TABLE, and a compile-time check ties the table's length to opt::COUNT. Every
 * text result is pushed between a StrMark and a StrReturn, so temporary values are dropped.
 */
#include "core/options.h"

#include <cstring>

#include "core/environ.h"
#include "core/lists.h"
#include "core/strfuncs.h"
#include "core/strstack.h"

namespace rt {
namespace {

constexpr const char* OPTION_TABLE =
    "?;HELP,APNAME,APSTART,DPATH,SCRWID,SCRHIG,INPUT,OUTPUT,FILE,INDEX,DEVICE,RUN,MODE,TRACE,"
    "CONFIG,HOST,DATABASE,USER,PASSW";

// Counts the items as commas plus one: the 19 names have 18 commas.
constexpr bool optionTableMatchesNumbers() {
    // The named option numbers are positions in the table.
    int items = 1;
    for (const char* p = OPTION_TABLE; *p; ++p) items += *p == ',';
    return items == opt::COUNT;
}
static_assert(optionTableMatchesNumbers());

// Replaces every occurrence of `from` outside quotes by `to` until none is
// left (each pass may leave a new one behind, as "   " does).
StrDesc replaceUntilGone(StrDesc s, StrDesc from, StrDesc to) {
    StrMarkT m = StrMark();
    while (!s.isError() && StrFindText(s, from, false) != 65535) {
        // Returning each pass to the mark keeps the string stack from growing by one copy per
        // pass.
        s = StrReturn(m, StrReplaceAll(s, from, to, false));
    }
    return StrReturn(m, s);
}

}  // namespace

StrDesc CmdLineNormalize(StrDesc raw) {
    if (raw.isError()) return raw;
    StrMarkT m = StrMark();
    StrDesc s = StrTrim(raw, StrView(" \t"), 3);
    s = replaceUntilGone(s, StrView("  "), StrView(" "));
    // " --" must be replaced before " -", or " --x" would become " /-x".
    s = StrReplaceAll(s, StrView(" --"), StrView(" /"), false);
    s = StrReplaceAll(s, StrView(" -"), StrView(" /"), false);
    return StrReturn(m, s);
}

StrDesc CmdLineNormalizeArgs(int argc, const char* const* argv) {
    StrMarkT m = StrMark();
    std::size_t total = 0;
    // Each argument may need a separating blank and two quotes, hence 3 extra bytes.
    for (int i = 0; i < argc; ++i) total += std::strlen(argv[i]) + 3;
    if (total > 65535) return StrReturn(m, StrErrorValue(err::BADCOMMANDLINE));
    if (StrReserve(static_cast<std::uint16_t>(total), 255)) return StrReturn(m, StrErrorValue(err::OUTOFMEMORY));
    char* out = StrTopWritable();
    std::size_t n = 0;
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        std::size_t len = std::strlen(a);
        if (i > 0) out[n++] = ' ';
        // The program name is quoted when it holds a blank, as a Windows
        // command line shows it, so that it stays the first item.
        bool quote = i == 0 && std::strpbrk(a, " \t") && !std::strchr(a, '"');
        if (quote) out[n++] = '"';
        std::memcpy(out + n, a, len);
        n += len;
        if (quote) out[n++] = '"';
    }
    // Drops a trailing control character such as a CR.
    if (n > 0 && static_cast<unsigned char>(out[n - 1]) <= 13) --n;
    StrDesc joined = StrMake(out, n);
    return StrReturn(m, CmdLineNormalize(joined));
}

StrDesc OptionName(std::uint16_t n) {
    if (n == 0 || n > opt::COUNT) return StrView("");
    return ListItem(StrView(OPTION_TABLE), ',', n);
}

StrDesc OptionLookup(StrDesc name) {
    if (name.isError()) return name;
    StrMarkT m = StrMark();
    StrDesc line = EnvGet(envstr::CMDLINE);
    StrDesc v = KeyValueFind(line, name, 3);
    // The second try happens only when the first found nothing and raised no error.
    if (!v.isError() && v.len == 0 && name.len > 0) {
        // A name starting at or below "`" (capitals and most punctuation) is retried lower-cased,
        // others upper-cased: "TRACE" becomes "trace".
        StrDesc other = static_cast<unsigned char>(name[0]) <= '`' ? StrLower(name) : StrUpper(name);
        v = KeyValueFind(EnvGet(envstr::CMDLINE), other, 3);
    }
    return StrReturn(m, v);
}

StrDesc OptionValue(std::uint16_t n) {
    if (n == 0 || n > opt::COUNT) return StrView("");
    return OptionLookup(OptionName(n));
}

std::uint16_t OptionIndexIn(std::uint16_t n, StrDesc list) {
    StrMarkT m = StrMark();
    std::uint16_t i = ListIndexOf(list, OptionValue(n), ',');
    // Only the index is kept, so everything pushed here is released.
    StrRelease(m);
    return i;
}

}  // namespace rt
