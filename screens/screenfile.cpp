/*
 * Reads one numbered screen out of the text of a screen file and turns it into a built screen.
 * forRecords walks the lines and hands each record of the wanted screen to a callback. PanRead
 * runs it twice: first to check records and count fields, so that ScreenParseAlloc can size the
 * field array, then to fill in the fields, free texts and caption. ScreenFromFile names the screen
 * and reuses a built screen of that name. Otherwise it reads the PAN and PPN files and calls
 * ScreenBuild, releasing what it pushed back to its mark, apart from a returned caption.
 */
#include "screens/screenfile.h"

#include <string>

#include "core/errors.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "core/textfile.h"
#include "lang/varstore.h"
#include "screens/screens.h"
#include "shell/winstack.h"

namespace rt {

namespace {

constexpr std::uint16_t kSilent = 2;  // _SCRSTAT: a missing screen file is silent

// True when the n characters from p are all decimal digits; callers check this before two(), so no
// other character enters the arithmetic.
bool digits(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9') return false;
    return true;
}
// Two decimal digits as a number, e.g. "07" gives 7, with no check of its own.
int two(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// Calls fn(record, length) for every record of screen `number`; stops at
// fn's first non-zero answer.
template <class Fn>
ErrCode forRecords(StrDesc text, std::uint16_t number, Fn fn) {
    std::uint32_t at = 0;
    while (at < text.len) {
        std::uint32_t end = at;
        while (end < text.len && text.ptr[end] != '\n') ++end;
        std::uint32_t len = end - at;
        // A CR before the LF is dropped, so CR LF files give the same records as LF files.
        if (len && text.ptr[at + len - 1] == '\r') --len;
        const char* line = text.ptr + at;
        // Steps past the LF; for a last line without an LF this passes text.len and ends the loop.
        at = end + 1;
        // The screen number is in the characters at offsets 1 and 2, and the record starts at
        // offset 3, so a line needs at least four characters; the character at offset 0 is not
        // looked at. The callback gets the whole line and the record, whose length is three less
        // than the line's.
        if (len < 4 || !digits(line + 1, 2) || two(line + 1) != number) continue;
        if (ErrCode e = fn(line, line + 3, static_cast<std::uint16_t>(len - 3))) return e;
    }
    return 0;
}

ErrCode badLine(const char* line, std::uint16_t len) {
    // The error detail is the whole line: the record length plus the three leading characters.
    return ErrorReport(0, err::BADINPUTDATA, StrMake(line, static_cast<std::uint16_t>(len + 3)));
}

}  // namespace

ErrCode PanRead(StrDesc text, std::uint16_t number, ParsedSpec& out, StrDesc& caption) {
    out = ParsedSpec{};
    caption = StrDesc{"", 0};
    if (text.isError()) return StrError(text);
    // First the fields' count, the records checked.
    std::uint32_t count = 0;
    // First pass: checks field records (at least 12 characters, ten digits after the type) and
    // text records (four digits after the type) and counts fields, so that the allocation matches
    // what the second pass fills; records of any other type are skipped in both passes.
    ErrCode e = forRecords(text, number, [&](const char* line, const char* r, std::uint16_t len) -> ErrCode {
        if (r[0] == '1') {
            if (len < 12 || !digits(r + 1, 10)) return badLine(line, len);
            if (++count > SCREEN_MAX_FIELDS) return badLine(line, len);
        } else if (r[0] == '0') {
            if (len < 5 || !digits(r + 1, 4)) return badLine(line, len);
        }
        return 0;
    });
    if (e) return e;
    e = ScreenParseAlloc(static_cast<std::uint16_t>(count), out);
    if (e) return e;
    std::string texts;
    std::uint16_t i = 0;
    std::string title;
    bool titled = false;
    e = forRecords(text, number, [&](const char* line, const char* r, std::uint16_t len) -> ErrCode {
        if (r[0] == '1') {
            // i is advanced before number is set, so fields are numbered from 1 in file order.
            ScreenField& f = out.fields[i++];
            f.number = i;
            f.row = static_cast<std::uint16_t>(two(r + 1));
            f.column = static_cast<std::uint16_t>(two(r + 3));
            f.file = static_cast<std::uint8_t>(two(r + 5));
            // The file field is read only for a bound field; with file 00 it stays 0.
            f.fileField = static_cast<std::uint16_t>(f.file ? two(r + 7) : 0);
            // Example record "10510030412A": row 5, column 10, file 3, file field 4 and type text
            // "A12", because the letter at offset 11 is placed before the two digits at offsets
            // 9-10.
            char type[3] = {r[11], r[9], r[10]};
            std::uint16_t length = 0;
            if (FieldTypeParse(StrMake(type, 3), f.type, length, f.masked)) return badLine(line, len);
            f.storeLength = f.editLength = f.width = length;
            // Date fields store at most 8 characters, while the edit length and width keep the
            // parsed length.
            if (f.type == 'D' && f.storeLength > 8) f.storeLength = 8;
            f.labelRow = static_cast<std::int16_t>(f.row);
            f.labelColumn = static_cast<std::int16_t>(f.column);
        } else if (r[0] == '0') {
            int row = two(r + 1), col = two(r + 3);
            std::string_view t(r + 5, len - 5u);
            // A text at row 1, column 1 that starts with "<?>" is the caption rather than shown
            // text; a later record of this kind replaces an earlier one.
            if (row == 1 && col == 1 && t.substr(0, 3) == "<?>") {
                title.assign(t.substr(3));
                titled = true;
            } else {
                // Each free text is kept as its four row and column digits, then the text and a
                // newline, e.g. "0305Name\n" for "Name" at row 3, column 5.
                texts.append(r + 1, 4).append(t).push_back('\n');
            }
        }
        return 0;
    });
    // The texts are pushed with a 16-bit length, so a larger total is refused rather than cut
    // short.
    if (!e && texts.size() > 65535) e = err::BADINPUTDATA;
    if (!e && !texts.empty()) {
        e = StrPush(StrMake(texts.data(), static_cast<std::uint16_t>(texts.size())));
        if (!e) out.texts = StrTop();
    }
    if (!e && titled) {
        e = StrPush(StrMake(title.data(), static_cast<std::uint16_t>(title.size())));
        if (!e) caption = StrTop();
    }
    // On failure the allocation made above is given back here.
    if (e) ScreenParseFree(out);
    return e;
}

ErrCode ScreenFromFile(StrDesc fileName, std::uint16_t number, std::int16_t& index, StrDesc* caption,
                       std::uint16_t mainFile, StrDesc regName) {
    index = NO_SCREEN;
    if (caption) *caption = StrDesc{"", 0};
    if (fileName.isError()) return StrError(fileName);
    StrMarkT m = StrMark();
    // The registered name is regName when one is given, else the file name and number joined by a
    // comma, e.g. "ORDERS,3".
    StrDesc name = !regName.isError() && regName.len
                       ? regName
                       : StrFormat(255, StrView("%s,%i"), fileName, static_cast<int>(number));
    if (name.isError()) {
        StrRelease(m);
        return StrError(name);
    }
    std::int16_t found = ScreenFind(name);
    // Without a caption request, a screen that is already built is reused without touching the
    // file.
    if (found != NO_SCREEN && !caption) {
        ScreenSelect(found);
        index = found;
        StrRelease(m);
        return 0;
    }
    // (A screen built before is read again only for its caption.)
    StrDesc pan = TextFileJoin(StrConcat(fileName, StrView(".PAN")), 0, 0, StrView("\n"));
    // The file was wanted only for the caption, so a screen that is already built stays usable
    // without it.
    if (pan.isError() && found != NO_SCREEN) {
        ScreenSelect(found);
        index = found;
        StrRelease(m);
        return 0;
    }
    ParsedSpec parsed;
    StrDesc title{"", 0};
    ErrCode e = 0;
    if (pan.isError()) {
        // Without the silent setting a missing PAN file is an error; with it, an empty field list
        // builds a screen that has no fields.
        if (!sysTest(SysVar::SCRSTAT, kSilent)) {
            StrRelease(m);
            return ErrorReport(0, err::FILENOTFOUND, StrConcat(fileName, StrView(".PAN")));
        }
        e = ScreenParseAlloc(0, parsed);
    } else {
        e = PanRead(pan, number, parsed, title);
    }
    if (!e && found == NO_SCREEN) {
        // The lines of the PPN file are joined with ':' into one option list; a missing PPN file
        // means no options.
        StrDesc options = TextFileJoin(StrConcat(fileName, StrView(".PPN")), 0, 0, StrView(":"));
        parsed.options = options.isError() ? StrDesc{"", 0} : options;
        e = ScreenBuild(parsed, name, 0, static_cast<std::uint16_t>(LayoutCurrent().columns), index, mainFile);
    } else if (!e) {
        ScreenSelect(found);
        index = found;
    }
    // The parsed fields are freed on every path that reaches this line, including after
    // ScreenBuild.
    ScreenParseFree(parsed);
    if (!e && caption && title.len) {
        *caption = title;
        // Keeps the caption on the string stack while everything else pushed since the mark is
        // released; when no caption is returned, all of it is released.
        StrKeep(m, {caption});
        return 0;
    }
    StrRelease(m);
    return e;
}

}  // namespace rt
