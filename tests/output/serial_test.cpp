// Serial ports on pseudo-terminal pairs: the settings the port is given and
// the bytes the other end receives.
#include "output/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "core/errors.h"
#include "core/files.h"
#include "core/strstack.h"
#include "lang/eval.h"
#include "lang/varstore.h"
#include "output/device.h"
#include "output/printermap.h"
#include "tests/support/pty.h"
#include "tests/support/runtime_fixture.h"

using namespace rt;

namespace {

using testsupport::Pty;

class Serial : public testsupport::RuntimeTest {
protected:
    void SetUp() override {
        testsupport::RuntimeTest::SetUp();
        ASSERT_EQ(varInit(), 0);
        ASSERT_EQ(evalInit(), 0);
        PrinterMapReset();
    }
    void TearDown() override {
        SerialCloseAll();
        PrinterMapReset();
        FileCloseAll();
        evalShutdown();
        varShutdown();
        testsupport::RuntimeTest::TearDown();
    }
    void setVar(const char* name, const std::string& value) {
        ASSERT_EQ(varAssignText(StrView(name), StrView(value), true), 0) << name;
    }
    testsupport::TempDir dir;
};

TEST_F(Serial, DeviceTextsAreParsed) {
    // Code 0 means parsed and 0xFFFF means refused. The cases show that the parity letter is
    // upper-cased, "Odd" gives O and "8bits" gives 8, blanks around fields are ignored, and
    // missing stop bits default to 1. Data bits "x" give 8 and stop bits "1.5" give 1. An empty
    // setting part, a missing colon, parity X and empty text all fail.
    struct Case {
        const char* text;
        ErrCode code;
        const char* port;
        int baud;
        char parity;
        int data, stop;
    } cases[] = {
        {"COM1:9600,N,8,1", 0, "COM1:", 9600, 'N', 8, 1},
        {"COM2:19200,e,7,2", 0, "COM2:", 19200, 'E', 7, 2},
        {"COM1: 1200 , Odd , 8bits , 2", 0, "COM1:", 1200, 'O', 8, 2},
        {"COM1:4800,M,8", 0, "COM1:", 4800, 'M', 8, 1},
        {"COM1:4800,S,x,1.5", 0, "COM1:", 4800, 'S', 8, 1},
        {"COM1:", 0xFFFF, "", 0, 0, 0, 0},
        {"COM1:   ", 0xFFFF, "", 0, 0, 0, 0},
        {"COM1", 0xFFFF, "", 0, 0, 0, 0},
        {"COM1:9600,X,8,1", 0xFFFF, "", 0, 0, 0, 0},
        {"", 0xFFFF, "", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SerialSettings s;
        ASSERT_EQ(SerialParse(StrView(c.text), s), c.code) << c.text;
        // On failure the settings are not looked at.
        if (c.code) continue;
        // The port keeps its colon.
        EXPECT_EQ(s.port.str(), c.port) << c.text;
        EXPECT_EQ(s.baud, c.baud) << c.text;
        EXPECT_EQ(s.parity, c.parity) << c.text;
        EXPECT_EQ(s.dataBits, c.data) << c.text;
        EXPECT_EQ(s.stopBits, c.stop) << c.text;
    }
}

TEST_F(Serial, PortNamesMapToTerminalDevices) {
    // Without a COMn$ variable, COMn: maps to /dev/ttyS with n − 1: COM1 to ttyS0, COM4 to ttyS3.
    // A COMn$ variable overrides the mapping.
    EXPECT_EQ(SerialDevicePath(StrView("COM1:")).str(), "/dev/ttyS0");
    EXPECT_EQ(SerialDevicePath(StrView("COM4:")).str(), "/dev/ttyS3");
    setVar("COM2$", "/dev/ttyUSB0");
    EXPECT_EQ(SerialDevicePath(StrView("COM2:")).str(), "/dev/ttyUSB0");
}

TEST_F(Serial, SettingsBecomeTerminalFlags) {
    struct Case {
        const char* text;
        bool ok;
        speed_t speed;
        tcflag_t size, parity;  // CSIZE bits; PARENB | PARODD | CMSPAR bits
        bool twoStops;
    } cases[] = {
        {"COM1:9600,N,8,1", true, B9600, CS8, 0, false},
        {"COM1:19200,E,7,2", true, B19200, CS7, PARENB, true},
        {"COM1:1200,o,8,1", true, B1200, CS8, PARENB | PARODD, false},
        {"COM1:300,M,6,1", true, B300, CS6, PARENB | PARODD | CMSPAR, false},
        {"COM1:115200,S,5,2", true, B115200, CS5, PARENB | CMSPAR, true},
        {"COM1:12345,N,8,1", false, 0, 0, 0, false},
        {"COM1:9600,N,9,1", false, 0, 0, 0, false},
        {"COM1:9600,N,0,1", false, 0, 0, 0, false},
    };
    // The last three cases parse but are refused by SerialTermios: baud 12345, and 9 or 0 data
    // bits.
    for (const Case& c : cases) {
        SerialSettings s;
        ASSERT_EQ(SerialParse(StrView(c.text), s), 0) << c.text;
        termios t{};
        // Set beforehand so the checks below show that SerialTermios clears these bits instead of
        // adding to what is there.
        t.c_cflag = CRTSCTS | CS8 | PARENB;  // leftovers that must go
        t.c_iflag = IXON | IXOFF;
        ASSERT_EQ(SerialTermios(s, t), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.text;
        EXPECT_EQ(cfgetispeed(&t), c.speed) << c.text;
        EXPECT_EQ(t.c_cflag & CSIZE, c.size) << c.text;
        // Mark is PARENB|PARODD|CMSPAR and space is PARENB|CMSPAR: CMSPAR fixes the parity bit,
        // and PARODD chooses 1.
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parity) << c.text;
        // The input parity check is on exactly when a parity is used.
        EXPECT_EQ((t.c_iflag & INPCK) != 0, c.parity != 0) << c.text;
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops) << c.text;
        // CLOCAL ignores the modem control lines; CREAD turns the receiver on.
        EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD) << c.text;
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u) << c.text;
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u) << c.text;
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u) << c.text;
        EXPECT_EQ(t.c_oflag & OPOST, 0u) << c.text;
        // With VMIN and VTIME both 0, a read returns at once with whatever is waiting, possibly
        // nothing.
        EXPECT_EQ(t.c_cc[VMIN], 0) << c.text;
        EXPECT_EQ(t.c_cc[VTIME], 0) << c.text;
    }
}

