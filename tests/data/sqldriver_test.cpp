// The statements of the SQL table driver, compared as text: the general form
// with its NULL rules, and the index form for keys whose columns are all
// NOT NULL.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "core/strstack.h"
#include "data/dictionary.h"
#include "data/sqldriver.h"
#include "lang/varstore.h"
#include "tests/support/runtime_fixture.h"

using namespace rt;
using testsupport::show;

namespace {

// Builds the StrDesc from the std::string's data and size, so an empty string and the embedded NUL
// of the "AB\0CD" case keep their exact length.
StrDesc S(const std::string& s) { return StrMake(s.data(), s.size()); }

// Pads a value to a field width.
std::string pad(const std::string& v, std::size_t n) { return (v + std::string(n, ' ')).substr(0, n); }
// Right-aligns v in n columns by prefixing n spaces and dropping v.size() leading characters,
// which always leaves n characters: rpad("12", 5) gives "   12", and a longer value keeps only its
// rightmost n characters.
std::string rpad(const std::string& v, std::size_t n) { return (std::string(n, ' ') + v).substr(v.size()); }

// Each test builds the same two-table dictionary from scratch and then compares generated
// statement text character for character.
class Statements : public testsupport::RuntimeTest {
protected:
    // Table 1 "clients": CODE A6, NAME A10, CITY A8, QTY N5, AMOUNT 2 10,
    // SINCE D8, then the placeholders OTHER A4 and AVOID A2. Keys: 1 CODE,
    // 2 CITY+QTY, 3 CODE+NAME+CITY. Table 2 "lines": A A3, B N4, key A+B.
    void SetUp() override {
        RuntimeTest::SetUp();
        ASSERT_EQ(varInit(), 0);
        // Resetting the dictionary first makes "clients" table 1 and "lines" table 2 in every
        // test, the numbers all calls below rely on.
        ASSERT_EQ(dictionaryReset(), 0);
        ASSERT_EQ(defineTable(0, StrView("clients"), StrView("")), 0);
        // The widths add up to a 53-byte record: CODE at 0, NAME at 6, CITY at 16, QTY at 24,
        // AMOUNT at 29, SINCE at 39, OTHER at 47 and AVOID at 51.
        for (auto [n, len, type] : std::vector<std::tuple<const char*, int, char>>{
                 {"CODE", 6, 'A'}, {"NAME", 10, 'A'}, {"CITY", 8, 'A'}, {"QTY", 5, 'N'},
                 {"AMOUNT", 10, '2'}, {"SINCE", 8, 'D'}, {"OTHER", 4, 'A'}, {"AVOID", 2, 'A'}})
            ASSERT_EQ(addField(StrView(n), static_cast<std::uint16_t>(len), type), 0);
        // Each segment is a byte offset and a length into the record and must match a field's
        // start and width, for example {16, 8} is CITY and {24, 5} is QTY.
        KeySegment k1{0, 6}, k2[2] = {{16, 8}, {24, 5}}, k3[3] = {{0, 6}, {6, 10}, {16, 8}};
        // The second argument is the segment count; keys are numbered 1, 2 and 3 in the order they
        // are defined here.
        ASSERT_EQ(defineKey(1, 1, &k1), 0);
        ASSERT_EQ(defineKey(1, 2, k2), 0);
        ASSERT_EQ(defineKey(1, 3, k3), 0);
        // addField and defineKey take no table number, so the definitions from here on apply to
        // "lines".
        ASSERT_EQ(defineTable(0, StrView("lines"), StrView("")), 0);
        ASSERT_EQ(addField(StrView("A"), 3, 'A'), 0);
        ASSERT_EQ(addField(StrView("B"), 4, 'N'), 0);
        // A occupies bytes 0 to 2 and B bytes 3 to 6, a 7-byte record and key.
        KeySegment ab[2] = {{0, 3}, {3, 4}};
        ASSERT_EQ(defineKey(2, 2, ab), 0);
    }
    void TearDown() override {
        varShutdown();
        RuntimeTest::TearDown();
    }

