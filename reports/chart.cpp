/*
 * Draws a line chart of numeric arrays named in a comma list, shows it in a modal window, and
 * prints it or saves it as PNG, SVG, PDF or CSV. chartBuild checks the arrays and turns the
 * options into a ChartSpec and a window placement. showStatistics then either saves to a path read
 * from the replay input or opens the single chart window, whose context menu leads to printChart
 * and saveChart. Every paint rereads the arrays through readValues and rescales them in
 * scaleSeries, which writes yMin, yMax and yOffset back into the spec before the axis labels use
 * them. The spec lives on showStatistics' stack, and g_open points at it only while its window
 * runs.
 */
#include "reports/chart.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string>

#include "core/errors.h"
#include "core/errtext.h"
#include "core/files.h"
#include "core/lists.h"
#include "core/messages.h"
#include "core/osname.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "lang/masks.h"
#include "lang/varstore.h"
#include "platform/platform.h"
#include "shell/listchoose.h"
#include "shell/replay.h"
#include "shell/winstack.h"

namespace rt {
namespace {

using i128 = __int128;

// Surface size used when no window can be shown (replay, or no window system) and for every
// unattended save.
constexpr platform::Size kUnattendedImage{1280, 800};
// chartColour answers black for any index outside 0 to kColours - 1.
constexpr int kColours = 11;

// Red, green, blue of the colour indexes 0-10.
constexpr platform::Rgb kPalette[kColours] = {
    {255, 255, 255}, {0, 0, 255},     {0, 255, 0},     {255, 0, 0},     {255, 255, 0}, {224, 224, 255},
    {224, 255, 224}, {224, 160, 160}, {192, 192, 192}, {255, 224, 224}, {0, 0, 0},
};
constexpr platform::Rgb kBlack{0, 0, 0};
constexpr platform::Rgb kWhite{255, 255, 255};
constexpr platform::Rgb kGrey{128, 128, 128};
constexpr platform::Rgb kDarkGrey{64, 64, 64};

// The chart on show (one at a time).
struct OpenChart {
    // Set only after the window was created, pushed and given its canvas.
    platform::WinHandle handle = 0;
    // Points at the ChartSpec local to showStatistics; non-null also means a chart is open, so a
    // second showStatistics call is refused.
    ChartSpec* spec = nullptr;
};
// Passed as the window's ctx, so chartProc reaches the spec through it.
OpenChart g_open;

// Saturates a 128-bit intermediate, so pixel arithmetic on extreme 64-bit values gives INT_MAX or
// INT_MIN instead of wrapping.
int clampInt(i128 v) {
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// An option's item n (1-based) read as an integer, 0 when absent.
std::int32_t optionItem(StrDesc options, const char* key, std::uint16_t n) {
    // The number is read before StrRelease, so every temporary string of the lookup is freed and
    // only the integer survives.
    StrMarkT m = StrMark();
    StrDesc value = KeyValueFind(options, StrView(key), 3);
    std::int32_t v = value.isError() ? 0 : ListItemNumber(value, ',', n);
    StrRelease(m);
    return v;
}

// The item is trimmed first, so quotes after leading blanks are still removed.
StrDesc listItemText(StrDesc list, std::uint16_t n) { return StrUnquote(StrTrim(ListItem(list, ',', n))); }

// The values of every series over the points: value and X position.
struct Values {
    // Indexed [series][point]; x is filled only for X_PAIRS charts and stays empty otherwise.
    std::vector<std::vector<std::int64_t>> y;
    std::vector<std::vector<std::int64_t>> x;
};

// Missing elements read as 0: indexes at or past count, failed reads and non-numeric results
// alike. The index is multiplied by numScale because arrayGet takes it as a scaled number.
std::int64_t elementAt(StrDesc name, std::uint32_t flat, std::uint32_t count) {
    if (flat >= count) return 0;
    StrMarkT m = StrMark();
    VarArg index;
    index.num = static_cast<std::int64_t>(flat) * numScale();
    std::int64_t v = 0;
    if (arrayGet(name, &index, 1) == err::OK && !numRead(StrTop(), v)) v = 0;
    StrRelease(m);
    return v;
}

// With X_PAIRS, point j takes element 2j as its value and 2j + 1 as its x position, e.g. point 3
// reads elements 6 and 7. Points past an array's end become 0, so short arrays still give
// pointCount values.
Values readValues(const ChartSpec& spec) {
    Values out;
    const bool pairs = (spec.flags & chartflag::X_PAIRS) != 0;
    out.y.resize(spec.arrays.size());
    out.x.resize(spec.arrays.size());
    for (std::size_t s = 0; s < spec.arrays.size(); ++s) {
        ArrayShape shape{};
        const std::uint32_t count = arrayShape(spec.arrays[s], shape) == err::OK ? shape.count : 0;
        out.y[s].resize(spec.pointCount);
        if (pairs) out.x[s].resize(spec.pointCount);
        for (std::uint32_t j = 0; j < spec.pointCount; ++j) {
            if (pairs) {
                out.y[s][j] = elementAt(spec.arrays[s], 2 * j, count);
                out.x[s][j] = elementAt(spec.arrays[s], 2 * j + 1, count);
            } else {
                out.y[s][j] = elementAt(spec.arrays[s], j, count);
            }
        }
    }
    return out;
}

// A scaled number as text: "-" when negative, the integer digits, "." and
// `decimals` digits; no separators, whatever the locale.
std::string rawText(std::int64_t raw, int decimals) {
    // The magnitude is taken through a 128-bit negation so INT64_MIN does not overflow. Example
    // raw -5, decimals 2: digits "5", padded to "005", point inserted as "0.05", result "-0.05";
    // with decimals 0 no point is added.
    const bool negative = raw < 0;
    unsigned __int128 mag = negative ? static_cast<unsigned __int128>(-static_cast<i128>(raw))
                                     : static_cast<unsigned __int128>(raw);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(mag % 10)));
        mag /= 10;
    } while (mag);
    if (decimals > 0) {
        if (static_cast<int>(digits.size()) <= decimals)
            digits.insert(0, static_cast<std::size_t>(decimals + 1) - digits.size(), '0');
        digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
    }
    return negative ? "-" + digits : digits;
}

