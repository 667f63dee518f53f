/*
 * Starts a text print job. startTextPrintJob sets up a QPrinter, chosen in the dialog or by queue
 * name, fixes it at 600 dots per inch and begins a QtPrintJob, whose painter stays active until
 * finish or destruction. The caller calls newPage before each page and then setFont and text, with
 * all coordinates in 600 dpi device pixels.
 */
#include "platform/qt/qt_printjob.h"

#include <QFontMetrics>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/qt/qt_fonts.h"
#include "platform/qt/qt_text.h"

namespace platform::qt {
namespace {

// Text pages are laid out in the pixels of a 600 dots-per-inch device
// whatever the printer's own resolution, so the page geometry and the font
// sizes of a report keep their proportions on every printer.
constexpr int kDeviceDpi = 600;

class QtPrintJob final : public PrintJob {
public:
    explicit QtPrintJob(std::unique_ptr<QPrinter> printer) : printer_(std::move(printer)) {}
    // A job dropped without finish still ends its painter.
    ~QtPrintJob() override {
        if (painter_.isActive()) painter_.end();
    }

    bool begin() {
        if (!painter_.begin(printer_.get())) return false;
        // Starts in the default font: an empty FontSpec gives the system fixed font's face and
        // height.
        font_ = makeFont(FontSpec{});
        painter_.setFont(font_);
        return true;
    }

    // In 600 dpi device pixels: a printable area 8 inches wide reports 4800.
    Size pageSize() const override { return {printer_->width(), printer_->height()}; }
    std::string printerName() const override { return toWindows1252(printer_->printerName()); }

    // The painter's begin already opened the first page, so the first call only records that; each
    // later call starts a new page.
    bool newPage() override {
        if (!started_) {
            started_ = true;  // the painter began on the first page
            return true;
        }
        return printer_->newPage();
    }

    void setFont(const PrintFont& f) override {
        FontSpec spec;
        spec.face = f.face;
        spec.height = f.height;
        spec.width = f.width;
        spec.weight = f.weight;
        font_ = makeFont(spec);
        // Italic and underline are set after makeFont because FontSpec does not carry them.
        font_.setItalic(f.italic);
        font_.setUnderline(f.underline);
        painter_.setFont(font_);
    }

    int textWidth(std::string_view text) const override {
        // Measured against the printer, so widths agree with what text() draws.
        return QFontMetrics(font_, printer_.get()).horizontalAdvance(fromWindows1252(text));
    }

    bool text(Point at, std::string_view text) override {
        if (!painter_.isActive()) return false;
        const QFontMetrics fm(font_, printer_.get());
        // The ascent moves the top-of-line point down to the baseline.
        painter_.drawText(QPoint(at.x, at.y + fm.ascent()), fromWindows1252(text));
        return true;
    }

    bool finish() override {
        if (!painter_.isActive()) return false;
        // Fails when ending the painter fails or the printer reports an error.
        return painter_.end() && printer_->printerState() != QPrinter::Error;
    }

private:
    std::unique_ptr<QPrinter> printer_;
    QPainter painter_;
    QFont font_;
    bool started_ = false;
};

}  // namespace

std::unique_ptr<PrintJob> startTextPrintJob(const PrintJobSpec& spec, PrintResult& result) {
    // Starts as Failed, so every early return, apart from the cancelled dialog, reports failure.
    result = PrintResult::Failed;
    try {
        auto printer = std::make_unique<QPrinter>(QPrinter::PrinterResolution);
        printer->setOutputFormat(QPrinter::NativeFormat);
        printer->setDocName(fromWindows1252(spec.docName));
        if (!spec.askUser) {
            const QString name =
                spec.printer.empty() ? QPrinterInfo::defaultPrinterName() : fromWindows1252(spec.printer);
            // A missing default printer or an unknown queue name gives null with Failed.
            if (name.isEmpty() || QPrinterInfo::printerInfo(name).isNull()) return nullptr;
            printer->setPrinterName(name);
        }
        printer->setPageOrientation(spec.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        if (spec.askUser) {
            QPrintDialog dialog(printer.get());
            if (dialog.exec() != QDialog::Accepted) {
                result = PrintResult::Cancelled;
                return nullptr;
            }
            // The device text decides the orientation.
            if (spec.landscape) printer->setPageOrientation(QPageLayout::Landscape);
        }
        // Set after any dialog, so the job always works in 600 dpi pixels.
        printer->setResolution(kDeviceDpi);
        auto job = std::make_unique<QtPrintJob>(std::move(printer));
        if (!job->begin()) return nullptr;
        result = PrintResult::Printed;
        return job;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace platform::qt
