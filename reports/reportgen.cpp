/*
 * Maintains a report definition file: a text file of numbered sections holding NAME=value
 * parameters. Section 0 is the index (FD$ lists every report title in apostrophes; HIDDEN$ lists
 * the hidden ones), and section N defines the Nth report. createReport checks that the title is
 * new, rewrites the index, then writes the new definition section. Each rewrite goes through
 * writeSection, which copies the file into a ".new" file with one section replaced and renames it
 * over the original. When a print document is given, a layout text is built from the default masks
 * of the chosen fields. runReport passes "file,number" to a caller-supplied runner.
 */
#include "reports/reportgen.h"

#include "core/environ.h"
#include "core/errors.h"
#include "core/errtext.h"
#include "core/files.h"
#include "core/lists.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "core/textfile.h"
#include "data/dictionary.h"
#include "datafile/datafile.h"
#include "lang/masks.h"

namespace rt {
namespace {

// maskFormat fills this with the application prefix, and reportFilePath places the result in the
// data folder.
constexpr const char* REPORT_MASK = "\\\\report.ppn";
constexpr std::uint16_t SECTION_KIND = 1;  // "%2s " numbered lines
// These control characters end the literal part of a layout line. The page-number line uses the
// page mark before its expression, and the detail line uses the fields mark before its comma list
// of field references.
constexpr char kLayoutPageMark = 0x17;
constexpr char kLayoutFieldsMark = 0x19;
// The page width is the smallest of these that holds the line. A wider line keeps its own width.
constexpr std::uint16_t kPageWidths[] = {40, 80, 132, 233};

StrDesc crlf() { return StrView("\r\n"); }

// "'title'"
StrDesc apostrophed(StrDesc title) { return StrConcatN({StrView("'"), title, StrView("'")}); }

// NAME="value" (between apostrophes when the value holds a double quote).
StrDesc assignment(const char* name, StrDesc value) {
    StrMarkT m = StrMark();
    StrDesc q = StrQuote(value.isError() ? value : value, '"');
    return StrReturn(m, StrConcatN({StrView(name), StrView("="), q}));
}

// Appends "NAME=value" to a ":" list.
StrDesc addLine(StrDesc lines, const char* name, StrDesc value) {
    StrMarkT m = StrMark();
    StrDesc a = assignment(name, value);
    // An empty first item (from joining onto "") trims to nothing and is skipped by writeSection.
    return StrReturn(m, StrJoin(lines, StrView(":"), a));
}

// The value of `key` in section `section` (pushed; "" when absent).
StrDesc sectionValue(StrDesc file, std::uint16_t section, const char* key, bool& found) {
    StrMarkT m = StrMark();
    // ParamLoad answers 65535 when the section cannot be loaded. found is then false and the value
    // is "".
    found = ParamLoad(file, SECTION_KIND, section) != 65535;
    if (!found) return StrReturn(m, StrView(""));
    // The value is copied into a pushed string before ParamDrop releases the loaded section.
    StrDesc v = StrConcatN({ParamGet(StrView(key))});
    ParamDrop();
    return StrReturn(m, v);
}

// The section number of a line (columns 1-2), -1 when they hold none.
int lineSection(StrDesc line) {
    // Only columns 1-2 count, and leading blanks are allowed before the digits. " 7x" gives 7 and
    // "12" gives 12. "7 " gives -1 because a blank follows a digit, "  text" gives -1 because it
    // has no digits, and "ab" gives -1.
    int n = 0;
    bool digits = false;
    for (std::uint16_t i = 0; i < 2 && i < line.len; ++i) {
        char c = line.ptr[i];
        if (c >= '0' && c <= '9') {
            n = n * 10 + (c - '0');
            digits = true;
        } else if (c != ' ' || digits) {
            return -1;
        }
    }
    return digits ? n : -1;
}

bool writeAll(std::uint16_t h, StrDesc v) {
    if (v.isError()) return false;
    return v.len == 0 || FileWrite(h, FILE_NONE, v.ptr, v.len) == v.len;
}

// The key of the table whose first field is `field` (0 when none).
std::uint16_t keyOfField(std::uint16_t table, std::uint16_t field) {
    // Field 0 never matches a key.
    if (!field) return 0;
    for (std::uint16_t k = 1; k <= keyCount(table); ++k) {
        KeyFieldList F;
        // A key matches only when its first field is `field`. Keys whose field list cannot be
        // read, or that are empty, are passed over.
        if (keyFields(table, k, F) == 0 && F.count && F.positions[0] == field) return k;
    }
    return 0;
}

// One layout column: the field's name, its default mask, the reference text as given, and the
// field type (numeric types are right-aligned).
struct LayoutItem {
    StrDesc name, mask, ref;
    char type;
};

// The mask and name of every layout field, and the widths. Items are pushed.
ErrCode layoutItems(StrDesc fields, LayoutItem* items, std::uint16_t& count, ReportLayout& out) {
    // At most 64 fields are taken, and further references are ignored. Empty items are skipped. A
    // failing reference returns its error, with the earlier items still pushed.
    count = 0;
    std::uint16_t n = fields.len ? ListCount(fields, ',') : 0;
    std::uint32_t L = 0;
    for (std::uint16_t i = 1; i <= n && count < 64; ++i) {
        StrDesc ref = StrTrim(ListItem(fields, ',', i));
        if (ref.len == 0) continue;
        FieldRef fr;
        if (ErrCode e = fieldRefer(ref, fr)) return e;
        FieldDef def = fieldDef(fr.file, fr.field);
        StrDesc mask = defaultMask(def.type, def.length);
        if (mask.isError()) return StrError(mask);
        items[count++] = LayoutItem{fieldName(fr.file, fr.field), mask, ref, def.type};
        // The line width is the mask lengths plus one separator per column after the first. Masks
        // of 10, 8 and 6 give 26.
        L += mask.len + (count > 1 ? 1 : 0);
    }
    out.lineWidth = static_cast<std::uint16_t>(L > 65535 ? 65535 : L);
    out.pageWidth = out.lineWidth;
    // Worked cases: a line of 26 gets page 40 and margin 7; a line of 150 gets page 233 and margin
    // 41; a line of 300 gets page 300 and margin 0.
    for (std::uint16_t w : kPageWidths)
        if (w >= out.lineWidth) {
            out.pageWidth = w;
            break;
        }
    out.margin = static_cast<std::uint16_t>((out.pageWidth - out.lineWidth) / 2);
    return err::OK;
}

// The layout line prefix: line number in 2, column in 3 characters.
StrDesc layoutPrefix(int line, int column) { return StrFormat(16, StrView("%2i%3i"), line, column); }

// The print layout text (pushed).
StrDesc layoutText(StrDesc title, const LayoutItem* items, std::uint16_t count, const ReportLayout& L) {
    StrMarkT m = StrMark();
    // The title is centred on the page, e.g. a 10-character title on a 40-wide page gets 15
    // blanks. A title wider than the page gets none.
    int blanks = (static_cast<int>(L.pageWidth) - static_cast<int>(title.len)) / 2;
    StrDesc text = StrConcatN({StrView(" 1  1Pg.\\  \\"), StrChar(kLayoutPageMark), StrView(" FN$TRIM(_DEVPAG)"), crlf(),
                               StrView(" 3  1"), StrRepeat(StrView(" "), blanks > 0 ? blanks : 0), title, crlf()});
    if (count) {
        // Columns are 1-based, so the first column starts just after the margin.
        int column = L.margin + 1;
        StrDesc heads{"", 0}, under{"", 0}, detail{"", 0}, refs{"", 0};
        for (std::uint16_t i = 0; i < count && !text.isError(); ++i) {
            const LayoutItem& it = items[i];
            std::uint16_t w = it.mask.len;
            // A name longer than its mask is cut, e.g. "Quantity" under a 5-wide mask becomes
            // "Quant". Numeric columns pad on the left and others on the right.
            StrDesc name = StrMid(it.name, 0, w);
            StrDesc pad = StrRepeat(StrView(" "), w - name.len);
            StrDesc head = typeIsNumeric(it.type) ? StrConcat(pad, name) : StrConcat(name, pad);
            heads = i ? StrConcatN({heads, StrView(" "), head}) : head;
            StrDesc run = StrRepeat(StrView("-"), w);
            under = i ? StrConcatN({under, StrView(" "), run}) : run;
            // Masks are joined by "|" while headings and underlines use a blank. Both are one
            // character wide, so all three lines stay aligned column by column.
            detail = i ? StrConcatN({detail, StrView("|"), it.mask}) : it.mask;
            refs = StrJoin(refs, StrView(","), it.ref);
            if (heads.isError() || under.isError() || detail.isError() || refs.isError()) text = StrErrorValue(err::OUTOFMEMORY);
        }
        text = StrConcatN({text, layoutPrefix(6, column), heads, crlf(), layoutPrefix(7, column), under, crlf(),
                           layoutPrefix(8, column), detail, StrRepeat(StrView(" "), L.margin),
                           StrChar(kLayoutFieldsMark), refs, crlf()});
    }
    return StrReturn(m, text);
}

// The error dialog for a failure of the creation; returns it.
ErrCode shown(ErrCode e) {
    // Only a failure is shown; the code is returned either way.
    if (e) ErrorShow(e);
    return e;
}

}  // namespace

StrDesc reportFilePath() {
    StrMarkT m = StrMark();
    StrDesc name = maskFormat(StrView(REPORT_MASK), AppPrefix());
    return StrReturn(m, FolderFile(name, folder::DATA));
}

StrDesc reportTitles(StrDesc file, std::uint16_t which) {
    StrMarkT m = StrMark();
    // A file or index section that cannot be loaded gives "".
    if (ParamLoad(file, SECTION_KIND, 0) == 65535) return StrReturn(m, StrView(""));
    StrDesc fd = StrConcatN({ParamGet(StrView("FD$"))});
    StrDesc hidden = StrConcatN({ParamGet(StrView("HIDDEN$"))});
    ParamDrop();
    // A request containing HIDDEN returns the hidden list. ALL, or an empty hidden list, returns
    // every title. Otherwise the result is the titles minus the hidden ones.
    if (which & reporttitles::HIDDEN) return StrReturn(m, hidden);
    if (which == reporttitles::ALL || hidden.len == 0) return StrReturn(m, fd);
    return StrReturn(m, ListMinus(fd, ',', hidden, ','));
}

// Each title becomes its 1-based position in the index. With index "'A','B','C'" and titles "C,A"
// the result is "3,1". An unknown title is reported with the index and the result is BADINPUTDATA.
StrDesc reportNumbers(StrDesc index, StrDesc titles) {
    if (index.isError()) return index;
    if (titles.isError()) return titles;
    StrMarkT m = StrMark();
    StrDesc out = StrView("");
    std::uint16_t n = titles.len ? ListCount(titles, ',') : 0;
    for (std::uint16_t i = 1; i <= n; ++i) {
        StrMarkT im = StrMark();
        StrDesc title = StrUnquote(StrTrim(ListItem(titles, ',', i)));
        if (title.len == 0) continue;
        std::uint16_t at = ListIndexOf(index, apostrophed(title), ',');
        if (at == 0) {
            ErrorReport(ctx::NONE, err::BADINPUTDATA, StrConcatN({title, crlf(), index}));
            return StrReturn(m, StrErrorValue(err::BADINPUTDATA));
        }
        StrDesc num = StrFormat(8, StrView("%u"), at);
        // Each pass keeps only the grown list, which drops that item's temporaries.
        out = StrReturn(im, StrJoin(out, StrView(","), num));
        if (out.isError()) return StrReturn(m, out);
    }
    return StrReturn(m, out);
}

// Trace for group "CUST", values "AMOUNT" and store "T": the result is
// "_n_=CUST;T(_n_)=T(_n_)+AMOUNT". Values "MAX(T(),AMOUNT)" become "T(_n_)=MAX(T(_n_),AMOUNT)".
// Values that already hold "=" are kept as they are.
StrDesc reportExpression(StrDesc group, StrDesc values, StrDesc store) {
    if (group.isError()) return group;
    if (values.isError()) return values;
    if (store.isError()) return store;
    StrMarkT m = StrMark();
    StrDesc G = StrTrim(group), V = StrTrim(values), S = StrTrim(store);
    if (StrFindChar(G, 0, '=', false) == STR_NPOS) G = StrConcat(StrView("_n_="), G);
    if (StrFindChar(V, 0, '=', false) == STR_NPOS) {
        bool had = StrFindText(V, StrView("()"), false) != STR_NPOS;
        if (had) V = StrReplaceAll(V, StrView("()"), StrView("(_n_)"), false);
        if (StrFindChar(V, 0, '=', false) == STR_NPOS) {
            StrDesc element = StrConcat(S, StrView("(_n_)"));
            // Without "()" the values accumulate into the group's element.
            V = had ? StrConcatN({element, StrView("="), V}) : StrConcatN({element, StrView("="), element, StrView("+"), V});
        }
    }
    return StrReturn(m, StrConcatN({G, StrView(";"), V}));
}

// Only the widths are wanted, so the items pushed by layoutItems are released again.
ErrCode reportLayout(StrDesc fields, ReportLayout& out) {
    StrMarkT m = StrMark();
    LayoutItem items[64];
    std::uint16_t count = 0;
    ErrCode e = layoutItems(fields, items, count, out);
    StrRelease(m);
    return e;
}

ErrCode writeSection(StrDesc file, std::uint16_t section, StrDesc lines) {
    if (file.isError()) return StrError(file);
    if (lines.isError()) return StrError(lines);
    StrMarkT m = StrMark();
    // Each item gets its number right-aligned in two columns and a blank, e.g. section 3 gives " 3
    // " and section 12 gives "12 ".
    StrDesc number = StrFormat(8, StrView("%u"), section);
    StrDesc prefix = StrFormat(8, StrView("%2s "), number);
    StrDesc queued = StrView("");
    std::uint16_t n = lines.len ? ListCount(lines, ':') : 0;
    for (std::uint16_t i = 1; i <= n && !queued.isError(); ++i) {
        StrDesc item = StrUnquote(StrTrim(ListItem(lines, ':', i)));
        if (item.len) queued = StrConcatN({queued, prefix, item, crlf()});
    }
    StrDesc temp = StrConcat(file, StrView(".new"));
    if (queued.isError() || temp.isError()) {
        ErrCode e = StrError(queued.isError() ? queued : temp);
        StrRelease(m);
        return e;
    }
    // Any leftover ".new" file is removed before it is written afresh.
    FileDelete(temp);
    std::uint16_t out = FileOpen(temp, fileflag::WRITE);
    if (out >= FILE_HANDLES) {
        StrRelease(m);
        return ErrorReport(ctx::Streams, err::FILEIO, file);
    }
    bool ok = true, written = false;
    // A file that does not exist yet gets just the new section. An existing file that cannot be
    // opened fails the whole rewrite.
    std::uint16_t in = FileAbsent(file) ? FILE_HANDLES : FileOpen(file, fileflag::READ | fileflag::READONLY);
    if (!FileAbsent(file) && in >= FILE_HANDLES) ok = false;
    int current = -1;
    // Lines before the first numbered line are copied as they are. The old lines of `section` are
    // dropped. The new lines go in just before the first line of a higher section, or at the end
    // when there is none.
    while (ok && in < FILE_HANDLES && !FileAtEnd(in)) {
        StrMarkT lm = StrMark();
        StrDesc line = FileReadValue(in, FILE_NONE, FILE_NONE);
        // A read error ends the copy early; the queued lines are still appended below.
        if (line.isError()) {
            StrRelease(lm);
            break;
        }
        int s = lineSection(line);
        if (s >= 0) current = s;
        if (current > section && !written) {
            ok = writeAll(out, queued);
            written = true;
        }
        if (ok && current != section) ok = writeAll(out, line) && writeAll(out, crlf());
        StrRelease(lm);
    }
    if (in < FILE_HANDLES) FileClose(in);
    if (ok && !written) ok = writeAll(out, queued);
    FileClose(out);
    // The original file is replaced only by this rename. On any failure the ".new" file is deleted
    // instead.
    if (ok) ok = FileRename(temp, file) == 0;
    if (!ok) {
        FileDelete(temp);
        StrRelease(m);
        return ErrorReport(ctx::Streams, err::FILEIO, file);
    }
    StrRelease(m);
    return err::OK;
}

ErrCode createReport(StrDesc file, const ReportSpec& spec, StrDesc printDoc, StrDesc layoutFields) {
    if (file.isError()) return shown(StrError(file));
    StrMarkT m = StrMark();
    auto fail = [&](ErrCode e) {
        StrRelease(m);
        return shown(e);
    };
    StrDesc title = StrTrim(spec.title);
    // An empty title is reported under the name FD$.
    if (title.len == 0) return fail(ErrorReport(ctx::NONE, err::BADINPUTDATA, StrView("FD$")));
    StrDesc fd = reportTitles(file, reporttitles::ALL);
    StrDesc hidden = reportTitles(file, reporttitles::HIDDEN);
    StrDesc quoted = apostrophed(title);
    if (fd.isError() || hidden.isError() || quoted.isError())
        return fail(StrError(fd.isError() ? fd : hidden.isError() ? hidden : quoted));
    // A title already in the index fails with FILEEXIST and the title.
    if (ListIndexOf(fd, quoted, ',')) return fail(ErrorReport(ctx::NONE, err::FILEEXIST, title));
    // The new report's section follows the existing ones, e.g. three titles give section 4.
    std::uint16_t number = static_cast<std::uint16_t>((fd.len ? ListCount(fd, ',') : 0) + 1);

    LayoutItem items[64];
    std::uint16_t count = 0;
    ReportLayout layout;
    // The layout fields are checked before anything is written, so a bad field reference leaves
    // the file untouched.
    if (ErrCode e = layoutItems(layoutFields.isError() ? StrView("") : layoutFields, items, count, layout)) return fail(e);

    bool multi = spec.flags & reportflag::MULTI;
    StrDesc answers = spec.answers.isError() ? StrView("") : spec.answers;
    // Answers are 1-based comma items: 1 the group (or, for MULTI, the titles of reports to load),
    // 2 the values, 3 the reset, 4 the condition, and 5 the store variable.
    auto answer = [&](std::uint16_t i) { return StrUnquote(StrTrim(ListItem(answers, ',', i))); };
    StrDesc table = tableName(spec.table);
    StrDesc tableCopy = StrConcatN({table});
    StrDesc loads{"", 0}, assigns{"", 0};
    if (multi) {
        // Each named report's section number is looked up, and its ASSIGN$ is gathered in the same
        // order. A missing section contributes "".
        loads = reportNumbers(fd, answer(1));
        if (loads.isError()) return fail(StrError(loads));
        std::uint16_t n = ListCount(loads, ',');
        for (std::uint16_t i = 1; i <= n; ++i) {
            bool found = false;
            StrDesc a = sectionValue(file, static_cast<std::uint16_t>(ListItemNumber(loads, ',', i)), "ASSIGN$", found);
            assigns = StrJoin(assigns, StrView(","), a);
            if (assigns.isError()) return fail(StrError(assigns));
        }
    }

    // Section 0: the index.
    StrDesc index = addLine(StrView(""), "FD$", StrJoin(fd, StrView(","), quoted));
    StrDesc newHidden = (spec.flags & reportflag::HIDDEN) ? StrJoin(hidden, StrView(","), quoted) : hidden;
    if (!newHidden.isError() && newHidden.len) index = addLine(index, "HIDDEN$", newHidden);
    if (index.isError()) return fail(StrError(index));
    // The index is written first, and then the definition section below.
    if (ErrCode e = writeSection(file, 0, index)) return fail(e);

    // Section N: the definition.
    StrDesc lines = addLine(StrView(""), "FD$", title);
    lines = addLine(lines, "ACBOUND$", spec.limits.isError() ? StrView("") : spec.limits);
    if (multi) {
        lines = addLine(lines, "LOAD$", loads);
        lines = addLine(lines, "FILEDEF$", tableCopy);
        lines = addLine(lines, "ASSIGN$", assigns);
    } else {
        // INDEX% is the number of the key that starts with keyField, or 0 when there is none.
        StrDesc key = StrFormat(8, StrView("%u"), keyOfField(spec.table, spec.keyField));
        lines = addLine(lines, "OPEN$", tableCopy);
        lines = addLine(lines, "INDEX%", key);
        lines = addLine(lines, "RESET$", answer(3));
        lines = addLine(lines, "RD_EXP$", reportExpression(answer(1), answer(2), answer(5)));
        lines = addLine(lines, "RD_COND$", answer(4));
        lines = addLine(lines, "ASSIGN$", answer(5));
    }
    if (lines.isError()) return fail(StrError(lines));
    if (ErrCode e = writeSection(file, number, lines)) return fail(e);

    if (!printDoc.isError() && printDoc.len) {
        StrDesc text = layoutText(title, items, count, layout);
        if (text.isError()) return fail(StrError(text));
        // A non-zero answer from FileStoreChecked is a failure, reported as FILEIO with the
        // document's name.
        if (FileStoreChecked(printDoc, FILE_NONE, text.ptr, text.len)) return fail(ErrorReport(ctx::Streams, err::FILEIO, printDoc));
    }
    StrRelease(m);
    return err::OK;
}

ErrCode runReport(StrDesc file, std::uint16_t number, ReportRunner runner) {
    if (file.isError()) return StrError(file);
    // Without a runner the report feature is reported as removed.
    if (!runner) return err::FEATUREREMOVED;
    StrMarkT m = StrMark();
    // The extra 16 characters hold the comma and the section number, which has at most five
    // digits.
    StrDesc args = StrFormat(static_cast<std::uint16_t>(file.len + 16), StrView("%s,%u"), file, number);
    ErrCode e = args.isError() ? StrError(args) : runner(args);
    StrRelease(m);
    // OUTOFDATA is shown to the user and returned. Other codes below 128 count as success, and
    // codes from 128 up are passed back.
    if (e == err::OUTOFDATA) return ErrorShow(e);
    return e >= 128 ? e : err::OK;
}

}  // namespace rt
