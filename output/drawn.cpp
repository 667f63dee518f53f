/*
 * Draws text on a platform print job, page by page. `DrawnOpen` starts the single global job,
 * derives the page geometry from the paper size and selects the default font. `DrawnWrite` splits
 * the text at CR LF and hands each piece to `drawPiece`. `drawPiece` starts a page when needed,
 * turns leading printer codes into a font choice, drops the remaining control characters and draws
 * the rest. `DrawnClose` finishes the job and clears the state, so a new open can follow.
 */
#include "output/drawn.h"

#include <memory>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/strstack.h"
#include "lang/eval.h"
#include "platform/platform.h"
#include "shell/replay.h"

namespace rt {
namespace {

// The fixed-pitch face the pages are drawn in.
constexpr const char* DRAWN_FACE = "DejaVu Sans Mono";
// Sizes chosen by codes 0x0F and 0x0E in `DrawnLineFont`; size 0 stands for the page's unit.
constexpr int SIZE_CONDENSED = 64;
constexpr int SIZE_WIDE = 208;

// x and y are the drawing position in the page's units. `pageStarted` stays false until the first
// piece, so opening a job begins no page.
struct DrawnJob {
    std::unique_ptr<platform::PrintJob> job;
    DrawnGeometry geometry;
    int x = 0, y = 0;
    int linesOnPage = 0;
    bool pageStarted = false;
    DrawnFont font;
};

// Being one global object, only one job can be open at a time.
DrawnJob g_job;

void selectFont(DrawnJob& j, const DrawnFont& f) {
    platform::PrintFont pf;
    pf.face = DRAWN_FACE;
    pf.height = DrawnFontHeight(j.geometry.unit);
    pf.width = DrawnFontWidth(f, j.geometry.unit);
    pf.weight = f.bold ? 700 : 400;
    pf.italic = f.italic;
    pf.underline = f.underline;
    j.job->setFont(pf);
    j.font = f;
}

// The control ranges `drawPiece` strips; they include the font codes that `DrawnLineFont` reads.
bool isPrinterControl(unsigned char c) { return (c >= 0x0E && c <= 0x14) || (c >= 0x1C && c <= 0x1F); }

// One piece of a line: `ends` when a CR LF followed it.
ErrCode drawPiece(DrawnJob& j, std::string_view piece, bool ends) {
    const DrawnGeometry& g = j.geometry;
    // A new page starts when none has begun, when y reaches `pageEnd`, or when `linesPerPage`
    // lines have been drawn.
    if (!j.pageStarted || j.y >= g.pageEnd || j.linesOnPage >= g.linesPerPage) {
        if (!j.job->newPage()) return err::DEVICEIOERROR;
        j.pageStarted = true;
        j.y = g.top;
        j.x = g.left;
        j.linesOnPage = 0;
    }
    DrawnFont font = j.font;
    // Only codes at the start of a piece change the font; without them the previous font carries
    // over.
    const std::size_t used = DrawnLineFont(StrView(piece), font);
    if (!(font == j.font)) selectFont(j, font);
    piece.remove_prefix(used);
    // Control characters inside the line have no glyph.
    std::string shown;
    shown.reserve(piece.size());
    for (char c : piece)
        if (c != '\r' && c != '\n' && !isPrinterControl(static_cast<unsigned char>(c))) shown.push_back(c);
    if (!shown.empty()) {
        if (!j.job->text({j.x, j.y}, shown)) return err::DEVICEIOERROR;
        // x advances by the drawn width, so the next piece of the same line continues after it.
        j.x += j.job->textWidth(shown);
    }
    if (ends) {
        j.y += g.advance;
        j.x = g.left;
        ++j.linesOnPage;
    }
    return 0;
}

}  // namespace

DrawnGeometry DrawnGeometryOf(int width, int height) {
    DrawnGeometry g;
    g.landscape = !(width < height);
    // Portrait width 4800 gives unit 4800*175/8000 = 105. A square page counts as landscape.
    g.unit = width * 175 / (g.landscape ? 13600 : 8000);
    g.top = height * 5 / 100;
    g.left = height * 4 / 100;
    g.linesPerPage = g.landscape ? 36 : 64;
    // Portrait height 6400 gives advance 5888/64 = 92, top 320, left 256 and `pageEnd` 6208.
    g.advance = (height * 92 / 100) / g.linesPerPage;
    g.pageEnd = height * 97 / 100;
    return g;
}

// Low byte of the unit times 3/4: unit 105 gives 78.
int DrawnFontHeight(int unit) { return (unit & 0xFF) * 3 / 4; }

int DrawnFontWidth(const DrawnFont& font, int unit) {
    const int size = font.size == 0 ? unit : font.size;
    // Half the size, kept to 7 bits: unit 105 gives 52, condensed gives 32, wide gives 104.
    return (size / 2) & 0x7F;
}

std::size_t DrawnLineFont(StrDesc line, DrawnFont& font) {
    if (line.isError()) return 0;
    DrawnFont next;
    bool sized = false, styled = false;
    std::size_t i = 0;
    // Consumes leading codes only; 0x11, 0x1D and 0x1F are skipped with no effect. Returns the
    // count consumed.
    for (; i < line.len; ++i) {
        switch (static_cast<unsigned char>(line[static_cast<std::uint16_t>(i)])) {
        case 0x0F: next.size = SIZE_CONDENSED; sized = true; continue;
        case 0x12:
        case 0x14: next.size = 0; sized = true; continue;
        case 0x0E: next.size = SIZE_WIDE; sized = true; continue;
        case 0x10: next.underline = styled = true; continue;
        case 0x1C: next.bold = styled = true; continue;
        case 0x1E: next.italic = styled = true; continue;
        case 0x11:
        case 0x1D:
        case 0x1F: continue;
        default: break;
        }
        break;
    }
    // Any size or style code replaces the whole font, so a lone bold code also resets the size to
    // 0.
    if (sized || styled) font = next;
    return i;
}

ErrCode DrawnOpen(StrDesc deviceText, StrDesc jobName) {
    if (deviceText.isError()) return StrError(deviceText);
    // Opening while a job is active fails.
    if (g_job.job) return ErrorDetail(err::DEVICEIOERROR, StrView("WINPRN"));
    platform::Backend& ui = platform::backend();
    platform::PrintJobSpec spec;
    spec.docName = jobName.isError() ? std::string() : jobName.str();
    spec.landscape = std::string_view(deviceText.view()).find("/LANDSCAPE") != std::string_view::npos;
    // The printer dialog appears only with windows available and no replay; otherwise WINPRN$
    // names the printer.
    spec.askUser = ui.windowsAvailable() && !ReplayActive();
    if (!spec.askUser) {
        StrMarkT mark = StrMark();
        StrDesc named = evalText(StrView("WINPRN$"));
        if (!named.isError()) spec.printer = named.str();
        StrRelease(mark);
    }
    platform::PrintResult result = platform::PrintResult::Failed;
    std::unique_ptr<platform::PrintJob> job = ui.startPrintJob(spec, result);
    if (!job) {
        if (result == platform::PrintResult::Cancelled) return err::USERCANCELED;
        return ErrorDetail(err::DEVICEIOERROR, StrView(spec.printer.empty() ? "WINPRN" : spec.printer));
    }
    const platform::Size page = job->pageSize();
    if (page.width <= 0 || page.height <= 0) {
        job->finish();
        return ErrorDetail(err::DEVICEIOERROR, StrView(job->printerName()));
    }
    g_job = DrawnJob{};
    g_job.job = std::move(job);
    g_job.geometry = DrawnGeometryOf(page.width, page.height);
    selectFont(g_job, DrawnFont{});
    return 0;
}

ErrCode DrawnWrite(StrDesc text) {
    if (text.isError()) return StrError(text);
    if (!g_job.job) return err::BADFILENUMBER;
    std::string_view v = text.view();
    while (true) {
        const std::size_t crlf = v.find("\r\n");
        const bool ends = crlf != std::string_view::npos;
        std::string_view piece = v.substr(0, crlf);
        // A piece after the last CR LF that holds nothing draws nothing (and
        // so starts no page).
        if (ends || !piece.empty())
            if (ErrCode e = drawPiece(g_job, piece, ends)) return ErrorDetail(e, StrView(g_job.job->printerName()));
        if (!ends) break;
        v = v.substr(crlf + 2);
    }
    return 0;
}

ErrCode DrawnClose() {
    if (!g_job.job) return 0;
    selectFont(g_job, DrawnFont{});
    const bool done = g_job.job->finish();
    const std::string printer = g_job.job->printerName();
    // The state is cleared even when finishing fails, so a later open is not blocked.
    g_job = DrawnJob{};
    return done ? 0 : ErrorDetail(err::DEVICEIOERROR, StrView(printer));
}

StrDesc DrawnPrinterName() {
    StrMarkT mark = StrMark();
    return StrReturn(mark, StrView(g_job.job ? g_job.job->printerName() : std::string()));
}

}  // namespace rt
