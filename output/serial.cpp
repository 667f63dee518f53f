/*
 * Keeps up to four open serial ports as file descriptors in g_slots, where -1 marks a free slot,
 * and for each slot the window whose timer polls it. SerialParse reads a device text,
 * SerialDevicePath maps it to a terminal path, and SerialOpen opens it without blocking, sets it
 * raw through configure and SerialTermios, and stores it in the first free slot. SerialWatch
 * starts a timer for a window, and SerialTick turns that timer's ticks into the action slot * 256
 * + 23 while FIONREAD reports waiting bytes. SerialClose stops the watch before closing the
 * descriptor.
 */
#include "output/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "core/errors.h"
#include "core/lists.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "lang/eval.h"
#include "platform/platform.h"

namespace rt {
namespace {

int g_slots[SERIAL_SLOTS] = {-1, -1, -1, -1};
platform::WinHandle g_watch[SERIAL_SLOTS] = {};  // the window told of input, 0: none

// The timer is killed only when a window is bound. Its identifier is SERIAL_TIMER_ID + slot, so
// slot 2 uses 7302.
void stopWatch(std::uint16_t slot) {
    if (g_watch[slot]) platform::backend().killTimer(g_watch[slot], SERIAL_TIMER_ID + slot);
    g_watch[slot] = 0;
}

constexpr ErrCode BAD_SETTINGS = 0xFFFF;

// Any rate not listed gives 0, which SerialTermios refuses: 9600 gives B9600, while 14400 gives 0.
speed_t speedOf(std::int32_t baud) {
    switch (baud) {
        case 50: return B50;
        case 75: return B75;
        case 110: return B110;
        case 134: return B134;
        case 150: return B150;
        case 200: return B200;
        case 300: return B300;
        case 600: return B600;
        case 1200: return B1200;
        case 1800: return B1800;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        case 230400: return B230400;
        default: return 0;
    }
}

// Applies the settings to an open descriptor; false when the port refuses them.
bool configure(int fd, const SerialSettings& s) {
    termios t{};
    // Starts from the port's current settings, so fields that SerialTermios does not touch keep
    // their values.
    if (tcgetattr(fd, &t) != 0) return false;
    if (!SerialTermios(s, t)) return false;
    if (tcsetattr(fd, TCSANOW, &t) != 0) return false;
    // DTR on, RTS off; a device without modem lines (a pseudo-terminal) has nothing to set.
    int dtr = TIOCM_DTR, rts = TIOCM_RTS;
    (void)ioctl(fd, TIOCMBIS, &dtr);
    (void)ioctl(fd, TIOCMBIC, &rts);
    // Purges whatever was queued in either direction before the new settings took effect.
    tcflush(fd, TCIOFLUSH);
    return true;
}

}  // namespace

bool SerialTermios(const SerialSettings& s, termios& t) {
    cfmakeraw(&t);
    speed_t speed = speedOf(s.baud);
    if (speed == 0 || cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0) return false;
    // Every framing bit is cleared before the requested ones are set, so bits left from the port's
    // previous mode cannot mix in.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    switch (s.dataBits) {
        case 5: t.c_cflag |= CS5; break;
        case 6: t.c_cflag |= CS6; break;
        case 7: t.c_cflag |= CS7; break;
        case 8: t.c_cflag |= CS8; break;
        default: return false;
    }
    switch (s.parity) {
        case 'E': t.c_cflag |= PARENB; break;
        case 'O': t.c_cflag |= PARENB | PARODD; break;
        // Mark and space parity use CMSPAR: with PARODD the parity bit is always 1, and without it
        // always 0.
        case 'M': t.c_cflag |= PARENB | PARODD | CMSPAR; break;
        case 'S': t.c_cflag |= PARENB | CMSPAR; break;
        case 'N': break;
        default: return false;
    }
    if (s.parity != 'N') t.c_iflag |= INPCK;
    if (s.stopBits == 2) t.c_cflag |= CSTOPB;
    // CLOCAL ignores the modem status lines, and CREAD turns the receiver on.
    t.c_cflag |= CREAD | CLOCAL;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    // VMIN 0 and VTIME 0 make read return at once with whatever is queued, possibly nothing.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return true;
}

ErrCode SerialParse(StrDesc text, SerialSettings& out) {
    if (text.isError()) return StrError(text);
    std::string_view v = text.view();
    // Everything up to the first ':' is the port. "COM1:9600,N,8,1" gives the port "COM1:" and the
    // settings "9600,N,8,1".
    std::size_t colon = v.find(':');
    if (colon == std::string_view::npos) return BAD_SETTINGS;
    out = SerialSettings{};
    out.port = StrMake(text.ptr, colon + 1);
    StrDesc settings = StrMake(text.ptr + colon + 1, v.size() - colon - 1);
    if (StrTrim(settings).len == 0) return BAD_SETTINGS;
    StrMarkT mark = StrMark();
    out.baud = ListItemNumber(settings, ',', 1);
    StrDesc parity = StrTrim(ListItem(settings, ',', 2));
    StrDesc data = StrTrim(ListItem(settings, ',', 3));
    StrDesc stop = StrTrim(ListItem(settings, ',', 4));
    // Only the first character of each field counts: "even" gives E, "7x" gives 7 data bits, and
    // any stop field not starting with '2' gives 1. A data digit outside 5-8 passes here and is
    // refused later by SerialTermios.
    char p = parity.len ? CharUpper(parity[0]) : 'N';
    out.dataBits = data.len && data[0] >= '0' && data[0] <= '9' ? data[0] - '0' : 8;
    out.stopBits = stop.len && stop[0] == '2' ? 2 : 1;
    StrRelease(mark);
    if (std::string_view("EMNOS").find(p) == std::string_view::npos || p == '\0') return BAD_SETTINGS;
    out.parity = p;
    return 0;
}

