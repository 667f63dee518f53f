/*
 * Reads the NUL-separated record that argv_recorder writes and decodes it into an ArgvRecord. It
 * also gives the test registry backend its lookup. The recorder renames a complete file into
 * place, so once the file exists it can be read whole. The result's found flag stays false when
 * the wait times out or the file has fewer than two entries.
 */
#include "tests/support/argv_record.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {

ArgvRecord waitForArgvRecord(const std::string& path, std::chrono::milliseconds timeout) {
    ArgvRecord r;
    auto until = std::chrono::steady_clock::now() + timeout;
    // Polls every 10 ms until the file exists or the deadline passes.
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > until) return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::string bytes = s.str();
    std::vector<std::string> entries;
    std::size_t from = 0;
    // Every entry ends in a NUL, and bytes after the last NUL are dropped;
    // "stdin=/dev/null\0fds=\0prog\0" yields three entries.
    for (std::size_t nul; (nul = bytes.find('\0', from)) != std::string::npos; from = nul + 1)
        entries.push_back(bytes.substr(from, nul - from));
    if (entries.size() < 2) return r;
    r.found = true;
    // The 6 and 4 strip the "stdin=" and "fds=" prefixes the recorder writes.
    r.stdinTarget = entries[0].substr(6);
    r.openFds = entries[1].substr(4);
    r.argv.assign(entries.begin() + 2, entries.end());
    return r;
}

std::string RegistryBackend::registryValue(platform::RegistryRoot root, std::string_view key,
                                           std::string_view name) const {
    // Every query is logged, matched or not, so a test can check what was asked; asked is mutable
    // because this method is const.
    asked.push_back({root, std::string(key), std::string(name), {}});
    // The first matching value wins; with no match the result is an empty string.
    for (const Value& v : values)
        if (v.root == root && v.key == key && v.name == name) return v.value;
    return {};
}

}  // namespace testsupport
