// The output devices' windows and printing on the Qt backend, for looking at
// them and for the printing test through a private CUPS scheduler:
//   output-show print DEVICE N [QUEUE]  prints N numbered lines and the font
//                                       lines on the drawn printer DEVICE: the
//                                       print dialog (accepted at once, as
//                                       Enter would), or, with QUEUE, an
//                                       unattended run whose WINPRN$ names it
//   output-show report [LABELS]         the report window over a sample report
//                                       (LABELS: the report-button list)
//   output-show mapedit [PORT]          the printer-map editor over a sample map
// Prints the result code.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/envstr.h"
#include "core/environ.h"
#include "core/runtime_core.h"
#include "core/strstack.h"
#include "lang/eval.h"
#include "lang/numbers.h"
#include "lang/sysvars.h"
#include "lang/varstore.h"
#include "output/device.h"
#include "output/mapeditor.h"
#include "output/reportwin.h"
#include "platform/platform.h"
#include "screens/fieldstore.h"
#include "shell/replay.h"
#include "shell/winstack.h"

namespace {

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

int print(const std::string& device, int count, const char* queue) {
    rt::sysSet(rt::SysVar::SYSCOMPAT, rt::SYSCOMPAT_SYSTEM_PRINTERS);
    if (queue) {
        std::ofstream("drawn-input.txt") << "nothing\r\n";
        rt::ReplayOpen(rt::StrView("drawn-input.txt"));
        rt::varAssignText(rt::StrView("WINPRN$"), rt::StrView(queue), true);
    } else {
        acceptDialogSoon();
    }
    rt::DeviceRecord rec;
    rt::ErrCode e = rt::DeviceOpen(rt::StrView(device), rec);
    for (int i = 1; !e && i <= count; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "LINE %02d\r\n", i);
        e = rt::DevicePrint(rec, rt::StrView(line));
    }
    // With no numbered lines: the font lines.
    const char* fonts[] = {"\x1C\x0F" "CONDENSEDBOLD first\r\n", "CONDENSEDBOLD second\r\n",
                           "\x12" "NORMALPLAIN again\r\n", "\x0E" "WIDE\r\n", "\x14\x1E" "ITALIC\r\n"};
    if (count == 0)
        for (const char* f : fonts)
            if (!e) e = rt::DevicePrint(rec, rt::StrView(f));
    rt::ErrCode c = rt::DeviceClose(rec);
    rt::ReplayClose();
    return e ? e : c;
}

int report(const char* labels) {
    if (labels) rt::EnvSet(rt::envstr::BUTLABELS, rt::StrView(labels));
    std::ofstream out("report.tmp", std::ios::binary);
    out << "                        SALES BY REGION                         Page 1\r\n"
           "Region          Jan        Feb        Mar        Apr        May        Jun        Total\r\n"
           "-------------------------------------------------------------------------------------------\r\n";
    const char* regions[] = {"North", "South", "East", "West", "Centre", "Islands"};
    for (int i = 0; i < 60; ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "%-12s %10d %10d %10d %10d %10d %10d %12d\r\n", regions[i % 6],
                      1000 + i * 37, 2000 + i * 11, 1500 + i * 23, 900 + i * 41, 1200 + i * 7, 1700 + i * 19,
                      8300 + i * 138);
        out << line;
    }
    out.close();
    rt::sysSet(rt::SysVar::DEVWID, 80);
    rt::sysSet(rt::SysVar::DEVHIG, 40);
    return rt::ReportShow(rt::StrView("report.tmp"));
}

int mapedit(int port) {
    std::string file = "Condensed on,Condensed off,Wide on,Wide off,Underline on,Underline off,Bold on,"
                       "Bold off,Italic on,Italic off,Width,Lines\r\n";
    file.resize(160, ' ');
    for (int p = 1; p <= 6; ++p) {
        std::string rec(96, '\0');
        rec[0] = 27, rec[1] = 'M';
        rec[8] = 27, rec[9] = 'P';
        rec[80] = static_cast<char>(p == 1 ? 132 : 80);
        rec[88] = 66;
        file += rec;
    }
    std::ofstream("VKPRNP00.DAT", std::ios::binary) << file;
    return rt::PrinterMapEdit(static_cast<std::uint16_t>(port));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    platform::install(platform::makeQtBackend(argc, argv));
    if (rt::CoreInit() != 0 || rt::varInit() != 0 || rt::evalInit() != 0) return 1;
    rt::numLocaleInit();
    rt::hookSet(rt::hook::FIELDS, rt::ScreenFieldHook);
    rt::WinLayerInit();
    int code = 0;
    if (what == "print" && argc > 3) {
        code = print(argv[2], std::atoi(argv[3]), argc > 4 ? argv[4] : nullptr);
    } else if (what == "report") {
        code = report(argc > 2 ? argv[2] : nullptr);
    } else if (what == "mapedit") {
        code = mapedit(argc > 2 ? std::atoi(argv[2]) : 1);
    } else {
        std::fprintf(stderr, "usage: output-show print DEVICE N [QUEUE] | report [LABELS] | mapedit [PORT]\n");
        code = 2;
    }
    std::printf("%d\n", code);
    rt::WinLayerReset();
    rt::evalShutdown();
    rt::varShutdown();
    rt::CoreReset();
    platform::install(platform::makeConsoleBackend());
    return code;
}
