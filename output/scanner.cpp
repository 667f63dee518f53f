/*
 * Opens the serial scanner named by the screen option SCANDEF$ when CHKSCAN holds, and closes it
 * again. The open slot is kept in _SERIAL as slot + 256, and that is how ScannerStop finds it.
 * ScannerStart stops any earlier scanner before opening, so repeated starts leave one port open.
 */
#include "output/scanner.h"

#include "core/errors.h"
#include "core/errtext.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "lang/eval.h"
#include "lang/params.h"
#include "lang/sysvars.h"
#include "lang/varstore.h"
#include "output/serial.h"
#include "shell/winstack.h"

namespace rt {

namespace {
constexpr std::int16_t SCANNER_SLOT_BASE = 256;
}

void ScannerStop() {
    const std::int16_t open = sysGet(SysVar::SERIAL);
    // Only a value of 256 or more was stored by ScannerStart, so only that value is closed.
    // Smaller values are still reset to 0.
    if (open >= SCANNER_SLOT_BASE) SerialClose(static_cast<std::uint16_t>(open - SCANNER_SLOT_BASE));
    sysSet(SysVar::SERIAL, 0);
}

ErrCode ScannerStart() {
    // A CHKSCAN that cannot be evaluated (it is not defined) means no scanner.
    if (evalCondition(StrView("CHKSCAN")) != 1) return 0;
    // Strings pushed while evaluating SCANDEF$ are released back to this mark on every return
    // path.
    StrMarkT mark = StrMark();
    StrDesc def = StrTrim(evalParam(paramValue(PARAM_SCANDEF)));
    if (def.isError() || def.len == 0) {
        StrRelease(mark);
        return 0;
    }
    ScannerStop();
    const std::uint16_t slot = SerialOpen(def, true);
    if (slot >= SERIAL_SLOTS) {
        ErrorDetail(err::DEVICEIOERROR, def);
        StrRelease(mark);
        return ErrorShow(err::DEVICEIOERROR);
    }
    sysSet(SysVar::SERIAL, static_cast<std::int16_t>(SCANNER_SLOT_BASE + slot));
    SerialWatch(WinTop(), slot);
    StrRelease(mark);
    return 0;
}

}  // namespace rt