// The system precision, limited to 0 to 9 decimals for labels and CSV values.
int precision() {
    const int p = sysGet(SysVar::PRECIS);
    return std::clamp(p, 0, 9);
}

// The plotting rectangle in surface pixels, after the percentage margins are taken off.
struct Plot {
    int left, top, right, bottom;
};

// The y of a value under the current scale.
int yOf(const ChartSpec& spec, const Plot& plot, std::int64_t value) {
    const i128 h = plot.bottom - plot.top;
    // A flat range gives every value the same y and avoids dividing by zero.
    if (spec.yMax == spec.yMin) return plot.bottom - plot.top;
    const i128 range = static_cast<i128>(spec.yMax) - spec.yMin;
    // Example: top 100, bottom 500 (h 400), yMin -50, yMax 150 (range 200), so yOffset is -100:
    // value 0 gives 400, 150 gives 100 (top), -50 gives 500 (bottom).
    return clampInt(static_cast<i128>(plot.bottom) + spec.yOffset - static_cast<i128>(value) * h / range);
}

// Scales the series: finds yMin/yMax (and xMax) and places every point.
std::vector<std::vector<platform::Point>> scaleSeries(ChartSpec& spec, const Values& v, const Plot& plot) {
    const bool pairs = (spec.flags & chartflag::X_PAIRS) != 0;
    std::int64_t yMin = std::numeric_limits<std::int64_t>::max();
    std::int64_t yMax = std::numeric_limits<std::int64_t>::min();
    std::int64_t xMax = 0;
    for (std::size_t s = 0; s < v.y.size(); ++s)
        for (std::int64_t value : v.y[s]) {
            yMin = std::min(yMin, value);
            yMax = std::max(yMax, value);
        }
    if (pairs && !v.x.empty())
        for (std::size_t j = 0; j < v.x.back().size(); ++j) xMax = j == 0 ? v.x.back()[j] : std::max(xMax, v.x.back()[j]);
    // No values at all (no series or no points) leaves yMin above yMax; both become 0.
    if (yMin > yMax) yMin = yMax = 0;
    // ZERO_BASED pulls the minimum down to 0 only when every value is positive.
    if ((spec.flags & chartflag::ZERO_BASED) && yMin > 0) yMin = 0;
    spec.yMin = yMin;
    spec.yMax = yMax;
    spec.yOffset = 0;
    const i128 h = plot.bottom - plot.top;
    // yOffset moves yMin onto the bottom edge; it stays 0 for zero-based charts without negatives,
    // so 0 sits on the bottom. Computed in 128 bits because yMin times the height can exceed 64
    // bits.
    if ((!(spec.flags & chartflag::ZERO_BASED) || yMin < 0) && yMax != yMin)
        spec.yOffset = static_cast<std::int64_t>(static_cast<i128>(yMin) * h / (static_cast<i128>(yMax) - yMin));

    const i128 w = plot.right - plot.left;
    std::vector<std::vector<platform::Point>> points(v.y.size());
    for (std::size_t s = 0; s < v.y.size(); ++s) {
        points[s].resize(spec.pointCount);
        for (std::size_t j = 0; j < spec.pointCount; ++j) {
            int x = 0;
            // Without X_PAIRS points are spread evenly, e.g. 5 points over w 400 land at left + 0,
            // 100, 200, 300, 400. With a single point, or xMax 0, x stays 0, the surface's left
            // edge.
            if (pairs && xMax != 0)
                x = clampInt(plot.left + static_cast<i128>(v.x[s][j]) * w / xMax);
            else if (!pairs && spec.pointCount > 1)
                x = clampInt(plot.left + static_cast<i128>(j) * w / (spec.pointCount - 1));
            points[s][j] = {x, yOf(spec, plot, v.y[s][j])};
        }
    }
    return points;
}

