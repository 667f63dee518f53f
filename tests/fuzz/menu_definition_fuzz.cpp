// libFuzzer target: any bytes as a menu definition file (FUZZMENU.PPN in the
// current folder), read and built as a menu bar. The reader must never
// crash, must answer 0 or a code, must drop every parameter set it loaded,
// leave the menu queue empty and the string stack and _COMPAT as it found
// them.
//
// Run (in a scratch folder): menu_definition_fuzz <repo>/tests/fuzz/corpus/menu_definition -max_len=4096
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/errors.h"
#include "core/runtime_core.h"
#include "core/strarea.h"
#include "core/strstack.h"
#include "lang/eval.h"
#include "lang/varstore.h"
#include "shell/menus.h"
#include "tests/fuzz/fuzz_runtime.h"

using namespace rt;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzRuntimeStart();
    if (size > 16384) return 0;
    std::FILE* f = std::fopen("FUZZMENU.PPN", "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    StrMarkT m = StrMark();
    std::int16_t compat = sysGet(SysVar::COMPAT);
    std::vector<platform::MenuItem> bar;
    ErrCode e = MenuBuild(StrView("FUZZMENU,x"), bar);
    if (StrMark() != m || sysGet(SysVar::COMPAT) != compat) std::abort();
    if (AreaCount(area::TASKSTACK) != 0 || AreaCount(area::MENUQUEUE) != 0) std::abort();
    if (e && !bar.empty()) std::abort();
    ErrorRecordClear();
    return 0;
}
