// Reading what the stand-in viewer (argv_recorder) recorded.
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace testsupport {

// How the recorder was started: what its standard input was, the other
// descriptors it had open, and its arguments.
struct ArgvRecord {
    bool found = false;
    std::string stdinTarget;
    std::string openFds;
    std::vector<std::string> argv;
};

// Waits (up to `timeout`) for the record file to appear and reads it.
ArgvRecord waitForArgvRecord(const std::string& path,
                             std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

// A console backend whose registry holds the values a test gives it, and
// that remembers the keys it was asked for.
class RegistryBackend : public platform::Backend {
public:
    struct Value {
        platform::RegistryRoot root;
        std::string key, name, value;
    };
    std::vector<Value> values;
    mutable std::vector<Value> asked;

    const char* name() const override { return "registry-test"; }
    platform::Answer messageBox(std::string_view, std::string_view, unsigned) override { return platform::Answer::Ok; }
    bool hasMainWindow() const override { return false; }
    void discardPendingEvents() override {}
    void pumpEvents() override {}
    platform::FontMetrics systemFontMetrics() const override { return {8, 16}; }
    platform::FontMetrics fontMetrics(const platform::FontSpec&) const override { return {8, 16}; }
    std::string registryValue(platform::RegistryRoot root, std::string_view key, std::string_view name) const override;
};

}  // namespace testsupport