// Series without a pen entry draw in black.
platform::Rgb seriesColour(const ChartSpec& spec, std::size_t s) {
    return s < spec.pens.size() ? chartColour(spec.pens[s].colour) : kBlack;
}

// n, the number of label intervals, is halved while n rows of text would not fit and doubled while
// under 10 and twice as many still fit. Example: range 200, ch 20, height 400 gives n 200, 100,
// 50, 25, 12, so interval 16. The first label is 0 for non-negative zero-based charts, else yMin /
// interval truncated toward zero. The guard caps the loop at 1000 labels.
void drawYLabels(platform::Painter& p, const ChartSpec& spec, const Plot& plot, int cw, int ch, platform::Rgb ink) {
    const i128 height = plot.bottom - plot.top;
    i128 range = static_cast<i128>(spec.yMax) - spec.yMin;
    if (range == 0) range = 1;
    i128 n = range;
    while (n > 1 && n * ch >= height) n /= 2;
    while (n < 10 && 2 * n * ch < height) n *= 2;
    const i128 interval = range / n;
    if (n < 2 || interval == 0) return;
    i128 i = ((spec.flags & chartflag::ZERO_BASED) && spec.yMin >= 0) ? 0 : spec.yMin / interval;
    StrMarkT m = StrMark();
    const std::string maskText = "########0,." + std::to_string(precision());
    const StrDesc mask = maskPrepare(StrView(maskText));
    for (int guard = 0; i * interval < spec.yMax && guard < 1000; ++i, ++guard) {
        const std::int64_t value = static_cast<std::int64_t>(i * interval);
        const int y = yOf(spec, plot, value);
        StrMarkT inner = StrMark();
        const std::string raw = rawText(value, precision());
        const StrDesc text = StrTrim(maskFormat(mask, StrView(raw)), StrView(" "), 1);
        if (!text.isError()) {
            // Labels end one cell left of the plot edge and are centred vertically on their tick.
            p.text({plot.left - cw - static_cast<int>(text.len) * cw, y - ch / 2}, text.view(), ink);
        }
        StrRelease(inner);
        // Each tick is one text-cell height long, drawn inward from the left edge.
        p.line({plot.left, y}, {plot.left + ch, y}, 1, ink);
    }
    StrRelease(m);
}

