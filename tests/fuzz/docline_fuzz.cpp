// libFuzzer target: any bytes as a report definition line. Taking it apart
// must never crash; every part lies inside the line, the slots put back
// together with "|" are the layout, and reading options and rewriting the
// slots' decimals leave exactly their result on the string stack.
//
// Run: docline_fuzz tests/fuzz/corpus/docline -max_len=1024
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/errors.h"
#include "core/strstack.h"
#include "lang/varstore.h"
#include "output/docline.h"
#include "tests/fuzz/fuzz_runtime.h"

using namespace rt;

namespace {

// An empty part may point anywhere.
bool inside(StrDesc part, StrDesc whole) {
    if (part.isError()) return false;
    return part.len == 0 || (part.ptr >= whole.ptr && part.ptr + part.len <= whole.ptr + whole.len);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzRuntimeStart();
    if (size > 8192) return 0;
    VarMark vars = varSnapshot();
    StrMarkT m = StrMark();
    StrDesc text = StrMake(reinterpret_cast<const char*>(data), size);
    DocLine d = DocLineParse(text);
    if ((!inside(d.layout, text) || !inside(d.expressions, text) || !inside(d.options, text) ||
                 !inside(d.condition, text)))
        std::abort();
    if (d.doubled && !d.marker) std::abort();
    if (!d.marker && (d.expressions.len || d.options.len)) std::abort();
    std::uint16_t n = DocLineSlots(d);
    std::string joined;
    for (std::uint16_t i = 1; i <= n; ++i) {
        StrDesc slot = DocLineSlot(d, i);
        if (!inside(slot, text)) std::abort();
        if (i > 1) joined += '|';
        joined.append(slot.ptr, slot.len);
        StrMarkT s = StrMark();
        StrDesc rewritten = DocMaskDecimals(slot);
        if (StrMark() != s + 1) std::abort();
        if (!rewritten.isError() && rewritten.len != slot.len) std::abort();
        StrRelease(s);
    }
    if (joined != std::string(d.layout.view())) std::abort();
    for (std::uint8_t code : {71, 72, 73, 74, 75, 76, 77, 78, 79, 81}) {
        StrMarkT s = StrMark();
        DocLineOption(d, code);
        if (StrMark() > s + 1) std::abort();
        StrRelease(s);
    }
    if (StrMark() != m) std::abort();
    ErrorRecordClear();
    varRestore(vars);
    return 0;
}
