/*
 * Finds and shows the help the runtime offers. helpFile resolves a help file name by searching the
 * data and help folders, first for the name and then for its language variant. showHelpPages opens
 * either an online page (a location joined with the application's name) or the local HTML index in
 * the browser viewer. showAbout fills the About text from the message catalogue and the
 * environment. showHelpSection reads one numbered section of a help text file into the line queue
 * and shows it in a message box. Each public function marks the string stack on entry and releases
 * it, or keeps only its result with StrReturn.
 */
#include "reports/help.h"

#include "core/environ.h"
#include "core/errors.h"
#include "core/lists.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/strarea.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "core/textfile.h"
#include "lang/numbers.h"
#include "lang/sysvars.h"
#include "lang/varstore.h"
#include "shell/viewers.h"

namespace rt {
namespace {

// The About box's text when the language file gives none: the year, the
// description, version and its sub-number, language, detail (the decimals),
// build, the running program, the default folder and the data folder.
constexpr const char* ABOUT_TEXT =
    "0076 %s\r\n%s\r\nVersion %s.%u  (%s, %s)  Build %u\r\nProgram: %s\r\nFolder: %s\r\nData: %s";

// The comma list of help folders: the data folder(s), then the help folder.
StrDesc helpFolders() {
    StrDesc data = EnvGet(envstr::DOCPATH);
    StrDesc help = EnvGet(envstr::HELPPATH);
    // When one environment string is empty the other is returned alone. Concatenating it with ""
    // makes a pushed copy, the same copying pattern showAbout uses for views into the StringArea.
    if (data.len == 0) return StrConcat(help, StrView(""));
    if (help.len == 0) return StrConcat(data, StrView(""));
    return StrJoin(data, StrView(","), help);
}

// A backslash or a colon means the path already names a folder or drive. For example "C:HELP.HLP"
// is kept as it is, while a bare "HELP.HLP" is joined to the current folder by helpFile.
bool hasFolder(StrDesc path) { return StrFindAny(path, StrView("\\:"), true) != STR_NPOS; }

// The online location (HELPURL$ when set), pushed; "" when there is none.
StrDesc onlineLocation() {
    // On success the variable's value is read from the string stack top. A value that trims to
    // nothing, or a failed trim, falls back to the constant location.
    if (varGet(StrView("HELPURL$")) == err::OK) {
        StrDesc v = StrTrim(StrTop());
        if (!v.isError() && v.len) return v;
    }
    return StrView(HELP_ONLINE_LOCATION);
}

// `location` and `name` joined by one "/".
StrDesc webJoin(StrDesc location, StrDesc name) {
    // Exactly one "/" separates the parts: "docs/" with "APP" and "docs" with "APP" both give
    // "docs/APP".
    bool slash = location.len && location.view().back() == '/';
    return slash ? StrConcat(location, name) : StrJoin(location, StrView("/"), name);
}

StrDesc quoted(StrDesc s) { return StrConcatN({StrView("\""), s, StrView("\"")}); }

}  // namespace

StrDesc helpFile(StrDesc name) {
    if (name.isError()) return name;
    StrMarkT m = StrMark();
    // An empty name means the default help text file: the application prefix followed by the
    // HELP_TEXT_FORMAT tail, formatted into at most 64 characters.
    if (name.len == 0) name = StrFormat(64, StrView(HELP_TEXT_FORMAT), AppPrefix());
    StrDesc folders = helpFolders();
    StrDesc found = FileSearch(folders, name);
    // The language-specific variant is searched only when the plain name was not found. An error
    // from the first search skips this step and is returned as it is.
    if (!found.isError() && found.len == 0) found = FileSearch(folders, LangFileName(name, 65535));
    if (!found.isError() && found.len && !hasFolder(found)) found = PathJoin(CurrentFolder(), found);
    // Only the found path survives; every temporary pushed above the mark is released.
    return StrReturn(m, found);
}

ErrCode showHelpPages() {
    StrMarkT m = StrMark();
    StrDesc id = EnvGet(envstr::APNAME);
    // An id such as "MAKER:APP" gives "APP". An id without a colon gives "", which forces the
    // local index.
    std::uint16_t colon = StrFindChar(id, 0, ':', true);
    StrDesc appName = colon != STR_NPOS ? StrMid(id, colon + 1) : StrView("");
    StrDesc location = onlineLocation();
    if (appName.len && location.len) {
        // Whether the viewer starts is not checked, so the Help task still returns OK.
        openWithViewer(viewer::BROWSER, quoted(webJoin(location, appName)));
        StrRelease(m);
        return err::OK;
    }
    StrDesc ownIndex = StrConcat(AppPrefix(), StrView(HELP_INDEX_NAME));
    StrDesc page = helpFile(ownIndex);
    // The prefixed index name is tried first and the plain "index.html" second. The message shows
    // the prefixed name, because that is the one held in ownIndex.
    if (!page.isError() && page.len == 0) page = helpFile(StrView(HELP_INDEX_NAME));
    if (page.isError() || page.len == 0) {
        StrDesc text = StrConcatN({MsgText(StrView("0072")), StrView("\r\n"), ownIndex});
        MsgBox(text, MsgText(StrView("0071")), MSGBOX_INFO);
    } else {
        openWithViewer(viewer::BROWSER, quoted(page));
    }
    StrRelease(m);
    return err::OK;
}

void showAbout(StrDesc detail) {
    StrMarkT m = StrMark();
    // ABOUT_TEXT is the fallback when the catalogue gives no text for this message.
    StrDesc format = MsgText(StrView(ABOUT_TEXT));
    // The first blank-separated item of the command line, trimmed and unquoted, is the running
    // program.
    StrDesc program = StrUnquote(StrTrim(ListItem(EnvGet(envstr::CMDLINE), ' ', 1)));
    // Views into the StringArea are copied first: MsgText and FolderPath may store into it.
    StrDesc description = StrConcat(EnvGet(envstr::APDESC), StrView(""));
    StrDesc language = StrConcat(EnvGet(envstr::LANGMODULE), StrView(""));
    program = StrConcat(program, StrView(""));
    StrDesc defaultFolder = FolderPath(folder::DEFAULT);
    StrDesc dataFolder = FolderPath(folder::DATA);
    // The order must match the format's ten placeholders. The literal 0 fills the version's "%u"
    // sub-number, and ABOUT_BUILD fills the second "%u".
    const FmtArg args[] = {FmtArg(ABOUT_YEAR), FmtArg(description), FmtArg(ABOUT_VERSION), FmtArg(0),
                           FmtArg(language),   FmtArg(detail),      FmtArg(ABOUT_BUILD),   FmtArg(program),
                           FmtArg(defaultFolder), FmtArg(dataFolder)};
    StrDesc text = StrFormatV(2048, format, args, sizeof args / sizeof args[0]);
    MsgBox(text, MsgText(StrView("0075")), MSGBOX_INFO);
    StrRelease(m);
}

ErrCode showHelp(StrDesc args) {
    // An error argument still returns OK, since the Help task never fails.
    if (args.isError()) return err::OK;
    StrDesc arg = StrTrim(args);
    if (arg.len) {
        StrMarkT m = StrMark();
        // _PRECIS is turned into text with no decimals and becomes the About box's detail. The
        // inner mark releases that text afterwards.
        showAbout(numToText(static_cast<std::int64_t>(sysGet(SysVar::PRECIS)), 0));
        StrRelease(m);
        return err::OK;
    }
    return showHelpPages();
}

ErrCode showHelpSection(StrDesc spec) {
    if (spec.isError()) return StrError(spec);
    StrMarkT m = StrMark();
    StrDesc path = helpFile(StrTrim(ListItem(spec, ',', 1)));
    // The second comma item is the section number. A missing or negative number leaves the result
    // as FILENOTFOUND.
    std::int32_t section = ListItemNumber(spec, ',', 2);
    ErrCode result = err::FILENOTFOUND;
    if (!path.isError() && path.len && section >= 0 && section <= 65534) {
        auto number = static_cast<std::uint16_t>(section);
        // The section's lines are appended after the queue's current entries, so first indexes the
        // section's title line.
        std::uint16_t first = AreaCount(area::LINEQUEUE);
        // Sections up to 100 use line kind 1 (two-column numbers) and higher ones use kind 3. For
        // example, section 7 reads with kind 1 and section 250 with kind 3. A count of 65535 means
        // the section could not be read.
        std::uint16_t count = TextFileRead(path, number <= 100 ? 1 : 3, number, area::LINEQUEUE);
        if (count != 65535) {
            // The title is copied before TextLinesRelease drops the queued lines it points into.
            StrDesc title = StrConcat(AreaGet(area::LINEQUEUE, first), StrView(""));
            StrDesc text = StrView("");
            // Lines after the title are joined with CR LF. A section holding only its title line
            // shows an empty text.
            for (std::uint16_t i = 1; i < count && !text.isError(); ++i)
                text = i == 1 ? StrConcat(AreaGet(area::LINEQUEUE, static_cast<std::uint16_t>(first + i)), StrView(""))
                              : StrJoin(text, StrView("\r\n"),
                                        AreaGet(area::LINEQUEUE, static_cast<std::uint16_t>(first + i)));
            TextLinesRelease(first);
            MsgBox(text, title, MSGBOX_INFO);
            result = err::OK;
        }
    }
    StrRelease(m);
    return result;
}

}  // namespace rt
