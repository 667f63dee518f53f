// The controls of the runtime's windows as Qt widgets: creation from a
// ControlSpec at an absolute position in a window's content, and the
// operations on a control whatever its kind. Text is Windows-1252.
#pragma once
#include <string>
#include <string_view>

#include "platform/ui.h"

class QWidget;

namespace platform::qt {

// Creates the control of `spec` as a child of `parent`, at `spec.rect`, with
// the parent's font; null when it cannot. The control carries its kind and
// identifier (see controlKind and controlId).
QWidget* makeControl(const ControlSpec& spec, QWidget* parent);

// The kind and identifier a control was made with (a widget that is not a
// control: Label and 0).
ControlKind controlKind(const QWidget* control);
int controlId(const QWidget* control);
// True for widgets made by makeControl.
bool isControl(const QWidget* control);

// The control's text: an edit's or combo box's text, a label's, button's or
// panel's caption, the selected list item, a multi-line text (lines end in
// CR LF). setControlText answers false for a control without text (progress
// bar); a list box selects the item with that text, a picture loads the
// image file it names.
bool setControlText(QWidget* control, std::string_view text);
std::string controlText(const QWidget* control);

// Check boxes; other kinds ignore them and read as unchecked.
void setControlChecked(QWidget* control, bool on);
bool controlChecked(const QWidget* control);

// Progress bars: position and range maximum (minimum 0).
void setControlValue(QWidget* control, int value);
void setControlRange(QWidget* control, int maximum);

// List and combo boxes: the selected row (-1: none).
int controlSelection(const QWidget* control);
void setControlSelection(QWidget* control, int row);

// Buttons: the pressed look that marks the list choice's cursor.
void setControlHighlighted(QWidget* control, bool on);

// Edits: selects the whole text.
void selectControlText(QWidget* control);

}  // namespace platform::qt
