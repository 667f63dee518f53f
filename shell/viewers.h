// External viewers: finished output and help pages are shown with programs
// of the operating system (text editor, web browser, PDF reader ...), found
// by viewer number in the viewer table, and started on a file without
// waiting. Also the registry read that table's references need.
//
// Programs are started with an argument vector (the program, then the file),
// never through a shell: a file name with blanks, quotes or shell characters
// reaches the program as one argument, unchanged.
//
// On a system without the table's programs or registry entries the viewer
// falls back to the desktop's opener; the variable VIEWERn$ (VIEWER2$ for
// viewer 2 ...) names the program to use instead, when set.
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"

namespace rt {

// The viewer table; viewer n is item n. An item starting with "." is a
// registry reference: the rest is a format whose "%s" receives APP_PATHS_KEY.
constexpr const char* VIEWER_TABLE =
    "%SystemRoot%\\system32\\Notepad.exe,.%sIexplore.exe\\,.%sAcroRd32.exe\\,.%sWORDPAD.EXE\\,.%ssoffice.exe\\";
constexpr const char* APP_PATHS_KEY = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
// The registry's root names, in the order of platform::RegistryRoot.
constexpr const char* REGISTRY_ROOTS = "HKEY_CLASSES_ROOT,HKEY_CURRENT_CONFIG,HKEY_CURRENT_USER,HKEY_LOCAL_MACHINE,HKEY_USERS";
// The program that opens a file with the desktop's choice of application.
constexpr const char* DESKTOP_OPENER = "xdg-open";

namespace viewer {
constexpr std::uint16_t TEXT = 1;     // text editor: text output of a device
constexpr std::uint16_t BROWSER = 2;  // web browser: help pages
constexpr std::uint16_t PDF = 3;      // PDF reader: the report window
constexpr std::uint16_t WORDPROCESSOR = 4;
constexpr std::uint16_t OFFICE = 5;
}  // namespace viewer

// The value of a registry value path (root name, "\", key path, "\", value
// name; an empty value name is the key's default value), pushed: "" when the
// key or value does not exist (on this system: always), error value 147 for
// an unknown root name (or a path without a "\" after it).
StrDesc registryRead(StrDesc path);

// The program path of viewer n (pushed): the table's item, or for a registry
// reference the value it names with one pair of enclosing quotes and a
// trailing '"' removed; then %NAME% references expanded. "" for a number
// outside the table or a registry entry that is missing; the registry read's
// error value when it fails.
StrDesc viewerPath(std::uint16_t n);

// Starts the program of viewer n on `file` and does not wait for it: the
// program named by the variable VIEWERn$ when set (%NAME% expanded), else
// viewerPath(n) when that program exists here, else DESKTOP_OPENER. The file
// (one pair of enclosing double quotes removed) is the program's single
// argument: a web address ("scheme://...") as written, a file name in the
// operating system's form (as the file layer maps it); an empty file gives no
// argument. 0 when the program was started, -1 when it cannot be. Nothing is
// shown to the user.
int openWithViewer(std::uint16_t n, StrDesc file);

}  // namespace rt
