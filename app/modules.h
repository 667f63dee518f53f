// The runtime's modules above the shell, registered with it through its
// seams before start-up: the start-menu runner (the main loop), and the
// task handlers of the folders above the shell.
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"

namespace rt {

// Registers every module; both programs call it before RuntimeMain.
void RuntimeModulesRegister();

// The start menu: the menu file found at start-up, else the APSTART or the
// application's own menu, else a temporary menu generated from the
// application's compiled-in text with the sections of StartMenuSections,
// run with "<file>,1" and deleted afterwards. Returns the menu's result.
ErrCode StartMenuRun(StrDesc menuFile, StrDesc startMenu);
// The generated start menu's sections: Help, and File Maintenance (one
// MantAuto entry per table) when the dictionary has tables and no
// application task callback is registered.
std::uint16_t StartMenuSections();

}  // namespace rt
