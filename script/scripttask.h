// The script task (PrcExec) of the default task dispatcher, and the
// registration of the interpreter with the runtime.
#pragma once
#include "core/errcode.h"
#include "core/strdesc.h"

namespace rt {

// PrcExec arguments. With a "*" they are a file pattern in the default
// folder: the matching scripts are offered in a list (each by the first line
// of its file when that is a ";" remark, else by its name) and the chosen
// one runs, until the list is cancelled (164 with message 0031 when nothing
// matches; failures of a run are shown and the list comes back). Otherwise
// a comma list: item 1 the script files separated by ";" (the main file,
// then libraries), item 2 the entry name, items 3 and on expression files
// evaluated first (each must exist). The libraries are loaded from the last
// to the second, the main file runs from the entry in local mode, and the
// libraries are unloaded afterwards. Returns the first failure (128 or
// more, or 122).
ErrCode ScriptTask(StrDesc args);

// Installs the script task as the PrcExec handler of the default
// dispatcher. The interpreter enters host hook slot 1 (EXEC$) when it
// compiles its first script.
void ScriptsRegister();

}  // namespace rt
