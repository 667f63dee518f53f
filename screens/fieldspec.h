// Field specifications: the one-line text that describes a data-entry screen
// ("'Name:':'A30':NAME$,'Qty:':'N3'::'1' /FD$=..."), parsed into one
// ScreenField per field.
//
// Grammar: the field list runs up to the first " /" outside quotes, the rest
// is the option list. Fields are separated by ",", items of a field by ":"
// (label, type, variable, default, target), all splits quote-aware. A text
// with no ":" that splits at ";" into two or more items reads ";" as ":".
// A field may end with "/ROW=n" and "/COL=n" (either order, joined by ";").
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"

namespace rt {

// A position of a piece of text inside a screen's option text (len 0 = none).
struct TextRef {
    std::uint16_t off = 0;
    std::uint16_t len = 0;
};

// Field flags.
namespace fflag {
constexpr std::uint16_t RAW = 1;        // may store unconverted text
constexpr std::uint16_t BOUND = 2;      // bound to a data file
constexpr std::uint16_t ASSIGN = 4;     // has ASSIGN$
constexpr std::uint16_t MAINFILE = 16;  // bound to the screen's main file
constexpr std::uint16_t PERFORM = 32;   // has PERFORM$
constexpr std::uint16_t REFRESH = 64;   // has a refresh list
constexpr std::uint16_t WINDOW = 256;   // has a WINDOWS$ entry
constexpr std::uint16_t EDITABLE = 512;
constexpr std::uint16_t ALARM = 1024;
}  // namespace fflag

constexpr std::uint16_t EDIT_HIDDEN = 81;
constexpr std::uint16_t SCREEN_MAX_FIELDS = 250;

struct ScreenField {
    ErrCode status = 0;
    std::uint16_t row = 0, column = 0;
    std::uint16_t storeLength = 0, editLength = 0, width = 0;
    std::uint16_t number = 0;    // 1-based field number
    std::uint16_t editMode = 0;  // 0 shown only, 81 hidden, else the editing position
    std::uint8_t file = 0;
    std::uint16_t fileField = 0;
    std::uint16_t flags = 0;
    TextRef fd, assign, alarm, perform, upd, window;
    std::uint16_t valueOffset = 0;
    char type = 'A';             // P fields are kept as A with `masked`
    bool masked = false;
    // Where the label is drawn and its text (a reference into the screen's label text).
    std::int16_t labelRow = 0, labelColumn = 0;
    TextRef label;
};

// The parsed form of a field specification. The label texts, the field list
// and the option text are views on the string stack above the caller's mark
// (release that mark when done); the field array is a memory block given back
// by ScreenParseFree.
struct ParsedSpec {
    StrDesc fieldList{"", 0};
    StrDesc options{"", 0};
    StrDesc labels{"", 0};  // every label text one after another (TextRef into it)
    std::uint16_t count = 0;
    std::uint16_t labelColumn = 1;
    ScreenField* fields = nullptr;
    // Free texts of a screen file: records "RRCC<text>\n" (row, column as
    // two digits each).
    StrDesc texts{"", 0};
};

// Applies the ";" rule (pushed when it changes the text, else the text).
StrDesc FieldSpecNormalize(StrDesc spec);
// The field list and the option list of a normalised field-list text (views).
void FieldSpecSplit(StrDesc spec, StrDesc& fieldList, StrDesc& options);
// Field i's text (1-based) with its /ROW and /COL cut, and their numbers
// (0 when absent).
StrDesc FieldSpecField(StrDesc fieldList, std::uint16_t i, std::uint16_t* row = nullptr,
                       std::uint16_t* col = nullptr);
// The default field name of field i of type letter `type` ("_SCRF3$", "_SCRF3#"), pushed.
StrDesc FieldDefaultName(std::uint16_t i, char type);
// Type letter and length of a type string ("A30", "26" = letter 2 length 6);
// Vk reads _Vk$ (181 when absent). 163 for an empty or unknown letter.
ErrCode FieldTypeParse(StrDesc typeText, char& letter, std::uint16_t& length, bool& masked);

// Parses the field list: every field's label, type, position and lengths,
// and the label column (the longest label, at least 1). The first field that
// cannot be evaluated stops the parse with its code (also its status). With
// FD$ given and an empty field list, the FD$ entries are the fields (type A1).
// 163 for more than 250 fields, 145 when memory is short.
ErrCode ScreenFieldsParse(StrDesc spec, ParsedSpec& out);
void ScreenParseFree(ParsedSpec& p);
// Gives `out` an array of `count` default fields (for readers of other
// sources of fields). 163 above SCREEN_MAX_FIELDS, 145 without memory.
ErrCode ScreenParseAlloc(std::uint16_t count, ParsedSpec& out);

// The name that recognises a screen built from a field-list text: at most 8
// characters, the first k characters of each label in turn, k = max(1, 8 / m),
// m the number of ":" items of the whole field list. Pushed.
StrDesc FieldSpecScreenName(const ParsedSpec& p);

}  // namespace rt
