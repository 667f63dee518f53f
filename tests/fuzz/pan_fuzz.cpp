// libFuzzer target: any bytes as a screen file's PAN text, the first byte
// choosing the screen number. Reading and building must never crash, must
// give back the field array and leave the string stack where it was.
//
// Run: pan_fuzz tests/fuzz/corpus/pan -max_len=2048
#include <cstdint>
#include <cstdlib>

#include "core/errors.h"
#include "core/memblocks.h"
#include "core/runtime_core.h"
#include "core/strstack.h"
#include "lang/eval.h"
#include "lang/varstore.h"
#include "screens/screenfile.h"
#include "screens/screens.h"
#include "tests/fuzz/fuzz_runtime.h"

using namespace rt;

namespace {

// Blocks held by the screens (parsed field arrays and built screens).
int screenBlocks() {
    int n = 0;
    for (std::uint16_t h = 0; h < MemSlotCount(); ++h) {
        MemSlot slot;
        if (MemResolve(h, slot) == 0 && slot.ptr && (slot.tag == 20 || slot.tag == 21)) ++n;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzRuntimeStart();
    if (size < 1 || size > 16384) return 0;
    std::uint16_t number = static_cast<std::uint16_t>(data[0] % 100);
    StrMarkT m = StrMark();
    ParsedSpec p;
    StrDesc caption;
    ErrCode e = PanRead(StrMake(reinterpret_cast<const char*>(data + 1), static_cast<std::uint16_t>(size - 1)),
                        number, p, caption);
    if (!e) {
        if (p.count > SCREEN_MAX_FIELDS) std::abort();
        std::int16_t index = NO_SCREEN;
        if (ScreenBuild(p, StrView("PAN"), 0, 80, index) == 0) ScreenRelease(index);
    }
    ScreenParseFree(p);
    StrRelease(m);
    if (StrMark() != m || screenBlocks() != 0) std::abort();
    ScreensReset();
    ErrorRecordClear();
    return 0;
}
