// The printer-map editor answered through the INPUT replay: the two
// screens' numbers land as bytes in the port's record and nowhere else,
// cancelling either screen writes nothing, and the failures.
#include "output/mapeditor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/messages.h"
#include "output/printermap.h"
#include "tests/screens/screens_fixture.h"

using namespace rt;

namespace {

class MapEditor : public screentest::ScreensTest {
protected:
    testsupport::TempDir dir;
    std::string original;

    void SetUp() override {
        ScreensTest::SetUp();
        PrinterMapReset();
        std::string header = "Cond on,Cond off,Wide on,Wide off,Und on,Und off,Bold on,Bold off,It on,It off,Width,Lines\r\n";
        header.resize(PRINTER_MAP_HEADER, 'h');
        original = header;
        for (int port = 1; port <= 6; ++port) {
            std::string rec(PRINTER_RECORD_SIZE, '\0');
            rec[0] = static_cast<char>(0x20 + port);
            rec[80] = 80;
            rec[88] = 72;
            original += rec;
        }
        dir.write(PRINTER_MAP_FILE, original);
    }
    void TearDown() override {
        PrinterMapReset();
        ScreensTest::TearDown();
    }
    void replay(const std::string& lines) {
        dir.write("input.txt", lines);
        StrScope scope;
        ASSERT_EQ(ReplayOpen(StrView("input.txt")), 0);
    }
    static std::size_t at(int port, int item, int byte = 0) {
        return PRINTER_MAP_HEADER + static_cast<std::size_t>(port - 1) * PRINTER_RECORD_SIZE +
               static_cast<std::size_t>(item) * PRINTER_ITEM_SIZE + static_cast<std::size_t>(byte);
    }
};

TEST_F(MapEditor, TheNumbersOfBothScreensBecomeTheBytesOfThePortsRecord) {
    replay("132,66\r\n27,15,0,0,0,0,0,0,27,18\r\n");
    ASSERT_EQ(PrinterMapEdit(3), 0);
    std::string want = original;
    want[at(3, 10)] = static_cast<char>(132);
    want[at(3, 11)] = 66;
    want[at(3, 0, 0)] = 27;
    want[at(3, 0, 1)] = 15;
    want[at(3, 1, 0)] = 27;
    want[at(3, 1, 1)] = 18;
    EXPECT_EQ(dir.read(PRINTER_MAP_FILE), want);
    // The loaded map follows the file.
    StrScope scope;
    EXPECT_EQ(PrinterItem(0, 3).str(), "\x1B\x0F");
    EXPECT_EQ(static_cast<unsigned char>(PrinterItem(PRINTER_ITEM_WIDTH, 3)[0]), 132);
}

// The screens show the record's bytes: fields left out of the replay line keep them.
TEST_F(MapEditor, FieldsStartWithTheCurrentBytes) {
    replay("\r\n9\r\n");
    ASSERT_EQ(PrinterMapEdit(2), 0);
    std::string want = original;
    want[at(2, 0, 0)] = 9;
    EXPECT_EQ(dir.read(PRINTER_MAP_FILE), want);
}

TEST_F(MapEditor, CancellingEitherScreenWritesNothing) {
    for (const char* lines : {"", "100,50\r\n"}) {
        replay(lines);
        EXPECT_EQ(PrinterMapEdit(1), 0) << lines;
        EXPECT_EQ(dir.read(PRINTER_MAP_FILE), original) << lines;
        ReplayClose();
    }
}

TEST_F(MapEditor, FailuresLeaveTheFileAlone) {
    EXPECT_EQ(PrinterMapEdit(0), err::BADINPUTDATA);
    EXPECT_EQ(PrinterMapEdit(7), err::BADINPUTDATA);
    // A file that ends inside record 2: its width byte lies beyond the end.
    const std::string shorter = original.substr(0, at(2, 9));
    dir.write(PRINTER_MAP_FILE, shorter);
    replay("90,60\r\n1\r\n");
    EXPECT_EQ(PrinterMapEdit(2), err::DATAOUTBOUND);
    EXPECT_EQ(dir.read(PRINTER_MAP_FILE), shorter);
    ReplayClose();

    std::filesystem::remove(dir.path() / PRINTER_MAP_FILE);
    EXPECT_EQ(PrinterMapEdit(1), err::FILENOTFOUND);
    StrScope scope;
    EXPECT_EQ(ErrorDetailGet().str(), PRINTER_MAP_FILE);
}

// From the device dialog a missing map is shown; a cancelled screen is not.
TEST_F(MapEditor, TheDialogsEditorShowsFailures) {
    static std::vector<std::string> boxes;
    boxes.clear();
    MsgAnswerer previous = MsgAnswererSet([](unsigned, StrDesc text, StrDesc, platform::Answer& answer) {
        boxes.push_back(text.str());
        answer = platform::Answer::Ok;
        return true;
    });
    EXPECT_EQ(PrinterMapEditShown(4), 0);  // no replay: the first screen is cancelled
    EXPECT_TRUE(boxes.empty());
    std::filesystem::remove(dir.path() / PRINTER_MAP_FILE);
    EXPECT_EQ(PrinterMapEditShown(4), err::FILENOTFOUND);
    MsgAnswererSet(previous);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(PRINTER_MAP_FILE), std::string::npos) << boxes[0];
}

}  // namespace
