/*
 * Runs record-maintenance windows over a screen definition bound to a main data file, and the
 * confirmation routines those windows and entry screens use. CaptureTask creates a modal window.
 * CaptureOpen loads the screen, opens OPEN$'s file sets, runs SET$ item 1 and reads the first
 * record. The record buttons then reach CaptureCommand, which dispatches to the move, new, reload,
 * find, save and delete helpers; each sets IER, refreshes every field and writes the status line.
 * Shared state is the status text (g_status), the routine number per screen window (g_routine) and
 * g_routineDepth, which is nonzero while captureClose runs a routine. MantAutoTask builds a
 * "$MANT" screen from a table's catalogue and runs it through CaptureTask with routine 4.
 */
#include "screens/capture.h"

#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/lists.h"
#include "core/messages.h"
#include "core/strarea.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "data/dictionary.h"
#include "data/record.h"
#include "data/sqlconn.h"
#include "data/sqlmulti.h"
#include "datafile/datafile.h"
#include "datafile/filesets.h"
#include "datafile/relations.h"
#include "datafile/verbs.h"
#include "lang/eval.h"
#include "lang/params.h"
#include "lang/varstore.h"
#include "platform/platform.h"
#include "screens/accept.h"
#include "screens/actions.h"
#include "screens/fieldstore.h"
#include "screens/keys.h"
#include "screens/screenfile.h"
#include "screens/screenopts.h"
#include "screens/screentasks.h"
#include "screens/screenwin.h"
#include "shell/replay.h"
#include "shell/tasks.h"
#include "shell/winstack.h"

