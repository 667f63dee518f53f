// Help and About: the Help task shows the application's help pages (the
// maker's online help for a named application, else the local HTML index
// found in the help folders) in the web browser viewer, or with an argument
// the About box with the runtime's identity and the folders in use. A small
// viewer shows one numbered section of a help text file in a message box.
//
// Help folders: the data folder(s) and the help folder of the environment
// strings, searched in that order. Help never fails its task: a missing page
// is reported to the user, a viewer that cannot start is the viewer's matter.
#pragma once
#include "core/errcode.h"
#include "core/strdesc.h"

namespace rt {

// The identity shown by the About box.
constexpr const char* ABOUT_YEAR = "2017";
constexpr const char* ABOUT_VERSION = "2.20";
constexpr int ABOUT_BUILD = 1700;
// The maker's online help location; empty: every application uses its local
// help. The variable HELPURL$, when set, gives the location instead.
constexpr const char* HELP_ONLINE_LOCATION = "";
// The default name of the help text file: the application prefix, then this.
constexpr const char* HELP_TEXT_FORMAT = "%sHELP.HLP";
constexpr const char* HELP_INDEX_NAME = "index.html";

// The Help task: any non-empty argument (the menus write "About") shows the
// About box with the value of _PRECIS as its detail; otherwise the help
// pages. Always 0.
ErrCode showHelp(StrDesc args);

// The help pages: the online location joined with the application's name
// (the part of its id after ":") when both exist, else the local index (the
// prefix followed by "index.html", then "index.html"), opened in the web
// browser viewer; without an index, message 0072, a line break and the name
// looked for, in a box titled 0071. Always 0.
ErrCode showHelpPages();

// The About box: message 0076 filled in with the year, the application's
// description, version, language, `detail`, build, the running program and
// the default and data folders; titled by message 0075.
void showAbout(StrDesc detail);

// The path of a help file (pushed): `name`, or HELP_TEXT_FORMAT with the
// application prefix when it is empty, searched in the help folders, then
// its language-specific variant; a path found without a folder is joined to
// the current folder. "" when neither is found.
StrDesc helpFile(StrDesc name);

// Shows a section of a help text file, given as "file,section" (the file
// found by helpFile): lines carry the section number in columns 1-2 (kind 1)
// for sections up to 100, in columns 1-4 (kind 3) above; the section's first
// line is the box's title, the others joined with CR LF its text. 164 when
// the file or the section is missing.
ErrCode showHelpSection(StrDesc spec);

}  // namespace rt
