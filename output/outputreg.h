// Registers the output devices' window parts with the lower layers: the
// report window of the console device and the printer-map editor of the
// device dialog.
#pragma once

namespace rt {

void OutputWindowsRegister();

}  // namespace rt
