/*
 * Translates Qt key events into the runtime's virtual-key codes, and typed text into a single
 * code-page byte. virtualKeyOf tries keypad codes (only with the keypad modifier), then function
 * keys, letters and digits, the fixed table, and last the shifted digit symbols, and the first
 * match wins. So Key_Asterisk from the keypad gives 0x6A, but from the main keyboard it reaches
 * the shifted-digit table and gives '8'.
 */
#include "platform/qt/qt_keys.h"

#include <array>
#include <string>
#include <utility>

#include "platform/qt/qt_text.h"
#include "platform/ui.h"

namespace platform::qt {
namespace {

// Keys whose code is not their ASCII value, with the US layout's symbols.
constexpr std::array<std::pair<int, int>, 48> kKeyCodes = {{
    {Qt::Key_Backspace, vk::BACK},   {Qt::Key_Tab, vk::TAB},          {Qt::Key_Backtab, vk::TAB},
    {Qt::Key_Return, vk::RETURN},    {Qt::Key_Enter, vk::RETURN},     {Qt::Key_Escape, vk::ESCAPE},
    {Qt::Key_Space, vk::SPACE},      {Qt::Key_PageUp, vk::PRIOR},     {Qt::Key_PageDown, vk::NEXT},
    {Qt::Key_End, vk::END},          {Qt::Key_Home, vk::HOME},        {Qt::Key_Left, vk::LEFT},
    {Qt::Key_Up, vk::UP},            {Qt::Key_Right, vk::RIGHT},      {Qt::Key_Down, vk::DOWN},
    {Qt::Key_Insert, 0x2D},          {Qt::Key_Delete, vk::DELETE_},   {Qt::Key_Shift, 0x10},
    {Qt::Key_Control, 0x11},         {Qt::Key_Pause, 0x13},           {Qt::Key_CapsLock, 0x14},
    {Qt::Key_Print, 0x2C},           {Qt::Key_NumLock, 0x90},         {Qt::Key_ScrollLock, 0x91},
    {Qt::Key_Semicolon, 0xBA},       {Qt::Key_Colon, 0xBA},           {Qt::Key_Equal, 0xBB},
    {Qt::Key_Plus, 0xBB},            {Qt::Key_Comma, 0xBC},           {Qt::Key_Less, 0xBC},
    {Qt::Key_Minus, 0xBD},           {Qt::Key_Underscore, 0xBD},      {Qt::Key_Period, 0xBE},
    {Qt::Key_Greater, 0xBE},         {Qt::Key_Slash, 0xBF},           {Qt::Key_Question, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0},       {Qt::Key_AsciiTilde, 0xC0},      {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_BraceLeft, 0xDB},       {Qt::Key_Backslash, 0xDC},       {Qt::Key_Bar, 0xDC},
    {Qt::Key_BracketRight, vk::OEM_6}, {Qt::Key_BraceRight, vk::OEM_6}, {Qt::Key_Apostrophe, 0xDE},
    {Qt::Key_QuoteDbl, 0xDE},        {Qt::Key_Menu, 0x5D},            {Qt::Key_Clear, 0x0C},
}};

// The digit keys' shifted symbols on the US layout, for '0'..'9'.
constexpr std::array<int, 10> kShiftedDigits = {
    Qt::Key_ParenRight, Qt::Key_Exclam, Qt::Key_At,        Qt::Key_NumberSign, Qt::Key_Dollar,
    Qt::Key_Percent,    Qt::Key_AsciiCircum, Qt::Key_Ampersand, Qt::Key_Asterisk, Qt::Key_ParenLeft,
};

// Returns -1 for a key with no keypad code so that virtualKeyOf goes on to the other mappings;
// Key_7 on the keypad gives 0x60 + 7 = 0x67.
int keypadCode(int key) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return 0x60 + (key - Qt::Key_0);
    switch (key) {
    case Qt::Key_Asterisk: return 0x6A;
    case Qt::Key_Plus: return 0x6B;
    case Qt::Key_Minus: return 0x6D;
    case Qt::Key_Period:
    case Qt::Key_Comma: return 0x6E;
    case Qt::Key_Slash: return 0x6F;
    default: return -1;
    }
}

}  // namespace

int virtualKeyOf(int key, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::KeypadModifier) {
        const int code = keypadCode(key);
        if (code >= 0) return code;
    }
    // Relies on Qt's function-key values being consecutive: Key_F5 gives vk::F1 + 4.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return vk::F1 + (key - Qt::Key_F1);
    // Qt's codes for A to Z and 0 to 9 equal their ASCII values, so the key is returned unchanged.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return key;
    // A linear search; Key_Plus pressed without the keypad modifier ends here with 0xBB.
    for (const auto& [qtKey, code] : kKeyCodes)
        if (qtKey == key) return code;
    // A symbol's index in kShiftedDigits is its digit: Key_Exclam at index 1 gives Key_0 + 1, the
    // code of '1'.
    for (std::size_t digit = 0; digit < kShiftedDigits.size(); ++digit)
        if (kShiftedDigits[digit] == key) return Qt::Key_0 + static_cast<int>(digit);
    return 0;
}

int typedCharOf(const QString& text) {
    // Empty text, as a key like Shift sends, has no character.
    if (text.isEmpty()) return -1;
    const std::string bytes = toWindows1252(text);
    // Conversion must give exactly one byte, so text of several characters is rejected.
    if (bytes.size() != 1) return -1;
    const auto byte = static_cast<unsigned char>(bytes[0]);
    // Control bytes such as those sent by Return, Tab or Backspace, and DEL, give -1.
    if (byte < 0x20 || byte == 0x7F) return -1;
    return byte;
}

}  // namespace platform::qt
