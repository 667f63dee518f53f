// Fonts at the Qt edge: the runtime's font definitions as pixel-sized QFonts,
// so one painting routine serves screens and printers alike.
#pragma once
#include <QFont>

#include "platform/platform.h"

namespace platform::qt {

// The font for `spec`, sized as the system's fonts are: `height` is the line
// height (ascent + descent) in pixels and `width`, when positive, the
// average character width (the face is stretched to it); weight 400 normal,
// 700 bold (0 means 400). A face that is not installed, and an empty face,
// give the face of systemFixedFont (never whatever the font matcher would
// put in its place). Height 0 or less takes the system fixed font's height;
// sizes are clamped to 2048 pixels.
QFont makeFont(const FontSpec& spec);

// The font fields of a window spec as a font definition.
FontSpec fontSpecOf(const WindowSpec& spec);

// The fixed font of character cells, chosen the same way on every machine:
// DejaVu Sans Mono when it is installed and fits cells, else the system's
// fixed font; at the system fixed font's size. Chosen at the first call
// (which needs the application object) and kept for the process.
QFont systemFixedFont();

// True when every printable character of the code page (Windows-1252; the
// soft hyphen, which has no width of its own, left out) has the same advance
// width in `font`, measured: the font fits character cells. Whether the face
// calls itself fixed pitch does not count.
bool fitsCharacterCells(const QFont& font);

// Character-cell metrics of `font` on the screen: average character width
// and line height.
FontMetrics metricsOf(const QFont& font);

}  // namespace platform::qt
