// The statistics view: the line chart of a report's number arrays (one
// series per array, one point per group), shown in a window until it is
// closed, printed, or saved as an image or as the numbers behind it.
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"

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
ErrCode showStatistics(StrDesc title, StrDesc legend, StrDesc options, StrDesc labels, StrDesc arrays,
                       std::uint16_t flags, std::int32_t pointCount);

}  // namespace rt
