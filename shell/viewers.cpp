#include "shell/viewers.h"

#include <string>
#include <vector>

#include "core/environ.h"
#include "core/lists.h"
#include "core/osname.h"
#include "core/paths.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "lang/varstore.h"
#include "platform/platform.h"

namespace rt {
namespace {

// Registry values that do not fit this many bytes (with their terminator)
// are not read.
constexpr std::size_t REGISTRY_VALUE_BYTES = 1024;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (CharUpper(a[i]) != CharUpper(b[i])) return false;
    return true;
}

// The root of a root name, -1 when it is none of them.
int rootIndex(std::string_view name) {
    StrDesc roots = StrView(REGISTRY_ROOTS);
    for (std::uint16_t i = 1; i <= ListCount(roots, ','); ++i)
        if (equalsIgnoringCase(ListItem(roots, ',', i).view(), name)) return i - 1;
    return -1;
}

// A web address: letters (and + - .) before "://".
bool isWebAddress(std::string_view s) {
    std::size_t sep = s.find("://");
    if (sep == std::string_view::npos || sep == 0) return false;
    for (std::size_t i = 0; i < sep; ++i) {
        char c = s[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i && ((c >= '0' && c <= '9') || c == '+' ||
                                                                             c == '-' || c == '.'));
        if (!ok) return false;
    }
    return true;
}

// The operating system's name of a runtime file name ("" when it has none).
std::string systemName(StrDesc name) {
    char out[OSNAME_BYTES];
    if (FileSystemName(name, out, sizeof out) != err::OK) return {};
    return out;
}

// The program path as the system starts it: a bare name stays a name (looked
// up in the system's program folders), a path is mapped like a file name.
std::string programName(StrDesc program) {
    std::string_view v = program.view();
    if (v.find_first_of("\\/:") == std::string_view::npos) return std::string(v);
    return systemName(program);
}

// The program configured for viewer n (VIEWERn$), expanded; "" when none.
StrDesc configuredViewer(std::uint16_t n) {
    StrDesc name = StrFormat(16, StrView("VIEWER%u$"), n);
    if (name.isError() || varGet(name) != err::OK) return StrView("");
    StrDesc value = StrTrim(StrTop());
    return value.isError() || value.len == 0 ? StrView("") : EnvExpand(value);
}

}  // namespace

StrDesc registryRead(StrDesc path) {
    if (path.isError()) return path;
    std::string_view v = path.view();
    std::size_t first = v.find('\\');
    int root = first == std::string_view::npos ? -1 : rootIndex(v.substr(0, first));
    if (root < 0) return StrErrorValue(err::SINTAXERROR);
    std::string_view rest = v.substr(first + 1);
    std::size_t last = rest.rfind('\\');
    std::string_view key = last == std::string_view::npos ? std::string_view() : rest.substr(0, last);
    std::string_view valueName = last == std::string_view::npos ? rest : rest.substr(last + 1);
    std::string value =
        platform::backend().registryValue(static_cast<platform::RegistryRoot>(root), key, valueName);
    if (std::size_t nul = value.find('\0'); nul != std::string::npos) value.resize(nul);
    if (value.size() >= REGISTRY_VALUE_BYTES) value.clear();
    ErrCode e = StrPush(StrMake(value.data(), value.size()));
    return e ? StrErrorValue(e) : StrTop();
}

StrDesc viewerPath(std::uint16_t n) {
    StrMarkT m = StrMark();
    StrDesc item = ListItem(StrView(VIEWER_TABLE), ',', n);
    if (item.len && item.view().front() == '.') {
        StrDesc valuePath = StrFormat(512, StrMid(item, 1), APP_PATHS_KEY);
        item = registryRead(valuePath);
        if (item.isError()) return StrReturn(m, item);
        if (item.len >= 2 && StrIsEnclosed(item, '"')) item = StrMid(item, 1, static_cast<std::uint16_t>(item.len - 2));
        if (item.len && item.view().back() == '"') item = StrMid(item, 0, static_cast<std::uint16_t>(item.len - 1));
    }
    return StrReturn(m, EnvExpand(item));
}

int openWithViewer(std::uint16_t n, StrDesc file) {
    if (file.isError()) return -1;
    StrMarkT m = StrMark();
    StrDesc program = configuredViewer(n);
    if (program.isError() || program.len == 0) {
        StrDesc path = viewerPath(n);
        program = !path.isError() && path.len && FileExists(path) ? path : StrView(DESKTOP_OPENER);
    }
    std::vector<std::string> argv{programName(program)};
    if (file.len >= 2 && StrIsEnclosed(file, '"')) file = StrMid(file, 1, static_cast<std::uint16_t>(file.len - 2));
    if (file.len && isWebAddress(file.view())) {
        argv.push_back(std::string(file.view()));
    } else if (file.len) {
        // A viewer that hands the file to a program already running elsewhere
        // needs the full name: a relative one is taken from the current folder.
        std::string_view v = file.view();
        bool absolute = v.front() == '\\' || v.front() == '/' || (v.size() > 1 && v[1] == ':');
        argv.push_back(systemName(absolute ? file : PathJoin(CurrentFolder(), file)));
    }
    StrRelease(m);
    if (argv[0].empty() || (argv.size() > 1 && argv[1].empty())) return -1;
    std::string why;
    return platform::backend().startProgram(argv, &why) ? 0 : -1;
}

}  // namespace rt
