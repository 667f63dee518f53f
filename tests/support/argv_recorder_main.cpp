// A stand-in for a viewer program: records how it was started into the file
// named by the environment variable ARGV_RECORD, as NUL-terminated entries:
// "stdin=<what descriptor 0 is>", "fds=<other open descriptors from 3 on,
// comma-separated>", then every argument (argv[0] first). The record is
// written beside its name and renamed into place, so a reader never sees
// half of it.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    std::string fds;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            int fd = std::atoi(e->d_name);
            if (fd < 3 || fd == dirfd(d)) continue;
            fds += (fds.empty() ? "" : ",") + std::to_string(fd);
        }
        closedir(d);
    }
    char target[512] = {};
    ssize_t n = readlink("/proc/self/fd/0", target, sizeof target - 1);
    std::string record = std::string("stdin=") + (n > 0 ? target : "") + '\0' + "fds=" + fds + '\0';
    for (int i = 0; i < argc; ++i) record += std::string(argv[i]) + '\0';
    const char* to = std::getenv("ARGV_RECORD");
    if (!to) return 2;
    std::string tmp = std::string(to) + ".part";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return 3;
    std::fwrite(record.data(), 1, record.size(), f);
    if (std::fclose(f) != 0) return 4;
    return std::rename(tmp.c_str(), to) == 0 ? 0 : 5;
}