void drawXLabels(platform::Painter& p, const ChartSpec& spec, const std::vector<platform::Point>& pts,
                 const Plot& plot, int cw, int ch, platform::Rgb ink) {
    // With no bottom margin the labels and ticks move up one cell so they stay on the surface.
    const int b = spec.marginBottom == 0 ? plot.bottom - ch : plot.bottom;
    // Starts far to the left so the first non-empty label is always drawn.
    i128 lastEnd = std::numeric_limits<std::int64_t>::min();
    for (std::size_t j = 0; j < pts.size(); ++j) {
        const int x = pts[j].x;
        StrMarkT m = StrMark();
        const StrDesc label = listItemText(spec.labels, static_cast<std::uint16_t>(j + 1));
        const int width = static_cast<int>(label.len) * cw;
        const int start = x - width / 2;
        // A label is drawn only when it starts at least 2 pixels right of the last drawn one, so
        // crowded labels thin out instead of overlapping.
        if (label.len && start >= lastEnd + 2) {
            p.text({start, b + ch / 4}, label.view(), ink);
            lastEnd = start + width;
        }
        StrRelease(m);
        // Ticks go up one cell from the base at each point except the first.
        if (j > 0) p.line({x, b}, {x, b - ch}, 1, ink);
    }
}

// The background of the flags (6: the window's own, nothing drawn).
bool backgroundOf(std::uint16_t flags, platform::Rgb& out) {
    switch (flags & chartflag::BACKGROUND) {
    case 0: out = kWhite; return true;
    case 2: out = kGrey; return true;
    case 4: out = kDarkGrey; return true;
    default: return false;
    }
}

