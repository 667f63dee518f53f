/*
 * Builds the platform's file dialog request from a kind number in the flags, and runs the file and
 * folder dialogs. FileDialogSpecOf maps kinds 1-10 through kKinds to an extension of
 * FILE_KIND_EXTENSIONS, a default name and message-based filter pairs. FileDialog and FolderDialog
 * first take a replay line, then ask the backend when windows exist, and return the path on the
 * string stack.
 */
#include "shell/filedialog.h"

#include <string>

#include "core/environ.h"
#include "core/lists.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "platform/platform.h"
#include "shell/replay.h"

namespace rt {

namespace {

// What the kinds 1-10 offer: the filter title message, the item of the
// extension list, and the default name ("" = all files of the extension).
struct FileKind {
    const char* message;
    std::uint16_t extension;
    const char* defaultName;
};
// The table is indexed by kind minus 1. `extension` is an item number of FILE_KIND_EXTENSIONS:
// kind 1 takes item 5 ("DAT"), kind 6 item 1 ("PPN"). Kind 9 has no message.
constexpr FileKind kKinds[] = {
    {"0061", 5, "DICC.DAT"}, {"0062", 2, ""},  {"0063", 6, ""},  {"0064", 7, ""}, {"0065", 8, ""},
    {"0066", 1, "MENU.PPN"}, {"0067", 10, ""}, {"0068", 11, ""}, {nullptr, 0, ""}, {"0061", 5, ""},
};

constexpr std::uint16_t PATH_MAX_CHARS = 384;

const FileKind* kindOf(std::uint16_t flags) {
    const std::uint16_t kind = flags & fileflag_dlg::KIND_MASK;
    // Kind 0, kind 9 and kinds above 10 give no kind, so only "*.*" is offered.
    if (kind < 1 || kind > 10 || !kKinds[kind - 1].message) return nullptr;
    return &kKinds[kind - 1];
}

// "Title (p),p" pairs of a message formatted with the pattern twice.
void addFilters(platform::FileDialogSpec& spec, const char* message, StrDesc pattern) {
    StrMarkT m = StrMark();
    StrDesc list = StrFormat(512, MsgText(StrView(message)), pattern, pattern);
    const std::uint16_t n = ListCount(list, ',');
    // Items are taken in pairs, title then pattern; an unpaired last item is dropped.
    for (std::uint16_t i = 1; i + 1 <= n; i += 2)
        spec.filters.push_back({ListItem(list, ',', i).str(), ListItem(list, ',', i + 1).str()});
    StrRelease(m);
}

// The replay line (pushed) when a replay answers, else false.
bool replayed(StrDesc& out) {
    if (!ReplayActive()) return false;
    // A nonzero ReplayLine result counts as no answer, and the real dialog is shown instead.
    return ReplayLine(out) == 0;
}

}  // namespace

platform::FileDialogSpec FileDialogSpecOf(bool save, std::uint16_t flags) {
    StrMarkT m = StrMark();
    platform::FileDialogSpec spec;
    spec.save = save;
    const FileKind* kind = kindOf(flags);
    if (!kind) {
        spec.defaultName = "*.*";
    } else {
        StrDesc ext = ListItem(StrView(FILE_KIND_EXTENSIONS), ',', kind->extension);
        StrDesc pattern = StrConcat(StrView("*."), ext);
        if (kind->defaultName[0]) {
            StrDesc prefix = (flags & fileflag_dlg::APP_PREFIX) ? AppPrefix() : StrView("");
            spec.defaultName = (prefix.len ? prefix.str() : std::string("??")) + kind->defaultName;
        } else {
            // Kinds without a default name offer their pattern, for example "*.PAN" for kind 2.
            spec.defaultName = pattern.str();
        }
        if (save) spec.defaultExt = ext.str();
        addFilters(spec, kind->message, pattern);
    }
    // The all-files filter is always added last.
    addFilters(spec, "0060", StrView("*.*"));
    StrRelease(m);
    return spec;
}

StrDesc FileDialog(bool save, std::uint16_t flags) {
    StrMarkT m = StrMark();
    // The folder is taken before the dialog so that flag 128 can return to it afterwards.
    StrDesc folder = CurrentFolder();
    StrDesc answer;
    std::string chosen;
    if (replayed(answer)) {
        chosen = answer.str();
    } else {
        platform::Backend& ui = platform::backend();
        if (ui.windowsAvailable()) chosen = ui.fileDialog(FileDialogSpecOf(save, flags));
    }
    // Paths are cut to 384 characters.
    if (chosen.size() > PATH_MAX_CHARS) chosen.resize(PATH_MAX_CHARS);
    if ((flags & fileflag_dlg::RESTORE_FOLDER) && !folder.isError()) (void)FolderChange(folder);
    return StrReturn(m, StrView(chosen));
}

StrDesc FolderDialog(StrDesc title, StrDesc start) {
    StrMarkT m = StrMark();
    StrDesc answer;
    if (replayed(answer)) return StrReturn(m, answer);
    platform::Backend& ui = platform::backend();
    // Without a window system the answer is the cancelled one, "".
    if (!ui.windowsAvailable()) return StrReturn(m, StrView(""));
    std::string chosen = ui.folderDialog(title.view(), start.view());
    return StrReturn(m, StrView(chosen));
}

}  // namespace rt
