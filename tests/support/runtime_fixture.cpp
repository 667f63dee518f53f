/*
 * Gives runtime tests a core that is reset before and after each test, and a temporary folder that
 * is current while it lives. Trace helpers point the runtime's log into that folder and split it
 * into lines.
 */
#include "tests/support/runtime_fixture.h"

#include <fstream>
#include <sstream>

#include "core/runtime_core.h"
#include "core/strarea.h"
#include "core/strstack.h"
#include "lang/varstore.h"

namespace testsupport {

// The reset clears anything a previous test left behind; the slot count, which a subclass may
// override, is set before CoreInit.
void RuntimeTest::SetUp() {
    rt::CoreReset();
    rt::StrStackConfigure(stackSlots());
    ASSERT_EQ(rt::CoreInit(), 0);
}

void RuntimeTest::TearDown() { rt::CoreReset(); }

TempDir::TempDir() {
    previous_ = std::filesystem::current_path();
    std::string templ = (std::filesystem::temp_directory_path() / "rttest.XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place; if it fails, the system temp folder is used instead.
    char* made = mkdtemp(templ.data());
    path_ = made ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
    std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overloads keep the destructor from throwing.
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    auto p = path_ / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string show(rt::StrDesc s) {
    if (s.isError()) return "<error " + std::to_string(rt::StrError(s)) + ">";
    return s.str();
}

void traceStart(const TempDir& dir) {
    std::string path = (dir.path() / "trace.txt").string();
    rt::AreaSet(rt::area::WORK, rt::area::WORK_LOGPATH, rt::StrView(path));
    // Enables trace levels 4, 2 and 1 together (7).
    rt::sysSet(rt::SysVar::TRACE, 4 | 2 | 1);
    // Removes any earlier trace, so traceLines sees only what follows.
    std::filesystem::remove(path);
}

std::vector<std::string> traceLines(const TempDir& dir) {
    std::string all = dir.read("trace.txt");
    std::vector<std::string> out;
    // "a\r\nb" gives "a" and "b"; a trailing CR LF adds no empty line, since at then reaches the
    // size.
    for (std::size_t at = 0; at < all.size();) {
        std::size_t end = all.find("\r\n", at);
        if (end == std::string::npos) end = all.size();
        out.push_back(all.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

}  // namespace testsupport
