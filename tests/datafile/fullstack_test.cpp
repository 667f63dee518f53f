// A string stack with little room left: a scan and a file-set selection
// copy their texts onto it first, and a text that does not fit must give
// the stack's code (145), not run with the value that lay below it.
#include "tests/datafile/df_fixture.h"

#include <algorithm>

#include "datafile/filesets.h"
#include "datafile/scan.h"

using namespace rt;
using namespace dftest;

namespace {

class FullStack : public DataFileTest {
protected:
    static std::uint32_t freeBytes() {
        StrStackStats s = StrStackInfo();
        return s.bytes - s.bytesUsed;
    }
    // Fills the string stack so that `room` bytes stay free above a last
    // value `top` (values take their length rounded up to 4 bytes).
    static void fillLeaving(std::uint32_t room, const std::string& top) {
        std::uint32_t fill = freeBytes() - room - ((static_cast<std::uint32_t>(top.size()) + 3u) & ~3u);
        while (fill) {
            std::uint32_t n = std::min<std::uint32_t>(fill, 65532);
            ASSERT_EQ(StrReserve(static_cast<std::uint16_t>(n), ' '), 0);
            fill -= n;
        }
        ASSERT_EQ(StrPush(S(top)), 0);
        ASSERT_EQ(freeBytes(), room);
    }
};

TEST_F(FullStack, ScanAndFileSetSelectionGiveTheCodeNotTheValueBelow) {
    REQUIRE_DATABASE(info, "datafile_full_stack");
    Admin admin(info);
    admin.exec("CREATE TABLE items (\"ID\" integer PRIMARY KEY, \"GRP\" varchar(3))");
    admin.exec("INSERT INTO items SELECT i, 'g' FROM generate_series(1, 20) AS i");
    admin.exec("CREATE TABLE other (\"CODE\" varchar(4) PRIMARY KEY)");
    admin.exec("INSERT INTO other VALUES ('A1')");
    std::uint16_t items = define("items", {{"ID", 6, 'N'}, {"GRP", 3, 'A'}}, {{{0, 6}}});
    std::uint16_t other = define("other", {{"CODE", 4, 'A'}}, {});
    ASSERT_EQ(openFile(items, 0), 0);
    ASSERT_EQ(connectTo("datafile_full_stack"), 0);
    setCurrentFile(items);
    // Room for the work of a scan or a selection, not for the long texts.
    const std::uint32_t room = 8192;
    const std::string pad(2 * room, ' ');
    {
        StrScope scope;
        fillLeaving(room, "ID{items}=7");  // the value below: a condition that holds for row 7
        EXPECT_EQ(scanStep(items, 0, S("ID{items}=3" + pad), S("")), err::OUTOFMEMORY);
        EXPECT_EQ(working(items), std::string(9, ' '));
        EXPECT_EQ(controlBlock(items)->pageSlot, 0);
        EXPECT_EQ(freeBytes(), room);
        // The room is enough for a scan whose condition fits.
        EXPECT_EQ(scanStep(items, 0, S("ID{items}=3"), S("")), status::READ);
        EXPECT_EQ(field(items, 1), "     3");
        scanEnd(items);
    }
    {
        StrScope scope;
        fillLeaving(room, "other");  // the value below: a table name
        EXPECT_EQ(selectFileSet(S("nosuch" + pad)), err::OUTOFMEMORY);
        EXPECT_EQ(currentFile(), items);
        EXPECT_EQ(AreaCount(area::FILESETS), 0);
        EXPECT_EQ(freeBytes(), room);
        // A name that fits is looked up.
        EXPECT_EQ(selectFileSet(S("nosuch")), err::FILENOTFOUND);
        EXPECT_EQ(selectFileSet(S("other")), status::READ);
        EXPECT_EQ(currentFile(), other);
        EXPECT_EQ(field(other, 1), "A1  ");
    }
}

}  // namespace