namespace rt {

namespace {

// Optional start and stop hooks, replaced as a whole by CaptureScannerSet; start runs at the end
// of CaptureOpen and stop during CaptureTask's cleanup, each only when set.
CaptureScannerHooks g_scanner;

// Options read here that the shared parameter list does not name.
constexpr std::uint8_t kSteps = 98, kPrcName = 99;
// Commands of the key maps' list.
constexpr std::uint16_t CMD_NEW = 1, CMD_TOP = 2, CMD_PRV = 3, CMD_RLD = 4, CMD_NXT = 5, CMD_BOT = 6, CMD_FND = 7,
                        CMD_SVE = 8, CMD_INS = 9, CMD_DEL = 10;
// saveRoutine saves only on this action, and the other routines inside a window act only on it;
// any other action gets the cancelled result.
constexpr std::uint16_t kConfirmAction = 25;  // the closeHandler's action on confirmation
// The record buttons: message 0028's captions in order, with their commands.
constexpr std::uint16_t kButtonCommands[] = {CMD_NEW, CMD_TOP, CMD_PRV, CMD_NXT, CMD_BOT, CMD_FND, CMD_SVE, CMD_DEL};
// Eight buttons; CMD_RLD and CMD_INS have no button and reach CaptureCommand only by other means.
constexpr int kButtonCount = sizeof(kButtonCommands) / sizeof(kButtonCommands[0]);
constexpr const char* kAutoScreen = "$MANT";  // screen-file name of the screens MantAuto builds
// MantAutoTask caps the shown width of numeric inputs at this value; the stored length is kept.
constexpr std::uint16_t kNumberWidth = 12;    // widest number input of a MantAuto screen

// Per screen window: the confirmation routine chosen for it.
std::uint16_t g_routine[SCREENWINS_MAX] = {};
// Raised and lowered around each routine call in captureClose. routineOption, confirming,
// closeResult and saveRoutine read it to tell a capture window (nonzero) from an entry screen
// (zero).
int g_routineDepth = 0;
// Not NUL-terminated: g_statusLen holds its length, at most 128 bytes.
char g_status[128];
std::uint16_t g_statusLen = 0;

platform::WindowSystem& ws() { return platform::backend(); }

// A null window gives a null screen, so callers test only the result.
Screen* screenOf(ScreenWindow* w) { return w ? ScreenAt(w->screen) : nullptr; }

// Both command handling and the record buttons depend on this test: the window needs a main file
// and must not carry the plain flag.
bool isCapture(const ScreenWindow* w) { return w && w->mainFile && !(w->flags & SWFLAG_PLAIN); }

// Item n of a message's ","-list (a view, "" when absent).
StrDesc msgItem(const char* code, std::uint16_t n) { return ListItem(MsgText(StrView(code)), ',', n); }

// The status line: kept for CaptureStatusText and shown in the window.
void setStatus(ScreenWindow& w, StrDesc text) {
    // An error text clears the status line rather than failing.
    if (text.isError()) text = StrView("");
    // Longer texts are cut to the buffer; a 200-byte text keeps its first 128 bytes.
    g_statusLen = static_cast<std::uint16_t>(text.len < sizeof g_status ? text.len : sizeof g_status);
    if (g_statusLen) std::memcpy(g_status, text.ptr, g_statusLen);
    // The label is written only when it exists, so this also works before createCaptureControls
    // has run or with no window at all.
    if (w.window && ws().hasControl(w.window, CAPTURE_STATUS_ID))
        ws().setText(w.window, CAPTURE_STATUS_ID, std::string_view(g_status, g_statusLen));
}
void setStatusMsg(ScreenWindow& w, const char* code, std::uint16_t item) {
    // The message item lives only in this scope; setStatus copies it into g_status before the
    // scope ends.
    StrScope scope;
    setStatus(w, StrTrim(msgItem(code, item)));
}

// Every field refreshed from the record and the calculated fields (request 6).
ErrCode refreshAll(ScreenWindow& w) {
    Screen* s = screenOf(&w);
    if (!s) return err::SCREENSTRUCTERR;
    // The main file is made current so the FILEVALUE refreshes read its record.
    if (w.mainFile) setCurrentFile(w.mainFile);
    constexpr std::uint16_t request = storereq::FILEVALUE | storereq::ASSIGN;
    // Stops at the first failing field: the fields after it keep their old values and the error is
    // returned.
    for (std::uint16_t n = 1; n <= s->count; ++n)
        if (ErrCode e = ScreenFieldRefresh(request, n)) return e;
    return 0;
}

// Item `n` of SET$ (its only item stands for item 2 too), pushed.
StrDesc setItem(const Screen& s, std::uint16_t n) {
    // SET$ comes from the screen's options, trimmed and unquoted; an empty or unreadable SET$
    // gives "" for every item.
    StrDesc set = StrUnquote(StrTrim(RefText(s.options, s.set)));
    if (set.isError() || set.len == 0) return StrView("");
    std::uint16_t count = ListCount(set, ',');
    // With SET$ = "A=1", items 1 and 2 both give "A=1"; with "A=1,B=2", item 2 gives "B=2".
    return StrTrim(ListItem(set, ',', count == 1 ? 1 : n));
}

// The SQL transaction is abandoned (a failed save).
void rollback() {
    // Only an open transaction (AUX_TRANSACTION set) is rolled back, and the flag is cleared
    // afterwards.
    if (!sysTest(SysVar::AUXSTAT, AUX_TRANSACTION)) return;
    StrScope scope;
    run(StrView("ROLLBACK;"));
    sysFlag(SysVar::AUXSTAT, AUX_TRANSACTION, false);
}

// The relational-update entries of the main file (RELOPT%).
StrDesc reloptOf(const Screen& s) { return StrUnquote(StrTrim(RefText(s.options, s.relopt))); }

void focusCurrent(ScreenWindow& w) {
    // Input controls are numbered INPUT_ID_BASE plus the field number.
    int id = INPUT_ID_BASE + w.currentField;
    if (w.window && ws().hasControl(w.window, id)) {
        ws().setFocus(w.window, id);
        ws().selectAll(w.window, id);
    }
}

// The status of a read shown on the status line: 2 (and 1 for a move) at
// an end of the file, 1 or 2 of a find as a key not found.
void readStatus(ScreenWindow& w, std::uint16_t st, bool find) {
    // Statuses other than 0 and 3 choose between the two messages by the find flag alone.
    if (st == 0) setStatus(w, StrView(""));
    else if (st == 3) setStatusMsg(w, "0027", 8);  // New
    else if (find) setStatusMsg(w, "0023", 1);     // Key not Found
    else setStatusMsg(w, "0023", 2);                // End of file
}

// A record changed on the screen and not saved is given up only when the
// user agrees (message 0018); true when it is kept.
bool keepChanges(ScreenWindow& w) {
    // An unchanged record is given up without a question; an answer of 1 to 0018 gives up the
    // changes.
    if (!recordChanged(w.mainFile)) return false;
    StrScope scope;
    return MsgAsk(MsgText(StrView("0018"))) != 1;
}

// TOP, BOT, NXT, PRV: at either end the record read before stays.
ErrCode moveRecord(ScreenWindow& w, std::uint16_t verb) {
    // The record is copied first and pushed, so it outlives the read and can be put back.
    std::uint16_t f = w.mainFile;
    DataFileCtrl* c = controlBlock(f);
    StrMarkT m = StrMark();
    StrDesc before = recordCopy(f, copy::BOTH);
    if (ErrCode e = before.isError() ? StrError(before) : StrPush(before)) {
        StrRelease(m);
        return e;
    }
    before = StrTop();
    std::uint16_t previous = c->lastStatus;
    // A move starts from the record as it was read, not from what was typed over it.
    if ((verb == CMD_NXT || verb == CMD_PRV) && previous <= 1) copyRecord(f, 2);
    // Command numbers index kVerbs from 1, so kVerbs[verb - 1] is the read verb of that command.
    std::uint16_t st = readStep(f, kVerbs[verb - 1].code, StrView(""));
    sysSet(SysVar::IER, static_cast<std::int16_t>(st));
    // Statuses of 128 and above are errors and are returned as they are, leaving the screen
    // unrefreshed.
    if (st >= 128) {
        StrRelease(m);
        return st;
    }
    // At an end of file the copy and the earlier lastStatus are put back, so the screen still
    // shows the record it had and a later SVE still rewrites it.
    if (st == 1 || st == 2) {
        setRecordCopy(f, copy::BOTH, before);
        c->lastStatus = previous;
    }
    StrRelease(m);
    readStatus(w, st, false);
    return refreshAll(w);
}

ErrCode newRecord(ScreenWindow& w) {
    // SET$ item 2 is evaluated after the cleared record is shown, then every field is refreshed
    // again. Its errors below 128 are overwritten by that refresh's result.
    std::uint16_t st = readStep(w.mainFile, kVerbs[CMD_NEW - 1].code, StrView(""));
    sysSet(SysVar::IER, static_cast<std::int16_t>(st));
    ErrCode e = refreshAll(w);
    if (e) return e;
    Screen* s = screenOf(&w);
    StrScope scope;
    StrDesc item = setItem(*s, 2);
    if (item.len) {
        e = evalErrors(item);
        if (e >= 128) return e;
        e = refreshAll(w);
    }
    readStatus(w, st, false);
    return e;
}

ErrCode reloadRecord(ScreenWindow& w) {
    std::uint16_t f = w.mainFile;
    // When nothing was read (lastStatus above 1), a reload becomes NEW.
    if (controlBlock(f)->lastStatus > 1) return newRecord(w);
    copyRecord(f, 2);
    std::uint16_t st = readStep(f, kVerbs[CMD_RLD - 1].code, StrView(""));
    sysSet(SysVar::IER, static_cast<std::int16_t>(st));
    if (st >= 128) return st;
    // A failed reload is shown as Key not Found, not as End of file.
    readStatus(w, st, true);
    return refreshAll(w);
}

// FND: the key fields' values on the screen (the working record's current
// key); a shorter text finds the first key that begins with it. Not found:
// the record is cleared with the key fields kept, ready for entry.
ErrCode findRecord(ScreenWindow& w) {
    std::uint16_t f = w.mainFile;
    DataFileCtrl* c = controlBlock(f);
    StrMarkT m = StrMark();
    // The current key's value from the working record, that is, what was typed into the key
    // fields.
    StrDesc text = StrTrim(keyValue(f, c->currentKey, copy::WORKING), kBlankTab, 2);
    if (text.isError()) {
        ErrCode e = StrError(text);
        StrRelease(m);
        return e;
    }
    if (text.len == 0) {
        StrRelease(m);
        setStatusMsg(w, "0023", 5);  // Bad Key
        return 0;
    }
    std::uint16_t flags = findflag::FILLKEY;
    // For a 10-character key, a typed "AB" (length 2) adds ATORAFTER; a full 10-character text is
    // looked up as it stands.
    if (text.len < keyLength(f, c->currentKey, 0)) flags |= findflag::ATORAFTER;
    std::uint16_t st = findKey(f, c->currentKey, text, flags);
    // The key text is released right after the lookup, which is its last use.
    StrRelease(m);
    sysSet(SysVar::IER, static_cast<std::int16_t>(st));
    if (st >= 128) return st;
    readStatus(w, st, true);
    return refreshAll(w);
}

// SVE and INS: a record that was read is rewritten, unless its key 1 value
// was changed on the screen; a new record, or one whose key was changed, is
// inserted (an existing key is refused). With the relational updates of
// RELOPT%, inside one transaction.
ErrCode saveRecordOf(ScreenWindow& w) {
    std::uint16_t f = w.mainFile;
    DataFileCtrl* c = controlBlock(f);
    Screen* s = screenOf(&w);
    StrMarkT m = StrMark();
    StrDesc key = keyValue(f, 1, copy::WORKING);
    StrDesc asRead = keyValue(f, 1, copy::ASREAD);
    if (key.isError() || asRead.isError()) {
        ErrCode e = StrError(key.isError() ? key : asRead);
        StrRelease(m);
        return e;
    }
    // A blank key 1 is refused both on the status line and through ErrorReport.
    if (StrTrim(key).len == 0) {
        setStatusMsg(w, "0023", 5);  // Bad Key
        ErrCode e = ErrorReport(ctx::NONE, err::BADINPUTDATA, StrTrim(msgItem("0023", 5)));
        StrRelease(m);
        return e;
    }
    // A rewrite needs a successful last read (status 0 or 1) and an unchanged key 1. Reading "A01"
    // and typing "A02" makes this an insert, so the record read stays and KEYTEST refuses "A02" if
    // it exists.
    bool wasRead = c->lastStatus <= 1 && key.view() == asRead.view();
    std::uint16_t flags = saveflag::KEYTEST | (wasRead ? saveflag::REWRITE : saveflag::INSERT);
    StrDesc entries = reloptOf(*s);
    // Each step runs only after the one before succeeds; any failure rolls the open transaction
    // back.
    ErrCode e = beginTransaction();
    if (!e) e = saveWithRelations(flags, f, entries, StrView(""));
    if (!e) e = endTransaction();
    else rollback();
    StrRelease(m);
    // A result of 5 is reported as Repeated Key.
    if (e == 5) {
        setStatusMsg(w, "0023", 6);  // Repeated Key
        StrScope scope;
        return ErrorReport(ctx::NONE, err::DATAEXIST, StrTrim(msgItem("0023", 6)));
    }
    // Results below 122 become BADINPUTDATA; 122 and above pass through as they are.
    if (e) return e < 122 ? err::BADINPUTDATA : e;
    // After a save the record counts as read, so the next SVE rewrites it instead of inserting.
    c->lastStatus = 0;
    sysSet(SysVar::IER, 0);
    e = refreshAll(w);
    setStatusMsg(w, "0027", 7);  // Data saved
    return e;
}

// DEL: after the question, the record as read is deleted (with the before
// pass of RELOPT%'s relational updates, in a transaction); the next record
// is shown, else the last one, else a cleared record.
ErrCode deleteRecordOf(ScreenWindow& w) {
    std::uint16_t f = w.mainFile;
    DataFileCtrl* c = controlBlock(f);
    Screen* s = screenOf(&w);
    // Only a record that was read (status 0 or 1) can be deleted.
    if (c->lastStatus > 1) {
        setStatusMsg(w, "0023", 1);  // Key not Found: nothing was read
        return 0;
    }
    {
        StrScope scope;
        // Any answer to 0025 other than 1 leaves the record in place and reports no error.
        if (MsgAsk(MsgText(StrView("0025"))) != 1) return 0;
    }
    StrMarkT m = StrMark();
    ErrCode e = beginTransaction();
    if (!e) e = saveWithRelations(saveflag::DELETE, f, reloptOf(*s), StrView(""));
    if (!e) e = endTransaction();
    else rollback();
    StrRelease(m);
    if (e) return e < 122 ? err::BADINPUTDATA : e;
    // After the delete the next record is read; at the end of the file the previous one is read
    // instead.
    std::uint16_t st = readStep(f, kVerbs[CMD_NXT - 1].code, StrView(""));
    if (st == 1 || st == 2) st = readStep(f, kVerbs[CMD_PRV - 1].code, StrView(""));  // after 2: the last record
    sysSet(SysVar::IER, static_cast<std::int16_t>(st));
    if (st >= 128) return st;
    e = refreshAll(w);
    // Status 0 shows 0026 item 3; any other status below 128 shows End of file.
    setStatus(w, st == 0 ? StrTrim(msgItem("0026", 3)) : StrTrim(msgItem("0023", 2)));
    return e;
}

// The window's closeHandler: the routine chosen for the window.
ErrCode captureClose(std::uint16_t action) {
    // The index of the current screen window selects the routine stored for it by CaptureTask.
    std::int16_t index = ScreenWindowCurrentIndex();
    ScreenWindow* w = ScreenWindowCurrent();
    Screen* s = screenOf(w);
    ConfirmRoutine fn = index >= 0 ? ConfirmRoutineGet(g_routine[index]) : nullptr;
    // With no routine or no screen, the window just closes: 4 for the close box, ACT_CLOSE
    // otherwise.
    if (!fn || !s) return action == scract::CLOSE_BOX ? 4 : ACT_CLOSE;
    // The depth is raised around the call so that the routine takes its options from this window's
    // screen and returns window closing results.
    ++g_routineDepth;
    StrMarkT m = StrMark();
    // The routine gets the window's field values as one string of the screen's total length.
    ErrCode r = fn(action, StrMake(w->values, s->totalLength), StrView(""), 0);
    StrRelease(m);
    --g_routineDepth;
    return r;
}

// The routine's option: the capture window's screen option, or for an
// entry screen the parameter set's (pushed).
StrDesc routineOption(std::uint8_t code) {
    // Inside a window the option comes from its screen. On an entry screen it is the parameter
    // set's value, evaluated, with an empty or failed value giving "".
    if (g_routineDepth) {
        Screen* s = screenOf(ScreenWindowCurrent());
        return s ? ScreenOptionText(s->options, code) : StrView("");
    }
    StrDesc v = paramValue(code);
    return v.isError() || v.len == 0 ? StrView("") : evalParam(v);
}

// The closing result of a routine that did nothing on cancellation.
ErrCode cancelled(std::uint16_t action) { return action == scract::CLOSE_BOX ? 4 : ACT_CLOSE; }
// An entry screen always confirms; inside a window only kConfirmAction does.
bool confirming(std::uint16_t action) { return !g_routineDepth || action == kConfirmAction; }

// Errors of 122 and above pass through. Any other result closes a window (ACT_CLOSE) or gives 0 on
// an entry screen.
ErrCode closeResult(ErrCode e) { return e >= 122 ? e : (g_routineDepth ? ACT_CLOSE : 0); }

ErrCode saveRoutine(std::uint16_t action, StrDesc, StrDesc, ErrCode) {
    // On an entry screen this routine does nothing and reports success.
    if (!g_routineDepth) return 0;  // an entry screen has no record
    if (action != kConfirmAction) return cancelled(action);
    ScreenWindow* w = ScreenWindowCurrent();
    // A window without a main file, or with the plain flag, closes without saving.
    if (!isCapture(w)) return ACT_CLOSE;
    return closeResult(saveRecordOf(*w));
}

// The task line is the kind, a space and the arguments: kind "Report" with args "D,P" runs "Report
// D,P".
ErrCode taskWith(const char* kind, StrDesc args) {
    StrScope scope;
    StrDesc line = StrConcatN({StrView(kind), StrView(" "), args});
    return line.isError() ? StrError(line) : TaskRun(line);
}

ErrCode printRoutine(std::uint16_t action, StrDesc, StrDesc, ErrCode) {
    if (!confirming(action)) return cancelled(action);
    StrScope scope;
    // DOCNAME and DEVICE are read through routineOption, so the window's screen options or the
    // entry screen's parameter set supply them.
    StrDesc doc = routineOption(param::DOCNAME);
    // Device options given as a list become one device text.
    StrDesc device = StrReplaceAll(routineOption(param::DEVICE), StrView(","), StrView(" /"), true);
    if (doc.isError() || device.isError()) return StrError(doc.isError() ? doc : device);
    // The task line is the device, a comma and the document name.
    return closeResult(taskWith("Report", StrConcatN({device, StrView(","), doc})));
}

ErrCode scriptRoutine(std::uint16_t action, StrDesc, StrDesc, ErrCode) {
    if (!confirming(action)) return cancelled(action);
    StrScope scope;
    // The PRC name option is run as a PrcExec task.
    StrDesc prc = routineOption(kPrcName);
    if (prc.isError()) return StrError(prc);
    return closeResult(taskWith("PrcExec", prc));
}

// Runs the ';'-separated steps option as tasks, one per item.
ErrCode stepsRoutine(std::uint16_t action, StrDesc, StrDesc, ErrCode) {
    if (!confirming(action)) return cancelled(action);
    StrScope scope;
    StrDesc steps = routineOption(kSteps);
    if (steps.isError()) return StrError(steps);
    std::uint16_t count = steps.len ? ListCount(steps, ';') : 0;
    ErrCode e = 0;
    // The loop stops after the first result of 122 or above. Empty items are skipped, so "X; ;Y"
    // runs X and then Y.
    for (std::uint16_t i = 1; i <= count && e < 122; ++i) {
        StrMarkT m = StrMark();
        StrDesc line = StrTrim(ListItem(steps, ';', i));
        if (line.len) e = TaskRun(line);
        StrRelease(m);
    }
    return closeResult(e);
}

// The routine number of a screen's options (0: none).
std::uint16_t chooseRoutine(StrDesc options) {
    // An ACCEPT_PRC of 1 to 255 wins; otherwise the first option set, in this order, chooses the
    // routine: steps 7, PRC name 6, DOCNAME 5, PARM_FILE 4, and none gives 0.
    std::int32_t n = ScreenOptionInt(options, param::ACCEPT_PRC, 0);
    if (n > 0 && n < 256) return static_cast<std::uint16_t>(n);
    StrScope scope;
    auto set = [&](std::uint8_t code) { return StrTrim(ScreenOptionRaw(options, code)).len != 0; };
    if (set(kSteps)) return 7;
    if (set(kPrcName)) return 6;
    if (set(param::DOCNAME)) return 5;
    if (set(param::PARM_FILE)) return 4;
    return 0;
}

// The record buttons in the top margin and the status line on the "Ok" row.
ErrCode createCaptureControls(ScreenWindow& w, std::uint16_t columns, std::uint16_t rows) {
    // A window system without a window (CaptureTask tolerated a control error) gets no controls,
    // and this is not an error.
    if (!w.window) return 0;
    StrScope scope;
    platform::Size cell = CellSize();
    const ScreenLayout& layout = LayoutCurrent();
    StrDesc captions = MsgText(StrView("0028"));
    int total = 0;
    // The total counts each caption untrimmed plus 2 cells; the widths below use the trimmed
    // caption.
    for (int i = 1; i <= kButtonCount; ++i) total += ListItem(captions, ',', static_cast<std::uint16_t>(i)).len + 2;
    int room = (columns + layout.left) * cell.width - 2;
    int x = 1;
    for (int i = 0; i < kButtonCount; ++i) {
        StrDesc text = StrTrim(ListItem(captions, ',', static_cast<std::uint16_t>(i + 1)));
        int width = (text.len + 2) * cell.width;
        // When the bar does not fit, each width shrinks by the same ratio. With 60 cells of 8
        // pixels (480) and 400 pixels of room, a 10-cell button's 80 pixels become 66.
        if (total * cell.width > room) width = width * room / (total * cell.width);
        platform::ControlSpec b;
        b.kind = platform::ControlKind::Button;
        b.id = CAPTURE_COMMAND_BASE + kButtonCommands[i];
        b.text = text.str();
        // Buttons sit in the top row, 1 pixel in from their slot on each side.
        b.rect = {x, 1, width - 2, cell.height - 2};
        b.style = platform::style::NoTabStop;
        if (!ws().createControl(w.window, b)) return err::WINCONTROLERROR;
        x += width;
    }
    platform::ControlSpec status;
    status.kind = platform::ControlKind::Label;
    status.id = CAPTURE_STATUS_ID;
    // The status label is centred half a cell above the row just below the fields plus the
    // layout's extra rows; it is clamped to 0.
    int y = CellY(rows + layout.extra) - cell.height / 2;
    // The label leaves 16 columns free on its right, or is one cell wide when the window has 16
    // columns or fewer.
    int width = columns > 16 ? (columns - 16) * cell.width : cell.width;
    status.rect = {CellX(1), y > 0 ? y : 0, width, cell.height};
    if (!ws().createControl(w.window, status)) return err::WINCONTROLERROR;
    return 0;
}

// Step 4 of the opening: the main file's record.
ErrCode readFirst(ScreenWindow& w, Screen& s) {
    std::uint16_t f = w.mainFile;
    DataFileCtrl* c = controlBlock(f);
    // A main file with no control block is reported as out of bounds, with "MantDlg" as the
    // context text.
    if (!c) return ErrorReport(ctx::NONE, err::FILEOUTBOUND, StrView("MantDlg"));
    if (ErrCode e = fileReady(f)) return e;
    setCurrentFile(f);
    // The window's index number selects the current key only when that key exists.
    if (w.indexNumber >= 1 && w.indexNumber <= keyCount(f)) c->currentKey = w.indexNumber;
    // A file whose last status is not 0 opens on a new record; otherwise it opens on its first
    // record.
    std::uint16_t request = c->lastStatus != 0 ? kVerbs[CMD_NEW - 1].code : kVerbs[CMD_TOP - 1].code;
    endTransaction();
    StrMarkT m = StrMark();
    // The SAVED option is evaluated before the read; results of 122 and above abort the opening.
    StrDesc saved = StrUnquote(StrTrim(ScreenOptionRaw(s.options, param::SAVED)));
    if (saved.len) {
        ErrCode e = evalErrors(saved);
        if (e >= 122) {
            StrRelease(m);
            return e;
        }
    }
    // The key prefix: IK$(1)'s items, each evaluated as text.
    StrDesc ik = StrUnquote(StrTrim(ScreenOptionRaw(s.options, scrparam::IK1)));
    StrDesc prefix = StrView("");
    std::uint16_t items = ik.len ? ListCount(ik, ',') : 0;
    for (std::uint16_t i = 1; i <= items; ++i) {
        StrDesc v = evalText(StrTrim(ListItem(ik, ',', i)));
        if (v.isError()) {
            ErrCode e = StrError(v);
            StrRelease(m);
            return e;
        }
        prefix = StrConcat(prefix, v);
    }
    if (prefix.isError()) {
        ErrCode e = StrError(prefix);
        StrRelease(m);
        return e;
    }
    // The prefix is pushed so it survives the marks released after each read below.
    if (StrPush(prefix)) {
        StrRelease(m);
        return err::OUTOFMEMORY;
    }
    prefix = StrTop();
    std::uint16_t st = 0;
    // Reads until key 1 begins with the prefix. A key shorter than the prefix, or an unreadable
    // key, counts as a mismatch.
    for (std::uint32_t reads = 0;; ++reads) {
        StrMarkT rm = StrMark();
        st = readStep(f, request, StrView(""));
        bool passOver = false;
        if (st == 0 && prefix.len) {
            StrDesc k1 = keyValue(f, 1, copy::WORKING);
            passOver = k1.isError() || k1.len < prefix.len || std::memcmp(k1.ptr, prefix.ptr, prefix.len) != 0;
        }
        StrRelease(rm);
        if (!passOver) break;
        // With key 1 current, a mismatch after the first read ends the search with a cleared
        // record and status 2; under other keys the reading goes on.
        if (reads > 0 && c->currentKey == 1) {
            clearRecord(f);
            st = 2;
            c->lastStatus = 2;
            break;
        }
        // Once this request is used, the NEW check below no longer holds.
        request = 0x10;  // on from the current key
    }
    sysSet(SysVar::IER, static_cast<std::int16_t>(st));
    ErrCode e = 0;
    // SET$ item 2 runs only when the opening read stayed NEW; its errors below 128 are ignored.
    if (request == kVerbs[CMD_NEW - 1].code && st < 122) {
        StrDesc item = setItem(s, 2);
        if (item.len) {
            e = evalErrors(item);
            if (e < 128) e = 0;
        }
    }
    StrRelease(m);
    if (e) return e;
    readStatus(w, st, false);
    // Statuses of 122 to 127 are shown on the status line but do not fail the opening.
    return st >= 128 ? st : 0;
}

}  // namespace

// A view of the status buffer, valid until the next status change.
StrDesc CaptureStatusText() { return StrMake(g_status, g_statusLen); }

bool CaptureRoutineActive() { return g_routineDepth > 0; }

// Argument items: 1 is "file;registered name", 2 the screen number, 3 and 4 columns and rows, 5
// the main file, 8 pending text, 10 a temporary WMAXROW. On failure the screen window is closed
// and win is NO_SCREENWIN again.
ErrCode CaptureOpen(StrDesc args, std::uint16_t flags, platform::WinHandle window, std::int16_t& win,
                    std::uint16_t& columns, std::uint16_t& rows, bool& setOpened) {
    win = NO_SCREENWIN;
    setOpened = false;
    StrMarkT m = StrMark();
    StrDesc item1 = StrTrim(ListItem(args, ',', 1));
    StrDesc file = StrTrim(ListItem(item1, ';', 1));
    StrDesc regName = StrTrim(ListItem(item1, ';', 2));
    std::int32_t number = ListItemNumber(args, ',', 2);
    std::int32_t main = ListItemNumber(args, ',', 5);
    // A main file outside 1 to tableCount becomes 0, and the screen's own main file is then used.
    std::uint16_t mainFile = static_cast<std::uint16_t>(main > 0 && main <= tableCount() ? main : 0);
    StrDesc pending = StrTrim(ListItem(args, ',', 8));
    std::int16_t oldMaxRow = sysGet(SysVar::WMAXROW);
    // WMAXROW is overridden only while the screen loads and is restored near the end of this
    // function.
    if (ListCount(args, ',') >= 10) sysSet(SysVar::WMAXROW, static_cast<std::int16_t>(ListItemNumber(args, ',', 10)));

    std::int16_t screen = NO_SCREEN;
    ErrCode e = ScreenFromFile(file, static_cast<std::uint16_t>(number > 0 ? number : 0), screen, nullptr, mainFile,
                               regName);
    Screen* s = ScreenAt(screen);
    if (!e && !s) e = err::SCREENSTRUCTERR;
    if (!e) {
        if (!mainFile) mainFile = s->mainFile;
        // The INDEX option (default 1) selects the window's key; values of 0 or below become 1.
        std::int32_t index = ScreenOptionInt(s->options, param::INDEX, 1);
        e = ScreenWindowOpen(window, mainFile, static_cast<std::uint16_t>(index > 0 ? index : 1), pending, win);
    }
    ScreenWindow* w = ScreenWindowAt(win);
    if (!e) {
        ScreenWindowGeometry(*s, columns, rows);
        std::int32_t c = ListItemNumber(args, ',', 3), r = ListItemNumber(args, ',', 4);
        // Values from 1 to 999 override the geometry the screen computed.
        if (c > 0 && c < 1000) columns = static_cast<std::uint16_t>(c);
        if (r > 0 && r < 1000) rows = static_cast<std::uint16_t>(r);
        w->columns = columns;
        e = ScreenDrawLabels(*w);
        if (!e) e = ScreenSetWin(flags & capflag::NOINPUTS);
    }
    // The data files: OPEN$'s entries ("file;...") with the main file last.
    if (!e && (flags & capflag::OPENFILES)) {
        StrDesc open = StrUnquote(StrTrim(ScreenOptionRaw(s->options, param::OPEN)));
        StrDesc list = StrView("");
        std::uint16_t count = open.len ? ListCount(open, ',') : 0;
        std::int32_t last = 0;
        for (std::uint16_t i = 1; i <= count; ++i) {
            StrDesc entry = StrTrim(ListItem(StrTrim(ListItem(open, ',', i)), ';', 1));
            if (entry.len == 0) continue;
            last = StrToInt(entry);
            list = list.len ? StrConcatN({list, StrView(","), entry}) : entry;
        }
        // The main file is added unless it was already the last entry. OPEN$ "3;x,5" with main
        // file 2 gives "3,5,2"; with main file 5 it gives "3,5".
        if (mainFile && last != mainFile) {
            StrDesc mf = StrFormat(16, StrView("%i"), static_cast<int>(mainFile));
            list = list.len ? StrConcatN({list, StrView(","), mf}) : mf;
        }
        if (list.isError()) {
            e = StrError(list);
        } else if (list.len) {
            std::uint16_t before = AreaCount(area::FILESETS);
            std::uint16_t st = selectFileSet(list);
            // A file set counts as opened only when the FILESETS area grew, and only then is it
            // restored later.
            setOpened = AreaCount(area::FILESETS) > before;
            sysSet(SysVar::IER, static_cast<std::int16_t>(st));
            if (st >= 128) {
                if (setOpened) selectFileSet(StrView("RESTORE"));
                setOpened = false;
                e = st;
            }
        }
    }
    // SET$ item 1: SCRBACK=var loads the saved values, anything else runs.
    if (!e) {
        StrDesc item = setItem(*s, 1);
        // The test ignores case and needs text after "SCRBACK=".
        if (item.len > 8 && StrUpper(StrMid(item, 0, 8)).view() == "SCRBACK=") {
            StrDesc v = evalText(StrTrim(StrMid(item, 8)));
            if (v.isError()) {
                e = StrError(v);
            } else {
                // The saved values are padded with spaces and cut to the screen's length: with
                // length 10, "ABC" becomes "ABC" followed by 7 spaces.
                std::memset(w->savedValues, ' ', s->totalLength);
                std::memcpy(w->savedValues, v.ptr, v.len < s->totalLength ? v.len : s->totalLength);
                w->savedLoaded = true;
            }
        } else if (item.len) {
            e = evalErrors(item);
            // Errors of SET$ item 1 below 128 are ignored.
            if (e < 128) e = 0;
        }
    }
    // FILEMAINT reads the first record, but REFRESH takes precedence and only refreshes from the
    // current record.
    if (!e && mainFile && (flags & capflag::FILEMAINT) && !(flags & capflag::REFRESH)) e = readFirst(*w, *s);
    if (!e && (flags & capflag::REFRESH)) e = refreshAll(*w);
    if (!e && g_scanner.start) {
        ErrCode started = g_scanner.start();
        // A start hook that reports FEATUREREMOVED does not fail the opening.
        if (started >= 122 && started != err::FEATUREREMOVED) e = started;
    }
    sysSet(SysVar::WMAXROW, oldMaxRow);
    // Only errors of 122 and above undo the opening; lower results are returned with the window
    // kept.
    if (e >= 122 && win != NO_SCREENWIN) {
        if (setOpened) selectFileSet(StrView("RESTORE"));
        setOpened = false;
        if (w) w->window = 0;  // the caller owns the window
        ScreenWindowClose(win);
        win = NO_SCREENWIN;
    }
    StrRelease(m);
    return e;
}

void CaptureScannerSet(const CaptureScannerHooks& hooks) { g_scanner = hooks; }

ErrCode CaptureTask(StrDesc args, std::uint16_t flags, std::uint16_t routine) {
    std::uint16_t n = args.isError() || args.len == 0 ? 0 : ListCount(args, ',');
    // Fewer than 4 items, or item 7 equal to 8, goes to AcceptTask instead.
    if (n < 4 || ListItemNumber(args, ',', 7) == 8) return AcceptTask(args, routine);
    // Without caller flags, item 7 supplies them (1 to 65535), else capflag::DEFAULT.
    if (!flags) {
        std::int32_t f7 = ListItemNumber(args, ',', 7);
        flags = static_cast<std::uint16_t>(f7 > 0 && f7 < 65536 ? f7 : capflag::DEFAULT);
    }
    StrMarkT m = StrMark();
    platform::WinHandle prevTop = WinTop();
    ScreenLayout layout = ScreenGeometryGet();
    // The layout override holds for the opening only and is cleared on every exit path.
    layout.left = 0;
    layout.top = 1;
    layout.extra = 2;
    LayoutOverrideSet(layout);
    WinOpenSpec open;
    open.kind = winkind::MANTDLG;
    open.title = StrTrim(msgItem("0022", (flags & capflag::FILEMAINT) ? 1 : 2));
    open.proc = ScreenWinProc;
    platform::WinHandle h = 0;
    ErrCode e = WinCreate(open, h);
    // A control error still goes on, with no window handle; without a replay line that ends as
    // USERCANCELED.
    if (e && e != err::WINCONTROLERROR) {
        LayoutOverrideClear();
        StrRelease(m);
        return e;
    }
    if (e) h = 0;
    std::int16_t win = NO_SCREENWIN;
    std::uint16_t columns = 25, rows = 1;
    bool setOpened = false;
    e = CaptureOpen(args, flags, h, win, columns, rows, setOpened);
    ScreenWindow* w = ScreenWindowAt(win);
    Screen* s = screenOf(w);
    if (!e && !s) e = err::SCREENSTRUCTERR;
    std::uint16_t number = 0;
    if (!e) {
        // Routine 255 means that the screen's options choose the routine.
        number = routine != 255 ? routine : chooseRoutine(s->options);
        // An unregistered routine number is reported against ACCEPT_PRC.
        if (!ConfirmRoutineGet(number)) {
            StrScope scope;
            e = ErrorReport(ctx::NONE, err::BADINPUTDATA, paramName(param::ACCEPT_PRC));
        } else if (number == 4) {
            StrScope scope;
            StrDesc parm = ScreenOptionText(s->options, param::PARM_FILE);
            if (parm.isError()) e = StrError(parm);
            else if (parm.len) e = evalFile(parm, false);
            if (e < 122) e = 0;
        }
    }
    if (!e) {
        // The routine is stored under the window's index for captureClose, and cleared when the
        // window closes.
        g_routine[win] = number;
        ScreenActionSet(ScreenDefaultAction, nullptr, captureClose);
        e = ScreenWindowFinish(*w, columns, rows);
        if (!e && isCapture(w)) e = createCaptureControls(*w, columns, rows);
        if (!e) e = refreshAll(*w);
        if (!e && isCapture(w)) {
            // The opening read's status stays on the status line.
            if (w->window) ws().setText(w->window, CAPTURE_STATUS_ID, std::string_view(g_status, g_statusLen));
        }
    }
    LayoutOverrideClear();
    // LASTKEY is set to OTHER before the window is answered.
    sysSet(SysVar::LASTKEY, lkey::OTHER);

    ErrCode result = e;
    if (!e) {
        bool answered = false;
        // A replay line answers the window without showing it, and is then confirmed as if by the
        // user.
        if (ReplayActive()) {
            StrMarkT lm = StrMark();
            StrDesc line;
            if (ReplayLine(line) == 0) {
                answered = true;
                ScreenWindowSelect(win);
                result = ScreenReplayLine(line);
                if (!result) {
                    ErrCode c = ScreenConfirm();
                    result = c >= 122 ? c : 0;
                }
            }
            StrRelease(lm);
        }
        // Only errors of 122 and above from the modal loop are returned; every other ending gives
        // 0.
        if (!answered && h) {
            WinPush(h, win);
            ws().showWindow(h, true);
            ScreenWindowSelect(win);
            w = ScreenWindowAt(win);
            focusCurrent(*w);
            WinModalRun(h);
            // The window is looked up again and null-checked after the loop.
            w = ScreenWindowAt(win);
            result = w && w->result >= 122 ? w->result : 0;
        } else if (!answered) {
            result = err::USERCANCELED;  // nobody can answer
        }
    }
    w = ScreenWindowAt(win);
    // The handle is taken from the screen window before closing it, so it is closed only once.
    if (w && w->window) {
        platform::WinHandle still = w->window;
        w->window = 0;
        WinClose(still);
    } else if (h && win == NO_SCREENWIN) {
        WinClose(h);
    }
    if (win != NO_SCREENWIN) {
        g_routine[win] = 0;
        ScreenWindowClose(win);
    }
    if (g_scanner.stop) g_scanner.stop();
    if (setOpened) selectFileSet(StrView("RESTORE"));
    LayoutOverrideClear();
    // The window that was on top before is enabled and activated again.
    if (prevTop) {
        ws().setEnabled(prevTop, true);
        ws().activate(prevTop);
    }
    StrRelease(m);
    return result;
}

ErrCode MantAutoTask(StrDesc args) {
    StrMarkT m = StrMark();
    // Item 1 is the table number; outside 1 to tableCount the arguments are reported as out of
    // bounds.
    std::int32_t t = ListItemNumber(args, ',', 1);
    if (t < 1 || t > tableCount()) {
        ErrCode e = ErrorReport(ctx::NONE, err::FILEOUTBOUND, args.isError() ? StrView("") : args);
        StrRelease(m);
        return e;
    }
    std::uint16_t table = static_cast<std::uint16_t>(t);
    std::uint16_t count = fieldCount(table);
    if (count > SCREEN_MAX_FIELDS) count = SCREEN_MAX_FIELDS;
    if (count == 0) {
        ErrCode e = ErrorReport(ctx::NONE, err::BADINPUTDATA, tableName(table));
        StrRelease(m);
        return e;
    }
    // Key 1's fields first, then the others in column order.
    std::uint16_t order[SCREEN_MAX_FIELDS];
    std::uint16_t used = 0;
    bool taken[SCREEN_MAX_FIELDS + 1] = {};
    KeyFieldList keys;
    // Positions are deduplicated and those out of range are skipped. With 5 fields and key 1 on
    // fields 3 and 1, the order is 3, 1, 2, 4, 5.
    if (keyFields(table, 1, keys) == 0)
        for (std::uint16_t i = 0; i < keys.count; ++i) {
            std::uint16_t p = keys.positions[i];
            if (p >= 1 && p <= count && !taken[p]) {
                taken[p] = true;
                order[used++] = p;
            }
        }
    for (std::uint16_t p = 1; p <= count; ++p)
        if (!taken[p]) order[used++] = p;

    // Inputs start two columns after the longest field name: a longest name of 8 puts them at
    // column 10.
    std::uint16_t labelWidth = 1;
    for (std::uint16_t p = 1; p <= count; ++p) {
        std::uint16_t len = fieldName(table, p).len;
        if (len > labelWidth) labelWidth = len;
    }
    std::uint16_t inputColumn = static_cast<std::uint16_t>(labelWidth + 2);
    std::uint16_t layoutColumns = ScreenGeometryGet().columns;
    // The window starts 25 columns wide and widens to the button bar, which is 1 plus each trimmed
    // caption plus 2.
    std::uint16_t columns = 25;
    // Room for the record buttons.
    {
        StrScope scope;
        StrDesc captions = MsgText(StrView("0028"));
        std::uint16_t bar = 1;
        for (std::uint16_t i = 1; i <= ListCount(captions, ','); ++i)
            bar = static_cast<std::uint16_t>(bar + StrTrim(ListItem(captions, ',', i)).len + 2);
        if (bar > columns) columns = bar;
    }

    // One screen per table, named "$MANT,<table>"; one found by that name is reused instead of
    // being built.
    StrDesc name = StrFormat(64, StrView("%s,%i"), StrView(kAutoScreen), static_cast<int>(table));
    ErrCode e = name.isError() ? StrError(name) : 0;
    std::int16_t screen = e ? NO_SCREEN : ScreenFind(name);
    bool built = false;
    if (!e && screen == NO_SCREEN) {
        ParsedSpec p;
        e = ScreenParseAlloc(count, p);
        std::string labels, noEdit;
        for (std::uint16_t i = 0; i < count && !e; ++i) {
            std::uint16_t pos = order[i];
            FieldDef def = fieldDef(table, pos);
            StrDesc label = fieldName(table, pos);
            ScreenField& f = p.fields[i];
            // Each field gets its own row in key-first order, and all inputs share one column.
            f.number = static_cast<std::uint16_t>(i + 1);
            f.row = static_cast<std::uint16_t>(i + 1);
            f.column = inputColumn;
            f.file = static_cast<std::uint8_t>(table);
            f.fileField = pos;
            f.type = def.type;
            f.storeLength = f.editLength = f.width = def.length ? def.length : 1;
            if (!def.length) {
                // A column the record holds nothing of (a type of no length): shown only.
                StrScope scope;
                StrDesc fd = FieldDefaultName(f.number, f.type);
                noEdit.append(noEdit.empty() ? "" : ",").append(fd.ptr, fd.len);
            }
            // Dates are stored in 8 characters and edited and shown in 10.
            if (f.type == 'D') {
                f.storeLength = 8;
                f.editLength = f.width = 10;  // shown with the century
            } else if (isNumericType(f.type) && f.width > kNumberWidth) {
                f.width = kNumberWidth;  // the catalogue gives binary precisions (32 for an integer)
            }
            f.labelRow = static_cast<std::int16_t>(f.row);
            // Labels end one column before the input: input column 10 and "NAME" (4) give label
            // column 5.
            f.labelColumn = static_cast<std::int16_t>(inputColumn - 1 - label.len);
            // The label is an offset and length into the labels string built next to it.
            f.label = TextRef{static_cast<std::uint16_t>(labels.size()), label.len};
            labels.append(label.ptr, label.len);
            // The window widens to the widest input's right edge plus one, capped at 999 columns.
            std::uint32_t right = static_cast<std::uint32_t>(inputColumn) + f.width + 1;
            if (right > columns) columns = static_cast<std::uint16_t>(right < 1000 ? right : 999);
        }
        if (!e) {
            e = StrPush(StrMake(labels.data(), static_cast<std::uint16_t>(labels.size())));
            if (!e) p.labels = StrTop();
            p.labelColumn = labelWidth;
            p.options = StrView("");
            if (!noEdit.empty()) {
                // Fields of no length are listed in NOEDIT$ by their default names.
                std::string options = "NOEDIT$=\"" + noEdit + "\"";
                e = StrPush(StrMake(options.data(), static_cast<std::uint16_t>(options.size())));
                if (!e) p.options = StrTop();
            }
        }
        if (!e) e = ScreenBuild(p, name, 0, layoutColumns, screen, table);
        ScreenParseFree(p);
        built = !e;
    } else if (!e) {
        // A reused screen's widths come from its own first `count` fields.
        for (std::uint16_t i = 0; i < count; ++i) {
            std::uint32_t right = static_cast<std::uint32_t>(inputColumn) + ScreenAt(screen)->fields[i].width + 1;
            if (right > columns) columns = static_cast<std::uint16_t>(right < 1000 ? right : 999);
        }
    }
    // The window never exceeds the layout's columns.
    if (columns > layoutColumns) columns = layoutColumns;
    if (!e) {
        // Items for CaptureTask: file "$MANT", screen number and main file both the table, the
        // columns, one row per field, and item 7 as 0 so the given flags apply. Routine 4 saves on
        // confirmation.
        StrDesc line = StrFormat(128, StrView("%s,%i,%i,%i,%i,0,0"), StrView(kAutoScreen), static_cast<int>(table),
                                 static_cast<int>(columns), static_cast<int>(count), static_cast<int>(table));
        e = line.isError() ? StrError(line)
                           : CaptureTask(line, capflag::DEFAULT | capflag::FILEMAINT, 4);
    }
    // A screen no window took is not kept.
    if (built) {
        // A screen built here is released again once no window uses it.
        std::int16_t again = ScreenFind(name);
        if (Screen* s = ScreenAt(again); s && s->useCount == 0) ScreenRelease(again);
    }
    StrRelease(m);
    return e;
}

ErrCode CaptureCommand(std::uint16_t command) {
    ScreenWindow* w = ScreenWindowCurrent();
    // Windows that are not capture windows, and commands outside 1 to 10, are ignored without
    // error.
    if (!isCapture(w) || command < CMD_NEW || command > CMD_DEL) return 0;
    if (!controlBlock(w->mainFile)) return err::FILEOUTBOUND;
    if (ErrCode e = fileReady(w->mainFile)) return e;
    setCurrentFile(w->mainFile);
    // What was typed in the current input counts (a function key does not store it).
    if (ErrCode e = ScreenFieldFromInput(w->currentField)) return e;
    // Only commands that leave the record ask about unsaved changes; FND, SVE, INS and DEL use
    // what is on the screen.
    bool leaves = command == CMD_NEW || command == CMD_TOP || command == CMD_PRV || command == CMD_RLD ||
                  command == CMD_NXT || command == CMD_BOT;
    if (leaves && keepChanges(*w)) {
        focusCurrent(*w);
        return 0;
    }
    ErrCode e = 0;
    switch (command) {
        case CMD_NEW: e = newRecord(*w); break;
        case CMD_TOP:
        case CMD_PRV:
        case CMD_NXT:
        case CMD_BOT: e = moveRecord(*w, command); break;
        case CMD_RLD: e = reloadRecord(*w); break;
        case CMD_FND: e = findRecord(*w); break;
        case CMD_SVE:
        case CMD_INS: e = saveRecordOf(*w); break;
        case CMD_DEL: e = deleteRecordOf(*w); break;
        default: break;
    }
    // The current window is looked up again and null-checked before its input is focused.
    w = ScreenWindowCurrent();
    if (w) focusCurrent(*w);
    return e;
}

// These numbers are those that chooseRoutine returns and the ones CaptureTask looks up through
// ConfirmRoutineGet.
void CaptureRoutinesRegister() {
    ConfirmRoutineSet(4, saveRoutine);
    ConfirmRoutineSet(5, printRoutine);
    ConfirmRoutineSet(6, scriptRoutine);
    ConfirmRoutineSet(7, stepsRoutine);
}

}  // namespace rt
