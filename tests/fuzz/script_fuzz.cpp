// libFuzzer target: any bytes as a script file. The compiler must never
// crash: it gives a script or a code of 128 or more (leaving the string
// stack as it found it), and a script's statement table must hold together:
// known keyword codes, jumps and block ends inside the script, closers
// pointing back and openers forward, texts inside the block.
//
// Run: script_fuzz tests/fuzz/corpus/script -max_len=4096
#include <cstdint>
#include <cstdlib>

#include "core/errors.h"
#include "core/strstack.h"
#include "script/keywords.h"
#include "script/script.h"
#include "tests/fuzz/fuzz_runtime.h"

using namespace rt;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzRuntimeStart();
    if (size > 65536) return 0;
    StrMarkT m = StrMark();
    std::uint16_t r = scriptLoadText(StrView("fuzz.prc"), reinterpret_cast<const char*>(data),
                                     static_cast<std::uint32_t>(size));
    if (StrMark() != m) std::abort();
    if (!scriptLoadOk(r)) {
        if (r < 128) std::abort();
        ErrorRecordClear();
        return 0;
    }
    const Script* s = scriptAt(r);
    if (!s || s->count > size) std::abort();
    for (std::uint32_t i = 0; i < s->count; ++i) {
        const ScriptStmt& st = s->stmts[i];
        if (st.code >= kw::COUNT || st.code == kw::DEF_FN) std::abort();
        if (st.target > s->count) std::abort();
        // ELSE closes and opens: its target is past its ENDIF.
        if (ScriptIsCloser(st.code) && st.code != kw::ELSE && st.target >= i) std::abort();
        if (ScriptIsOpener(st.code) && st.target <= i) std::abort();
        if (static_cast<std::size_t>(st.text) + st.len > size + s->count) std::abort();
        if (st.line == 0 || st.line > size) std::abort();
    }
    for (std::uint16_t k = 0; k < s->entryCount; ++k)
        if (s->entries[k].pos > s->count) std::abort();
    if (scriptUnload(r) != 0 || scriptCount() != 0) std::abort();
    return 0;
}
