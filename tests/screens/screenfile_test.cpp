// Screens from screen files: the PAN records of one screen, the options of
// the PPN file, reuse by name, a missing file, malformed records.
#include <gtest/gtest.h>

#include "screens/screenfile.h"
#include "tests/screens/screens_fixture.h"

using namespace rt;

namespace screentest {
namespace {

class ScreenFileTest : public ScreensTest {
protected:
    testsupport::TempDir dir;
    // The screen file base has no extension; the test writes ORDERS.PAN and ORDERS.PPN beside it.
    std::string base() const { return (dir.path() / "ORDERS").string(); }
    struct Read {
        ErrCode code;
        std::string fields;  // "row,col,file,field,len,type;" each
        std::string texts, caption;
    };
    // read flattens the result of PanRead into strings; a masked field is written with type letter
    // P. The parse result is freed whether or not the read succeeded.
    static Read read(const std::string& pan, std::uint16_t number) {
        StrScope scope;
        ParsedSpec p;
        StrDesc caption;
        Read r{PanRead(StrView(pan), number, p, caption), "", "", ""};
        if (r.code == 0) {
            for (std::uint16_t i = 0; i < p.count; ++i) {
                const ScreenField& f = p.fields[i];
                r.fields += std::to_string(f.row) + "," + std::to_string(f.column) + "," + std::to_string(f.file) +
                            "," + std::to_string(f.fileField) + "," + std::to_string(f.storeLength) + "," +
                            std::string(1, f.masked ? 'P' : f.type) + ";";
            }
            r.texts = p.texts.str();
            r.caption = caption.str();
        }
        ScreenParseFree(p);
        return r;
    }
};

TEST_F(ScreenFileTest, RecordsOfOneScreenBecomeFieldsTextsAndCaption) {
    // Column 0 unused, 1-2 the screen number, the record from column 3.
    const std::string pan =
        " 0100101<?>Order entry\r\n"
        " 0100302Customer:\r\n"
        " 0110312000010A\r\n"
        " 0110412030508N\r\n"
        " 0110512000012D\r\n"   // a date keeps 8 characters
        " 0110612000004P\r\n"
        " 0200101<?>Other screen\r\n"
        " 0210312000005\r\n"      // no type letter
        " 0150101ignored type\r\n"
        "x\r\n"
        "\r\n"
        " 01\r\n";
    struct Case {
        std::uint16_t number;
        Read expect;
    };
    // Screen 1 ignores its type 5 record and the lines of other screens. Screen 2 fails on its
    // field without a type letter, and screen 7 has no records.
    const Case cases[] = {
        {1, {0, "3,12,0,0,10,A;4,12,3,5,8,N;5,12,0,0,8,D;6,12,0,0,4,P;", "0302Customer:\n", "Order entry"}},
        {2, {err::BADINPUTDATA, "", "", ""}},  // its field record is short
        {7, {0, "", "", ""}},                  // no records: no fields
    };
    for (const Case& c : cases) {
        Read r = read(pan, c.number);
        EXPECT_EQ(r.code, c.expect.code) << c.number;
        EXPECT_EQ(r.fields, c.expect.fields) << c.number;
        EXPECT_EQ(r.texts, c.expect.texts) << c.number;
        EXPECT_EQ(r.caption, c.expect.caption) << c.number;
    }
}

TEST_F(ScreenFileTest, MalformedRecordsGiveCodesOrArePassedOver) {
    struct Case {
        const char* pan;
        ErrCode code;
        int fields;
    };
    const Case cases[] = {
        {" 0110312000010A", 0, 1},
        {" 0110312000010", err::BADINPUTDATA, 0},       // no type letter
        {" 0110x12000010A", err::BADINPUTDATA, 0},      // a non-digit row
        {" 0110312000010Q", err::BADINPUTDATA, 0},      // an unknown letter
        {" 0103", err::BADINPUTDATA, 0},                // a text record without its position
        {" 010a101Title", err::BADINPUTDATA, 0},
        {" 0100101", 0, 0},                            // an empty text
        {" x1103120000001", 0, 0},                     // not a screen number: passed over
        {"011", 0, 0},
        {" 01", 0, 0},
        {" 019whatever", 0, 0},                        // another record type
        {" 01\n 0110312000010A\n\n\n", 0, 1},
        {"\xff\xfe\x00\x01", 0, 0},
    };
    for (const Case& c : cases) {
        StrScope scope;
        ParsedSpec p;
        StrDesc caption;
        // The length stops at the first NUL, so the last case passes only the two bytes before it.
        std::string text(c.pan, std::char_traits<char>::length(c.pan));
        EXPECT_EQ(PanRead(StrView(text), 1, p, caption), c.code) << c.pan;
        EXPECT_EQ(p.count, c.fields) << c.pan;
        ScreenParseFree(p);
    }
    // More fields than a screen holds.
    std::string many;
    // The loop writes SCREEN_MAX_FIELDS + 1 field records, one more than a screen holds.
    for (int i = 0; i <= SCREEN_MAX_FIELDS; ++i) many += " 0110312000010A\n";
    StrScope scope;
    ParsedSpec p;
    StrDesc caption;
    EXPECT_EQ(PanRead(StrView(many), 1, p, caption), err::BADINPUTDATA);
    ScreenParseFree(p);
}

TEST_F(ScreenFileTest, ScreenFromFileBuildsOnceWithThePpnOptions) {
    dir.write("ORDERS.PAN", " 0100101<?>Orders\r\n 0110312000010A\r\n 0110412000003N\r\n");
    // The PPN options name the two fields and hide _QTY#, which is field 2 because field numbers
    // start at 1.
    dir.write("ORDERS.PPN", "FD$=\"_CUST$,_QTY#\"\r\nHIDDEN$=\"_QTY#\"\r\n");
    StrScope scope;
    std::int16_t index = NO_SCREEN;
    StrDesc caption;
    ASSERT_EQ(ScreenFromFile(StrView(base()), 1, index, &caption), 0);
    EXPECT_EQ(caption.str(), "Orders");
    Screen* s = ScreenAt(index);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, 2);
    EXPECT_EQ(ScreenFieldByName(s, StrView("_QTY#")), 2);
    EXPECT_EQ(s->fields[1].editMode, EDIT_HIDDEN);
    EXPECT_EQ(s->fields[0].flags & fflag::EDITABLE, fflag::EDITABLE);
    // The screen just built becomes the current screen.
    EXPECT_EQ(ScreenCurrentIndex(), index);

