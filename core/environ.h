// The environment strings of the running application (StringArea table 0,
// entries named in core/envstr.h), %NAME% expansion, the application
// folders and the language modules.
//
// Views returned by EnvGet point into the StringArea and are invalidated by
// the next store into any table. Functions that build text push it on the
// string stack (one result above the caller's mark).
#pragma once
#include <cstdint>

#include "core/envstr.h"
#include "core/errcode.h"
#include "core/strdesc.h"

namespace rt {

// The entry (a view; "" when never set).
StrDesc EnvGet(std::uint16_t entry);
// Stores a copy (the value may point into the StringArea).
ErrCode EnvSet(std::uint16_t entry, StrDesc value);
// The application prefix: the first two characters of the id (a view).
StrDesc AppPrefix();

// Value of a process environment variable, "" when absent (pushed); the
// error value of StrTerminated when the name cannot be copied.
StrDesc EnvVar(StrDesc name);

// Expands the %NAME% references of text: folder kinds, operating-system
// variables, then the environment names (COMMANDLINE, APNAME, ...,
// DATABASE_HOST ...); unknown names become "". Pushed.
StrDesc EnvExpand(StrDesc text);

// Folder kinds 1-7: APPPATH_RUNPATH, APPPATH_DEFAULT, APPPATH_DATA,
// APPPATH_DOCS, APPPATH_HELP, APPPATH_BACKUP, APPPATH_BACKREL.
namespace folder {
constexpr std::uint16_t RUNPATH = 1;
constexpr std::uint16_t DEFAULT = 2;
constexpr std::uint16_t DATA = 3;
constexpr std::uint16_t DOCS = 4;
constexpr std::uint16_t HELP = 5;
constexpr std::uint16_t BACKUP = 6;
constexpr std::uint16_t BACKREL = 7;
}  // namespace folder

// The folder of kind n; "" for other n. Pushed.
StrDesc FolderPath(std::uint16_t n);
// PathJoin(FolderPath(n), name). Pushed.
StrDesc FolderFile(StrDesc name, std::uint16_t n);
// Mode bit 1: first set-up (data folder = executable's folder unless set,
// help folder unless set); bit 2: second set-up (data folder = DPATH or
// "..\APPS" resolved against the current folder, help folder from it);
// bit 8: create the backup folder when missing. 163 with neither 1 nor 2.
ErrCode FolderSetup(std::uint16_t mode);

// The language codes, in language index order, and their file-name suffixes.
constexpr const char* LANGUAGE_CODES = "EN,ES,FR,DE,IT";
constexpr const char* LANGUAGE_SUFFIXES = "_en,_es,_fr,_de,_it";

// Language index of environment string 4 in "EN,ES,FR,DE,IT" (1-5), 0 if none.
std::uint16_t LangIndex();
// The name with the language suffix ("_en" ...) before its first extension;
// index 65535 = LangIndex(), index 0 (or beyond 5) leaves it unchanged. Pushed.
StrDesc LangFileName(StrDesc name, std::uint16_t index);

}  // namespace rt
