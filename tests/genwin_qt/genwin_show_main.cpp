// Shows one of the general windows on the Qt backend, for looking at it:
//   genwin-show list      a list choice of buttons (prints the choice)
//   genwin-show listbox   the same as a list box
//   genwin-show progress  the progress window, half way, until Cancel or Esc
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/runtime_core.h"
#include "core/strstack.h"
#include "lang/varstore.h"
#include "platform/platform.h"
#include "shell/genwin.h"
#include "shell/winstack.h"

int main(int argc, char** argv) {
    const char* what = argc > 1 ? argv[1] : "list";
    platform::install(platform::makeQtBackend(argc, argv));
    if (rt::CoreInit() != 0 || rt::varInit() != 0) return 1;
    rt::WinLayerInit();
    int code = 0;
    if (std::strcmp(what, "progress") == 0) {
        if (rt::ProgressOpen(0, 1000, false) != 0) return 2;
        for (int i = 0; i < 10; ++i) (void)rt::ProgressStep(0, 50, rt::StrView(""));
        // Half way: wait for Cancel or Esc.
        while (!rt::ProgressState().cancelled && rt::ProgressState().hasWindow) {
            platform::backend().pumpEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        rt::ProgressClose();
    } else {
        const std::uint16_t flags = std::strcmp(what, "listbox") == 0 ? 1 | 2 : 1;
        code = rt::ListChoose(rt::StrView("Choose a report"),
                              rt::StrView("Sales by month,'Stock, by store',Returns,Customers,Suppliers"), flags, {-1, -1});
        std::printf("%d\n", code);
    }
    rt::WinLayerReset();
    rt::varShutdown();
    rt::CoreReset();
    platform::install(platform::makeConsoleBackend());
    return 0;
}