    // The same screen again is the built one, even with the file gone.
    std::filesystem::remove(dir.path() / "ORDERS.PAN");
    std::int16_t again = NO_SCREEN;
    EXPECT_EQ(ScreenFromFile(StrView(base()), 1, again), 0);
    EXPECT_EQ(again, index);
    EXPECT_EQ(ScreenCount(), 1);
}

TEST_F(ScreenFileTest, AMissingPanFileIs164UnlessSilent) {
    StrScope scope;
    // The index starts at 5, so the check below shows that the failure overwrites it with
    // NO_SCREEN.
    std::int16_t index = 5;
    EXPECT_EQ(ScreenFromFile(StrView(base()), 1, index), err::FILENOTFOUND);
    EXPECT_EQ(index, NO_SCREEN);
    EXPECT_EQ(ScreenCount(), 0);

    // With flag 2 of SCRSTAT set, a missing file gives success and an empty screen; the flag is
    // cleared so later tests see the default.
    sysFlag(SysVar::SCRSTAT, 2, true);
    EXPECT_EQ(ScreenFromFile(StrView(base()), 1, index), 0);
    ASSERT_NE(ScreenAt(index), nullptr);
    EXPECT_EQ(ScreenAt(index)->count, 0);
    sysFlag(SysVar::SCRSTAT, 2, false);
}

}  // namespace
}  // namespace screentest
