/*
 * Keeps a fixed table of SCREENS_MAX screen slots, with a used flag per slot, a high-water count
 * and the current index. ScreenBuild completes the FD$ list and copies the fields, options, name,
 * labels and texts into one memory block. It then reads the per-field option entries as offsets
 * into that copy and sets bindings, edit modes, flags and value offsets. Finally it registers the
 * screen, makes it current and switches the key map. ScreenUse and ScreenRelease keep a use count,
 * and a release at zero frees the block and shrinks the high-water count. Lookups go by index, by
 * name or by 1-based field number.
 */
#include "screens/screens.h"

#include <cstring>
#include <new>

#include "core/lists.h"
#include "core/memblocks.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "data/dictionary.h"
#include "datafile/datafile.h"
#include "lang/eval.h"
#include "lang/varstore.h"
#include "screens/screenopts.h"

namespace rt {

namespace {

constexpr std::uint16_t kScreenTag = 21;  // memory-block owner tag of built screens

Screen g_screens[SCREENS_MAX];
// Marks occupied slots; a freed slot's Screen is reset to its defaults.
bool g_used[SCREENS_MAX] = {};
std::uint16_t g_count = 0;  // one past the highest index in use
std::int16_t g_current = NO_SCREEN;

// Binds a field to a FILEDEF$ entry: "FIELD{FILE}" or "file;field".
ErrCode bindEntry(ScreenField& f, StrDesc entry) {
    // An empty entry keeps the binding read from the screen file. An entry with a brace is
    // resolved by fieldRefer; any other entry is "file;field", e.g. "3;12" binds the field to
    // field 12 of file 3, and a file outside 1-255 or a field outside 1-65535 is refused.
    entry = StrUnquote(StrTrim(entry));
    if (entry.len == 0) return 0;
    if (StrFindChar(entry, 0, '{', false) != STR_NPOS) {
        FieldRef ref;
        ErrCode e = fieldRefer(entry, ref);
        if (e) return e;
        f.file = static_cast<std::uint8_t>(ref.file);
        f.fileField = ref.field;
    } else {
        std::int32_t file = ListItemNumber(entry, ';', 1);
        std::int32_t field = ListItemNumber(entry, ';', 2);
        if (file <= 0 || file > 255 || field <= 0 || field > 65535) return err::BADINPUTDATA;
        f.file = static_cast<std::uint8_t>(file);
        f.fileField = static_cast<std::uint16_t>(field);
    }
    return 0;
}

TextRef refIn(StrDesc base, StrDesc v) {
    // Returns an empty ref when v is an error, is empty or is not a view inside base, so every
    // stored ref indexes into the screen's own options.
    if (v.isError() || v.len == 0 || !base.ptr || v.ptr < base.ptr || v.ptr + v.len > base.ptr + base.len) return {};
    return TextRef{static_cast<std::uint16_t>(v.ptr - base.ptr), v.len};
}

void releaseSlot(std::int16_t i) {
    Screen& s = g_screens[i];
    if (s.block) MemFree(kScreenTag, s.block);
    s = Screen{};
    g_used[i] = false;
    while (g_count && !g_used[g_count - 1]) --g_count;
    if (g_current == i) g_current = NO_SCREEN;
}

}  // namespace

Screen* ScreenAt(std::int16_t index) {
    // Free slots below g_count are rejected as well, because releases can leave holes.
    if (index < 0 || index >= g_count || !g_used[index]) return nullptr;
    return &g_screens[index];
}
std::int16_t ScreenCurrentIndex() { return g_current; }
Screen* ScreenCurrent() { return ScreenAt(g_current); }
void ScreenSelect(std::int16_t index) {
    // An index that holds no screen leaves the current screen unchanged.
    if (ScreenAt(index)) g_current = index;
}
std::uint16_t ScreenCount() {
    std::uint16_t n = 0;
    for (std::uint16_t i = 0; i < g_count; ++i) n = static_cast<std::uint16_t>(n + g_used[i]);
    return n;
}

std::int16_t ScreenFind(StrDesc name) {
    if (name.isError() || name.len == 0) return NO_SCREEN;
    for (std::int16_t i = 0; i < g_count; ++i)
        if (g_used[i] && g_screens[i].name.view() == name.view()) return i;
    return NO_SCREEN;
}

void ScreenUse(std::int16_t index) {
    if (Screen* s = ScreenAt(index)) ++s->useCount;
}

void ScreenRelease(std::int16_t index) {
    Screen* s = ScreenAt(index);
    if (!s) return;
    if (s->useCount) --s->useCount;
    // A screen whose use count is 0 is released by a single call, so a built screen that was never
    // taken into use goes at its first release.
    if (s->useCount == 0) releaseSlot(index);
}

void ScreensReset() {
    for (std::int16_t i = 0; i < static_cast<std::int16_t>(SCREENS_MAX); ++i)
        if (g_used[i]) releaseSlot(i);
    g_count = 0;
    g_current = NO_SCREEN;
}

ScreenField* ScreenFieldAt(Screen* s, std::uint16_t n) {
    // Field numbers start at 1; 0 and numbers past count give null.
    if (!s || n == 0 || n > s->count) return nullptr;
    return &s->fields[n - 1];
}

StrDesc FieldOption(const Screen* s, TextRef r) { return StrDesc{s->options.ptr + r.off, r.len}; }
StrDesc FieldName(const Screen* s, const ScreenField& f) { return FieldOption(s, f.fd); }
StrDesc FieldLabel(const Screen* s, const ScreenField& f) {
    return StrDesc{s->labels.ptr + f.label.off, f.label.len};
}

std::uint16_t ScreenFieldByName(const Screen* s, StrDesc name) {
    if (!s || name.isError() || name.len == 0) return 0;
    // Names are compared exactly, and the first field with that name wins.
    for (std::uint16_t i = 0; i < s->count; ++i)
        if (FieldName(s, s->fields[i]).view() == name.view()) return static_cast<std::uint16_t>(i + 1);
    return 0;
}

ErrCode ScreenBuild(const ParsedSpec& parsed, StrDesc name, unsigned flags, std::uint16_t columns,
                    std::int16_t& index, std::uint16_t mainFile) {
    index = NO_SCREEN;
    StrMarkT m = StrMark();
    const std::uint16_t count = parsed.count;
    StrDesc options = parsed.options;

    // FD$ completed with the default names, put in front of the options.
    StrDesc fdList = ScreenOptionList(options, param::FD);
    std::uint16_t fdCount = fdList.len ? ListCount(fdList, ',') : 0;
    // FD$ is completed only when it has fewer entries than there are fields, so blanks in a list
    // of full length stay blank. Example: three fields and FD$="NAME" give NAME followed by the
    // default names for fields 2 and 3, where masked fields pass 'P' in place of their type.
    if (fdCount < count) {
        StrDesc list{"", 0};
        for (std::uint16_t i = 1; i <= count; ++i) {
            StrDesc entry = StrTrim(ListItem(fdList, ',', i));
            if (entry.len == 0)
                entry = FieldDefaultName(i, parsed.fields[i - 1].masked ? 'P' : parsed.fields[i - 1].type);
            list = i == 1 ? entry : StrConcatN({list, StrView(","), entry});
            if (list.isError()) {
                StrRelease(m);
                return StrError(list);
            }
        }
        // The completed list is added in front as a new FD$ entry, and the old entry stays in the
        // text behind it.
        options = StrConcatN({StrView("FD$=\""), list, StrView("\":"), options});
        if (options.isError()) {
            ErrCode e = StrError(options);
            StrRelease(m);
            return e;
        }
    }

    std::int16_t slot = -1;
    // The first free slot is taken, so holes left by releases are reused before g_count grows.
    for (std::int16_t i = 0; i < static_cast<std::int16_t>(SCREENS_MAX); ++i)
        if (!g_used[i]) {
            slot = i;
            break;
        }
    if (slot < 0) {
        StrRelease(m);
        return err::DATAOUTBOUND;
    }
    // The block holds the field array first, then the options, name, labels and texts back to
    // back.
    std::uint32_t bytes = count * sizeof(ScreenField) + name.len + options.len + parsed.labels.len +
                          parsed.texts.len + 4;
    char* block = MemAllocPtr(kScreenTag, bytes);
    if (!block) {
        StrRelease(m);
        return err::OUTOFMEMORY;
    }
    Screen s;
    s.block = block;
    s.fields = reinterpret_cast<ScreenField*>(block);
    // Fields are copy-constructed in place at the start of the block.
    for (std::uint16_t i = 0; i < count; ++i) new (&s.fields[i]) ScreenField(parsed.fields[i]);
    char* p = block + count * sizeof(ScreenField);
    if (options.len) std::memcpy(p, options.ptr, options.len);
    s.options = StrDesc{p, options.len};
    p += options.len;
    if (name.len) std::memcpy(p, name.ptr, name.len);
    s.name = StrDesc{p, name.len};
    p += name.len;
    if (parsed.labels.len) std::memcpy(p, parsed.labels.ptr, parsed.labels.len);
    s.labels = StrDesc{p, parsed.labels.len};
    p += parsed.labels.len;
    if (parsed.texts.len) std::memcpy(p, parsed.texts.ptr, parsed.texts.len);
    s.texts = StrDesc{p, parsed.texts.len};
    s.count = count;
    s.labelColumn = parsed.labelColumn;
    StrRelease(m);  // everything now lives in the block
    // From here on, options is the copy in the block, so all list views and TextRefs taken below
    // point into memory owned by the screen.
    options = s.options;

    ErrCode failure = 0;
    {
        StrScope scope;
        // OPEN$, once.
        StrDesc open = StrTrim(ScreenOptionRaw(options, param::OPEN));
        if (open.len) {
            // OPEN$ is evaluated once, at build time. Codes below 128 are ignored, while a code of
            // 128 or more skips the field loop and discards the screen.
            ErrCode e = evalErrors(StrUnquote(open));
            if (e >= 128) failure = e;
        }
    }
    fdList = ScreenOptionList(options, param::FD);
    StrDesc alarms = ScreenOptionList(options, param::ALARM);
    StrDesc assigns = ScreenOptionList(options, param::ASSIGN);
    StrDesc performs = ScreenOptionList(options, param::PERFORM);
    StrDesc upds = ScreenOptionList(options, scrparam::UPDFIELDS);
    StrDesc windows = ScreenOptionList(options, scrparam::WINDOWS);
    StrDesc widths = ScreenOptionList(options, param::WIDTHS);
    StrDesc types = ScreenOptionList(options, param::TYPES);
    StrDesc clears = ScreenOptionList(options, param::CLEAR);
    StrDesc filedefs = ScreenOptionList(options, param::FILEDEF);
    StrDesc hidden = ScreenOptionList(options, param::HIDDEN);
    StrDesc noedit = ScreenOptionList(options, scrparam::NOEDIT);
    StrDesc edit = ScreenOptionList(options, scrparam::EDIT);
    // BEGINFLD% counts from 1 and defaults to 1, so the stored value is one less and never below
    // 0; e.g. BEGINFLD%=3 stores 2.
    std::int32_t begin = ScreenOptionInt(options, scrparam::BEGINFLD, 1) - 1;
    s.beginField = static_cast<std::uint16_t>(begin > 0 ? begin : 0);
    s.keymap = static_cast<std::int16_t>(ScreenOptionInt(options, scrparam::KEYMAP, 0));
    s.slots = static_cast<std::uint16_t>(ScreenOptionInt(options, scrparam::MAX_IDS_ATTR, 0));
    s.uniIndex = static_cast<std::uint8_t>(ScreenOptionInt(options, scrparam::UNICNDX, 0));
    s.autoIndex = static_cast<std::uint8_t>(ScreenOptionInt(options, scrparam::AUTONDX, 0));
    s.set = refIn(options, ScreenOptionRaw(options, param::SET));
    s.ik1 = refIn(options, ScreenOptionRaw(options, scrparam::IK1));
    s.relopt = refIn(options, ScreenOptionRaw(options, scrparam::RELOPT));

    // The main file: the FILEDEF$ entry after the fields, else the caller's.
    s.mainFile = mainFile;
    // The FILEDEF$ entry after the field entries (the fifth when there are 4 fields) names the
    // main file when it reads as 1-255.
    std::int32_t mf = StrToInt(StrUnquote(StrTrim(ListItem(filedefs, ',', static_cast<std::uint16_t>(count + 1)))));
    if (mf > 0 && mf < 256) s.mainFile = static_cast<std::uint16_t>(mf);

    // The section.
    StrDesc bounds = StrUnquote(StrTrim(ScreenOptionRaw(options, scrparam::BOUNDS)));
    if (bounds.len) {
        s.first = NameListFind(fdList, StrUnquote(StrTrim(ListItem(bounds, ',', 1))));
        s.last = NameListFind(fdList, StrUnquote(StrTrim(ListItem(bounds, ',', 2))));
        // Both BOUNDS$ names must be found in FD$, the first no later than the second, otherwise
        // there is no section.
        if (!s.first || !s.last || s.first > s.last) s.first = s.last = 0;
    }

    std::uint32_t offset = 0;
    // The loop stops at the first failure, and the whole block is then freed.
    for (std::uint16_t i = 1; i <= count && !failure; ++i) {
        ScreenField& f = s.fields[i - 1];
        StrScope scope;
        f.fd = ScreenListEntry(options, fdList, i);
        f.alarm = ScreenListEntry(options, alarms, i);
        f.assign = ScreenListEntry(options, assigns, i);
        f.perform = ScreenListEntry(options, performs, i);
        f.upd = ScreenListEntry(options, upds, i);
        f.window = ScreenListEntry(options, windows, i);
        StrDesc fname = FieldOption(&s, f.fd);
        // A field without a PERFORM$ entry may take its routine from an option named after it with
        // "$" added. A value starting with '_' only names the refresh list. Otherwise its first
        // item is the routine and the rest is the refresh list, e.g. "CHECK,_A,_B" gives perform
        // "CHECK" and refresh "_A,_B".
        if (!f.perform.len && fname.len) {
            // The field's dependency option "<name>$".
            StrDesc key = StrConcat(fname, StrView("$"));
            StrDesc dep = StrTrim(ScreenOptionRawNamed(options, key));
            StrDesc inner = StrUnquote(dep);
            if (inner.len && inner.ptr[0] == '_') {
                f.upd = refIn(options, inner);
            } else if (inner.len) {
                StrDesc first = ListItem(inner, ',', 1);
                f.perform = refIn(options, StrTrim(first));
                if (first.len < inner.len) f.upd = refIn(options, StrMid(inner, first.len + 1));
            }
        }
        std::int32_t w = StrToInt(StrTrim(ListItem(widths, ',', i)));
        // WIDTHS$ changes only the display width, and only to a value from 1 to 255.
        if (w > 0 && w < 256) f.width = static_cast<std::uint16_t>(w);
        StrDesc t = StrUnquote(StrTrim(ListItem(types, ',', i)));
        // An empty TYPES$ entry or "0" keeps the type from the screen file; any other entry
        // replaces the type and all three lengths, overriding WIDTHS$.
        if (t.len && !(t.len == 1 && t.ptr[0] == '0')) {
            std::uint16_t len = 0;
            ErrCode e = FieldTypeParse(t, f.type, len, f.masked);
            if (e) {
                f.status = e;
                failure = e;
                break;
            }
            f.storeLength = f.editLength = f.width = len;
            if (f.type == 'D' && f.storeLength > 8) f.storeLength = 8;
        }
        // Binding.
        ErrCode e = bindEntry(f, ListItem(filedefs, ',', i));
        if (e) {
            f.status = e;
            failure = e;
            break;
        }
        // With BIND_BY_NAME, an unbound field whose name is a field of the main file is bound to
        // that field and takes type 'A' and the field's defined length.
        if (!f.file && (flags & buildflag::BIND_BY_NAME) && s.mainFile && fname.len) {
            std::uint16_t pos = fieldPosition(s.mainFile, fname);
            if (pos) {
                f.file = static_cast<std::uint8_t>(s.mainFile);
                f.fileField = pos;
                f.type = 'A';
                f.storeLength = f.editLength = f.width = fieldDef(s.mainFile, pos).length;
            }
        }
        // Edit mode.
        if (NameListFind(hidden, fname)) f.editMode = EDIT_HIDDEN;
        else if ((NameListFind(noedit, fname) || (f.file && f.file != s.mainFile)) && i != s.beginField)
            f.editMode = 0;
        else if (std::uint16_t at = NameListFind(edit, fname)) f.editMode = at;
        else f.editMode = i;
        // Flags.
        f.flags = fflag::RAW;
        // Every field starts as RAW, and a non-zero CLEAR$ entry removes that flag.
        if (StrToInt(StrTrim(ListItem(clears, ',', i))) != 0) f.flags &= static_cast<std::uint16_t>(~fflag::RAW);
        if (f.file) f.flags |= fflag::BOUND;
        if (f.file && f.file == s.mainFile) f.flags |= fflag::MAINFILE;
        if (f.assign.len) f.flags |= fflag::ASSIGN;
        if (f.perform.len) f.flags |= fflag::PERFORM;
        if (f.upd.len) f.flags |= fflag::REFRESH;
        if (f.window.len) f.flags |= fflag::WINDOW;
        // HIDDEN$ wins and gives EDIT_HIDDEN. Otherwise NOEDIT$, or a binding to a file other than
        // the main file, gives mode 0, unless the field number equals beginField. Failing both,
        // the mode is the field's position in EDIT$, else its own number. Only modes other than 0
        // and EDIT_HIDDEN make the field editable.
        if (f.editMode && f.editMode != EDIT_HIDDEN) f.flags |= fflag::EDITABLE;
        if (f.alarm.len) f.flags |= fflag::ALARM;
        // Width clipped to the window; the values one after another.
        std::uint16_t room = columns >= f.column ? static_cast<std::uint16_t>(columns - f.column + 1) : 1;
        if (f.width > room) f.width = room;
        // Values lie back to back by store length, not by width: store lengths 10 and 8 give
        // offsets 0 and 10 and a total of 18.
        f.valueOffset = static_cast<std::uint16_t>(offset);
        offset += f.storeLength;
        if (offset > 65535) failure = err::DATAOUTBOUND;
    }
    if (failure) {
        MemFree(kScreenTag, block);
        return failure;
    }
    s.totalLength = offset;
    // The key map in force is saved before the screen's own key map is set.
    s.prevKeymap = sysGet(SysVar::KEYMAP);
    g_screens[slot] = s;
    g_used[slot] = true;
    if (slot >= g_count) g_count = static_cast<std::uint16_t>(slot + 1);
    g_current = slot;
    sysSet(SysVar::KEYMAP, s.keymap);
    index = slot;
    return 0;
}

}  // namespace rt
