#include "app/modules.h"

#include "app/reportrun.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "data/dictionary.h"
#include "output/outputreg.h"
#include "reports/menugen.h"
#include "screens/backup.h"
#include "screens/screentasks.h"
#include "script/scripttask.h"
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
        // A runtime without an application task callback maintains its tables itself.
        std::uint16_t sections = menugen::HELP;
        AppCallbackFn app = AppCallbackRegistered();
        if ((!app || app == &TaskDispatch) && tableCount()) sections |= menugen::FILES;
        StrDesc path = generateMenu(sections, startMenu);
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
    // Backup, restore and reindex (Copy, Reorg).
    BackupRegister();
    // Scripts: the PrcExec task and EXEC$.
    ScriptsRegister();
    OutputWindowsRegister();
    // The report runner of the default task set.
    ReportRunnerRegister();
    // Help and About.
    TaskHandlerSet(TaskKind::Help, &showHelp);
}

}  // namespace rt