// A pseudo-terminal keeps 8 data bits and no parity whatever it is asked;
// the speed, stop bits, input parity check and raw mode it keeps.
TEST_F(Serial, OpenConfiguresThePortAndWritesItsBytes) {
    struct Case {
        const char* text;
        speed_t speed;
        bool inputCheck, twoStops;
    } cases[] = {
        {"COM1:9600,N,8,1", B9600, false, false},
        {"COM1:19200,E,7,2", B19200, true, true},
        {"COM1:1200,o,8,1", B1200, true, false},
    };
    for (const Case& c : cases) {
        Pty pty;
        ASSERT_FALSE(pty.name.empty());
        // The other end's view of the terminal starts cooked.
        termios cooked{};
        // The other end starts canonical, so the raw flags read afterwards show that the open
        // changed them.
        ASSERT_EQ(tcgetattr(pty.slave, &cooked), 0);
        ASSERT_NE(cooked.c_lflag & ICANON, 0u);
        setVar("COM1$", pty.name);
        std::uint16_t slot = SerialOpen(StrView(c.text), false);
        ASSERT_LT(slot, SERIAL_SLOTS) << c.text;
        termios t{};
        ASSERT_EQ(tcgetattr(pty.slave, &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.text;
        EXPECT_EQ((t.c_iflag & INPCK) != 0, c.inputCheck) << c.text;
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops) << c.text;
        EXPECT_NE(t.c_cflag & CLOCAL, 0u) << c.text;
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u) << c.text;
        EXPECT_EQ(t.c_oflag & OPOST, 0u) << c.text;
        EXPECT_EQ(t.c_cc[VMIN], 0) << c.text;
        // A lone \n and 0xFF must arrive unchanged: with OPOST off, \n is not expanded to \r\n.
        ASSERT_EQ(SerialWrite(slot, StrView("\x01\r\n\n\xFF")), 0);
        EXPECT_EQ(pty.drain(), "\x01\r\n\n\xFF") << c.text;
        SerialClose(slot);
        EXPECT_EQ(SerialDescriptor(slot), -1);
    }
}

TEST_F(Serial, FailuresToOpen) {
    setVar("COM3$", "/nonexistent/tty");
    // A missing device path gives DEVICETIMEOUT, with the port named in the error detail.
    EXPECT_EQ(SerialOpen(StrView("COM3:9600,N,8,1"), false), err::DEVICETIMEOUT);
    EXPECT_NE(ErrorDetailGet().str().find("COM3:"), std::string::npos);
    // Settings the port refuses: an unknown baud rate, nine data bits.
    Pty pty;
    setVar("COM1$", pty.name);
    EXPECT_EQ(SerialOpen(StrView("COM1:12345,N,8,1"), false), 0xFFFF);
    // Refused settings leave slot 0 unused.
    EXPECT_EQ(SerialDescriptor(0), -1);
    EXPECT_EQ(SerialOpen(StrView("COM1:9600,N,9,1"), false), 0xFFFF);
    // Four slots; a fifth port finds none.
    Pty p[4];
    for (int i = 0; i < 4; ++i) {
        setVar("COM1$", p[i].name);
        // Slots are handed out in order, 0 to 3.
        EXPECT_EQ(SerialOpen(StrView("COM1:9600,N,8,1"), false), i);
    }
    setVar("COM1$", pty.name);
    // With all four slots taken, the fifth open gets the same code as a missing path.
    EXPECT_EQ(SerialOpen(StrView("COM1:9600,N,8,1"), false), err::DEVICETIMEOUT);
    // Slot 7 is not open.
    EXPECT_EQ(SerialWrite(7, StrView("x")), err::BADFILENUMBER);
}

TEST_F(Serial, DeviceOnASerialPortSendsPrinterSequences) {
    Pty pty;
    setVar("COM2$", pty.name);
    DeviceRecord rec;
    ASSERT_EQ(DeviceOpen(StrView("COM2:9600,N,8,1 /WD:0"), rec), 0);
    EXPECT_EQ(rec.kind, 0xC8);
    // Opening sends nothing to the port.
    EXPECT_EQ(pty.drain(), "");
    ASSERT_EQ(DevicePrint(rec, StrView("\xF1|\x0F|\r\n")), 0);
    // 0xF1 arrives as 0xA4, and the control character between the bars arrives as eight blanks.
    EXPECT_EQ(pty.drain(), "\xA4|" + std::string(8, ' ') + "|\r\n");
    // One CR LF moved the record's line count to 2.
    EXPECT_EQ(rec.line, 2);
    EXPECT_EQ(DeviceFinish(rec), 0);
    EXPECT_EQ(DeviceClose(rec), 0);
    // Finishing and closing together sent 48 blanks.
    EXPECT_EQ(pty.drain(), std::string(48, ' '));
}

}  // namespace
