// Drawing on a surface (a window's client area, a printer page, an image or
// a vector file) with plain C++ types: lines and polylines with a pen width
// and colour, text in the surface's font with its metrics, rectangle fills.
// Coordinates are pixels of the surface, (0, 0) its top-left corner. The Qt
// backend draws antialiased through one painter per surface, so one painting
// routine serves every surface alike.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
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

// A font of drawn printing: `height` is the line height and `width` the
// average character width in device pixels (0: the face's own width);
// weight 400 normal, 700 bold.
struct PrintFont {
    std::string face;
    int height = 0;
    int width = 0;
    int weight = 400;
    bool italic = false;
    bool underline = false;
};

// What a print job asks for: the document name, the orientation, and either
// the print dialog or a printer named here (empty: the default printer).
struct PrintJobSpec {
    std::string docName;  // Windows-1252
    bool landscape = false;
    bool askUser = true;
    std::string printer;
};

// A document of text pages on a printer, in the printer's device pixels
// (the printable area, (0, 0) its top-left corner). The document is started
// when the job is made; pages follow one another with newPage.
class PrintJob {
public:
    virtual ~PrintJob() = default;
    // The printable width and height in device pixels.
    virtual Size pageSize() const = 0;
    // The printer the job goes to.
    virtual std::string printerName() const = 0;
    // Starts the next page (the first call starts the first one); false
    // when the printer fails.
    virtual bool newPage() = 0;
    // Text drawn from now on uses `font`.
    virtual void setFont(const PrintFont& font) = 0;
    // The advance of Windows-1252 `text` in the current font, device pixels.
    virtual int textWidth(std::string_view text) const = 0;
    // Draws `text` with its top-left corner at `at`; false when it fails.
    virtual bool text(Point at, std::string_view text) = 0;
    // Ends the page and the document and hands it to the printer; false
    // when the printer did not take it. Nothing else may follow.
    virtual bool finish() = 0;
};

}  // namespace platform

// Point, Size and Rect: the window system's geometry.
#include "platform/ui.h"  // IWYU pragma: export
