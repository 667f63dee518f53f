// Programs of the operating system started from the runtime (the external
// viewers), and the system's registry of settings.
//
// A program is started with an argument vector, never through a shell, so no
// character of a file name has a meaning to anything but the program itself.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Starts argv[0] with the arguments argv as a new process and does not wait
// for it: argv[0] is a path, or a name looked up in the folders of PATH; the
// process gets the caller's environment and current folder, standard input
// from /dev/null, and none of the caller's other open files; it runs in a
// session of its own and is never the caller's child, so it leaves no zombie.
// True once the program runs; false when it cannot be started (empty argv,
// program not found or not executable, the system refusing the process),
// with the system's reason in `why` when given.
bool startDetached(const std::vector<std::string>& argv, std::string* why = nullptr);

// The predefined roots of the registry, in the order of their names.
enum class RegistryRoot { ClassesRoot, CurrentConfig, CurrentUser, LocalMachine, Users };

}  // namespace platform
