// libFuzzer target: any bytes as a device text. Taking it apart must never
// crash; the name is "CON" or lies inside the text before every option key,
// is trimmed and not empty, the flags match the text, and the string stack
// is left as it was.
//
// Run: device_text_fuzz tests/fuzz/corpus/device_text -max_len=512
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/errors.h"
#include "core/strstack.h"
#include "lang/varstore.h"
#include "output/device.h"
#include "tests/fuzz/fuzz_runtime.h"

using namespace rt;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzRuntimeStart();
    if (size > 4096) return 0;
    VarMark vars = varSnapshot();
    StrMarkT m = StrMark();
    // An empty input may come without a buffer; a null pointer would be an error value.
    StrDesc text = StrMake(size ? reinterpret_cast<const char*>(data) : "", size);
    std::string_view v(text.ptr, text.len);
    DeviceText dt;
    if (DeviceTextParse(text, dt) != 0) std::abort();
    std::string_view name(dt.name.ptr, dt.name.len);
    if (name.empty() || name.front() == ' ' || name.back() == ' ' || name.front() == '\t' || name.back() == '\t')
        std::abort();
    const bool inside = dt.name.ptr >= text.ptr && dt.name.ptr + dt.name.len <= text.ptr + text.len;
    if (!inside && name != "CON") std::abort();
    if (inside) {
        for (std::string_view key : {"/LP", "/WD", "/ST", "/VW", "/LANDSCAPE"}) {
            std::size_t at = v.find(key);
            if (at != std::string_view::npos && dt.name.ptr + dt.name.len > text.ptr + at) std::abort();
        }
    }
    if (dt.landscape != (v.find("/LANDSCAPE") != std::string_view::npos)) std::abort();
    if (dt.view && v.find("/VW") == std::string_view::npos) std::abort();
    for (std::int32_t n : {dt.lines, dt.width, dt.step})
        if (n < -1 || n > DEVICE_OPTION_MAX) std::abort();
    if ((dt.lines >= 0 && v.find("/LP") == std::string_view::npos) ||
        (dt.width >= 0 && v.find("/WD") == std::string_view::npos) ||
        (dt.step >= 0 && v.find("/ST") == std::string_view::npos))
        std::abort();
    if (!(DeviceKindOf(dt.name) & devkind::ALWAYS)) std::abort();
    if (StrMark() != m) std::abort();
    ErrorRecordClear();
    varRestore(vars);
    return 0;
}
