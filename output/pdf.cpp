// PDF documents of the output devices (see pdf.h). The library's handles
// stay in this file: each slot owns its document through Document, which
// frees it whatever way the slot is released.
#include "output/pdf.h"

#include <hpdf.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/envstr.h"
#include "core/environ.h"
#include "core/errors.h"
#include "core/osname.h"
#include "core/paths.h"
#include "core/strarea.h"
#include "core/strstack.h"
#include "shell/viewers.h"

namespace rt {

namespace {

constexpr const char* PDF_FONT = "Courier";
constexpr const char* PDF_ENCODING = "CP1252";

struct DocumentFree {
    void operator()(HPDF_Doc doc) const { HPDF_Free(doc); }
};
// The library's document (a pointer to its own struct), freed on release.
using Document = std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, DocumentFree>;

struct Slot {
    bool busy = false;
    Document document;
    HPDF_Page page = nullptr;
    bool textOpen = false;  // a text object is open on the page
    HPDF_Font font = nullptr;
    double fontSize = PDF_FONT_SIZE;
    std::array<char, PDF_PENDING_CHARS> pendingLine{};
    std::uint16_t pendingLen = 0;
    PdfPosition last;
    // The picture loaded for this document and the file it came from: each
    // page draws the same image object.
    HPDF_Image picture = nullptr;
    std::string picturePath;
};

std::array<Slot, PDF_SLOTS> slots;

Slot* slotOf(std::uint16_t n) {
    if (n < 1 || n > PDF_SLOTS || !slots[n - 1].busy) return nullptr;
    return &slots[n - 1];
}

// Library errors are not trapped: a failed call is forgotten so that the
// document stays usable for the calls after it.
void forgetError(Slot& s) {
    if (HPDF_GetError(s.document.get()) != HPDF_OK) HPDF_ResetError(s.document.get());
}

void setFontSize(Slot& s, double size) {
    s.fontSize = size;
    if (s.page && s.font) HPDF_Page_SetFontAndSize(s.page, s.font, static_cast<HPDF_REAL>(size));
    forgetError(s);
}

// The font size a control character selects, 0 for other characters.
double sizeFor(char c) {
    switch (c) {
    case PDF_SMALL: return 6;
    case PDF_SMALL_OFF: return 10;
    case PDF_LARGE: return 14;
    case PDF_LARGE_OFF: return 10;
    default: return 0;
    }
}

// The operating-system name of the page picture in `out`; 164 with the name
// searched as error detail when no such file exists.
ErrCode findPicture(std::string& out) {
    StrMarkT m = StrMark();
    StrDesc chosen = AreaGet(area::WORK, area::WORK_PDFHEAD);
    StrDesc name = chosen.len ? chosen : StrView(PDF_HEADER_PICTURE);
    StrDesc path = FileSearch(EnvGet(envstr::DOCPATH), name);
    ErrCode rc = err::OK;
    char osName[OSNAME_BYTES];
    if (path.isError() || path.len == 0 || FileSystemName(path, osName, sizeof osName) != err::OK) {
        rc = ErrorDetail(err::FILENOTFOUND, name);
    } else {
        out = osName;
    }
    StrRelease(m);
    return rc;
}

// Ends the page that is open, adds a page with the picture at its top and
// opens its text object at the first line, at the normal font size.
ErrCode startPage(Slot& s) {
    HPDF_Doc doc = s.document.get();
    if (s.textOpen) HPDF_Page_EndText(s.page);
    s.textOpen = false;
    forgetError(s);
    s.page = HPDF_AddPage(doc);
    forgetError(s);
    std::string path;
    if (ErrCode rc = findPicture(path)) return rc;
    if (!s.picture || path != s.picturePath) {
        s.picture = HPDF_LoadPngImageFromFile(doc, path.c_str());
        s.picturePath = path;
        forgetError(s);
    }
    HPDF_REAL height = HPDF_Page_GetHeight(s.page);
    if (s.picture) {
        HPDF_REAL w = static_cast<HPDF_REAL>(HPDF_Image_GetWidth(s.picture));
        HPDF_REAL h = static_cast<HPDF_REAL>(HPDF_Image_GetHeight(s.picture));
        HPDF_Page_DrawImage(s.page, s.picture, 0, height - h, w, h);
    }
    HPDF_Page_BeginText(s.page);
    HPDF_Page_MoveTextPos(s.page, static_cast<HPDF_REAL>(PDF_TEXT_LEFT), height - static_cast<HPDF_REAL>(PDF_TEXT_TOP));
    s.textOpen = true;
    s.font = HPDF_GetFont(doc, PDF_FONT, PDF_ENCODING);
    forgetError(s);
    setFontSize(s, PDF_FONT_SIZE);
    return err::OK;
}

bool before(PdfPosition a, PdfPosition b) {
    return a.line < b.line || (a.line == b.line && a.column < b.column);
}

bool isBlank(char c) { return c == ' '; }

// Shows the waiting text and `piece` as one line (trimmed on the right),
// applies a control character ending it, and moves to the next line.
void showLine(Slot& s, std::string_view piece) {
    std::string line(s.pendingLine.data(), s.pendingLen);
    line.append(piece);
    while (!line.empty() && isBlank(line.back())) line.pop_back();
    double next = 0;
    if (!line.empty() && sizeFor(line.back()) != 0) {
        next = sizeFor(line.back());
        line.pop_back();
    }
    // The library takes NUL-terminated text: a NUL byte ends the line there.
    HPDF_Page_ShowText(s.page, line.c_str());
    forgetError(s);
    if (next != 0) setFontSize(s, next);
    HPDF_Page_MoveTextPos(s.page, 0, -static_cast<HPDF_REAL>(PDF_LINE_ADVANCE));
    forgetError(s);
    s.pendingLen = 0;
}

void release(Slot& s) {
    s = Slot{};  // frees the document
}

}  // namespace

ErrCode PdfOpen(PdfPosition pos, std::uint16_t& slot) {
    slot = 0;
    std::uint16_t n = 0;
    while (n < PDF_SLOTS && slots[n].busy) ++n;
    if (n == PDF_SLOTS) return err::OUTOFMEMORY;
    Slot& s = slots[n];
    s = Slot{};
    s.document.reset(HPDF_New(nullptr, nullptr));
    if (!s.document) return err::OUTOFMEMORY;
    s.busy = true;
    HPDF_SetCompressionMode(s.document.get(), HPDF_COMP_ALL);
    forgetError(s);
    if (ErrCode rc = startPage(s)) {
        release(s);
        return rc;
    }
    s.last = pos;
    slot = static_cast<std::uint16_t>(n + 1);
    return err::OK;
}

ErrCode PdfWrite(std::uint16_t slot, PdfPosition pos, StrDesc text) {
    Slot* sp = slotOf(slot);
    if (!sp) return err::BADINPUTDATA;
    Slot& s = *sp;
    if (text.isError()) return StrError(text);
    std::string t(text.view());

    // Separator lines of a report with its own picture print empty.
    if (AreaGet(area::WORK, area::WORK_PDFHEAD).len && t.find('=') != std::string::npos) {
        std::string kept;
        for (char c : t)
            if (c != '=') kept += c;
        t = kept;
        std::size_t crlf = t.find("\r\n");
        std::string_view head = std::string_view(t).substr(0, crlf);
        if (head.find_first_not_of(' ') == std::string_view::npos) t.erase(0, head.size());
    }
    if (!t.empty() && sizeFor(t.front()) != 0) {
        setFontSize(s, sizeFor(t.front()));
        t.erase(0, 1);
    }
    if (before(pos, s.last)) {
        if (ErrCode rc = startPage(s)) return rc;
    }
    s.last = pos;

    std::string_view rest(t);
    for (;;) {
        std::size_t crlf = rest.find("\r\n");
        if (crlf == std::string_view::npos) {
            if (s.pendingLen + rest.size() > PDF_PENDING_CHARS) return err::STRCONCATERR;
            std::memcpy(s.pendingLine.data() + s.pendingLen, rest.data(), rest.size());
            s.pendingLen = static_cast<std::uint16_t>(s.pendingLen + rest.size());
            return err::OK;
        }
        showLine(s, rest.substr(0, crlf));
        rest.remove_prefix(crlf + 2);
        if (rest.empty()) return err::OK;
    }
}

ErrCode PdfClose(std::uint16_t slot, StrDesc fileName, bool view) {
    Slot* sp = slotOf(slot);
    if (!sp) return err::BADINPUTDATA;
    Slot& s = *sp;
    if (s.textOpen) HPDF_Page_EndText(s.page);
    s.textOpen = false;
    forgetError(s);
    char osName[OSNAME_BYTES];
    ErrCode rc = FileSystemName(fileName, osName, sizeof osName);
    if (rc == err::OK && HPDF_SaveToFile(s.document.get(), osName) != HPDF_OK) rc = err::FILEIO;
    release(s);
    AreaSet(area::WORK, area::WORK_PDFHEAD, StrView(""));
    if (rc == err::OK && view) {
        StrMarkT m = StrMark();
        openWithViewer(viewer::PDF, fileName);
        StrRelease(m);
    }
    return rc;
}

ErrCode PdfSetPagePicture(StrDesc fileName) {
    if (fileName.isError()) return StrError(fileName);
    return AreaSet(area::WORK, area::WORK_PDFHEAD, fileName);
}

StrDesc PdfPagePicture() { return AreaGet(area::WORK, area::WORK_PDFHEAD); }

bool PdfSlotBusy(std::uint16_t slot) { return slotOf(slot) != nullptr; }

}  // namespace rt
