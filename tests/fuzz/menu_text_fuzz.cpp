// libFuzzer target: any bytes as a menu text. The builder must never crash,
// must answer 0 or a code, and must leave the string stack as it found it.
//
// Run: menu_text_fuzz tests/fuzz/corpus/menu_text -max_len=8192
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/errors.h"
#include "core/runtime_core.h"
#include "core/strstack.h"
#include "lang/eval.h"
#include "lang/varstore.h"
#include "shell/menus.h"
#include "tests/fuzz/fuzz_runtime.h"

using namespace rt;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzRuntimeStart();
    if (size > 65535) return 0;
    MenuTasksReset();
    StrMarkT m = StrMark();
    std::vector<platform::MenuItem> bar;
    ErrCode e = MenuTextBuild(StrMake(reinterpret_cast<const char*>(data), size), bar);
    if (StrMark() != m) std::abort();
    if (e && !bar.empty()) std::abort();
    // Every entry's command names its task line.
    std::vector<const std::vector<platform::MenuItem>*> todo{&bar};
    while (!todo.empty()) {
        const auto* items = todo.back();
        todo.pop_back();
        for (const auto& it : *items) {
            if (it.popup) todo.push_back(&it.items);
            else if (it.command < MENU_FIRST_COMMAND || StrError(MenuTaskLine(it.command))) std::abort();
        }
    }
    ErrorRecordClear();
    return 0;
}
