// Shows a chart of sample sales on the Qt backend, for looking at it and
// for the printing test:
//   chart-show [FLAGS]          the chart window until Esc or Exit
//   chart-show save FILE [W H]  the chart written to FILE by its extension
//   chart-show print            the print dialog (accepted at once, as Enter
//                               would) and one page to the chosen printer
// Three series over twelve months, one of them with a negative month.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/runtime_core.h"
#include "core/strstack.h"
#include "lang/varstore.h"
#include "platform/platform.h"
#include "reports/chart.h"
#include "shell/winstack.h"

namespace {

void makeArray(const char* name, const int (&values)[12]) {
    rt::VarArg extent;
    extent.num = 11 * rt::numScale();
    rt::arrayCreate(rt::StrView(name), &extent, 1);
    for (int i = 0; i < 12; ++i) {
        rt::StrScope scope;
        rt::VarArg index;
        index.num = i * rt::numScale();
        rt::numPush(static_cast<std::int64_t>(values[i]) * rt::numScale());
        rt::arraySet(rt::StrView(name), &index, 1, rt::StrTop());
    }
}

// Accepts the print dialog once it is shown.
void acceptDialogSoon() {
    QTimer::singleShot(300, [] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        } else {
            acceptDialogSoon();
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    platform::install(platform::makeQtBackend(argc, argv));
    if (rt::CoreInit() != 0 || rt::varInit() != 0) return 1;
    rt::WinLayerInit();
    static const int north[12] = {120, 135, 150, 180, 210, 260, 300, 290, 240, 190, 150, 170};
    static const int south[12] = {80, 95, 140, 160, 175, 200, 240, 260, 230, 170, 120, 110};
    static const int returns[12] = {10, 12, -5, 20, 25, 18, 30, 35, 28, 22, 15, 40};
    makeArray("NORTH#", north);
    makeArray("SOUTH#", south);
    makeArray("RETURNS#", returns);
    const rt::StrDesc labels = rt::StrView("Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec");
    const rt::StrDesc legend = rt::StrView("North,South,Returns");
    const rt::StrDesc arrays = rt::StrView("NORTH#,SOUTH#,RETURNS#");
    int code = 0;
    if (what == "save" || what == "print") {
        rt::ChartSpec spec;
        rt::ChartPlacement place;
        code = rt::chartBuild(rt::StrView("Sales 2026"), legend, rt::StrView(""), labels, arrays, 3, 12,
                              {1280, 800}, spec, place);
        if (code == 0 && what == "save" && argc > 2) {
            const platform::Size size{argc > 4 ? std::atoi(argv[3]) : 1280, argc > 4 ? std::atoi(argv[4]) : 800};
            code = rt::chartSaveTo(spec, rt::StrView(argv[2]), size);
        } else if (code == 0 && what == "print") {
            acceptDialogSoon();
            code = rt::printChart(spec, rt::StrView(""));
        }
    } else {
        const auto flags = static_cast<std::uint16_t>(what.empty() ? 3 : std::atoi(what.c_str()));
        code = rt::showStatistics(rt::StrView("Sales 2026"), legend, rt::StrView("SCRWID=960 SCRHIG=600"), labels,
                                  arrays, flags, 12);
    }
    std::printf("%d\n", code);
    rt::WinLayerReset();
    rt::varShutdown();
    rt::CoreReset();
    platform::install(platform::makeConsoleBackend());
    return code;
}
