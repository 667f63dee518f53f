/*
 * Parses a screen's field specification into an array of ScreenField records. ScreenFieldsParse
 * normalizes the text and splits off the options at " /". It reads each comma-separated field
 * through FieldSpecField and either FieldTypeParse or the data dictionary. A second pass places
 * labels and fields once the widest label is known. Fields and label texts share one memory block
 * tagged kParseTag, so ScreenParseFree releases both; FieldSpecScreenName derives a short name
 * from the parsed labels.
 */
#include "screens/fieldspec.h"

#include <cstring>
#include <new>

#include "core/lists.h"
#include "core/memblocks.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "data/dictionary.h"
#include "datafile/datafile.h"
#include "lang/eval.h"
#include "lang/varstore.h"
#include "screens/screenopts.h"

namespace rt {

namespace {

constexpr std::uint16_t kParseTag = 20;  // memory-block owner tag of parsed field arrays
// Bytes reserved after the field array for all label texts together; labels beyond this room are
// cut short.
constexpr std::uint16_t kLabelRoom = 4096;

// The number after "/ROW" or "/COL" and its "=": digits up to the first non-digit.
std::uint16_t numberAfter(StrDesc s, std::uint16_t at) {
    // at is the position of the four-letter keyword; an optional '=' may follow, and the value is
    // clamped to 9999. "/ROW=12" gives 12, "/COL5" gives 5, and "/ROW" alone gives 0.
    std::uint32_t i = at + 4u;
    if (i < s.len && s.ptr[i] == '=') ++i;
    std::uint32_t v = 0;
    while (i < s.len && s.ptr[i] >= '0' && s.ptr[i] <= '9') {
        v = v * 10 + static_cast<std::uint32_t>(s.ptr[i] - '0');
        if (v > 9999) v = 9999;
        ++i;
    }
    return static_cast<std::uint16_t>(v);
}

bool isFieldReference(StrDesc item) {
    StrDesc t = StrTrim(item);
    // Matches an unquoted item of at least 3 characters that ends in '}' and contains '{', such as
    // CLIENT{CODE}; quoted items are labels.
    if (t.len < 3 || t.ptr[0] == '\'' || t.ptr[0] == '"') return false;
    return t.ptr[t.len - 1] == '}' && StrFindChar(t, 0, '{', false) != STR_NPOS;
}

}  // namespace

StrDesc FieldSpecNormalize(StrDesc spec) {
    if (spec.isError()) return spec;
    // Only a spec with no ':' and at least one ';' is rewritten; any other spec is returned
    // unchanged.
    if (ListCount(spec, ':') != 1 || ListCount(spec, ';') < 2) return spec;
    StrMarkT m = StrMark();
    if (StrPush(spec)) return StrErrorValue(err::OUTOFMEMORY);
    StrDesc copy = StrTop();
    char* w = StrTopWritable();
    char quote = 0;
    // Semicolons inside quotes are kept, so 'A;B';A20 becomes 'A;B':A20.
    for (std::uint16_t i = 0; i < copy.len; ++i) {
        char c = w[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            w[i] = ':';
        }
    }
    return StrReturn(m, copy);
}

void FieldSpecSplit(StrDesc spec, StrDesc& fieldList, StrDesc& options) {
    // The options start after the first " /", and both of those characters are dropped: for a:A5
    // /OPT, the list is a:A5 and the options are OPT.
    std::uint16_t at = StrFindText(spec, StrView(" /"), false);
    if (spec.isError() || at == STR_NPOS) {
        fieldList = spec;
        options = StrDesc{"", 0};
        return;
    }
    fieldList = StrMid(spec, 0, at);
    options = StrMid(spec, at + 2);
}

StrDesc FieldSpecField(StrDesc fieldList, std::uint16_t i, std::uint16_t* row, std::uint16_t* col) {
    StrDesc f = ListItem(fieldList, ',', i);
    if (row) *row = 0;
    if (col) *col = 0;
    if (f.isError()) return f;
    std::uint16_t r = StrFindText(f, StrView("/ROW"), false);
    std::uint16_t c = StrFindText(f, StrView("/COL"), false);
    if (r != STR_NPOS && row) *row = numberAfter(f, r);
    if (c != STR_NPOS && col) *col = numberAfter(f, c);
    // The field text ends at whichever of /ROW and /COL comes first; 'Name':A20/ROW=3/COL=10 gives
    // row 3, column 10 and the text 'Name':A20.
    std::uint16_t end = r < c ? r : c;
    if (end != STR_NPOS) f = StrMid(f, 0, end);
    return f;
}

StrDesc FieldDefaultName(std::uint16_t i, char type) {
    // Letters A, B, C, D and F name text variables ending in $; any other letter names a numeric
    // variable ending in #. Type 0 is excluded because strchr would match the terminator. For
    // example, 3 with N gives _SCRF3#.
    bool text = std::strchr("ABCDF", type) != nullptr && type != 0;
    return StrFormat(16, StrView(text ? "_SCRF%u$" : "_SCRF%u#"), i);
}

ErrCode FieldTypeParse(StrDesc typeText, char& letter, std::uint16_t& length, bool& masked) {
    if (typeText.isError()) return StrError(typeText);
    StrDesc t = StrTrim(typeText);
    masked = false;
    if (t.len == 0) return err::BADINPUTDATA;
    char c = CharUpper(t.ptr[0]);
    std::uint32_t n = 0;
    // Digits after the letter are read up to the first non-digit, and any value above 255 is
    // refused.
    for (std::uint16_t i = 1; i < t.len && t.ptr[i] >= '0' && t.ptr[i] <= '9'; ++i) {
        n = n * 10 + static_cast<std::uint32_t>(t.ptr[i] - '0');
        if (n > 255) return err::BADINPUTDATA;
    }
    // For V, the letter and the length come from variable n; a variable that names V again is
    // refused.
    if (c == 'V') {
        std::int32_t number = 0;
        char l = 0;
        ErrCode e = varValueDesc(static_cast<std::uint16_t>(n), l, number);
        if (e) return e;
        if (number < 0 || number > 255) return err::BADINPUTDATA;
        c = CharUpper(l);
        n = static_cast<std::uint32_t>(number);
        if (c == 'V') return err::VARSCREENFIELD;
    }
    // P becomes an A field with masked input, so P8 gives A, length 8, masked.
    if (c == 'P') {
        masked = true;
        c = 'A';
    }
    if (!std::strchr("ABCDFLN123456789", c)) return err::BADINPUTDATA;
    letter = c;
    length = static_cast<std::uint16_t>(n);
    return 0;
}

void ScreenParseFree(ParsedSpec& p) {
    if (p.fields) MemFree(kParseTag, p.fields);
    p.fields = nullptr;
    p.count = 0;
}

ErrCode ScreenParseAlloc(std::uint16_t count, ParsedSpec& out) {
    out = ParsedSpec{};
    if (count > SCREEN_MAX_FIELDS) return err::BADINPUTDATA;
    // The extra byte keeps the request non-zero when count is 0.
    char* block = MemAllocPtr(kParseTag, static_cast<std::uint32_t>(count) * sizeof(ScreenField) + 1);
    if (!block) return err::OUTOFMEMORY;
    out.fields = reinterpret_cast<ScreenField*>(block);
    for (std::uint16_t i = 0; i < count; ++i) new (&out.fields[i]) ScreenField();
    out.count = count;
    return 0;
}

ErrCode ScreenFieldsParse(StrDesc spec, ParsedSpec& out) {
    out = ParsedSpec{};
    StrDesc norm = FieldSpecNormalize(spec);
    if (norm.isError()) return StrError(norm);
    FieldSpecSplit(norm, out.fieldList, out.options);
    // With no fields listed, the count comes from the FD option list; each such field is a
    // one-character A field with an empty label.
    std::uint16_t count = out.fieldList.len ? ListCount(out.fieldList, ',') : 0;
    StrDesc fdList = ScreenOptionList(out.options, param::FD);
    bool fromFd = count == 0;
    if (fromFd) count = fdList.len ? ListCount(fdList, ',') : 0;
    if (count > SCREEN_MAX_FIELDS) return err::BADINPUTDATA;

    // Labels are copied into the kLabelRoom bytes right after the array, so out.labels points into
    // the same block.
    std::uint32_t bytes = static_cast<std::uint32_t>(count) * sizeof(ScreenField) + kLabelRoom;
    char* block = MemAllocPtr(kParseTag, bytes);
    if (!block) return err::OUTOFMEMORY;
    out.fields = reinterpret_cast<ScreenField*>(block);
    for (std::uint16_t i = 0; i < count; ++i) new (&out.fields[i]) ScreenField();
    char* labels = block + count * sizeof(ScreenField);
    std::uint16_t labelsUsed = 0;
    out.count = count;

    // Labels and types.
    for (std::uint16_t i = 1; i <= count; ++i) {
        ScreenField& f = out.fields[i - 1];
        f.number = i;
        StrMarkT m = StrMark();
        StrDesc label{"", 0};
        if (fromFd) {
            f.type = 'A';
            f.storeLength = f.editLength = f.width = 1;
        } else {
            std::uint16_t row = 0, col = 0;
            StrDesc text = FieldSpecField(out.fieldList, i, &row, &col);
            f.row = row;
            f.column = col;
            std::uint16_t items = ListCount(text, ':');
            StrDesc item1 = ListItem(text, ':', 1);
            ErrCode e = 0;
            // A lone reference takes its label, type, length and file link from the dictionary,
            // with type P stored as A.
            if (items <= 1 && isFieldReference(item1)) {
                FieldRef ref;
                e = fieldRefer(StrTrim(item1), ref);
                if (!e) {
                    FieldDef d = fieldDef(ref.file, ref.field);
                    label = fieldName(ref.file, ref.field);
                    f.type = d.type == 'P' ? 'A' : d.type;
                    f.storeLength = f.editLength = f.width = d.length;
                    f.file = static_cast<std::uint8_t>(ref.file);
                    f.fileField = ref.field;
                }
            } else {
                // Otherwise item 1 is evaluated as the label and item 2 as the type; a field
                // without a type item is an error.
                label = evalText(item1);
                if (label.isError()) e = StrError(label);
                if (!e && items >= 2) {
                    StrDesc type = evalText(ListItem(text, ':', 2));
                    std::uint16_t len = 0;
                    e = FieldTypeParse(type, f.type, len, f.masked);
                    f.storeLength = f.editLength = f.width = len;
                } else if (!e) {
                    e = err::BADINPUTDATA;
                }
            }
            // On error the field's status records the error and the block stays in out, so freeing
            // it with ScreenParseFree is still up to the caller.
            if (e) {
                f.status = e;
                StrRelease(m);
                return e;
            }
            // Date fields store at most 8 characters but keep their edit length and width.
            if (f.type == 'D' && f.storeLength > 8) f.storeLength = 8;
        }
        // The position prefix {row,col} of a label.
        std::uint16_t brace = StrFindLastChar(label, '}', true);
        // A label that begins with {row,col} takes its position from that prefix, which is then
        // removed: {2,5}Name places Name at row 2, column 5. Bit 0x8000 marks the field until the
        // position pass.
        if (brace != STR_NPOS) {
            StrDesc prefix = StrTrim(StrMid(label, 0, brace), StrView("{ "));
            label = StrMid(label, brace + 1);
            f.labelRow = static_cast<std::int16_t>(ListItemNumber(prefix, ',', 1));
            f.labelColumn = static_cast<std::int16_t>(ListItemNumber(prefix, ',', 2));
            f.flags |= 0x8000;  // has a prefix (cleared below)
        }
        // Once the room is used up, the remaining labels are cut short or left empty.
        std::uint16_t room = static_cast<std::uint16_t>(kLabelRoom - labelsUsed);
        std::uint16_t take = label.len < room ? label.len : room;
        if (take) std::memcpy(labels + labelsUsed, label.ptr, take);
        f.label = TextRef{labelsUsed, take};
        labelsUsed = static_cast<std::uint16_t>(labelsUsed + take);
        StrRelease(m);
        // labelColumn ends up as the longest label length, which is the column where unprefixed
        // fields start.
        if (take > out.labelColumn) out.labelColumn = take;
    }
    out.labels = StrDesc{labels, labelsUsed};

    // Positions.
    for (std::uint16_t i = 1; i <= count; ++i) {
        ScreenField& f = out.fields[i - 1];
        std::uint16_t rowOpt = f.row, colOpt = f.column;
        bool prefixed = f.flags & 0x8000;
        f.flags &= 0x7FFF;
        // A prefixed field starts right after its label, so {2,5}Name puts the field at row 2,
        // column 9.
        if (prefixed) {
            f.row = static_cast<std::uint16_t>(f.labelRow);
            f.column = static_cast<std::uint16_t>(f.labelColumn + f.label.len);
        } else {
            // Otherwise field i sits on row i at the common column; labels Name and Address put
            // both fields at column 7.
            f.row = i;
            f.column = out.labelColumn;
        }
        // A /ROW or /COL value overrides either placement.
        if (rowOpt) f.row = rowOpt;
        if (colOpt) f.column = colOpt;
        if (!prefixed) {
            // An unprefixed label ends where its field starts: Name starts at column 3 when its
            // field is at column 7.
            f.labelRow = static_cast<std::int16_t>(f.row);
            f.labelColumn = static_cast<std::int16_t>(f.column - f.label.len);
        }
    }
    return 0;
}

StrDesc FieldSpecScreenName(const ParsedSpec& p) {
    StrMarkT m = StrMark();
    // items counts the ':' parts of the whole field list. Each label contributes 8 / items
    // characters, at least 1, up to 8 characters in all: with 3 parts, each label gives 2, so Name
    // and City give NaCi.
    std::uint16_t items = p.fieldList.len ? ListCount(p.fieldList, ':') : 1;
    std::uint16_t k = items ? static_cast<std::uint16_t>(8 / items) : 8;
    if (k < 1) k = 1;
    char name[8];
    std::uint16_t n = 0;
    for (std::uint16_t i = 0; i < p.count && n < 8; ++i) {
        StrDesc label = StrDesc{p.labels.ptr + p.fields[i].label.off, p.fields[i].label.len};
        for (std::uint16_t j = 0; j < k && j < label.len && n < 8; ++j) name[n++] = label.ptr[j];
    }
    if (StrPush(StrMake(name, n))) return StrErrorValue(err::OUTOFMEMORY);
    return StrReturn(m, StrTop());
}

}  // namespace rt
