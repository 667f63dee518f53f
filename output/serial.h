// Serial ports: up to four open at once, each in a slot 0-3.
//
// A serial device text is the port name ending in ":" followed by baud rate,
// parity letter, data bits and stop bits separated by "," ("COM1:9600,N,8,1").
// COMn: is the terminal device /dev/ttyS(n-1) unless the variable COMn$ names
// another device.
#pragma once
#include <termios.h>

#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"
#include "platform/ui.h"

namespace rt {

constexpr std::uint16_t SERIAL_SLOTS = 4;

struct SerialSettings {
    StrDesc port;            // up to and including ":"
    std::int32_t baud = 0;
    char parity = 'N';       // one of "EMNOS"
    std::int32_t dataBits = 8;
    std::int32_t stopBits = 1;
};

// Reads a serial device text. 0, or 0xFFFF for a text without ":", without
// settings or with a parity letter outside "EMNOS".
ErrCode SerialParse(StrDesc text, SerialSettings& out);

// Turns terminal settings `t` into those of `s`: raw bytes, speed, data
// bits, parity (checked on input), stop bits, receiver on, modem lines and
// flow control off, reads returning at once. false for a speed or data bits
// a terminal does not have, or a parity letter outside "EMNOS".
bool SerialTermios(const SerialSettings& s, termios& t);

// The terminal device a port name stands for (pushed): the value of the
// variable COMn$ when it is a non-empty text, else /dev/ttyS(n-1); other
// names as they are (without the ":").
StrDesc SerialDevicePath(StrDesc port);

// Opens and configures the port of a serial device text: raw bytes, the
// parity, data and stop bits asked for (parity checked on input), DTR on,
// RTS off, no flow control, modem lines ignored, reads returning at once,
// both queues purged. Returns the slot (0-3), or 0xFFFF for a bad text or
// settings the port refuses, or 171 (naming the port) when it cannot be
// opened or no slot is free. `overlapped` is accepted for the callers'
// sake: writes always wait for completion with a time limit.
std::uint16_t SerialOpen(StrDesc text, bool overlapped);
// Writes every byte; 172 when the port fails or does not take the bytes
// within 100 ms plus 2 ms per byte. 151 for a slot that is not open.
ErrCode SerialWrite(std::uint16_t slot, StrDesc bytes);
// Closes the slot (nothing for a free one) and stops its input watch.
void SerialClose(std::uint16_t slot);
// Closes every slot (runtime reset and tests).
void SerialCloseAll();
// The file descriptor of an open slot, -1 otherwise (tests and the input watch).
int SerialDescriptor(std::uint16_t slot);

// --- Input watch -------------------------------------------------------------------

// The timer identifier of slot n's watch is SERIAL_TIMER_ID + n; it ticks
// every SERIAL_WATCH_MS.
constexpr int SERIAL_TIMER_ID = 7300;
constexpr int SERIAL_WATCH_MS = 350;
// The action code of data waiting on slot n: n * 256 + SERIAL_ACTION.
constexpr std::uint16_t SERIAL_ACTION = 23;

// Binds `window` to the slot and starts its timer (a watch already running
// moves to the new window). 151 for a slot that is not open.
ErrCode SerialWatch(platform::WinHandle window, std::uint16_t slot);
// Bytes waiting to be read on the slot; -1 when the port reports an error
// or the slot is not open.
std::int32_t SerialWaiting(std::uint16_t slot);
// For a window's Timer event: true when it is the watch tick of a slot
// bound to that window with bytes waiting; `action` is then slot * 256 +
// 23 and `waiting` the number of bytes.
bool SerialTick(const platform::Event& ev, std::uint16_t& action, std::int32_t& waiting);

}  // namespace rt
