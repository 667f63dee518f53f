// The statistics view: the line chart of a report's number arrays (one
// series per array, one point per group), shown in a window until it is
// closed, printed, or saved as an image or as the numbers behind it.
#pragma once
#include <cstdint>
#include <vector>

#include "core/errcode.h"
#include "core/strdesc.h"
#include "platform/painter.h"

namespace rt {

// Chart flags.
namespace chartflag {
constexpr std::uint16_t ZERO_BASED = 0x01;   // the Y axis includes 0 when every value is positive
constexpr std::uint16_t BACKGROUND = 0x06;   // 0 white, 2 grey, 4 dark grey, 6 the window's own
constexpr std::uint16_t X_PAIRS = 0x10;      // each point is a value and an X position
constexpr std::uint16_t FULL_FRAME = 0x20;   // the top and right sides of the frame too
}  // namespace chartflag

// Shows the chart of the number arrays named in `arrays` (a comma list),
// titled `title`, with the series names of `legend`, the X labels of
// `labels`, the options text `options` ("PENWID", "SCRWID", "SCRHIG") and
// `flags`; `pointCount` -1 takes the last array's size. Returns when the
// window is closed (0), or 163 with the name of an array that does not
// exist or has no elements, or when there is nothing to draw.
// While INPUT is replayed no window opens: the next INPUT line names the
// file the chart is saved to (chartSaveTo, 1280 x 800 for images), an empty
// line saves nothing; the answer is then 0 or the save's failure.
ErrCode showStatistics(StrDesc title, StrDesc legend, StrDesc options, StrDesc labels, StrDesc arrays,
                       std::uint16_t flags, std::int32_t pointCount);

// A series' pen: colour index (-1: the default, black) and width.
struct ChartPen {
    std::int16_t colour = -1;
    std::uint16_t width = 3;
};

// What a chart draws. The texts and array names are views into the texts
// given to chartBuild, which must outlive the chart; the arrays' values are
// read at every paint.
struct ChartSpec {
    std::uint16_t flags = 0;
    std::vector<ChartPen> pens;     // one per series
    std::vector<StrDesc> arrays;    // per series: the array's name as listed
    std::uint16_t pointCount = 0;
    std::uint16_t marginTop = 5, marginLeft = 10, marginRight = 2, marginBottom = 5;  // percent
    std::int64_t yMin = 0, yMax = 0;  // found by the last scaling
    std::int64_t yOffset = 0;         // shift that maps yMin onto the plot's bottom
    StrDesc title{"", 0};
    StrDesc legend{"", 0};
    StrDesc labels{"", 0};
};

// Where a chart window goes: its client size and frame position (-1: the
// window system places it).
struct ChartPlacement {
    platform::Size client;
    platform::Point position{-1, -1};
};

// Builds the chart of showStatistics' arguments, checking every array
// (163 with its name when it is missing, not a number array, of more than
// one dimension (two with X_PAIRS) or empty; 163 when there is no series or
// no point). `screen` is the size a chart without "SCRWID"/"SCRHIG" takes.
ErrCode chartBuild(StrDesc title, StrDesc legend, StrDesc options, StrDesc labels, StrDesc arrays,
                   std::uint16_t flags, std::int32_t pointCount, platform::Size screen, ChartSpec& out,
                   ChartPlacement& place);

// The colour of a colour index (index -1 and indexes outside 0-10: black).
platform::Rgb chartColour(int index);

// Where a surface is: a window (or an image of it) gets the background of
// the flags; a printer page keeps the paper and draws the window's title
// before the legend.
enum class ChartSurface { Window, Printer };

// Draws the chart on `painter`, scaling the current values first (yMin,
// yMax and yOffset of `spec` are updated).
void paintChart(platform::Painter& painter, ChartSpec& spec, ChartSurface surface = ChartSurface::Window);

// The print dialog, then one landscape page titled `docName` (empty: the
// chart's title). 0 also when the dialog
// is cancelled; 172 when the page could not be printed.
ErrCode printChart(ChartSpec& spec, StrDesc docName);

// The save dialog (PNG, SVG, PDF, CSV), then chartSaveTo with an image of
// `size`. 122 when the dialog is cancelled.
ErrCode saveChart(ChartSpec& spec, platform::Size size);

// Writes the chart to the file `path` by its extension: ".png", ".svg",
// ".pdf" (what paintChart draws on a `size` surface) or ".csv" (the numbers:
// UTF-8, a header row "label" and one column per series named by its legend
// item or else its array name, then per point its label and each series'
// value with _PRECIS decimals). 163 with the name for another extension,
// 131 with the name when the file cannot be written (images also when there
// is no window system to draw them).
ErrCode chartSaveTo(ChartSpec& spec, StrDesc path, platform::Size size);

}  // namespace rt
