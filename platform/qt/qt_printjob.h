// Documents of text pages on a printer (QPrinter through the system's
// printing, CUPS here), chosen in the print dialog or by queue name.
#pragma once
#include <memory>

#include "platform/painter.h"

namespace platform::qt {

// The print dialog (when asked) and a started document on the printer; null
// with `result` Cancelled (dialog cancelled) or Failed (no such printer, no
// default printer, the document could not be started).
std::unique_ptr<PrintJob> startTextPrintJob(const PrintJobSpec& spec, PrintResult& result);

}  // namespace platform::qt
