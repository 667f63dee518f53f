// libFuzzer target: any bytes as a task line. The parser must never crash
// and must leave exactly the argument text on the string stack; a known
// kind comes with code 0, an unknown one with empty arguments.
//
// Run: task_line_fuzz tests/fuzz/corpus/task_line -max_len=1024
#include <cstdint>
#include <cstdlib>

#include "core/errors.h"
#include "core/runtime_core.h"
#include "core/strstack.h"
#include "lang/eval.h"
#include "lang/varstore.h"
#include "shell/tasks.h"
#include "tests/fuzz/fuzz_runtime.h"

using namespace rt;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzRuntimeStart();
    if (size > 8192) return 0;
    VarMark vars = varSnapshot();
    StrMarkT m = StrMark();
    StrDesc args;
    std::uint32_t code = TaskParse(StrMake(reinterpret_cast<const char*>(data), size), args);
    if (StrMark() != m + 1 || args.isError()) std::abort();
    std::uint32_t kind = code >> 16;
    if (kind > TASK_KIND_COUNT) std::abort();
    if (kind && (code & 0xFFFF)) std::abort();
    if (!kind && args.len) std::abort();
    StrRelease(m);
    ErrorRecordClear();
    varRestore(vars);
    return 0;
}
