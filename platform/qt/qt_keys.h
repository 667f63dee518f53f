// The key map at the Qt edge: Qt's keys as the virtual-key codes the runtime
// reads (platform/ui.h), and typed text as the character byte it gets.
#pragma once
#include <QString>
#include <Qt>

namespace platform::qt {

// The virtual-key code of a Qt key pressed with `modifiers`: letters and
// digits are their upper-case ASCII code, F1..F24 0x70.., the navigation and
// editing keys their system codes, punctuation the codes of the US layout's
// keys (a shifted symbol gives its key's code: '!' is '1', '}' is ']'),
// keypad digits and operators the keypad's codes. 0 for a key without one.
int virtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);

// The Windows-1252 byte of typed text when it is one printable character
// (0x20 and above, not DEL); -1 otherwise.
int typedCharOf(const QString& text);

}  // namespace platform::qt
