// libFuzzer target: any bytes as a field specification. Parsing and building
// must never crash, must give back the field array and leave the string
// stack where it was.
//
// Run: fieldspec_fuzz tests/fuzz/corpus/fieldspec -max_len=512
#include <cstdint>
#include <cstdlib>

#include "core/errors.h"
#include "core/memblocks.h"
#include "core/runtime_core.h"
#include "core/strstack.h"
#include "lang/eval.h"
#include "lang/varstore.h"
#include "screens/fieldspec.h"
#include "screens/screens.h"
#include "tests/fuzz/fuzz_runtime.h"

using namespace rt;

namespace {

// Blocks held by the screens (parsed field arrays and built screens); the
// evaluator may grow the variable store's own blocks, which stay.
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
    if (size > 4096) return 0;
    VarMark vars = varSnapshot();
    
    StrMarkT m = StrMark();
    ParsedSpec p;
    ErrCode e = ScreenFieldsParse(StrMake(reinterpret_cast<const char*>(data), size), p);
    if (!e) {
        StrDesc name = FieldSpecScreenName(p);
        std::int16_t index = NO_SCREEN;
        if (!name.isError() && ScreenBuild(p, name, 0, 80, index) == 0) ScreenRelease(index);
    }
    ScreenParseFree(p);
    StrRelease(m);
    if (StrMark() != m || screenBlocks() != 0) std::abort();
    ScreensReset();
    ErrorRecordClear();
    varRestore(vars);
    sysSet(SysVar::PRECIS, 2);
    sysSet(SysVar::AUXSTAT, 0);
    sysSet(SysVar::TRACE, 0);
    return 0;
}
