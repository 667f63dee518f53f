/*
 * Draws a PaintFn onto a printer page or into a PNG, SVG or PDF file. Each path sets up a QPainter
 * on its device, maps the drawing's logical size onto it and passes it to paintOn. paintOn wraps
 * the painter in a QtPainter and turns any exception from the drawing into failure. printPainted
 * and renderPainted also catch exceptions, so no path throws to the caller.
 */
#include "platform/qt/qt_surfaces.h"

#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSvgGenerator>

#include <algorithm>

#include "platform/qt/qt_painter.h"
#include "platform/qt/qt_text.h"

namespace platform::qt {
namespace {

// The drawing's logical pixels at this many per inch on paper.
constexpr double kPaperDpi = 96.0;

// The QtPainter lives only for this call, so it never outlives `painter`.
bool paintOn(QPainter& painter, Size size, const PaintFn& paint) {
    QtPainter surface(painter, size);
    try {
        paint(surface);
    } catch (...) {
        return false;
    }
    return true;
}

// Maps a `size` drawing into `area` (device pixels), scaled to fit and centred.
void fitInto(QPainter& painter, Size size, QRect area) {
    // The smaller ratio keeps the whole drawing inside the area: an 800×400 drawing in a 3000×2000
    // area scales by 3.75 to 3000×1500 and is moved down by 250. Needs a positive size, which
    // renderPainted checks.
    const double scale = std::min(static_cast<double>(area.width()) / size.width,
                                  static_cast<double>(area.height()) / size.height);
    const int w = static_cast<int>(size.width * scale);
    const int h = static_cast<int>(size.height * scale);
    painter.setViewport(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h);
    painter.setWindow(0, 0, size.width, size.height);
}

bool writePng(const std::string& path, Size size, const PaintFn& paint) {
    QImage image(size.width, size.height, QImage::Format_RGB32);
    if (image.isNull()) return false;
    // The image's pixels are not initialised, so a white background is filled in first.
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        if (!paintOn(painter, size, paint)) return false;
    }
    // The path is taken in the local 8-bit encoding.
    return image.save(QString::fromLocal8Bit(path.c_str()), "PNG");
}

bool writeSvg(const std::string& path, Size size, const PaintFn& paint) {
    QFile file(QString::fromLocal8Bit(path.c_str()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QSvgGenerator svg;
    svg.setOutputDevice(&file);
    svg.setSize(QSize(size.width, size.height));
    svg.setViewBox(QRect(0, 0, size.width, size.height));
    svg.setResolution(static_cast<int>(kPaperDpi));
    QPainter painter;
    if (!painter.begin(&svg)) return false;
    const bool drawn = paintOn(painter, size, paint);
    painter.end();
    file.close();
    // Fails when the drawing threw or the file reports an error after closing.
    return drawn && file.error() == QFileDevice::NoError;
}

bool writePdf(const std::string& path, Size size, const PaintFn& paint) {
    QFile file(QString::fromLocal8Bit(path.c_str()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    bool drawn = false;
    {
        QPdfWriter pdf(&file);
        // An A4 landscape page with 10 mm margins at 300 dpi; the drawing is fitted into the area
        // inside the margins.
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                      QPageLayout::Millimeter));
        pdf.setResolution(300);
        pdf.setCreator(QStringLiteral("Trendor"));
        QPainter painter;
        if (!painter.begin(&pdf)) return false;
        fitInto(painter, size, QRect(0, 0, pdf.width(), pdf.height()));
        drawn = paintOn(painter, size, paint);
        // The painter and the writer are both done within the block, before the file is closed and
        // checked.
        drawn = painter.end() && drawn;
    }
    file.close();
    return drawn && file.error() == QFileDevice::NoError;
}

}  // namespace

PrintResult printPainted(std::string_view docName, const PaintFn& paint) {
    try {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setDocName(fromWindows1252(docName));
        QPrintDialog dialog(&printer);
        // The page range choice is turned off because the drawing is always one page.
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        if (dialog.exec() != QDialog::Accepted) return PrintResult::Cancelled;
        // One landscape page, whatever the dialog was left at.
        printer.setPageOrientation(QPageLayout::Landscape);
        // Clears any page range and asks for at least one copy.
        printer.setFromTo(0, 0);
        printer.setCopyCount(std::max(1, printer.copyCount()));
        QPainter painter;
        if (!painter.begin(&printer)) return PrintResult::Failed;
        // The painter's device is the page's printable area.
        const Size size{static_cast<int>(printer.width() * kPaperDpi / printer.resolution()),
                        static_cast<int>(printer.height() * kPaperDpi / printer.resolution())};
        // The size is the printable area in 96 dpi units: 10000 device pixels at 1200 dpi give
        // 800. An empty area fails.
        if (size.width <= 0 || size.height <= 0) return PrintResult::Failed;
        // The window's size is proportional to the device, so the mapping keeps the drawing's
        // proportions across the printable area.
        painter.setWindow(0, 0, size.width, size.height);
        const bool drawn = paintOn(painter, size, paint);
        return painter.end() && drawn ? PrintResult::Printed : PrintResult::Failed;
    } catch (...) {
        return PrintResult::Failed;
    }
}

bool renderPainted(const std::string& path, ImageFormat format, Size size, const PaintFn& paint) {
    // An empty size or a null PaintFn fails before any file is opened.
    if (size.width <= 0 || size.height <= 0 || !paint) return false;
    try {
        switch (format) {
        case ImageFormat::Png: return writePng(path, size, paint);
        case ImageFormat::Svg: return writeSvg(path, size, paint);
        case ImageFormat::Pdf: return writePdf(path, size, paint);
        }
    } catch (...) {
    }
    // Reached after an exception or a format value that no case handles.
    return false;
}

}  // namespace platform::qt