    // A default form: key columns are nullable, so statements carry NULLS FIRST or LAST placement
    // and the IS NULL alternatives.
    SqlForm general;
    // The positions are 1-based columns of the key's ORDER BY list, so indexForm({1}) on clients
    // key 1 marks CODE, and NAME and CITY stay nullable.
    SqlForm indexForm(std::initializer_list<std::uint16_t> notNull) {
        SqlForm f;
        f.indexForm = true;
        for (std::uint16_t p : notNull) f.notNull.set(p);
        return f;
    }
    // A clients record.
    static std::string client(const std::string& code, const std::string& name, const std::string& city,
                              const std::string& qty, const std::string& amount, const std::string& since) {
        // 6 + 10 + 8 + 5 + 10 + 8 bytes of real fields, then "xxxx" and "yy" fill the placeholders
        // OTHER and AVOID, 53 bytes in all.
        return pad(code, 6) + pad(name, 10) + pad(city, 8) + rpad(qty, 5) + rpad(amount, 10) + pad(since, 8) +
               "xxxx" + "yy";
    }
    // "x" padded to 3 bytes for A, then "   7" right-aligned in B's 4 bytes.
    const std::string V = "x     7";  // lines key value: A "x", B 7
};

#define SQL(expr) show(expr)

// Text fields lose trailing spaces but keep leading ones and stop at a NUL byte. Blank numeric,
// date and text values become NULL. A quote forces the E'' literal with the escaped byte, and
// numeric text that is not a number is still quoted as text.
TEST_F(Statements, SqlValueByType) {
    struct Case {
        std::string text;
        char type;
        const char* sql;
    } cases[] = {
        {"  12.50 ", '2', "12.50"},
        {"   \t ", 'N', "NULL"},
        {"-3", 'N', "-3"},
        {"1", 'L', "1"},
        {"1 OR 1=1", 'N', "'1 OR 1=1'"},  // not a number: a literal the server refuses, never SQL
        {"", 'A', "NULL"},
        {"ABC   ", 'A', "'ABC'"},
        {"  ABC", 'A', "'  ABC'"},
        {"O'Brien", 'A', "E'O\\x27Brien'"},
        {std::string("AB\0CD", 5), 'A', "'AB'"},
        {"20240305", 'D', "'20240305'"},
        {"        ", 'D', "NULL"},
    };
    for (const Case& c : cases) {
        StrScope scope;
        EXPECT_EQ(SQL(sqlValue(S(c.text), c.type)), c.sql) << c.text << " " << c.type;
    }
}

// In the general form NULL stands for zero or empty, so IS NULL is added exactly when 0 (or '')
// would satisfy the test. LT 5 gains it because 0 < 5, GT 5 does not because 0 > 5 fails, and with
// the value NULL, EQ 0 gains it but NE 0 does not. A NOT NULL column never gets it.
TEST_F(Statements, CompareFieldNullRules) {
    struct Case {
        std::uint16_t code;
        const char* value;
        char type;
        bool notNull;
        const char* sql;
    } cases[] = {
        {cmp::EQ, "5", 'N', false, "\"K\" = 5"},
        {cmp::EQ, "NULL", 'N', false, "(\"K\" = 0 OR \"K\" IS NULL)"},
        {cmp::GT, "5", 'N', false, "\"K\" > 5"},
        {cmp::GT, "NULL", 'N', false, "\"K\" > 0"},
        {cmp::GE, "5", 'N', false, "\"K\" >= 5"},
        {cmp::GE, "NULL", 'N', false, "(\"K\" >= 0 OR \"K\" IS NULL)"},
        {cmp::LT, "5", 'N', false, "(\"K\" < 5 OR \"K\" IS NULL)"},
        {cmp::LT, "NULL", 'N', false, "\"K\" < 0"},
        {cmp::LE, "5", 'N', false, "(\"K\" <= 5 OR \"K\" IS NULL)"},
        {cmp::LE, "NULL", 'N', false, "(\"K\" <= 0 OR \"K\" IS NULL)"},
        {cmp::NE, "5", 'N', false, "(\"K\" <> 5 OR \"K\" IS NULL)"},
        {cmp::NE, "NULL", 'N', false, "\"K\" <> 0"},
        {cmp::EQ, "NULL", 'A', false, "(\"K\" = '' OR \"K\" IS NULL)"},
        {cmp::LT, "'b'", 'A', false, "(\"K\" < 'b' OR \"K\" IS NULL)"},
        {cmp::LT, "'b'", 'A', true, "\"K\" < 'b'"},
        {cmp::EQ, "NULL", 'A', true, "\"K\" = ''"},
        {cmp::GE, "NULL", 'N', true, "\"K\" >= 0"},
    };
    for (const Case& c : cases) {
        StrScope scope;
        EXPECT_EQ(SQL(compareField(StrView("K"), c.code, StrFromTerminated(c.value), c.type, c.notNull)), c.sql)
            << c.code << " " << c.value;
    }
    StrScope scope;
    // 7 matches no comparison code. The call also relies on the notNull parameter's default.
    EXPECT_EQ(StrError(compareField(StrView("K"), 7, StrView("1"), 'N')), err::BADINPUTDATA);
}

TEST_F(Statements, OrderByKeyColumnsWithNullPlacement) {
    StrScope scope;
    // A key on field 1 alone orders by fields 1, 2 and 3.
    EXPECT_EQ(SQL(orderBy(1, 1, false, general)), "\"CODE\" NULLS FIRST,\"NAME\" NULLS FIRST,\"CITY\" NULLS FIRST");
    // Descending reverses the placement to NULLS LAST, so NULL stays at the low end as it does
    // ascending.
    EXPECT_EQ(SQL(orderBy(1, 1, true, general)),
              "\"CODE\" DESC NULLS LAST,\"NAME\" DESC NULLS LAST,\"CITY\" DESC NULLS LAST");
    // Key 2 lists only its own segments, CITY then QTY.
    EXPECT_EQ(SQL(orderBy(1, 2, false, general)), "\"CITY\" NULLS FIRST,\"QTY\" NULLS FIRST");
    // serverNullOrder leaves NULL placement to the server and drops every NULLS clause, ascending
    // or descending.
    SqlForm server;
    server.serverNullOrder = true;
    EXPECT_EQ(SQL(orderBy(1, 1, false, server)), "\"CODE\",\"NAME\",\"CITY\"");
    EXPECT_EQ(SQL(orderBy(1, 2, true, server)), "\"CITY\" DESC,\"QTY\" DESC");
    // Index form: NOT NULL columns lose the placement, nullable tie-breakers keep it.
    EXPECT_EQ(SQL(orderBy(1, 1, false, indexForm({1}))), "\"CODE\",\"NAME\" NULLS FIRST,\"CITY\" NULLS FIRST");
    EXPECT_EQ(SQL(orderBy(2, 1, true, indexForm({1, 2}))), "\"A\" DESC,\"B\" DESC");
    // Table 1 has three keys, so key 4 is out of range; table 3 was never defined.
    EXPECT_EQ(StrError(orderBy(1, 4, false, general)), err::DATAOUTBOUND);
    EXPECT_EQ(StrError(orderBy(3, 1, false, general)), err::DATAOUTBOUND);
}

TEST_F(Statements, KeyWhereIsALexicographicComparisonWithNullRules) {
    StrScope scope;
    // 24 bytes: "p", "q" and "r" padded to CODE, NAME and CITY, the whole of key 3.
    std::string pqr = pad("p", 6) + pad("q", 10) + pad("r", 8);
    // The comparison is lexicographic: each earlier field is strict, and only the last field
    // carries the requested operator, which is why GE below ends in >= while the earlier terms
    // stay >.
    EXPECT_EQ(SQL(keyWhere(S(V), 2, 1, cmp::GT, general)), "\"A\" > 'x' OR (\"A\" = 'x' AND \"B\" > 7)");
    EXPECT_EQ(SQL(keyWhere(S(pqr), 1, 3, cmp::GE, general)),
              "\"CODE\" > 'p' OR (\"CODE\" = 'p' AND \"NAME\" > 'q') OR "
              "(\"CODE\" = 'p' AND \"NAME\" = 'q' AND \"CITY\" >= 'r')");
    // Equality needs no expansion: a plain conjunction of every field.
    EXPECT_EQ(SQL(keyWhere(S(pqr), 1, 3, cmp::EQ, general)), "\"CODE\" = 'p' AND \"NAME\" = 'q' AND \"CITY\" = 'r'");
    // Backward, every strict comparison gains IS NULL, since a NULL key field sorts below any
    // value.
    EXPECT_EQ(SQL(keyWhere(S(V), 2, 1, cmp::LT, general)),
              "(\"A\" < 'x' OR \"A\" IS NULL) OR (\"A\" = 'x' AND (\"B\" < 7 OR \"B\" IS NULL))");
    // An empty text field compares as NULL.
    EXPECT_EQ(SQL(keyWhere(S("      7"), 2, 1, cmp::GT, general)),
              "\"A\" > '' OR ((\"A\" = '' OR \"A\" IS NULL) AND \"B\" > 7)");
    // A shorter value: only the fields it reaches, the last one partly.
    EXPECT_EQ(SQL(keyWhere(S("p     qu"), 1, 3, cmp::GE, general)),
              "\"CODE\" > 'p' OR (\"CODE\" = 'p' AND \"NAME\" >= 'qu')");
    // "x" covers part of A only, so B is left out; an empty value yields empty text, meaning no
    // condition.
    EXPECT_EQ(SQL(keyWhere(S("x"), 2, 1, cmp::GT, general)), "\"A\" > 'x'");
    EXPECT_EQ(SQL(keyWhere(S(""), 2, 1, cmp::GT, general)), "");
    // Index form: one row-value comparison; equality stays a conjunction.
    SqlForm idx = indexForm({1, 2});
    // With every column NOT NULL, the row-value comparison replaces the OR chain.
    EXPECT_EQ(SQL(keyWhere(S(V), 2, 1, cmp::GT, idx)), "(\"A\",\"B\") > ('x',7)");
    // A blank A is '' here rather than NULL because the column is NOT NULL.
    EXPECT_EQ(SQL(keyWhere(S("      7"), 2, 1, cmp::LE, idx)), "(\"A\",\"B\") <= ('',7)");
    // "x  " ends exactly at A's end, so the row value shrinks to the single column.
    EXPECT_EQ(SQL(keyWhere(S("x  "), 2, 1, cmp::LT, idx)), "\"A\" < 'x'");
    // A blank key in index form compares every column against its empty value: '' for text, 0 for
    // the number.
    EXPECT_EQ(SQL(keyWhere(S("      "), 2, 1, cmp::EQ, idx)), "\"A\" = '' AND \"B\" = 0");
    EXPECT_EQ(SQL(keyWhere(S(pqr), 1, 3, cmp::GE, indexForm({1, 2, 3}))),
              "(\"CODE\",\"NAME\",\"CITY\") >= ('p','q','r')");
}

// An operand is parenthesised when it holds the opposite connector outside quotes and is not
// already enclosed. An empty operand drops the connector and returns the other operand alone.
TEST_F(Statements, JoinConditionsWrapsOperandsHoldingTheOtherConnector) {
    StrScope scope;
    struct Case {
        const char *a, *conn, *b, *sql;
    } cases[] = {
        {"a OR b", " AND ", "c", "(a OR b) AND c"},
        {"a", " AND ", "x or (y AND z)", "a AND (x or (y AND z))"},
        {"(a OR b)", " AND ", "c", "(a OR b) AND c"},
        {"k = ' OR '", " AND ", "c", "k = ' OR ' AND c"},
        {"a AND b", " OR ", "c", "(a AND b) OR c"},
        {"", " AND ", "c OR d", "c OR d"},
        {"a OR b", " AND ", "", "a OR b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SQL(joinConditions(StrFromTerminated(c.a), StrFromTerminated(c.conn), StrFromTerminated(c.b))), c.sql);
}

TEST_F(Statements, NavWhereKeepsTheEqualityPrefixAndTheLimit) {
    StrScope scope;
    // A limit of the single highest byte means no upper bound: the first result has no limit term.
    const std::string noLimit = "\xFF";
    EXPECT_EQ(SQL(navWhere(2, 1, S(V), S(noLimit), S(""), 2, general)), "\"A\" > 'x' OR (\"A\" = 'x' AND \"B\" > 7)");
    // V and L agree on A: A becomes an equality; the last field never does in mode 2.
    std::string L = "x    20";
    // Mode 2 is forward and exclusive. The limit's upper bound B <= 20 keeps IS NULL, because NULL
    // counts as 0 and 0 <= 20 holds.
    EXPECT_EQ(SQL(navWhere(2, 1, S(V), S(L), S(""), 2, general)),
              "\"A\" = 'x' AND \"B\" > 7 AND (\"B\" <= 20 OR \"B\" IS NULL)");
    EXPECT_EQ(SQL(navWhere(2, 1, S(V), S(L), S(""), 2, indexForm({1, 2}))), "\"A\" = 'x' AND \"B\" > 7 AND \"B\" <= 20");
    // Backward to a lower limit, with a condition holding OR.
    EXPECT_EQ(SQL(navWhere(2, 1, S(V), S("a     0"), S("\"A\" = 'm' OR \"B\" = 1"), 4, general)),
              "((\"A\" < 'x' OR \"A\" IS NULL) OR (\"A\" = 'x' AND (\"B\" < 7 OR \"B\" IS NULL))) AND "
              "(\"A\" > 'a' OR (\"A\" = 'a' AND \"B\" >= 0)) AND (\"A\" = 'm' OR \"B\" = 1)");
    // Mode 3 with V as value and limit: the rows holding exactly V.
    EXPECT_EQ(SQL(navWhere(2, 1, S(V), S(V), S(""), 3, general)), "\"A\" = 'x' AND \"B\" = 7");
    // A limit shorter than a field is no equality prefix; going forward, the
    // keys that begin with it are within it (the client cuts a key to the
    // limit's length): the text field is filled up with the highest byte.
    EXPECT_EQ(SQL(navWhere(2, 1, S(V), S("x"), S(""), 3, general)),
              "(\"A\" > 'x' OR (\"A\" = 'x' AND \"B\" >= 7)) AND (\"A\" <= 'x\xFF\xFF' OR \"A\" IS NULL)");
    // "xy" is one byte short of A's width, hence one appended 0xFF.
    EXPECT_EQ(SQL(navWhere(2, 1, S(""), S("xy"), S(""), 2, indexForm({1, 2}))), "\"A\" <= 'xy\xFF'");
    // A whole text field, or a limit ending in a numeric field, stays as given.
    EXPECT_EQ(SQL(navWhere(2, 1, S(""), S("xyz"), S(""), 2, indexForm({1, 2}))), "\"A\" <= 'xyz'");
    // "xyz 2" runs into numeric B, so the limit compares both columns, with B as 2.
    EXPECT_EQ(SQL(navWhere(2, 1, S(""), S("xyz 2"), S(""), 2, indexForm({1, 2}))),
              "(\"A\",\"B\") <= ('xyz',2)");
    // Backward the lower limit already takes in the keys that begin with it.
    EXPECT_EQ(SQL(navWhere(2, 1, S(""), S("x"), S(""), 4, indexForm({1, 2}))), "\"A\" >= 'x'");
    // With neither a value nor a limit, the caller's condition is the whole WHERE.
    EXPECT_EQ(SQL(navWhere(2, 1, S(""), S(""), S("q > 1"), 2, general)), "q > 1");
}

// Each request maps to one comparison and one direction: NXT is >, PRV is < with descending order,
// RLD is =, ATORAFTER is >=. TOP and BOT have no WHERE, and every read takes LIMIT 1.
TEST_F(Statements, NavigationQueriesForEveryRequest) {
    StrScope scope;
    const std::string order = " ORDER BY \"A\" NULLS FIRST,\"B\" NULLS FIRST LIMIT 1;";
    const std::string orderDesc = " ORDER BY \"A\" DESC NULLS LAST,\"B\" DESC NULLS LAST LIMIT 1;";
    struct Case {
        std::uint16_t flags;
        std::string v;
        std::string sql;
    } cases[] = {
        {nav::TOP, V, "SELECT * FROM \"lines\"" + order},
        {nav::BOT, V, "SELECT * FROM \"lines\"" + orderDesc},
        {nav::NXT, V, "SELECT * FROM \"lines\" WHERE \"A\" > 'x' OR (\"A\" = 'x' AND \"B\" > 7)" + order},
        {nav::PRV, V,
         "SELECT * FROM \"lines\" WHERE (\"A\" < 'x' OR \"A\" IS NULL) OR (\"A\" = 'x' AND (\"B\" < 7 OR \"B\" IS NULL))" +
             orderDesc},
        {nav::RLD, V, "SELECT * FROM \"lines\" WHERE \"A\" = 'x' AND \"B\" = 7" + order},
        {nav::ATORAFTER, V, "SELECT * FROM \"lines\" WHERE \"A\" > 'x' OR (\"A\" = 'x' AND \"B\" >= 7)" + order},
        {nav::RLD, "", "SELECT * FROM \"lines\"" + order},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SQL(readStatement(2, 1, c.flags, S(c.v), S(""), S(""), general)), c.sql) << c.flags;
    // BACKWARD on its own names no request.
    EXPECT_EQ(StrError(readStatement(2, 1, nav::BACKWARD, S(V), S(""), S(""), general)), err::BADINPUTDATA);
    // "lines" has only key 1.
    EXPECT_EQ(StrError(readStatement(2, 2, nav::TOP, S(V), S(""), S(""), general)), err::DATAOUTBOUND);

    SqlForm idx = indexForm({1, 2});
    EXPECT_EQ(SQL(readStatement(2, 1, nav::NXT, S(V), S(""), S(""), idx)),
              "SELECT * FROM \"lines\" WHERE (\"A\",\"B\") > ('x',7) ORDER BY \"A\",\"B\" LIMIT 1;");
    EXPECT_EQ(SQL(readStatement(2, 1, nav::PRV, S(V), S(""), S(""), idx)),
              "SELECT * FROM \"lines\" WHERE (\"A\",\"B\") < ('x',7) ORDER BY \"A\" DESC,\"B\" DESC LIMIT 1;");
    EXPECT_EQ(SQL(readStatement(2, 1, nav::TOP, S(V), S(""), S(""), idx)),
              "SELECT * FROM \"lines\" ORDER BY \"A\",\"B\" LIMIT 1;");
    // The no-limit marker adds nothing, and the caller's condition is joined with AND ahead of
    // ORDER BY.
    EXPECT_EQ(SQL(readStatement(2, 1, nav::NXT, S(V), S("\xFF"), S("\"B\" > 2"), idx)),
              "SELECT * FROM \"lines\" WHERE (\"A\",\"B\") > ('x',7) AND \"B\" > 2 ORDER BY \"A\",\"B\" LIMIT 1;");
    // _SYSCOMPAT bit 1: the server's own NULL order, the NULL rules stay.
    SqlForm server;
    server.serverNullOrder = true;
    EXPECT_EQ(SQL(readStatement(2, 1, nav::NXT, S(V), S(""), S(""), server)),
              "SELECT * FROM \"lines\" WHERE \"A\" > 'x' OR (\"A\" = 'x' AND \"B\" > 7) ORDER BY \"A\",\"B\" LIMIT 1;");
}

// An exact find of a partial value: "x" covers A only, so A >= 'x' with ATORAFTER. An empty exact
// value yields no statement, while an empty ATORAFTER value reads the table's first row.
TEST_F(Statements, FindCountAndPageStatements) {
    StrScope scope;
    const std::string order = " ORDER BY \"A\" NULLS FIRST,\"B\" NULLS FIRST";
    EXPECT_EQ(SQL(findStatement(2, 1, S(V), 0, general)),
              "SELECT * FROM \"lines\" WHERE \"A\" = 'x' AND \"B\" = 7" + order + " LIMIT 1;");
    EXPECT_EQ(SQL(findStatement(2, 1, S("x"), nav::ATORAFTER, general)),
              "SELECT * FROM \"lines\" WHERE \"A\" >= 'x'" + order + " LIMIT 1;");
    EXPECT_EQ(SQL(findStatement(2, 1, S(""), 0, general)), "");
    EXPECT_EQ(SQL(findStatement(2, 1, S(""), nav::ATORAFTER, general)), "SELECT * FROM \"lines\"" + order + " LIMIT 1;");

    // Key 0 means the whole table: the values and the condition are ignored.
    EXPECT_EQ(SQL(countStatement(2, 0, S(V), S(V), S("x = 1"), general)), "SELECT COUNT (*) FROM \"lines\";");
    EXPECT_EQ(SQL(countStatement(2, 1, S(V), S(V), S(""), general)),
              "SELECT COUNT (*) FROM \"lines\" WHERE \"A\" = 'x' AND \"B\" = 7;");
    // Trailing spaces of the condition are trimmed before it is appended.
    EXPECT_EQ(SQL(countStatement(2, 1, S(V), S(V), S("\"B\" > 1   "), indexForm({1, 2}))),
              "SELECT COUNT (*) FROM \"lines\" WHERE \"A\" = 'x' AND \"B\" = 7 AND \"B\" > 1;");
    EXPECT_EQ(SQL(countStatement(2, 1, S(""), S(""), S(""), general)), "SELECT COUNT (*) FROM \"lines\";");

    // Pages start at V inclusively. The double space after WHERE, and the two spaces when there is
    // no WHERE, are part of the exact expected text.
    EXPECT_EQ(SQL(pageStatement(2, 1, S(V), S("\xFF"), S(""), 512, general)),
              "SELECT * FROM \"lines\" WHERE  \"A\" > 'x' OR (\"A\" = 'x' AND \"B\" >= 7)" + order + " LIMIT 512;");
    EXPECT_EQ(SQL(pageStatement(2, 1, S(""), S(""), S(""), 512, general)), "SELECT * FROM \"lines\"  " + order + " LIMIT 512;");
    // Both bounds are inclusive row values, with V as the lower one and the limit as the upper
    // one.
    EXPECT_EQ(SQL(pageStatement(2, 1, S(V), S("y     0"), S(""), 512, indexForm({1, 2}))),
              "SELECT * FROM \"lines\" WHERE  (\"A\",\"B\") >= ('x',7) AND (\"A\",\"B\") <= ('y',0) ORDER BY \"A\",\"B\" "
              "LIMIT 512;");
}

// The two placeholders at the record's end are not sent: six values for eight fields. The blank
// CITY becomes NULL and AMOUNT keeps its text "1234.50".
TEST_F(Statements, InsertLeavesOutTrailingPlaceholdersAndSendsDatesAsText) {
    StrScope scope;
    std::string rec = client("C1", "O'Brien", "", "12", "1234.50", "20240305");
    EXPECT_EQ(SQL(insertStatement(1, S(rec))),
              "INSERT INTO \"clients\" VALUES ('C1',E'O\\x27Brien',NULL,12,1234.50,'20240305');");
    EXPECT_EQ(SQL(insertStatement(2, S("abc   9"))), "INSERT INTO \"lines\" VALUES ('abc',9);");
    // No table 3 is defined.
    EXPECT_EQ(StrError(insertStatement(3, S(rec))), err::DATAOUTBOUND);
}

TEST_F(Statements, UpdateAndDeleteByKeyNeverGoUnrestricted) {
    StrScope scope;
    std::string before = client("C1", "Old", "MADRID", "1", "", "20240305");
    std::string after = client("C1", "New", "MADRID", "3", "", "20240305");
    // The last six bytes are OTHER and AVOID; the SET list below does not include them.
    after.replace(after.size() - 6, 6, "zzzzzz");  // placeholders changed: not sent
    // Only the fields whose bytes differ between the new and old record are listed: NAME and QTY.
    StrDesc set = setList(1, S(after), S(before));
    EXPECT_EQ(SQL(set), "\"NAME\" = 'New',\"QTY\" = 3");
    EXPECT_EQ(SQL(setList(1, S(before), S(before))), "");
    EXPECT_EQ(SQL(updateStatement(1, 1, S("C1    "), set, general)),
              "UPDATE ONLY \"clients\" SET \"NAME\" = 'New',\"QTY\" = 3 WHERE \"CODE\" = 'C1';");
    // A blank key value still restricts the update, matching either '' or NULL.
    EXPECT_EQ(SQL(updateStatement(1, 1, S("      "), set, general)),
              "UPDATE ONLY \"clients\" SET \"NAME\" = 'New',\"QTY\" = 3 WHERE (\"CODE\" = '' OR \"CODE\" IS NULL);");
    // An empty SET list yields no statement, while an empty key value is an error, so no UPDATE
    // goes out without a WHERE.
    EXPECT_EQ(SQL(updateStatement(1, 1, S("C1"), S(""), general)), "");
    EXPECT_EQ(StrError(updateStatement(1, 1, S(""), set, general)), err::INDEXCMDERROR);
    EXPECT_EQ(SQL(deleteStatement(2, 1, S(V), general)), "DELETE FROM ONLY \"lines\" WHERE \"A\" = 'x' AND \"B\" = 7;");
    // The index form gives the same DELETE: equality was a plain conjunction either way.
    EXPECT_EQ(SQL(deleteStatement(2, 1, S(V), indexForm({1, 2}))),
              "DELETE FROM ONLY \"lines\" WHERE \"A\" = 'x' AND \"B\" = 7;");
    EXPECT_EQ(StrError(deleteStatement(2, 1, S(""), general)), err::INDEXCMDERROR);

    EXPECT_EQ(SQL(updateWhereStatement(2, S("\"B\" = \"B\" + 1"), S("\"A\" = 'x'"))),
              "UPDATE ONLY \"lines\" SET \"B\" = \"B\" + 1 WHERE \"A\" = 'x';");
    // An empty SET list again yields nothing, and a blank WHERE is refused rather than sent
    // unrestricted.
    EXPECT_EQ(SQL(updateWhereStatement(2, S(""), S("\"A\" = 'x'"))), "");
    EXPECT_EQ(StrError(updateWhereStatement(2, S("\"B\" = 1"), S("  "))), err::INDEXCMDERROR);
    // Emptying the whole table takes its own call and is the only statement without a WHERE.
    EXPECT_EQ(SQL(deleteAllStatement(2)), "DELETE FROM ONLY \"lines\";");
}

TEST_F(Statements, NamesAreQuotedWithInnerQuotesDoubled) {
    StrScope scope;
    EXPECT_EQ(SQL(quoteName(StrView("plain"))), "\"plain\"");
    // An inner double quote is doubled inside the quoted identifier.
    EXPECT_EQ(SQL(quoteName(StrView("we\"ird"))), "\"we\"\"ird\"");
}

}  // namespace
