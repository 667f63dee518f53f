#include "platform/process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

// A file descriptor closed when the holder goes.
struct Fd {
    int fd = -1;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program's path: a name holding "/" as it is, else the first executable
// file of that name in the folders of PATH. Empty when there is none (errno
// set to the reason).
std::string resolveProgram(const std::string& name) {
    if (name.empty()) {
        errno = ENOENT;
        return {};
    }
    if (name.find('/') != std::string::npos) {
        if (isExecutableFile(name)) return name;
        if (errno == 0) errno = EACCES;
        return {};
    }
    const char* path = std::getenv("PATH");
    std::string_view folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        std::size_t colon = folders.find(':');
        std::string_view folder = folders.substr(0, colon);
        std::string candidate = folder.empty() ? name : std::string(folder) + "/" + name;
        if (isExecutableFile(candidate)) return candidate;
        if (colon == std::string_view::npos) break;
        folders.remove_prefix(colon + 1);
    }
    errno = ENOENT;
    return {};
}

// Marks every descriptor from 3 on close-on-exec (the error pipe included:
// it closes when the program starts).
void closeOthersOnExec() {
    if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
    long limit = ::sysconf(_SC_OPEN_MAX);
    if (limit < 0 || limit > 65536) limit = 65536;
    for (int fd = 3; fd < limit; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

void writeErrno(int fd, int code) {
    ssize_t ignored = ::write(fd, &code, sizeof code);
    (void)ignored;
}

}  // namespace

bool startDetached(const std::vector<std::string>& argv, std::string* why) {
    auto fail = [why](int code) {
        if (why) *why = std::strerror(code);
        return false;
    };
    if (argv.empty()) return fail(EINVAL);
    errno = 0;
    std::string program = resolveProgram(argv[0]);
    if (program.empty()) return fail(errno ? errno : ENOENT);

    // Everything the children use is made before forking: between fork and
    // exec only async-signal-safe calls are made.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    Fd devnull;
    devnull.fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devnull.fd < 0) return fail(errno);
    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC) != 0) return fail(errno);
    Fd readEnd, writeEnd;
    readEnd.fd = pipefd[0];
    writeEnd.fd = pipefd[1];

    pid_t middle = ::fork();
    if (middle < 0) return fail(errno);
    if (middle == 0) {
        // The middle process starts the program and leaves at once, so the
        // program is adopted by the system and never waited for by us.
        ::setsid();
        pid_t child = ::fork();
        if (child == 0) {
            if (::dup2(devnull.fd, 0) < 0) {
                writeErrno(writeEnd.fd, errno);
                ::_exit(127);
            }
            closeOthersOnExec();
            ::execve(program.c_str(), args.data(), environ);
            writeErrno(writeEnd.fd, errno);
            ::_exit(127);
        }
        if (child < 0) writeErrno(writeEnd.fd, errno);
        ::_exit(0);
    }
    writeEnd.reset();
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe reaches its end when the program has started (close-on-exec)
    // or carries the reason it could not.
    int code = 0;
    ssize_t n;
    do {
        n = ::read(readEnd.fd, &code, sizeof code);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof code)) return fail(code);
    return true;
}

}  // namespace platform
