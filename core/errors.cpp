/*
 * Keeps one error record, a code and a context, and a free-text detail held in the work table of
 * the StringArea. ErrorRecordSet lets in only the first code of 128 or more unless forced.
 * ErrorDetail replaces or appends the detail, and ErrorReport does both in that order.
 * ErrorRecordClear resets the two together.
 */
#include "core/errors.h"

#include <cstring>

#include "core/strarea.h"
#include "core/strstack.h"

namespace rt {
namespace {

ErrCode g_code = 0;
std::uint16_t g_context = 0;

constexpr const char* kContextNames[] = {
    "",          "STRINGINIT", "STRINGASSIGN", "STRCONCAT",  "VARNMASSIGN",     "SQLCONNECT",
    "SQLEXEC",   "EXEC_COMPILER", "Malloc-MemAcums", "ExecRunTime", "VarStruct", "ExpExec",
    "Sort",      "BufferFld",  "DynStrings",   "StructFuncs", "FormatStrings",  "Streams",
    "DataFile",  "LocalLists", "Screens",      "Devices",    "HtmlScan"};

}  // namespace

std::uint32_t ErrorRecordSet(int condition, std::uint16_t context, ErrCode code, std::uint32_t result) {
    if (condition == 0) return 0;
    // With condition 1, a later error leaves the first one in place. Condition 2 overwrites with
    // any code, even 0, and that is how ErrorRecordClear empties the record.
    if ((g_code == 0 && code >= 128) || condition == 2) {
        g_code = code;
        g_context = context;
    }
    return result;
}

std::uint32_t ErrorRecordGet() { return static_cast<std::uint32_t>(g_code) | (static_cast<std::uint32_t>(g_context) << 16); }

void ErrorRecordClear() {
    ErrorRecordSet(2, 0, 0, 0);
    ErrorDetailClear();
}

ErrCode ErrorDetail(ErrCode code, StrDesc text, bool append) {
    if (!AreaReady() || text.isError()) return code;
    if (!append) {
        AreaSet(area::WORK, area::WORK_DETAIL, text);
        return code;
    }
    StrMarkT m = StrMark();
    StrDesc old = AreaGet(area::WORK, area::WORK_DETAIL);
    std::string_view v = old.view();
    // The kept detail is cut back at its last CR until at most 1024 bytes remain; with no CR left,
    // it is cut at 1024 bytes. For example, 1500 bytes with CRs at 900 and 1200 become the first
    // 900 bytes.
    while (v.size() > 1024) {
        std::size_t cr = v.rfind('\r');
        if (cr == std::string_view::npos) {
            v = v.substr(0, 1024);
            break;
        }
        v = v.substr(0, cr);
    }
    if (v.empty()) {
        AreaSet(area::WORK, area::WORK_DETAIL, text);
    } else if (StrPush(StrView(v)) == 0) {
        StrDesc head = StrTop();
        // Build old + CR LF + text in one reserved value.
        std::uint32_t total = head.len + 2u + text.len;
        // A combined length above 65535, or a failed reserve, leaves the stored detail as it was.
        if (total <= 65535 && StrReserve(static_cast<std::uint16_t>(total), 255) == 0) {
            char* w = StrTopWritable();
            std::memcpy(w, head.ptr, head.len);
            w[head.len] = '\r';
            w[head.len + 1] = '\n';
            std::memcpy(w + head.len + 2, text.ptr, text.len);
            AreaSet(area::WORK, area::WORK_DETAIL, StrTop());
        }
    }
    StrRelease(m);
    return code;
}

ErrCode ErrorReport(std::uint16_t context, ErrCode code, StrDesc detail, bool append) {
    ErrorDetail(code, detail, append);
    ErrorRecordSet(1, context, code, 0);
    return code;
}

StrDesc ErrorDetailGet() {
    if (!AreaReady()) return StrDesc{"", 0};
    return AreaGet(area::WORK, area::WORK_DETAIL);
}

void ErrorDetailClear() {
    // Clears only when the work table already has a detail entry, so nothing is created here.
    if (AreaReady() && AreaCount(area::WORK) > area::WORK_DETAIL) AreaSet(area::WORK, area::WORK_DETAIL, StrDesc{"", 0});
}

const char* ErrorContextName(std::uint16_t context) {
    return context < sizeof(kContextNames) / sizeof(kContextNames[0]) ? kContextNames[context] : "";
}

}  // namespace rt