// Windows-1252 to UTF-8.
void appendUtf8(std::string& out, StrDesc text) {
    static constexpr char16_t k80[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                         0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    for (std::uint16_t i = 0; i < text.len; ++i) {
        const auto c = static_cast<unsigned char>(text.ptr[i]);
        const unsigned u = (c >= 0x80 && c < 0xA0) ? k80[c - 0x80] : c;
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
}

// A CSV field: quoted (quotes doubled) when it holds a comma, a quote or a line break.
void appendField(std::string& out, StrDesc text) {
    const std::string_view v = text.view();
    if (v.find_first_of(",\"\r\n") == std::string_view::npos) {
        appendUtf8(out, text);
        return;
    }
    out += '"';
    std::size_t from = 0;
    for (std::size_t q; (q = v.find('"', from)) != std::string_view::npos; from = q + 1) {
        appendUtf8(out, StrMake(v.data() + from, q + 1 - from));
        out += '"';
    }
    appendUtf8(out, StrMake(v.data() + from, v.size() - from));
    out += '"';
}

// The header is "label" and one column per series, named by its legend item or, when that is
// empty, its array name. Each row holds the point's label and the raw scaled values with the
// current precision. Line ends are CR LF.
std::string chartCsv(const ChartSpec& spec) {
    const Values v = readValues(spec);
    const int decimals = precision();
    std::string out = "label";
    for (std::size_t s = 0; s < spec.arrays.size(); ++s) {
        StrMarkT m = StrMark();
        StrDesc name = listItemText(spec.legend, static_cast<std::uint16_t>(s + 1));
        if (name.isError() || name.len == 0) name = spec.arrays[s];
        out += ',';
        appendField(out, name);
        StrRelease(m);
    }
    out += "\r\n";
    for (std::size_t j = 0; j < spec.pointCount; ++j) {
        StrMarkT m = StrMark();
        appendField(out, listItemText(spec.labels, static_cast<std::uint16_t>(j + 1)));
        StrRelease(m);
        for (std::size_t s = 0; s < v.y.size(); ++s) out += ',' + rawText(v.y[s][j], decimals);
        out += "\r\n";
    }
    return out;
}

// The lower-case extension of a file name ("" when none).
std::string extensionOf(StrDesc path) {
    const std::string_view v = path.view();
    const std::size_t slash = v.find_last_of("/\\");
    const std::size_t dot = v.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    std::string ext(v.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

// Escape closes the window and consumes the key. A close request closes it through WinClose.
// Context-menu choices 1 to 3 close, print, or save at the window's current client size; a
// cancelled save is not an error, and other errors are shown. Events arriving while no spec is set
// are ignored.
bool chartProc(void* ctx, const platform::Event& ev) {
    auto* open = static_cast<OpenChart*>(ctx);
    if (!open->spec) return false;
    switch (ev.kind) {
    case platform::EventKind::Key:
        if (ev.key == platform::vk::ESCAPE) {
            WinClose(ev.window);
            return true;
        }
        return false;
    case platform::EventKind::Close: WinClose(ev.window); return false;
    case platform::EventKind::ContextMenu: {
        StrMarkT m = StrMark();
        const std::uint16_t choice = ChoiceMenu(MsgText(StrView("0130")), ev.at);
        StrRelease(m);
        ErrCode e = err::OK;
        if (choice == 1) {
            WinClose(ev.window);
        } else if (choice == 2) {
            e = printChart(*open->spec, StrView(""));
        } else if (choice == 3) {
            e = saveChart(*open->spec, platform::backend().clientSize(ev.window));
            if (e == err::USERCANCELED) e = err::OK;
        }
        if (e) ErrorShow(e);
        return false;
    }
    default: return false;
    }
}

// The spec is captured by reference, so it must outlive the paint function; showStatistics closes
// the window before its local spec goes away.
platform::PaintFn painterOf(ChartSpec& spec, ChartSurface surface) {
    return [&spec, surface](platform::Painter& p) { paintChart(p, spec, surface); };
}

}  // namespace

platform::Rgb chartColour(int index) { return index >= 0 && index < kColours ? kPalette[index] : kBlack; }

// Resets out and replaces error descriptors with empty strings. Each array must be a named numeric
// array with elements and at most one dimension, or two with X_PAIRS. PENWID item 1 sets the pen
// width, default 3. A negative pointCount takes the last array's element count, halved for
// X_PAIRS; the result is capped at 65535.
ErrCode chartBuild(StrDesc title, StrDesc legend, StrDesc options, StrDesc labels, StrDesc arrays,
                   std::uint16_t flags, std::int32_t pointCount, platform::Size screen, ChartSpec& out,
                   ChartPlacement& place) {
    try {
        out = ChartSpec{};
        out.flags = flags;
        out.title = title.isError() ? StrView("") : title;
        out.legend = legend.isError() ? StrView("") : legend;
        out.labels = labels.isError() ? StrView("") : labels;
        if (options.isError()) options = StrView("");
        std::int32_t pen = optionItem(options, "PENWID", 1);
        if (pen <= 0) pen = 3;
        const std::uint16_t n = arrays.isError() ? 0 : ListCount(arrays, ',');
        std::uint32_t lastCount = 0;
        for (std::uint16_t i = 1; i <= n; ++i) {
            const StrDesc name = StrTrim(ListItem(arrays, ',', i));
            ArrayShape shape{};
            const std::uint8_t maxDims = (flags & chartflag::X_PAIRS) ? 2 : 1;
            if (name.len == 0 || arrayShape(name, shape) != err::OK || shape.elemKind != VarKind::NUMBER ||
                shape.dims > maxDims || shape.count == 0)
                return ErrorReport(ctx::NONE, err::BADINPUTDATA, name);
            out.arrays.push_back(name);
            // Series k (from 1) takes colour k mod 11.
            out.pens.push_back({static_cast<std::int16_t>((out.pens.size() + 1) % kColours),
                                static_cast<std::uint16_t>(pen)});
            lastCount = shape.count;
        }
        if (pointCount < 0) pointCount = static_cast<std::int32_t>((flags & chartflag::X_PAIRS) ? lastCount / 2 : lastCount);
        if (out.arrays.empty() || pointCount <= 0)
            return ErrorReport(ctx::NONE, err::BADINPUTDATA, out.title);
        out.pointCount = static_cast<std::uint16_t>(std::min<std::int32_t>(pointCount, 65535));

        const std::int32_t width = optionItem(options, "SCRWID", 1);
        const std::int32_t height = optionItem(options, "SCRHIG", 1);
        // A margin counts as given only when its item exists and is not blank, so an explicit 0
        // differs from an absent one. Given values are clamped to 0 to 100 percent.
        auto margin = [&](const char* key, std::uint16_t item, std::uint16_t dflt) {
            StrMarkT m = StrMark();
            const StrDesc value = KeyValueFind(options, StrView(key), 3);
            const bool given = !value.isError() && ListCount(value, ',') >= item &&
                               StrTrim(ListItem(value, ',', item)).len > 0;
            StrRelease(m);
            const std::int32_t v = optionItem(options, key, item);
            return given ? static_cast<std::uint16_t>(std::clamp(v, 0, 100)) : dflt;
        };
        out.marginLeft = margin("SCRWID", 2, 10);
        out.marginRight = margin("SCRWID", 3, 2);
        out.marginTop = margin("SCRHIG", 2, 5);
        out.marginBottom = margin("SCRHIG", 3, 5);
        // A given size keeps the screen size for the missing dimension and asks for a centred
        // window; no size fills the screen from its corner.
        if (width > 0 || height > 0) {
            place.client = {width > 0 ? width : screen.width, height > 0 ? height : screen.height};
            place.position = {-1, -1};
        } else {
            place.client = screen;
            place.position = {0, 0};
        }
        return err::OK;
    } catch (const std::bad_alloc&) {
        return ErrorReport(ctx::NONE, err::OUTOFMEMORY, StrView("showStatistics"));
    }
}

// Text cells are padded by 1 pixel in width and 3 in height. The background is filled only on the
// window surface, and white ink is used only there on the dark background. The margins are
// percentages of the surface.
void paintChart(platform::Painter& p, ChartSpec& spec, ChartSurface surface) {
    const platform::TextMetrics tm = p.textMetrics();
    const int cw = tm.averageCharWidth + 1;
    const int ch = tm.height + 3;
    const platform::Size size = p.surfaceSize();
    const bool printing = surface == ChartSurface::Printer;

    platform::Rgb background;
    const bool filled = backgroundOf(spec.flags, background);
    if (filled && !printing) p.fillRect({0, 0, size.width, size.height}, background);
    const bool dark = !printing && (spec.flags & chartflag::BACKGROUND) == 4;
    const platform::Rgb ink = dark ? kWhite : kBlack;

    Plot plot{0, 0, size.width, size.height};
    plot.left += spec.marginLeft * size.width / 100;
    plot.top += spec.marginTop * size.height / 100;
    plot.right -= spec.marginRight * size.width / 100;
    plot.bottom -= spec.marginBottom * size.height / 100;

    Values values;
    try {
        values = readValues(spec);
    } catch (const std::bad_alloc&) {
        // Out of memory while reading the values stops the paint; at most the background is drawn.
        return;
    }
    // Must run before the axis labels, since it stores the scale they read from the spec.
    const auto points = scaleSeries(spec, values, plot);
    for (std::size_t s = 0; s < points.size(); ++s)
        p.polyline(points[s], spec.pens[s].width, seriesColour(spec, s));

    // Legend.
    if (printing) {
        // The title is drawn only on the printed page.
        StrDesc caption = spec.title;
        if (caption.len == 0) caption = StrView("");
        p.text({2 * cw, ch / 2}, caption.view(), ink);
    }
    {
        StrMarkT m = StrMark();
        const std::uint16_t names = ListCount(spec.legend, ',');
        // Legend names are spaced by the longest name plus 3 cells, starting at the left margin.
        // On paper they start past the title.
        const int step = cw * (ListMaxItemLength(spec.legend, ',') + 3);
        int x = spec.marginLeft * size.width / 100;
        if (printing && spec.title.len) x = std::max(x, 2 * cw + (static_cast<int>(spec.title.len) + 3) * cw);
        for (std::uint16_t i = 1; i <= names; ++i, x += step) {
            const StrDesc name = listItemText(spec.legend, i);
            p.text({x, ch / 2}, name.view(), seriesColour(spec, i - 1u));
        }
        StrRelease(m);
    }

    // Frame.
    if (spec.marginLeft) p.line({plot.left, plot.top}, {plot.left, plot.bottom}, 1, ink);
    if (spec.marginBottom) p.line({plot.left, plot.bottom}, {plot.right, plot.bottom}, 1, ink);
    if (spec.flags & chartflag::FULL_FRAME) {
        if (spec.marginTop) p.line({plot.left, plot.top}, {plot.right, plot.top}, 1, ink);
        if (spec.marginRight) p.line({plot.right, plot.top}, {plot.right, plot.bottom}, 1, ink);
    }

    // X labels use the first series' x positions.
    if (spec.labels.len && !points.empty()) drawXLabels(p, spec, points.front(), plot, cw, ch, ink);
    drawYLabels(p, spec, plot, cw, ch, ink);
}

ErrCode printChart(ChartSpec& spec, StrDesc docName) {
    StrMarkT m = StrMark();
    StrDesc name = docName.isError() ? StrView("") : docName;
    if (name.len == 0) name = spec.title;
    // The name is copied before StrRelease frees the string stack it may live on. It is the given
    // name, or the title when empty.
    const std::string doc(name.view());
    StrRelease(m);
    switch (platform::backend().printPage(doc, painterOf(spec, ChartSurface::Printer))) {
    case platform::PrintResult::Printed:
    // A cancelled print dialog counts as success.
    case platform::PrintResult::Cancelled: return err::OK;
    case platform::PrintResult::Failed: break;
    }
    return ErrorReport(ctx::NONE, err::DEVICEIOERROR, StrView(doc));
}

ErrCode saveChart(ChartSpec& spec, platform::Size size) {
    platform::FileDialogSpec dialog;
    dialog.save = true;
    dialog.title = std::string(spec.title.view());
    // Opens with "*" and falls back to png; an empty path means the dialog was cancelled and
    // returns USERCANCELED.
    dialog.defaultName = "*";
    dialog.defaultExt = "png";
    dialog.filters = {{"PNG image", "*.png"}, {"SVG drawing", "*.svg"}, {"PDF document", "*.pdf"},
                      {"CSV numbers", "*.csv"}};
    const std::string path = platform::backend().fileDialog(dialog);
    if (path.empty()) return err::USERCANCELED;
    return chartSaveTo(spec, StrView(path), size);
}

ErrCode chartSaveTo(ChartSpec& spec, StrDesc path, platform::Size size) {
    if (path.isError() || path.len == 0) return ErrorReport(ctx::NONE, err::BADINPUTDATA, StrView(""));
    const std::string ext = extensionOf(path);
    try {
        // CSV is written by deleting any old file, then storing the text.
        if (ext == "csv") {
            const std::string csv = chartCsv(spec);
            FileDelete(path);
            return FileStoreChecked(path, FILE_REPLACE, csv.data(), static_cast<std::uint32_t>(csv.size()));
        }
        platform::ImageFormat format;
        if (ext == "png")
            format = platform::ImageFormat::Png;
        else if (ext == "svg")
            format = platform::ImageFormat::Svg;
        else if (ext == "pdf")
            format = platform::ImageFormat::Pdf;
        else
            return ErrorReport(ctx::NONE, err::BADINPUTDATA, path);
        // Images are rendered at the given size in window style: background filled, no title. The
        // path is first converted by FileSystemName.
        char osName[OSNAME_BYTES];
        if (FileSystemName(path, osName, sizeof osName) != err::OK)
            return ErrorReport(ctx::NONE, err::BADINPUTDATA, path);
        if (!platform::backend().renderFile(osName, format, size, painterOf(spec, ChartSurface::Window)))
            return ErrorReport(ctx::NONE, err::FILEIO, path);
        return err::OK;
    } catch (const std::bad_alloc&) {
        return ErrorReport(ctx::NONE, err::OUTOFMEMORY, path);
    }
}

ErrCode showStatistics(StrDesc title, StrDesc legend, StrDesc options, StrDesc labels, StrDesc arrays,
                       std::uint16_t flags, std::int32_t pointCount) {
    // Only one chart can be open at a time.
    if (g_open.spec) return ErrorReport(ctx::NONE, err::BADINPUTDATA, StrView("showStatistics"));
    platform::Backend& ui = platform::backend();
    const bool replay = ReplayActive();
    platform::Size screen = kUnattendedImage;
    // The screen is the work area minus the main-window frame, at least 200 by 150; in replay, or
    // without windows, it is kUnattendedImage.
    if (!replay && ui.windowsAvailable()) {
        const platform::Rect area = ui.workArea();
        const platform::Size extra = ui.frameExtra(platform::WindowStyle::Main, false);
        screen = {std::max(200, area.width - extra.width), std::max(150, area.height - extra.height)};
    }
    try {
        ChartSpec spec;
        ChartPlacement place;
        ErrCode e = chartBuild(title, legend, options, labels, arrays, flags, pointCount, screen, spec, place);
        if (e) return e;

        // In replay one input line names the file to save; a blank line saves nothing, and no line
        // left is not an error.
        if (replay) {
            StrMarkT m = StrMark();
            StrDesc line;
            e = ReplayLine(line);
            if (e == err::OK && !line.isError()) {
                const StrDesc path = StrTrim(line);
                if (path.len) e = chartSaveTo(spec, path, kUnattendedImage);
            } else {
                e = err::OK;  // no line left: nothing is saved
            }
            StrRelease(m);
            return e;
        }

        WinOpenSpec open;
        open.kind = winkind::APP;
        open.title = spec.title;
        open.client = place.client;
        // A non-negative position comes from full-screen placement, so the window goes to the work
        // area's corner.
        if (place.position.x >= 0) {
            const platform::Rect area = ui.workArea();
            open.position = {area.x, area.y};
        }
        // Set before WinCreate so chartProc sees the spec from the first event on.
        g_open.spec = &spec;
        open.proc = &chartProc;
        open.ctx = &g_open;
        platform::WinHandle h = 0;
        e = WinCreate(open, h);
        if (e == err::OK) e = WinPush(h);
        if (e == err::OK && !ui.setCanvas(h, painterOf(spec, ChartSurface::Window))) e = err::WINCONTROLERROR;
        if (e) {
            if (h) WinClose(h);
            g_open = {};
            return ErrorReport(ctx::NONE, e, StrView("showStatistics"));
        }
        g_open.handle = h;
        // Blocks until the window is closed; clearing g_open afterwards lets the next chart open.
        WinModalRun(h);
        WinClose(h);
        g_open = {};
        return err::OK;
    } catch (const std::bad_alloc&) {
        g_open = {};
        return ErrorReport(ctx::NONE, err::OUTOFMEMORY, StrView("showStatistics"));
    }
}

}  // namespace rt
