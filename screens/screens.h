// The screen table: built screens (their fields, name, option text and label
// texts in one memory block), shared by the windows that show them through
// a use count, referred to by index.
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"
#include "screens/fieldspec.h"

namespace rt {

constexpr std::uint16_t SCREENS_MAX = 64;
constexpr std::int16_t NO_SCREEN = -1;

struct Screen {
    std::uint16_t count = 0;
    std::uint16_t first = 0, last = 0;  // the section (0 = none)
    std::uint16_t beginField = 0;       // BEGINFLD% - 1, at least 0
    std::uint16_t mainFile = 0;
    std::uint8_t uniIndex = 0, autoIndex = 0;
    std::int16_t keymap = 0;            // KEYMAP%
    std::int16_t prevKeymap = 0;        // the key map in force before it
    TextRef set, ik1, relopt;
    std::uint16_t slots = 0;            // MAX_IDS_ATTR%
    std::uint32_t totalLength = 0;      // all values
    std::uint16_t useCount = 0;
    ScreenField* fields = nullptr;
    StrDesc name{"", 0};
    StrDesc options{"", 0};
    StrDesc labels{"", 0};
    StrDesc texts{"", 0};               // free texts of a screen file (ParsedSpec::texts)
    std::uint16_t labelColumn = 1;
    char* block = nullptr;
};

// Build flags.
namespace buildflag {
constexpr unsigned BIND_BY_NAME = 1;  // fields named like a main-file field are bound to it
}

// Builds a screen from parsed fields: the FD$ list completed with default
// names, OPEN$ evaluated, BOUNDS$ section, per-field option entries, WIDTHS$
// and TYPES$, FILEDEF$ bindings, edit modes (HIDDEN$, NOEDIT$, EDIT$,
// BEGINFLD%), flags, widths clipped to `columns`, value offsets. Registers it
// with use count 0 and makes it current; `index` receives its index.
// 145 memory, 168 when the table is full, OPEN$'s code when 128 or more,
// 163 for a TYPES$ or FILEDEF$ entry that cannot be read.
ErrCode ScreenBuild(const ParsedSpec& parsed, StrDesc name, unsigned flags, std::uint16_t columns,
                    std::int16_t& index, std::uint16_t mainFile = 0);
// The screen at an index (null when the index is not valid).
Screen* ScreenAt(std::int16_t index);
std::int16_t ScreenCurrentIndex();
Screen* ScreenCurrent();
void ScreenSelect(std::int16_t index);
std::uint16_t ScreenCount();
// Index of a screen of that name, NO_SCREEN when none.
std::int16_t ScreenFind(StrDesc name);
// Use counts: a screen whose count returns to 0 is released.
void ScreenUse(std::int16_t index);
void ScreenRelease(std::int16_t index);
// Releases every screen (tests, shutdown).
void ScreensReset();

// Field n (1-based) of a screen, null outside.
ScreenField* ScreenFieldAt(Screen* s, std::uint16_t n);
// Field number whose name (FD$ entry) is `name`; 0 when none.
std::uint16_t ScreenFieldByName(const Screen* s, StrDesc name);
// A field's name, label and option entries as views.
StrDesc FieldName(const Screen* s, const ScreenField& f);
StrDesc FieldLabel(const Screen* s, const ScreenField& f);
StrDesc FieldOption(const Screen* s, TextRef r);

}  // namespace rt
