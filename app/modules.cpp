#include "app/modules.h"

#include "app/reportrun.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "reports/menugen.h"
#include "screens/screentasks.h"
#include "shell/menus.h"
#include "shell/startup.h"
#include "reports/help.h"
#include "shell/tasks.h"

namespace rt {

ErrCode StartMenuRun(StrDesc menuFile, StrDesc startMenu) {
    StrMarkT m = StrMark();
    ErrCode e = err::OK;
    if (!menuFile.isError() && menuFile.len) {
        e = MenuRun(menuFile);
    } else if (StrDesc name = AppMenuName(StrView("")); !name.isError() && name.len) {
        e = MenuRun(name);
    } else {
        StrDesc path = generateMenu(menugen::HELP, startMenu);
        StrDesc spec = StrConcat(PathPart(path, pathpart::DRIVE | pathpart::FOLDER | pathpart::NAME), StrView(",1"));
        e = spec.isError() ? StrError(spec) : MenuRun(spec);
        if (!path.isError()) FileDelete(path);
    }
    StrRelease(m);
    return e;
}

void RuntimeModulesRegister() {
    RuntimeMenuRunner(&StartMenuRun);
    ScreensRegister();
    // The report runner of the default task set.
    ReportRunnerRegister();
    // Help and About.
    TaskHandlerSet(TaskKind::Help, &showHelp);
}

}  // namespace rt