StrDesc SerialDevicePath(StrDesc port) {
    if (port.isError()) return port;
    std::string_view v = port.view();
    if (!v.empty() && v.back() == ':') v.remove_suffix(1);
    StrMarkT mark = StrMark();
    // Every name is first tried as a variable: "COM1:" evaluates COM1$, and a non-blank value,
    // trimmed, becomes the path.
    StrDesc named = evalText(StrConcat(StrView(v), StrView("$")));
    if (!named.isError() && StrTrim(named).len > 0) return StrReturn(mark, StrTrim(named));
    StrRelease(mark);
    // The digit is lowered by one character, so COM1 gives /dev/ttyS0 and COM9 gives /dev/ttyS8.
    if (v.size() == 4 && (v.substr(0, 3) == "COM" || v.substr(0, 3) == "com") && v[3] >= '1' && v[3] <= '9')
        return StrConcat(StrView("/dev/ttyS"), StrChar(static_cast<char>(v[3] - 1)));
    return StrConcat(StrView(v), StrView(""));
}

std::uint16_t SerialOpen(StrDesc text, bool /*overlapped*/) {
    SerialSettings s;
    ErrCode e = SerialParse(text, s);
    // The detail names the device text that could not be opened.
    if (e) return ErrorDetail(e, text);
    std::uint16_t slot = 0;
    while (slot < SERIAL_SLOTS && g_slots[slot] >= 0) ++slot;
    if (slot == SERIAL_SLOTS) return ErrorDetail(err::DEVICETIMEOUT, s.port);
    StrMarkT mark = StrMark();
    StrDesc path = SerialDevicePath(s.port);
    const char* cpath = StrTerminated(path);
    // With O_NONBLOCK, writes return EAGAIN instead of blocking, and SerialWrite's deadline loop
    // relies on that. O_NOCTTY keeps the port from becoming the controlling terminal.
    int fd = cpath ? ::open(cpath, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
    StrRelease(mark);
    if (fd < 0) return ErrorDetail(err::DEVICETIMEOUT, s.port);
    (void)ioctl(fd, TIOCEXCL);
    if (!configure(fd, s)) {
        ::close(fd);
        // The descriptor is closed before any slot is recorded, so a refused configuration leaves
        // the slot free.
        return ErrorDetail(BAD_SETTINGS, text);
    }
    g_slots[slot] = fd;
    return slot;
}

ErrCode SerialWrite(std::uint16_t slot, StrDesc bytes) {
    if (bytes.isError()) return StrError(bytes);
    int fd = SerialDescriptor(slot);
    if (fd < 0) return err::BADFILENUMBER;
    using clock = std::chrono::steady_clock;
    // The deadline is fixed once for the whole write, not for each write call: 50 bytes must all
    // go out within 200 ms.
    const auto deadline = clock::now() + std::chrono::milliseconds(100 + 2 * bytes.len);
    std::size_t done = 0;
    while (done < bytes.len) {
        ssize_t n = ::write(fd, bytes.ptr + done, bytes.len - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // EAGAIN, EWOULDBLOCK and EINTR lead to a wait for room and another try. Any other error
        // fails at once.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return err::DEVICEIOERROR;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) return err::DEVICEIOERROR;
        // Waits until the port can take bytes or the time left runs out. The loop then writes
        // again and checks the deadline.
        pollfd p{fd, POLLOUT, 0};
        (void)::poll(&p, 1, static_cast<int>(left));
    }
    return 0;
}

void SerialClose(std::uint16_t slot) {
    if (slot >= SERIAL_SLOTS || g_slots[slot] < 0) return;
    // The watch is stopped first, so no timer keeps ticking for a descriptor that is closed.
    stopWatch(slot);
    ::close(g_slots[slot]);
    g_slots[slot] = -1;
}

void SerialCloseAll() {
    for (std::uint16_t i = 0; i < SERIAL_SLOTS; ++i) SerialClose(i);
}

int SerialDescriptor(std::uint16_t slot) { return slot < SERIAL_SLOTS ? g_slots[slot] : -1; }

ErrCode SerialWatch(platform::WinHandle window, std::uint16_t slot) {
    if (SerialDescriptor(slot) < 0) return err::BADFILENUMBER;
    // Any earlier timer is killed first, so the watch moves to the new window instead of ticking
    // twice. A window of 0 just stops it.
    stopWatch(slot);
    g_watch[slot] = window;
    if (window) platform::backend().startTimer(window, SERIAL_TIMER_ID + slot, SERIAL_WATCH_MS);
    return 0;
}

std::int32_t SerialWaiting(std::uint16_t slot) {
    const int fd = SerialDescriptor(slot);
    int n = 0;
    // FIONREAD reports the bytes queued for reading without consuming them.
    if (fd < 0 || ::ioctl(fd, FIONREAD, &n) != 0) return -1;
    return n;
}

bool SerialTick(const platform::Event& ev, std::uint16_t& action, std::int32_t& waiting) {
    if (ev.kind != platform::EventKind::Timer || ev.id < SERIAL_TIMER_ID || ev.id >= SERIAL_TIMER_ID + SERIAL_SLOTS)
        return false;
    const auto slot = static_cast<std::uint16_t>(ev.id - SERIAL_TIMER_ID);
    // A tick from a window other than the one bound to the slot is ignored.
    if (g_watch[slot] != ev.window) return false;
    waiting = SerialWaiting(slot);
    if (waiting <= 0) return false;
    // Slot 1 with bytes waiting gives 1 * 256 + 23 = 279.
    action = static_cast<std::uint16_t>(slot * 256 + SERIAL_ACTION);
    return true;
}

}  // namespace rt
