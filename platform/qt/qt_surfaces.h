// Painting routines on the backend's non-window surfaces: a printer page
// chosen in the print dialog, and PNG, SVG and PDF files.
#pragma once
#include <string>
#include <string_view>

#include "platform/painter.h"

namespace platform::qt {

// The print dialog, then one landscape page painted by `paint` on a
// surface of the page's size at 96 pixels per inch, under `docName`.
PrintResult printPainted(std::string_view docName, const PaintFn& paint);

// What `paint` draws on a `size` surface, written to `path`: a PNG image
// (white under the drawing), an SVG drawing, or a one-page landscape A4 PDF
// with the drawing scaled to fit, centred. False when it cannot be written.
bool renderPainted(const std::string& path, ImageFormat format, Size size, const PaintFn& paint);

}  // namespace platform::qt
