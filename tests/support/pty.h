// Test support: a pseudo-terminal pair standing in for a serial port; the
// runtime opens the slave by its name, the test reads and writes the master.
#pragma once
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <string>

namespace testsupport {

struct Pty {
    int master = -1, slave = -1;
    std::string name;
    Pty() {
        char buf[128] = {};
        if (openpty(&master, &slave, buf, nullptr, nullptr) == 0) name = buf;
    }
    ~Pty() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    // Everything the port side has written so far.
    std::string drain() const {
        std::string got;
        char buf[512];
        pollfd p{master, POLLIN, 0};
        while (poll(&p, 1, 100) > 0 && (p.revents & POLLIN)) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
};

}  // namespace testsupport
