/*
 * Passes ReportShow to the console device and PrinterMapEdit to the device dialog as callbacks.
 */
#include "output/outputreg.h"

#include "output/device.h"
#include "output/mapeditor.h"
#include "output/reportwin.h"
#include "screens/devdialogs.h"

namespace rt {

void OutputWindowsRegister() {
    DeviceConsoleShowSet(&ReportShow);
    DevicePrinterMapEditorSet(&PrinterMapEdit);
}

}  // namespace rt
