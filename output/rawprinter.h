// Raw print jobs: bytes sent unchanged to a queue of the printing system
// (the scheduler named by CUPS_SERVER, else the system's own).
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"

namespace rt {

constexpr std::uint16_t RAW_PRINTER_SLOTS = 4;

// true when `name` is a queue of the printing system.
bool RawPrinterExists(StrDesc name);
// Starts a raw job titled `title` on the queue `name`: the slot (0-3); 163
// when there is no such queue, 172 when the job cannot be started (both
// naming the queue in the error detail).
std::uint16_t RawPrinterOpen(StrDesc name, StrDesc title);
// Sends bytes to the job; 172 when the scheduler does not take them.
ErrCode RawPrinterWrite(std::uint16_t slot, StrDesc bytes);
// Ends the document and the job; 172 when the scheduler refuses it. A free
// slot is 0.
ErrCode RawPrinterClose(std::uint16_t slot);

}  // namespace rt
