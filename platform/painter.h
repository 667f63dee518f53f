// Drawing on a surface (a window's client area, a printer page, an image or
// a vector file) with plain C++ types: lines and polylines with a pen width
// and colour, text in the surface's font with its metrics, rectangle fills.
// Coordinates are pixels of the surface, (0, 0) its top-left corner. The Qt
// backend draws antialiased through one painter per surface, so one painting
// routine serves every surface alike.
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace platform {

struct Point;
struct Size;
struct Rect;

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The text font's metrics in surface pixels.
struct TextMetrics {
    int averageCharWidth = 0;
    int height = 0;
};

class Painter {
public:
    virtual ~Painter() = default;
    // The drawable size (width x height) of the surface.
    virtual Size surfaceSize() const = 0;
    virtual TextMetrics textMetrics() const = 0;
    // Fills `r` (no outline).
    virtual void fillRect(const Rect& r, Rgb colour) = 0;
    // A solid line `width` pixels wide (0 counts as 1).
    virtual void line(Point from, Point to, int width, Rgb colour) = 0;
    // One connected line through `points` (a single point draws a dot).
    virtual void polyline(const std::vector<Point>& points, int width, Rgb colour) = 0;
    // Windows-1252 `text` with its top-left corner at `at`, no background.
    virtual void text(Point at, std::string_view text, Rgb colour) = 0;
};

// A painting routine: draws the whole surface it is given.
using PaintFn = std::function<void(Painter&)>;

// The file kinds a painting can be written as.
enum class ImageFormat { Png, Svg, Pdf };

// How a print job ended.
enum class PrintResult { Printed, Cancelled, Failed };

}  // namespace platform

// Point, Size and Rect: the window system's geometry.
#include "platform/ui.h"  // IWYU pragma: export
