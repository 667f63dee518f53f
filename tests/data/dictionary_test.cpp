// The data dictionary: dictionary files with includes, default keys,
// relations and relational-update entries; the define operations and their
// limits; every malformed line with its code and detail.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/files.h"
#include "core/strarea.h"
#include "core/strstack.h"
#include "data/dictionary.h"
#include "lang/varstore.h"
#include "tests/support/runtime_fixture.h"

using namespace rt;
using testsupport::show;

namespace {

// Dictionary lines: a table, a field (fixed columns) and a key.
std::string table(int code, const std::string& name, const std::string& folder = "", const std::string& attr = "00") {
    // Builds a table line: a two-digit record code, "*", the folder, "*", a two-digit attribute,
    // then the name; a folder of "$" makes it an include line.
    char c[3];
    std::snprintf(c, sizeof c, "%02d", code);
    return std::string(c) + "*" + folder + "*" + attr + name;
}
std::string field(int code, int length, char type, const std::string& name) {
    // Lays out a field line with the code in columns 1-2, the length in 10-12, the type in 14 and
    // the name from column 15, so a line without a name is 14 characters and is refused as short.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.......%03d %c", code, length, type);
    return buf + name;
}
std::string lines(const std::vector<std::string>& v) {
    // Every line gets a CRLF ending, the last one included.
    std::string s;
    for (const std::string& l : v) s += l + "\r\n";
    return s;
}

std::vector<std::pair<int, int>> segments(std::uint16_t t, std::uint16_t k) {
    // An undefined key yields an empty list, because keyDef's nonzero code returns before the
    // loop.
    KeyDef def;
    std::vector<std::pair<int, int>> out;
    if (keyDef(t, k, def)) return out;
    for (int i = 0; i < def.segmentCount; ++i) out.emplace_back(def.segments[i].offset, def.segments[i].length);
    return out;
}

using Segs = std::vector<std::pair<int, int>>;

class Dictionary : public testsupport::RuntimeTest {
protected:
    testsupport::TempDir dir;
    // Each test starts with the variable store up and an empty dictionary, and TearDown shuts the
    // store down again.
    void SetUp() override {
        RuntimeTest::SetUp();
        ASSERT_EQ(varInit(), 0);
        ASSERT_EQ(dictionaryReset(), 0);
    }
    void TearDown() override {
        varShutdown();
        RuntimeTest::TearDown();
    }
    std::string folder() const { return dir.path().string(); }
    // Loads prefix + "DICC.DAT" and its REL.DAT from the fixture's folder; the default folder goes
    // to tables whose line names none.
    ErrCode load(const std::string& prefix = "AB", const std::string& defaultFolder = "") {
        std::string f = folder();
        return loadDictionary(StrView(f), StrView(prefix), StrView(defaultFolder));
    }
    std::string name(std::uint16_t t) { return show(tableName(t)); }
    std::string fieldNameOf(std::uint16_t t, std::uint16_t p) { return show(fieldName(t, p)); }
};

TEST_F(Dictionary, LoadsTablesFieldsKeysAndRelationsFromBothFiles) {
    // Fields are laid end to end: CODE 0-5, NAME 6-35, SINCE 36-43 and BALANCE 44-53 make a record
    // of 54, and LINES gives 6+4+5 = 15. A key segment is seven digits, a 1-based offset of four
    // and a length of three, so 0007030 means offset 6 for 30 bytes. Code 31 keys table 1 and code
    // 32 keys table 2.
    dir.write("ABDICC.DAT", lines({
                                table(1, "Clientes", " data\\cli\t", "07"),
                                field(1, 6, 'A', "CODE"),
                                field(1, 30, 'A', "NAME   "),
                                field(1, 8, 'D', "SINCE"),
                                field(1, 10, '2', "BALANCE"),
                                "",
                                table(2, "LINES"),
                                field(2, 6, 'A', "CODE"),
                                field(2, 4, 'N', "N_LINE"),
                                field(2, 5, 'N', "QTY"),
                                "31 main <0001006>",
                                "31 by name <00070300001006>",
                                "32 <00010060007004>",
                            }));
    // Each relation line keeps the text after its first colon, and the lines are joined with ":",
    // so the leading blank before 2R1K1 survives.
    dir.write("ABREL.DAT", lines({"61 rel: 2R1K1='CODE{1}'", "61 second:3R2K2=X"}));
    ASSERT_EQ(load("AB", "dflt"), 0) << show(ErrorDetailGet());

    ASSERT_EQ(tableCount(), 2);
    EXPECT_EQ(name(1), "clientes");
    EXPECT_EQ(show(tableNameList()), "clientes,lines");
    // The folder loses its surrounding blank and tab; a table with an empty folder takes the
    // default "dflt".
    EXPECT_EQ(show(tableFolder(1)), "data\\cli");
    EXPECT_EQ(show(tableFolder(2)), "dflt");
    EXPECT_EQ(tableAttribute(1), 7);
    EXPECT_EQ(fieldCount(1), 4);
    EXPECT_EQ(recordLength(1), 54);
    EXPECT_EQ(recordLength(2), 15);
    // Field names lose their trailing blanks, and lookups by field name are case-sensitive.
    EXPECT_EQ(fieldNameOf(1, 2), "NAME");
    EXPECT_EQ(fieldNameOf(2, 2), "N_LINE");
    FieldDef f = fieldDef(1, 4);
    EXPECT_EQ(f.table, 1);
    EXPECT_EQ(f.position, 4);
    EXPECT_EQ(f.offset, 44);
    EXPECT_EQ(f.length, 10);
    EXPECT_EQ(f.type, '2');
    EXPECT_EQ(fieldDef(2, 3).offset, 10);
    EXPECT_EQ(fieldPosition(1, StrView("SINCE")), 3);
    EXPECT_EQ(fieldPosition(1, StrView("since")), DICT_NOFIELD);

    EXPECT_EQ(keyCount(1), 2);
    EXPECT_EQ(segments(1, 1), (Segs{{0, 6}}));
    EXPECT_EQ(segments(1, 2), (Segs{{6, 30}, {0, 6}}));
    EXPECT_EQ(segments(2, 1), (Segs{{0, 6}, {6, 4}}));
    // With 0, every segment counts, 30 + 6 = 36; with 1, only the first segment's 30.
    EXPECT_EQ(keyLength(1, 2, 0), 36);
    EXPECT_EQ(keyLength(1, 2, 1), 30);

    EXPECT_EQ(show(relationText(1)), " 2R1K1='CODE{1}':3R2K2=X");
    // 2R1K1 gives key 1 for table 2, and its quoted value comes back without quotes; a table with
    // no entry gives key 0 and empty text.
    EXPECT_EQ(relationKey(1, 2, 1), 1);
    EXPECT_EQ(show(relationValue(1, 2, 1)), "CODE{1}");
    EXPECT_EQ(relationKey(1, 3, 2), 2);
    EXPECT_EQ(show(relationValue(1, 3, 2)), "X");
    EXPECT_EQ(relationKey(1, 4, 1), 0);
    EXPECT_EQ(show(relationValue(1, 4, 1)), "");
}

TEST_F(Dictionary, RecordCodesCountTablesFromTheBaseNotFromTheirNumber) {
    // A first table line coded 05 still defines table 1, and its key line is
    // 31. Key lines for table 3 give tables 1 and 2 their default keys first.
    dir.write("ABDICC.DAT", lines({
                                table(5, "ONE"),
                                field(5, 4, 'A', "A"),
                                field(5, 3, 'A', "B"),
                                table(1, "TWO"),
                                field(1, 6, 'A', "CODE"),
                                field(1, 4, 'N', "N_LINE"),
                                field(1, 2, 'A', "REST"),
                                table(1, "THREE"),
                                field(1, 2, 'A', "X"),
                                "33 <0001002>",
                                "31 <0005003>",
                            }));
    ASSERT_EQ(load(), 0) << show(ErrorDetailGet());
    EXPECT_EQ(name(1), "one");
    EXPECT_EQ(keyCount(1), 2);
    EXPECT_EQ(segments(1, 1), (Segs{{0, 4}}));   // default: the first field
    EXPECT_EQ(segments(1, 2), (Segs{{4, 3}}));   // the 31 line, given later
    EXPECT_EQ(segments(2, 1), (Segs{{0, 10}}));  // default: up to and including N_LINE
    EXPECT_EQ(keyCount(2), 1);
    EXPECT_EQ(segments(3, 1), (Segs{{0, 2}}));
    EXPECT_EQ(keyCount(3), 1);
    // The second key of table 1 starts at offset 4, inside field B, which is position 2.
    KeyFieldList kf;
    ASSERT_EQ(keyFields(1, 2, kf), 0);
    ASSERT_EQ(kf.count, 1);
    EXPECT_EQ(kf.positions[0], 2);
}

TEST_F(Dictionary, DefaultKeysAtTheEndOfDiccOnlyAfterATableOrFieldLine) {
    dir.write("ABDICC.DAT", lines({table(1, "A"), field(1, 3, 'A', "X"), table(1, "B"), field(1, 5, 'A', "Y"),
                                   table(1, "C"), field(1, 7, 'A', "Z")}));
    ASSERT_EQ(load(), 0);
    // Ending on a field line gives every table its default key once the file is done.
    EXPECT_EQ(segments(1, 1), (Segs{{0, 3}}));
    EXPECT_EQ(segments(3, 1), (Segs{{0, 7}}));

    // Ending on a key line leaves the later tables without keys until a key
    // for a higher table fills them in.
    ASSERT_EQ(dictionaryReset(), 0);
    dir.write("ABDICC.DAT", lines({table(1, "A"), field(1, 3, 'A', "X"), table(1, "B"), field(1, 5, 'A', "Y"),
                                   "31 <0001003>"}));
    ASSERT_EQ(load(), 0);
    // Table 2 got no default key because the file ended on a key line.
    EXPECT_EQ(keyCount(2), 0);
    ASSERT_EQ(defineTable(0, StrView("C"), StrView("")), 0);
    ASSERT_EQ(addField(StrView("W"), 2, 'A'), 0);
    KeySegment seg{0, 1};
    // Defining a key for table 3 first gives table 2 its default key, the whole five-byte field Y.
    ASSERT_EQ(defineKey(3, 1, &seg), 0);
    EXPECT_EQ(segments(2, 1), (Segs{{0, 5}}));
    ASSERT_EQ(defaultKeysUpTo(3), 0);
    EXPECT_EQ(keyCount(3), 1);  // never given twice
}

TEST_F(Dictionary, IncludeLinesLoadAnotherDictionaryAndMoveTheBase) {
    dir.write("CDDICC.DAT", lines({table(1, "INNER1"), field(1, 4, 'A', "I1"), table(1, "INNER2"), field(1, 2, 'A', "I2")}));
    dir.write("CDREL.DAT", lines({"62 from inner:1R1K1=I2"}));
    dir.write("ABDICC.DAT", lines({table(1, "FIRST"), field(1, 3, 'A', "F"), table(1, "CD", "$"),
                                   table(1, "OUTER"), field(1, 5, 'A', "O"), "32 <0001004>"}));
    dir.write("ABREL.DAT", lines({"61 :4R1K1=O"}));
    ASSERT_EQ(load(), 0) << show(ErrorDetailGet());
    // Included tables take their place in order between the table before the include line and the
    // one after it, and the include line adds no table of its own.
    EXPECT_EQ(show(tableNameList()), "first,inner1,inner2,outer");
    // After the include the base is 2: code 32 is table 4 (the last included
    // table + 1) in DICC.DAT; REL.DAT starts again at base 0.
    EXPECT_EQ(segments(4, 1), (Segs{{0, 4}}));
    EXPECT_EQ(segments(3, 1), (Segs{{0, 2}}));
    // The entry from ABREL.DAT lands on table 1 and the entry from CDREL.DAT lands on table 2.
    EXPECT_EQ(relationKey(1, 4, 1), 1);
    EXPECT_EQ(relationKey(2, 1, 1), 1);
}

TEST_F(Dictionary, NamesFoldToLowerCaseUnlessAuxstatBit8) {
    ASSERT_EQ(defineTable(0, StrView("Clientes"), StrView("")), 0);
    EXPECT_EQ(name(1), "clientes");
    // Without the bit, the stored name is lower case and "CLIENTES" still finds it.
    EXPECT_EQ(tableNumber(StrView("CLIENTES")), 1);
    // With bit 8 set, names keep their case and each spelling finds its own table.
    sysFlag(SysVar::AUXSTAT, 8, true);
    ASSERT_EQ(defineTable(0, StrView("Clientes"), StrView("")), 0);
    EXPECT_EQ(name(2), "Clientes");
    EXPECT_EQ(tableNumber(StrView("Clientes")), 2);
    EXPECT_EQ(tableNumber(StrView("clientes")), 1);
    EXPECT_EQ(tableNumber(StrView("nothere")), 0);
}

TEST_F(Dictionary, TableNumberOfEmptyNameIsTheCurrentFileAndDigitsAreANumber) {
    // An empty name stands for the table number held in CURFIL.
    sysSet(SysVar::CURFIL, 2);
    EXPECT_EQ(tableNumber(StrView("")), 2);
    EXPECT_EQ(tableNumber(StrView("3")), 3);
    // Digits are read as a table number, and 99999 gives 0.
    EXPECT_EQ(tableNumber(StrView("99999")), 0);
}

TEST_F(Dictionary, ThirtyTablesAtMostAndTheThirtiethTakesNoFields) {
    for (int i = 1; i <= 30; ++i) {
        std::string n = "t" + std::to_string(i);
        ASSERT_EQ(defineTable(0, StrView(n), StrView("")), 0) << i;
        if (i < 30) {
            ASSERT_EQ(addField(StrView("F"), 2, 'A'), 0) << i;
        }
    }
    // The 31st table and a field for table 30 are both refused with FILEOUTBOUND, and the count
    // stays 30.
    EXPECT_EQ(defineTable(0, StrView("t31"), StrView("")), err::FILEOUTBOUND);
    EXPECT_EQ(addField(StrView("F"), 2, 'A'), err::FILEOUTBOUND);
    EXPECT_EQ(tableCount(), 30);
    EXPECT_EQ(fieldCount(30), 0);
    // The 29th table's field stays readable, though table 30 has none.
    EXPECT_EQ(fieldNameOf(29, 1), "F");

    // A 31st table line in a file reports the line.
    ASSERT_EQ(dictionaryReset(), 0);
    std::vector<std::string> v;
    for (int i = 1; i <= 31; ++i) v.push_back(table(1, "t" + std::to_string(i)));
    dir.write("ABDICC.DAT", lines(v));
    EXPECT_EQ(load(), err::FILEOUTBOUND);
    // The detail gives the file, the line number in brackets, the reason and the line itself; the
    // first 30 tables stay defined.
    EXPECT_EQ(show(ErrorDetailGet()), "ABDICC.DAT(31): more than 30 tables: 01**00t31");
    EXPECT_EQ(tableCount(), 30);
}

TEST_F(Dictionary, DefineOperationsRefuseBadNumbers) {
    KeySegment seg{0, 2};
    // With no table yet, a field has nowhere to go, no key can be given, and a relation has no
    // table to attach to.
    EXPECT_EQ(addField(StrView("F"), 2, 'A'), err::FILEOUTBOUND);  // no table yet
    EXPECT_EQ(defineKey(1, 1, &seg), err::BADINPUTDATA);
    EXPECT_EQ(addRelationText(1, StrView("x")), err::BADFILENUMBER);
    ASSERT_EQ(defineTable(0, StrView("a"), StrView("")), 0);
    ASSERT_EQ(addField(StrView("F"), 60000, 'A'), 0);
    // A 60000-byte field is accepted, but adding 6000 more, 66000 in all, is refused.
    EXPECT_EQ(addField(StrView("G"), 6000, 'A'), err::DATAOUTBOUND);
    // Keys take one to five segments, so 6 and 0 are refused.
    EXPECT_EQ(defineKey(1, 6, &seg), err::BADINPUTDATA);
    EXPECT_EQ(defineKey(1, 0, &seg), err::BADINPUTDATA);
    KeyDef out;
    KeyFieldList kf;
    // Table 1 has no key yet, and tables 0 and 2 do not exist.
    EXPECT_EQ(keyDef(1, 1, out), err::DATAOUTBOUND);
    EXPECT_EQ(keyFields(0, 1, kf), err::DATAOUTBOUND);
    EXPECT_EQ(keyFields(2, 1, kf), err::DATAOUTBOUND);
    // A key that is not defined has length 0.
    EXPECT_EQ(keyLength(1, 1, 0), 0);
    // A segment that starts beyond the last field cannot be mapped.
    KeySegment beyond{60000, 5};
    // The segment at 60000 starts past the end of F, which covers bytes 0 to 59999, so no field
    // holds its start.
    ASSERT_EQ(defineKey(1, 1, &beyond), 0);
    EXPECT_EQ(keyFields(1, 1, kf), err::INTERNALERROR);
    // Key 2 was never defined, so it is out of bounds rather than unmappable.
    EXPECT_EQ(keyFields(1, 2, kf), err::DATAOUTBOUND);
}

TEST_F(Dictionary, KeySegmentsMapOntoTheFieldTheyStartIn) {
    ASSERT_EQ(defineTable(0, StrView("t"), StrView("")), 0);
    ASSERT_EQ(addField(StrView("A"), 4, 'A'), 0);
    ASSERT_EQ(addField(StrView("B"), 4, 'N'), 0);
    ASSERT_EQ(addField(StrView("C"), 4, 'A'), 0);
    // A covers bytes 0-3, B 4-7 and C 8-11, so offsets 9, 2 and 4 map to positions 3, 1 and 2,
    // kept in segment order.
    KeySegment segs[3] = {{9, 2}, {2, 3}, {4, 1}};
    ASSERT_EQ(defineKey(1, 3, segs), 0);
    KeyFieldList kf;
    ASSERT_EQ(keyFields(1, 1, kf), 0);
    ASSERT_EQ(kf.count, 3);
    EXPECT_EQ(kf.positions[0], 3);
    EXPECT_EQ(kf.positions[1], 1);
    EXPECT_EQ(kf.positions[2], 2);
}

TEST_F(Dictionary, MissingDiccIsFileNotFoundWithFileAndFolderMissingRelIsNot) {
    EXPECT_EQ(load("XY"), err::FILENOTFOUND);
    // The detail names the missing file and, in brackets, the folder searched.
    EXPECT_EQ(show(ErrorDetailGet()), "XYDICC.DAT[" + folder() + "]");
    EXPECT_EQ(ErrorRecordCode(), err::FILENOTFOUND);
    ErrorRecordClear();
    dir.write("XYDICC.DAT", lines({table(1, "only"), field(1, 2, 'A', "F")}));
    // A missing REL.DAT is not an error: the load succeeds and no code is recorded.
    EXPECT_EQ(load("XY"), 0);
    EXPECT_EQ(tableCount(), 1);
    EXPECT_EQ(ErrorRecordCode(), 0);
}

// ---- Malformed lines -----------------------------------------------------------------

struct BadLine {
    const char* label;
    std::string line;
    ErrCode code;
    const char* reason;
};

class MalformedLine : public Dictionary, public ::testing::WithParamInterface<BadLine> {};

TEST_P(MalformedLine, GivesItsCodeAndDetailAndKeepsWhatCameBefore) {
    const BadLine& c = GetParam();
    dir.write("ABDICC.DAT", lines({table(1, "good"), field(1, 4, 'A', "CODE"), c.line, table(1, "after")}));
    EXPECT_EQ(load(), c.code);
    EXPECT_EQ(show(ErrorDetailGet()), std::string("ABDICC.DAT(3): ") + c.reason + ": " + c.line);
    EXPECT_EQ(ErrorRecordCode(), c.code);
    // Loading stops at the bad line and keeps only what came before it.
    EXPECT_EQ(tableCount(), 1);
    EXPECT_EQ(name(1), "good");
    EXPECT_EQ(fieldCount(1), 1);
}

// The key cases rest on the record length 4 of table good. Segments 0-1 and 2-4 end at byte 5, and
// offset 0005 starts at byte 4, past the last byte 3. "32" names table 2, which is not defined
// yet.
INSTANTIATE_TEST_SUITE_P(
    Dictionary, MalformedLine,
    ::testing::Values(
        BadLine{"LettersForCode", "X1 something", err::BADINPUTDATA, "record code is not 01 to 90"},
        BadLine{"CodeZero", "00*x*00t", err::BADINPUTDATA, "record code is not 01 to 90"},
        BadLine{"CodeAbove90", "91 <0001002>", err::BADINPUTDATA, "record code is not 01 to 90"},
        BadLine{"OneCharacter", "5", err::BADINPUTDATA, "record code is not 01 to 90"},
        BadLine{"ShortFieldLine", "01.......004 A", err::BADINPUTDATA, "field line shorter than 15 characters"},
        BadLine{"FieldLengthNotDigits", "01.......0x4 AXY", err::BADINPUTDATA, "field length is not three digits"},
        BadLine{"FieldWithoutName", "01.......004 A    ", err::BADINPUTDATA, "field without name"},
        BadLine{"TableWithoutName", "01*folder*00", err::BADINPUTDATA, "table line without name"},
        BadLine{"TableWithOneStar", "01*folder", err::BADINPUTDATA, "table line without name"},
        BadLine{"TableAttributeNotDigits", "01**A1name", err::BADINPUTDATA, "table attribute is not two digits"},
        BadLine{"IncludeWithoutPrefix", "01*$*00C", err::BADINPUTDATA, "include line without a dictionary prefix"},
        BadLine{"SixKeySegments", "31 <000100100020010003001000400100050010006001>", err::BADINPUTDATA,
                "key of more than five segments"},
        BadLine{"KeyWithoutBracket", "31 0001004", err::BADINPUTDATA, "key line without <"},
        BadLine{"KeyWithoutSegments", "31 <>", err::BADINPUTDATA, "key without segments"},
        BadLine{"KeySegmentNotDigits", "31 <00010x4>", err::BADINPUTDATA, "key segment is not seven digits"},
        BadLine{"KeyIncompleteSegment", "31 <0001004000>", err::BADINPUTDATA, "incomplete key segment"},
        BadLine{"KeyOffsetZero", "31 <0000004>", err::BADINPUTDATA, "key segment offset 0000"},
        BadLine{"KeyLengthZero", "31 <0001000>", err::BADINPUTDATA, "key segment length 000"},
        BadLine{"KeyForMissingTable", "32 <0001004>", err::BADINPUTDATA, "key for a table not defined"},
        BadLine{"KeySegmentEndsBeyondTheRecord", "31 <00010020003003>", err::BADINPUTDATA,
                "key segment beyond the record length 4"},
        BadLine{"KeySegmentStartsBeyondTheRecord", "31 <0005001>", err::BADINPUTDATA,
                "key segment beyond the record length 4"},
        BadLine{"RelationForMissingTable", "62 x:1R1K1=A", err::BADFILENUMBER, "relation for a table not defined"},
        BadLine{"RelationWithoutColon", "61 1R1K1=A", err::BADINPUTDATA, "relation line without :"}),
    [](const ::testing::TestParamInfo<BadLine>& info) { return std::string(info.param.label); });

TEST_F(Dictionary, FieldBeforeAnyTableAndOverlongLinesAreRefused) {
    dir.write("ABDICC.DAT", lines({field(1, 4, 'A', "CODE")}));
    // A field line before any table has no table to belong to and is refused with FILEOUTBOUND.
    EXPECT_EQ(load(), err::FILEOUTBOUND);
    EXPECT_EQ(show(ErrorDetailGet()), "ABDICC.DAT(1): field without a table to belong to: " + field(1, 4, 'A', "CODE"));

    ASSERT_EQ(dictionaryReset(), 0);
    dir.write("ABDICC.DAT", lines({table(1, "t"), field(1, 4, 'A', "CODE" + std::string(600, 'x')), table(1, "u")}));
    EXPECT_EQ(load(), err::BADINPUTDATA);
    // The line of over 512 bytes is not repeated in the detail, and the table before it is kept.
    EXPECT_EQ(show(ErrorDetailGet()), "ABDICC.DAT(2): line longer than 512 bytes: ");
    EXPECT_EQ(tableCount(), 1);

    // A malformed REL.DAT line reports REL.DAT.
    ASSERT_EQ(dictionaryReset(), 0);
    dir.write("ABDICC.DAT", lines({table(1, "t"), field(1, 4, 'A', "CODE")}));
    dir.write("ABREL.DAT", lines({"61 :ok", "x"}));
    EXPECT_EQ(load(), err::BADINPUTDATA);
    // REL.DAT errors name REL.DAT, and the relation text read before the bad line is kept.
    EXPECT_EQ(show(ErrorDetailGet()), "ABREL.DAT(2): record code is not 01 to 90: x");
    EXPECT_EQ(show(relationText(1)), "ok");
}

TEST_F(Dictionary, IncludeLoopsAndMissingIncludesEndTheLoad) {
    dir.write("ABDICC.DAT", lines({table(1, "a"), field(1, 1, 'A', "F"), table(1, "CD", "$")}));
    dir.write("CDDICC.DAT", lines({table(1, "c"), field(1, 1, 'A', "F"), table(1, "AB", "$")}));
    // ABDICC.DAT includes CDDICC.DAT, which includes ABDICC.DAT again; the tables read before the
    // loop is found stay defined.
    EXPECT_EQ(load(), err::BADINPUTDATA);
    EXPECT_EQ(show(ErrorDetailGet()), "include loop: ABDICC.DAT");
    EXPECT_EQ(show(tableNameList()), "a,c");

    ASSERT_EQ(dictionaryReset(), 0);
    dir.write("ABDICC.DAT", lines({table(1, "a"), field(1, 1, 'A', "F"), table(1, "ZZ", "$")}));
    // A missing included dictionary ends the load with FILENOTFOUND and names the included file.
    EXPECT_EQ(load(), err::FILENOTFOUND);
    EXPECT_EQ(show(ErrorDetailGet()), "ZZDICC.DAT[" + folder() + "]");
}

// ---- Dictionary files that cannot be read -------------------------------------------------

// A file of the case: content "/" makes a folder, "->" a dangling link,
// "-r" an unreadable file.
struct FileFault {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;
    ErrCode code;
    std::string detail;  // "{dir}" stands for the folder
    // The value loadDictionary must leave in its output flag for this case.
    bool absent;         // no dictionary at all
    std::uint16_t tables;
};

// Makes gtest print a case by its label.
void PrintTo(const FileFault& c, std::ostream* os) { *os << c.label; }

class DictionaryFileFault : public Dictionary, public ::testing::WithParamInterface<FileFault> {};

TEST_P(DictionaryFileFault, OnlyAMissingDictionaryIsAbsent) {
    const FileFault& c = GetParam();
    for (const auto& [file, content] : c.files) {
        const std::filesystem::path path = dir.path() / file;
        if (content == "/") {
            std::filesystem::create_directory(path);
        } else if (content == "->") {
            std::filesystem::create_symlink(dir.path() / "nowhere", path);
        } else if (content == "-r") {
            // The superuser can read a file that has no permissions, so this case cannot fail
            // there and is skipped.
            if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads every file";
            dir.write(file, lines({table(1, "t")}));
            std::filesystem::permissions(path, std::filesystem::perms::none);
        } else {
            dir.write(file, content);
        }
    }
    // The flag starts opposite to the expected value, so the check passes only if loadDictionary
    // writes it.
    bool absent = !c.absent;
    EXPECT_EQ(loadDictionary(StrView(folder()), StrView("AB"), StrView(""), &absent), c.code);
    EXPECT_EQ(absent, c.absent);
    std::string detail = c.detail;
    // Puts the fixture's folder in place of "{dir}" before the detail is compared.
    detail.replace(detail.find("{dir}"), 5, folder());
    EXPECT_EQ(show(ErrorDetailGet()), detail);
    EXPECT_EQ(ErrorRecordCode(), c.code);
    EXPECT_EQ(tableCount(), c.tables);
}

const std::string kOneTable = lines({table(1, "a"), field(1, 2, 'A', "F")});

// Only the case with no dictionary at all sets absent. Folders, dangling links and unreadable
// files give FILEOPENING, and tables loaded before a failing REL or include file stay counted.
INSTANTIATE_TEST_SUITE_P(
    Dictionary, DictionaryFileFault,
    ::testing::Values(
        FileFault{"NoDictionary", {}, err::FILENOTFOUND, "ABDICC.DAT[{dir}]", true, 0},
        FileFault{"DiccIsAFolder", {{"ABDICC.DAT", "/"}}, err::FILEOPENING, "ABDICC.DAT[{dir}]", false, 0},
        FileFault{"DiccIsADanglingLink", {{"ABDICC.DAT", "->"}}, err::FILEOPENING, "ABDICC.DAT[{dir}]", false, 0},
        FileFault{"DiccIsUnreadable", {{"ABDICC.DAT", "-r"}}, err::FILEOPENING, "ABDICC.DAT[{dir}]", false, 0},
        FileFault{"RelIsAFolder", {{"ABDICC.DAT", kOneTable}, {"ABREL.DAT", "/"}}, err::FILEOPENING,
                  "ABREL.DAT[{dir}]", false, 1},
        FileFault{"IncludedDictionaryIsMissing", {{"ABDICC.DAT", kOneTable + lines({table(1, "CD", "$")})}},
                  err::FILENOTFOUND, "CDDICC.DAT[{dir}]", false, 1},
        FileFault{"IncludedDictionaryIsAFolder",
                  {{"ABDICC.DAT", kOneTable + lines({table(1, "CD", "$")})}, {"CDDICC.DAT", "/"}},
                  err::FILEOPENING, "CDDICC.DAT[{dir}]", false, 1},
        FileFault{"IncludedRelIsAFolder",
                  {{"ABDICC.DAT", kOneTable + lines({table(1, "CD", "$")})},
                   {"CDDICC.DAT", lines({table(1, "c"), field(1, 1, 'A', "G")})},
                   {"CDREL.DAT", "/"}},
                  err::FILEOPENING, "CDREL.DAT[{dir}]", false, 2}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Dictionary, NoFreeFileHandleIsNoMissingDictionary) {
    dir.write("ABDICC.DAT", kOneTable);
    std::vector<std::uint16_t> held;
    // Opens the dictionary until FileOpen returns FILE_HANDLES or more, holding every handle it
    // got so none is left free.
    for (std::uint16_t h; (h = FileOpen(StrView("ABDICC.DAT"), fileflag::READONLY | fileflag::QUIET)) < FILE_HANDLES;)
        held.push_back(h);
    bool absent = true;
    // With no free handle the load fails with DATAOUTBOUND, yet the dictionary exists, so absent
    // is false and no table is loaded.
    EXPECT_EQ(loadDictionary(StrView(folder()), StrView("AB"), StrView(""), &absent), err::DATAOUTBOUND);
    EXPECT_FALSE(absent);
    EXPECT_EQ(show(ErrorDetailGet()), "ABDICC.DAT[" + folder() + "]");
    // Closing the held handles frees them again.
    for (std::uint16_t h : held) FileClose(h);
    EXPECT_EQ(tableCount(), 0);
}

TEST_F(Dictionary, TheThirtiethTableOfAFileTakesNoFieldsAndSaysSo) {
    std::vector<std::string> v;
    for (int i = 1; i <= 30; ++i) {
        v.push_back(table(1, "t" + std::to_string(i)));
        v.push_back(field(1, 2, 'A', "F"));
    }
    dir.write("ABDICC.DAT", lines(v));
    EXPECT_EQ(load(), err::FILEOUTBOUND);
    EXPECT_EQ(show(ErrorDetailGet()),
              "ABDICC.DAT(60): field of table 30: at most 29 tables take fields: " + field(1, 2, 'A', "F"));
    EXPECT_EQ(tableCount(), 30);
    EXPECT_EQ(fieldCount(29), 1);
}

TEST_F(Dictionary, ARelationTextTheStringAreaCannotHoldNamesItsLine) {
    dir.write("ABDICC.DAT", kOneTable);
    std::vector<std::string> v;
    // Each relation line carries 500 bytes after the colon, so the stored text grows by 501 per
    // line, the joining colon included.
    for (int i = 0; i < 140; ++i) v.push_back("61 :" + std::string(500, static_cast<char>('a' + i % 26)));
    dir.write("ABREL.DAT", lines(v));
    EXPECT_EQ(load(), err::STROUTBOUND);
    EXPECT_EQ(ErrorRecordCode(), err::STROUTBOUND);
    // The refused line is named; every line before it is stored.
    const std::string detail = show(ErrorDetailGet());
    const std::size_t close = detail.find(')');
    ASSERT_EQ(detail.rfind("ABREL.DAT(", 0), 0u) << detail;
    ASSERT_NE(close, std::string::npos) << detail;
    // "ABREL.DAT(" is 10 bytes, so the line number starts at index 10 and ends before the ")".
    const int lineNo = std::stoi(detail.substr(10, close - 10));
    ASSERT_GT(lineNo, 1);
    ASSERT_LE(lineNo, 140);
    EXPECT_EQ(detail.substr(close), "): relation text longer than the string area holds: " + v[lineNo - 1]);
    // The lines before the refused one are stored: with n stored, the text is n*500 bytes plus n-1
    // colons, n*501-1, and for n = 3 that is 1502.
    EXPECT_EQ(relationText(1).len, (lineNo - 1) * 501 - 1);
}

// ---- Relations --------------------------------------------------------------------------------

TEST_F(Dictionary, RelationLookupsMatchWholeEntriesAndStripOuterQuotes) {
    ASSERT_EQ(defineTable(0, StrView("t"), StrView("")), 0);
    ASSERT_EQ(addRelationText(1, StrView("12R1K7='A:B'")), 0);
    ASSERT_EQ(addRelationText(1, StrView("2R1K3:CODE{1}")), 0);
    ASSERT_EQ(addRelationText(1, StrView("2R2K1=\"X Y\" 5R1K2=Z&W")), 0);
    EXPECT_EQ(show(relationText(1)), "12R1K7='A:B':2R1K3:CODE{1}:2R2K1=\"X Y\" 5R1K2=Z&W");
    // A quoted value loses its quotes, and a ":" inside it does not end the value.
    EXPECT_EQ(relationKey(1, 12, 1), 7);
    EXPECT_EQ(show(relationValue(1, 12, 1)), "A:B");
    EXPECT_EQ(relationKey(1, 2, 1), 3);  // not the 2R1K inside 12R1K7
    EXPECT_EQ(show(relationValue(1, 2, 1)), "CODE{1}");
    EXPECT_EQ(show(relationValue(1, 2, 2)), "X Y");
    // An unquoted value ends at "&", so only Z is returned; entries are separated by ":" or a
    // blank.
    EXPECT_EQ(show(relationValue(1, 5, 1)), "Z");
}

// ---- Relational-update entries ---------------------------------------------------------------

TEST_F(Dictionary, RelupEntriesOfOneTableJoinIntoTable7FromItsBase) {
    // An entry already in the area shows where the new ones start.
    AreaSet(area::RELUP, 0, StrView("earlier"));
    // Each line holds a two-digit table number, a two-digit entry number and the text; lines of
    // another table are skipped, and an empty line is ignored.
    dir.write("ABRELUP.DAT", lines({"0101 STOCK{1}=STOCK{1}+1", "0201 other table", "0103   third",
                                    "0101 QTY{2}=0", ""}));
    dir.write("ABRELUPSQL.DAT", lines({"0100 sql form"}));
    std::uint16_t base = 0;
    std::string f = folder();
    ASSERT_EQ(loadRelup(1, StrView(f), StrView("ABC"), false, &base), 0) << show(ErrorDetailGet());
    // The base returned is the area's entry count before the load, and entry nn is stored at base
    // + nn: 01 at index 2 and 03 at index 4. Lines of the same entry are joined with ";", and
    // leading blanks are removed.
    EXPECT_EQ(base, 1);
    EXPECT_EQ(show(AreaGet(area::RELUP, 2)), "STOCK{1}=STOCK{1}+1;QTY{2}=0");
    EXPECT_EQ(show(AreaGet(area::RELUP, 4)), "third");
    EXPECT_EQ(AreaCount(area::RELUP), 5);

    // With true, the SQL file is read instead, and its entry 00 lands at the new base 5.
    ASSERT_EQ(loadRelup(1, StrView(f), StrView("AB"), true, &base), 0);
    EXPECT_EQ(base, 5);
    EXPECT_EQ(show(AreaGet(area::RELUP, 5)), "sql form");

    ASSERT_EQ(loadRelup(1, StrView(f), StrView("QQ"), false, &base), 0);  // no file: nothing
    // Even without a file, the base reports the current count, now 6.
    EXPECT_EQ(base, 6);

    dir.write("ABRELUP.DAT", lines({"0101 fine", "01"}));
    // A line too short for both numbers, and an entry number with a letter in it, are each refused
    // with the file, the line and the reason.
    EXPECT_EQ(loadRelup(1, StrView(f), StrView("AB"), false, &base), err::BADINPUTDATA);
    EXPECT_EQ(show(ErrorDetailGet()), "ABRELUP.DAT(2): line does not start with a table number: 01");
    dir.write("ABRELUP.DAT", lines({"01x1 bad entry"}));
    EXPECT_EQ(loadRelup(1, StrView(f), StrView("AB"), false, &base), err::BADINPUTDATA);
    EXPECT_EQ(show(ErrorDetailGet()), "ABRELUP.DAT(1): entry number is not two digits: 01x1 bad entry");
}

TEST_F(Dictionary, TruncateRemovesLaterTablesFieldsAndKeys) {
    ASSERT_EQ(defineTable(0, StrView("a"), StrView("")), 0);
    ASSERT_EQ(addField(StrView("A1"), 3, 'A'), 0);
    ASSERT_EQ(defaultKeysUpTo(1), 0);
    // The counts taken after table a mark the point to cut back to.
    DictionaryCounts mark = dictionaryCounts();
    ASSERT_EQ(defineTable(0, StrView("b"), StrView("")), 0);
    ASSERT_EQ(addField(StrView("B1"), 5, 'A'), 0);
    ASSERT_EQ(defaultKeysUpTo(2), 0);
    // Truncating removes table b with its field and default key, so the next table defined reuses
    // number 2.
    dictionaryTruncate(mark);
    EXPECT_EQ(tableCount(), 1);
    EXPECT_EQ(dictionaryCounts().fields, 1);
    EXPECT_EQ(dictionaryCounts().keys, 1);
    ASSERT_EQ(defineTable(0, StrView("c"), StrView("")), 0);
    ASSERT_EQ(addField(StrView("C1"), 7, 'A'), 0);
    EXPECT_EQ(fieldNameOf(2, 1), "C1");
    EXPECT_EQ(show(tableNameList()), "a,c");
    // defaultKeysUpTo gives the new table 2 its default key from its own field C1.
    ASSERT_EQ(defaultKeysUpTo(2), 0);
    EXPECT_EQ(segments(2, 1), (Segs{{0, 7}}));
}

}  // namespace
