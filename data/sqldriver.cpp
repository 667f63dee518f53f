/*
 * Builds SQL statements for keyed record access from the dictionary's table and key definitions,
 * and runs them to load rows into record buffers. A key value is the fixed-width concatenation of
 * its key fields; keyWhereOver cuts it by field lengths into column comparisons. navWhere joins a
 * start value, a limit and an extra condition, and readStatement, countStatement and pageStatement
 * wrap that in SELECT. A per-table cache of catalogue facts (NOT NULL columns and unique index
 * column sets) is filled lazily by columnInfo and cleared by sqlDriverForget. sqlForm turns those
 * facts into a SqlForm, which decides whether NULL-widening, NULLS ordering or row-value
 * comparisons are needed. Every builder brackets its pushed temporaries with StrMark/StrReturn, so
 * only the result stays on the string stack.
 */
#include "data/sqldriver.h"

#include <cstring>

#include "core/errors.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "data/dictionary.h"
#include "data/record.h"
#include "data/sqlconn.h"
#include "lang/varstore.h"

namespace rt {
namespace {

// kOps[code] gives the operator, so the codes read as bits: 1 is equality, 2 is greater, 4 is
// less, and 3 is ">=". keyWhereOver and compareField rely on this when they mask codes.
const char* const kOps[] = {"", "=", ">", ">=", "<", "<=", "<>"};

// What the catalogue said about each table's columns.
struct ColumnInfo {
    // Set after the catalogue query was attempted, even when it failed, so a failed table is not
    // asked again until sqlDriverForget clears it.
    bool known = false;
    // Bits are 1-based column positions, matching the dictionary's field numbers.
    ColumnSet notNull;
    // The columns of the table's unique indexes (plain columns, checked at
    // once, no condition); the first few only.
    static constexpr std::size_t kUniqueSets = 8;
    ColumnSet unique[kUniqueSets];
    // The number of filled entries in unique; at most kUniqueSets.
    std::size_t uniqueCount = 0;
};
// Indexed by table - 1, and zero-initialised, so every table starts unknown.
ColumnInfo g_columns[DICT_TABLES];

// Null means multi-row reads are off. readRecord then returns one row per key value, whatever the
// duplicates.
const MultiReadHooks* g_hooks = nullptr;

// ---- Text helpers ----------------------------------------------------------------------

StrDesc lit(const char* s) { return StrFromTerminated(s); }

StrDesc trimmed(StrDesc s, bool left) { return StrTrim(s, kBlankTab, left ? 3u : 2u); }
// The default count takes the rest of s. Callers pass start offsets counted from 0.
StrDesc mid(StrDesc s, std::uint32_t start, std::uint16_t count = 65535) {
    return StrMid(s, static_cast<int>(start), count);
}

// Optional sign, digits with at most one decimal point, at least one digit.
bool isPlainNumber(StrDesc s) {
    // Examples: "-1.5" and "12" pass. "+" and "." fail, because they have no digit. "1.2.3" fails,
    // because it has a second point.
    std::uint16_t i = 0, digitsSeen = 0;
    bool point = false;
    if (i < s.len && (s.ptr[i] == '-' || s.ptr[i] == '+')) ++i;
    for (; i < s.len; ++i) {
        char c = s.ptr[i];
        if (c >= '0' && c <= '9') ++digitsSeen;
        else if (c == '.' && !point) point = true;
        else return false;
    }
    return digitsSeen > 0;
}

// The zero value of a NULL in a comparison.
StrDesc zeroValue(char type) { return isNumericType(type) ? lit("0") : lit("''"); }

// Matches only the bare word that sqlValue produces for an empty field.
bool isNullText(StrDesc v) { return v.view() == "NULL"; }

// Position of `word` at parenthesis depth 0 outside quotes, ignoring letter
// case; STR_NPOS when none.
std::uint16_t findTopLevel(StrDesc s, StrDesc word) {
    // Only the letters of s are upper-cased before comparing, so `word` must be given in upper
    // case, as " AND " and " OR " are. A quote character toggles quoting, so a doubled quote
    // inside a literal closes the literal and reopens it, and the text stays quoted.
    int depth = 0;
    char quote = 0;
    for (std::uint16_t i = 0; i < s.len; ++i) {
        char c = s.ptr[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') quote = c;
        else if (c == '(') ++depth;
        else if (c == ')') --depth;
        else if (depth == 0 && s.len - i >= word.len) {
            bool same = true;
            for (std::uint16_t k = 0; k < word.len && same; ++k) {
                char a = s.ptr[i + k], b = word.ptr[k];
                if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
                same = a == b;
            }
            if (same) return i;
        }
    }
    return STR_NPOS;
}

// Numbers 0 and above tableCount() give an error value, which the statement builders pass on.
StrDesc tableIdent(std::uint16_t table) {
    if (table == 0 || table > tableCount()) return StrErrorValue(err::DATAOUTBOUND);
    return quoteName(tableName(table));
}

// ---- Key comparisons ----------------------------------------------------------------

// The comparison of V with code `code` over key fields F[first..], walking the
// fields while V lasts.
StrDesc keyWhereOver(StrDesc V, std::uint16_t table, const KeyFieldList& F, std::uint16_t first, std::uint16_t code,
                     const SqlForm& form) {
    // An error value passed in is returned unchanged, so errors from earlier steps flow through.
    if (V.isError()) return V;
    if (code < cmp::EQ || code > cmp::NE) return StrErrorValue(err::BADINPUTDATA);
    StrMarkT m = StrMark();
    // An empty key value or no fields from `first` gives "", which callers treat as no condition.
    if (V.len == 0 || first >= F.count) return StrReturn(m, lit(""));
    struct Part {
        StrDesc name;
        char type;
        StrDesc value;
    } parts[KEY_SEGMENTS];
    std::uint16_t n = 0;
    std::uint32_t offset = 0;
    // Fields are consumed while V lasts, so a short V covers only the leading fields, and the last
    // field may be cut. Example: with A(3) and B(2), V "abcd" gives A from "abc" and B from "d".
    for (std::uint16_t i = first; i < F.count && offset < V.len; ++i) {
        FieldDef f = fieldDef(table, F.positions[i]);
        StrDesc value = sqlValue(mid(V, offset, f.length), f.type);
        if (value.isError()) return StrReturn(m, value);
        parts[n++] = Part{fieldName(table, F.positions[i]), f.type, value};
        offset += f.length;
    }
    StrDesc clause = lit("");
    // The row-value form is used only in index form, when every key column is NOT NULL. A NULL
    // part is then compared as its zero value.
    if (form.indexForm && code != cmp::EQ && n > 1) {
        // One row-value comparison: ("A","B") > ('x',2).
        StrDesc cols = lit("("), vals = lit("(");
        for (std::uint16_t j = 0; j < n; ++j) {
            StrDesc sep = lit(j + 1 < n ? "," : ")");
            cols = StrConcatN({cols, quoteName(parts[j].name), sep});
            vals = StrConcatN({vals, isNullText(parts[j].value) ? zeroValue(parts[j].type) : parts[j].value, sep});
        }
        clause = StrConcatN({cols, lit(" "), lit(kOps[code]), lit(" "), vals});
    } else if (code == cmp::EQ) {
        // For equality, each field's comparison is joined with AND.
        for (std::uint16_t j = 0; j < n; ++j) {
            StrDesc c = compareField(parts[j].name, cmp::EQ, parts[j].value, parts[j].type, form.indexForm);
            clause = j ? StrConcatN({clause, lit(" AND "), c}) : c;
        }
    } else {
        // f1 > p OR (f1 = p AND f2 > q) OR (f1 = p AND f2 = q AND f3 >= r)
        StrDesc equal = lit("");
        // This is a lexicographic comparison. Earlier fields use code & 6, which drops the
        // equality bit, so only the last field keeps the full code. Example: GE over A,B with
        // 'x',2 gives "A" > 'x' OR ("A" = 'x' AND "B" >= 2).
        for (std::uint16_t j = 0; j < n; ++j) {
            auto m2 = static_cast<std::uint16_t>(j + 1 == n ? code : (code & 6));
            StrDesc c = compareField(parts[j].name, m2, parts[j].value, parts[j].type, form.indexForm);
            clause = j ? StrConcatN({clause, lit(" OR ("), equal, lit(" AND "), c, lit(")")}) : c;
            // `equal` is extended after c is built, so at field j it holds only the equalities of
            // fields 0..j-1.
            StrDesc e = compareField(parts[j].name, cmp::EQ, parts[j].value, parts[j].type, form.indexForm);
            equal = j ? StrConcatN({equal, lit(" AND "), e}) : e;
        }
    }
    return StrReturn(m, clause);
}

// Reads the column positions of unique indexes, "p p;p;..." (positions
// separated by blanks, indexes by semicolons), into info.
void readUniqueSets(StrDesc text, ColumnInfo& info) {
    ColumnSet set;
    bool usable = true;  // every column of the index lies within a ColumnSet's reach
    std::uint32_t pos = 0;
    // The loop runs one step past the text and reads a virtual ';' there, so the last index is
    // closed. Example: "1 2;3" gives the sets {1,2} and {3}.
    for (std::uint16_t i = 0; i <= text.len; ++i) {
        char ch = i < text.len ? text.ptr[i] : ';';
        if (ch >= '0' && ch <= '9') {
            // Digits stop accumulating once the value passes 0xFFFF, which avoids overflow. Such a
            // value then fails the 1..256 range below.
            if (pos <= 0xFFFF) pos = pos * 10 + static_cast<std::uint32_t>(ch - '0');
            continue;
        }
        // A position outside 1..256 cannot go in a ColumnSet. The whole index is then dropped
        // rather than stored incomplete.
        if (pos >= 1 && pos <= 256) set.set(static_cast<std::uint16_t>(pos));
        else if (pos) usable = false;
        pos = 0;
        if (ch == ';') {
            // Only the first kUniqueSets usable, non-empty sets are kept. The rest are ignored.
            if (usable && !set.empty() && info.uniqueCount < ColumnInfo::kUniqueSets) info.unique[info.uniqueCount++] = set;
            set = ColumnSet{};
            usable = true;
        }
    }
}

// The NOT NULL columns of the table and the columns of its unique indexes,
// from the catalogue on first use while connected. Positions count the
// table's columns in order, as the dictionary's fields do.
const ColumnInfo& columnInfo(std::uint16_t table) {
    // Out-of-range tables get a shared, empty, never-filled info.
    static const ColumnInfo none;
    if (table == 0 || table > DICT_TABLES || table > tableCount()) return none;
    ColumnInfo& info = g_columns[table - 1];
    // While the info is unknown and _AUXSTAT bit 2048 is clear, the empty info is returned without
    // asking. A later call will try again.
    if (info.known || !sysTest(SysVar::AUXSTAT, 2048)) return info;
    StrMarkT m = StrMark();
    StrDesc rel = StrConcatN({lit("to_regclass(quote_ident("), quoteLiteral(tableName(table)), lit("))")});
    // The first result column holds one '1' or '0' per live column, in attnum order. The second
    // lists the unique indexes' column positions, counted by row_number, so dropped columns do not
    // shift them. Only immediate unique indexes without a predicate or expressions are listed.
    StrDesc stmt = StrConcatN(
        {lit("WITH c AS (SELECT attnum, attnotnull, row_number() OVER (ORDER BY attnum) AS pos FROM pg_attribute "
             "WHERE attrelid = "),
         rel,
         lit(" AND attnum > 0 AND NOT attisdropped) SELECT (SELECT string_agg(CASE WHEN attnotnull THEN '1' ELSE '0' "
             "END, '' ORDER BY attnum) FROM c), (SELECT string_agg((SELECT string_agg(c.pos::text, ' ') FROM c WHERE "
             "c.attnum = ANY (i.indkey)), ';') FROM pg_index i WHERE i.indrelid = "),
         rel, lit(" AND i.indisunique AND i.indimmediate AND i.indpred IS NULL AND i.indexprs IS NULL);")});
    // _SQLSTK is saved before taking a result slot and restored afterwards, so this lookup leaves
    // the caller's result state as it was.
    std::int16_t saved = sysGet(SysVar::SQLSTK);
    std::uint16_t slot = newResultSlot();
    if (!stmt.isError() && slot != SQL_NOSLOT) {
        // The entry is reset before filling, so facts from a previous connection cannot mix with
        // the new ones.
        info = ColumnInfo{};
        ErrCode code = execute(stmt, slot, nullptr);
        if (code == err::OK) {
            StrDesc flags = resultValue(0, 0, slot);
            for (std::uint16_t i = 0; i < flags.len; ++i)
                if (flags.ptr[i] == '1') info.notNull.set(static_cast<std::uint16_t>(i + 1));
            readUniqueSets(resultValue(0, 1, slot), info);
        }
        releaseResult(slot);
        info.known = true;
    }
    sysSet(SysVar::SQLSTK, saved);
    StrRelease(m);
    return info;
}

StrDesc numberText(std::uint32_t n) { return StrFormat(12, StrView("%u"), n); }

// Refuses an update or delete by key when the key value is empty (its WHERE
// would be empty) or, unless `check` or _UPSTAT bit 16, when the key value is
// not held by exactly one row.
ErrCode singleRowCheck(const char* verb, std::uint16_t table, std::uint16_t key, StrDesc V, std::uint16_t check) {
    StrMarkT m = StrMark();
    ErrCode e = err::OK;
    // An empty key would give an empty WHERE and touch every row, so it is refused outright.
    if (V.len == 0) {
        e = ErrorReport(ctx::DataFile, err::INDEXCMDERROR,
                        StrConcatN({lit(verb), tableIdent(table), lit(": empty key value")}));
    } else if (check == 0 && !sysTest(SysVar::UPSTAT, 16)) {
        // V is given as both the start and the limit, so the count covers exactly the rows whose
        // key equals V.
        std::uint32_t n = countRows(table, key, V, V, lit(""));
        // Any count other than 1 is refused, including 0 and COUNT_FAILED. The message says "an
        // unknown number of" for the failure value.
        if (n != 1)
            e = ErrorReport(ctx::DataFile, err::INDEXCMDERROR,
                            StrConcatN({lit(verb), tableIdent(table), lit(": key value held by "),
                                        n == COUNT_FAILED ? lit("an unknown number of") : numberText(n), lit(" rows: "),
                                        V}));
    }
    StrRelease(m);
    return e;
}

}  // namespace

// ---- Pure builders ---------------------------------------------------------------------

StrDesc quoteName(StrDesc name) {
    if (name.isError()) return name;
    StrMarkT m = StrMark();
    // Two outer quotes plus one extra per embedded quote. Example: a"b becomes "a""b", which is 3
    // + 3 = 6 bytes.
    std::uint32_t extra = 2;
    for (std::uint16_t i = 0; i < name.len; ++i) extra += name.ptr[i] == '"';
    if (name.len + extra > 65535) return StrErrorValue(err::STRINGTOOLONG);
    // A non-zero return from StrReserve means the space could not be had.
    if (StrReserve(static_cast<std::uint16_t>(name.len + extra), 255)) return StrErrorValue(err::OUTOFMEMORY);
    char* w = StrTopWritable();
    *w++ = '"';
    for (std::uint16_t i = 0; i < name.len; ++i) {
        if (name.ptr[i] == '"') *w++ = '"';
        *w++ = name.ptr[i];
    }
    *w = '"';
    return StrReturn(m, StrTop());
}

StrDesc sqlValue(StrDesc text, char type) {
    if (text.isError()) return text;
    // The text is cut at its first NUL byte, so any padding after a NUL is never sent.
    const void* nul = std::memchr(text.ptr, 0, text.len);
    if (nul) text.len = static_cast<std::uint16_t>(static_cast<const char*>(nul) - text.ptr);
    // A numeric field that is blank after trimming becomes NULL. Plain digits are sent unquoted,
    // and anything else, such as "1e3", goes as a quoted literal for the server to judge.
    if (isNumericType(type)) {
        StrDesc t = trimmed(text, true);
        // NULL is pushed through StrConcatN, so every path of sqlValue returns a pushed string.
        if (t.len == 0) return StrConcatN({lit("NULL")});
        return isPlainNumber(t) ? StrConcatN({t}) : quoteLiteral(t);
    }
    StrDesc t = trimmed(text, false);
    // A text field that is empty after trimming is stored as NULL, not as ''.
    return t.len ? quoteLiteral(t) : StrConcatN({lit("NULL")});
}

StrDesc orderBy(std::uint16_t table, std::uint16_t key, bool descending, const SqlForm& form) {
    KeyFieldList F;
    ErrCode e = keyFields(table, key, F);
    if (e) return StrErrorValue(e);
    // A key made only of field 1 is ordered by the first three fields, or fewer when the table has
    // fewer. Example: with five fields, the order is fields 1, 2 and 3.
    if (F.count == 1 && F.positions[0] == 1) {
        std::uint16_t n = fieldCount(table);
        F.count = n < 3 ? n : 3;
        for (std::uint16_t i = 0; i < F.count; ++i) F.positions[i] = static_cast<std::uint16_t>(i + 1);
    }
    StrMarkT m = StrMark();
    StrDesc list = lit("");
    for (std::uint16_t i = 0; i < F.count; ++i) {
        // A NULLS clause is left out when the server's own NULL order is wanted, or when the
        // column is NOT NULL in index form. Otherwise NULLs sort first going up and last going
        // down. This matches compareField's treatment of NULL as the lowest value.
        bool plain = form.serverNullOrder || (form.indexForm && form.notNull.test(F.positions[i]));
        StrDesc suffix = lit(descending ? (plain ? " DESC" : " DESC NULLS LAST") : (plain ? "" : " NULLS FIRST"));
        StrDesc item = StrConcatN({quoteName(fieldName(table, F.positions[i])), suffix});
        list = i ? StrConcatN({list, lit(","), item}) : item;
    }
    return StrReturn(m, list);
}

StrDesc compareField(StrDesc column, std::uint16_t code, StrDesc value, char type, bool notNull) {
    if (column.isError()) return column;
    if (value.isError()) return value;
    if (code < cmp::EQ || code > cmp::NE) return StrErrorValue(err::BADINPUTDATA);
    StrMarkT m = StrMark();
    bool isNull = isNullText(value);
    StrDesc col = quoteName(column);
    // A NULL value is compared as its type's zero value, because "= NULL" would never match.
    StrDesc c = StrConcatN({col, lit(" "), lit(kOps[code]), lit(" "), isNull ? zeroValue(type) : value});
    // A NULL value under a code with the cmp::EQ bit also matches NULL columns. A non-null value
    // under a code with the cmp::LT bit does too, because NULL sorts lowest. Example: ("A" < 5 OR
    // "A" IS NULL). NOT NULL columns skip this.
    bool widen = (isNull && (code & cmp::EQ)) || (!isNull && (code & cmp::LT));
    if (widen && !notNull) c = StrConcatN({lit("("), c, lit(" OR "), col, lit(" IS NULL)")});
    return StrReturn(m, c);
}

StrDesc keyWhere(StrDesc keyValue, std::uint16_t table, std::uint16_t key, std::uint16_t code, const SqlForm& form) {
    KeyFieldList F;
    ErrCode e = keyFields(table, key, F);
    if (e) return StrErrorValue(e);
    return keyWhereOver(keyValue, table, F, 0, code, form);
}

StrDesc joinConditions(StrDesc a, StrDesc connector, StrDesc b) {
    if (a.isError()) return a;
    if (b.isError()) return b;
    if (connector.isError()) return connector;
    // When one side is empty, a copy of the other is returned, so no dangling connector appears.
    if (a.len == 0) return StrConcatN({b});
    if (b.len == 0) return StrConcatN({a});
    // An operand is parenthesised only when it holds the other connector at top level. Example:
    // "x=1 OR y=2" joined with " AND " to b gives "(x=1 OR y=2) AND b".
    StrDesc other = connector.view() == " AND " ? lit(" OR ") : lit(" AND ");
    StrMarkT m = StrMark();
    StrDesc left = findTopLevel(a, other) != STR_NPOS ? StrConcatN({lit("("), a, lit(")")}) : a;
    StrDesc right = findTopLevel(b, other) != STR_NPOS ? StrConcatN({lit("("), b, lit(")")}) : b;
    return StrReturn(m, StrConcatN({left, connector, right}));
}

namespace {

// The upper limit as the server compares it. The client keeps a key whose
// value, cut to the limit's length, is not above the limit ('1995' is within
// '199'): a limit ending inside a text field is padded to the field's end
// with the highest byte, so that the server keeps the same keys. Pushed.
StrDesc upperLimitValue(StrDesc L, std::uint16_t table, const KeyFieldList& F, std::uint16_t first) {
    // Example: a text field of length 4 with L "199" ends at 4, which is past 3, so one 0xFF byte
    // is added. Numeric fields are never padded.
    std::uint32_t end = 0;
    for (std::uint16_t i = first; i < F.count && end < L.len; ++i) {
        FieldDef f = fieldDef(table, F.positions[i]);
        end += f.length;
        if (end > L.len && !isNumericType(f.type)) {
            StrDesc padded = StrRepeat(StrView("\xFF"), static_cast<int>(end - L.len));
            return StrConcat(L, padded);
        }
    }
    return StrConcatN({L});
}

}  // namespace

StrDesc navWhere(std::uint16_t table, std::uint16_t key, StrDesc V, StrDesc L, StrDesc X, std::uint16_t mode,
                 const SqlForm& form) {
    if (V.isError()) return V;
    if (L.isError()) return L;
    if (X.isError()) return X;
    KeyFieldList F;
    ErrCode e = keyFields(table, key, F);
    if (e) return StrErrorValue(e);
    StrMarkT m = StrMark();
    // The longest prefix of whole key fields on which V and L agree.
    std::uint32_t limit = V.len < L.len ? V.len : L.len, P = 0;
    std::uint16_t pf = 0;
    for (std::uint16_t i = 0; i < F.count; ++i) {
        // The last key field may join the prefix only in modes with bit 1 set. In strict modes it
        // must stay in the range comparison.
        if (i + 1 == F.count && !(mode & 1)) break;
        std::uint16_t len = fieldDef(table, F.positions[i]).length;
        // A field that V or L does not fully hold, or on which they differ, ends the prefix.
        // Example: A(2), B(3), V "aaBBB", L "aaCCC", mode 3 give P = 2, then "A" = 'aa' AND "B" >=
        // 'BBB' AND "B" <= 'CCC'.
        if (P + len > limit || std::memcmp(V.ptr + P, L.ptr + P, len) != 0) break;
        P += len;
        pf = static_cast<std::uint16_t>(i + 1);
    }
    StrDesc and_ = lit(" AND ");
    StrDesc W = keyWhereOver(mid(V, 0, P), table, F, 0, cmp::EQ, form);
    if (V.len > P) W = joinConditions(W, and_, keyWhereOver(mid(V, P), table, F, pf, mode, form));
    StrDesc rest = mid(L, P);
    // A remaining limit of a single 0xFF byte means there is no limit, so no bound is added.
    if (rest.len && !(rest.len == 1 && static_cast<unsigned char>(rest.ptr[0]) == 0xFF)) {
        // Modes with bit 2 (2 and 3) bound from above with LE, after padding the limit. Mode 4
        // bounds from below with GE.
        if (mode & 2) rest = upperLimitValue(rest, table, F, pf);
        W = joinConditions(W, and_, keyWhereOver(rest, table, F, pf, (mode & 2) ? cmp::LE : cmp::GE, form));
    }
    W = joinConditions(W, and_, X);
    return StrReturn(m, W);
}

StrDesc readStatement(std::uint16_t table, std::uint16_t key, std::uint16_t flags, StrDesc V, StrDesc L, StrDesc X,
                      const SqlForm& form) {
    StrMarkT m = StrMark();
    StrDesc where = lit("");
    bool descending = false;
    // Flag bits 0x34 choose the query. 0x00 finds V exactly, or at or after it. 0x10 goes after V,
    // ascending. 0x14 goes before V, descending. 0x20 is the last row and 0x24 the first row in
    // key order. Any other combination is an error.
    switch (flags & 0x34) {
    case 0x00:
        if (V.len) where = keyWhere(V, table, key, (flags & nav::ATORAFTER) ? cmp::GE : cmp::EQ, form);
        break;
    case 0x10: where = navWhere(table, key, V, L, X, 2, form); break;
    case 0x14:
        where = navWhere(table, key, V, L, X, 4, form);
        descending = true;
        break;
    case 0x20: descending = true; break;
    case 0x24: break;
    default: return StrReturn(m, StrErrorValue(err::BADINPUTDATA));
    }
    StrDesc t = tableIdent(table);
    StrDesc order = orderBy(table, key, descending, form);
    // `where` is empty in the second form, so adding it there adds nothing.
    StrDesc stmt = where.len ? StrConcatN({lit("SELECT * FROM "), t, lit(" WHERE "), where, lit(" ORDER BY "), order,
                                    lit(" LIMIT 1;")})
                             : StrConcatN({lit("SELECT * FROM "), t, where, lit(" ORDER BY "), order, lit(" LIMIT 1;")});
    return StrReturn(m, stmt);
}

StrDesc findStatement(std::uint16_t table, std::uint16_t key, StrDesc V, std::uint16_t flags, const SqlForm& form) {
    StrMarkT m = StrMark();
    bool atOrAfter = flags & nav::ATORAFTER;
    StrDesc where = keyWhere(V, table, key, atOrAfter ? cmp::GE : cmp::EQ, form);
    if (where.isError()) return StrReturn(m, where);
    // An exact find with an empty key builds no statement. findByKey then reports none without
    // running anything.
    if (where.len == 0 && !atOrAfter) return StrReturn(m, lit(""));
    StrDesc t = tableIdent(table);
    StrDesc order = orderBy(table, key, false, form);
    StrDesc stmt = where.len ? StrConcatN({lit("SELECT * FROM "), t, lit(" WHERE "), where, lit(" ORDER BY "), order,
                                    lit(" LIMIT 1;")})
                             : StrConcatN({lit("SELECT * FROM "), t, lit(" ORDER BY "), order, lit(" LIMIT 1;")});
    return StrReturn(m, stmt);
}

StrDesc countStatement(std::uint16_t table, std::uint16_t key, StrDesc V, StrDesc L, StrDesc X, const SqlForm& form) {
    StrMarkT m = StrMark();
    StrDesc t = tableIdent(table);
    // Key 0 counts the whole table. Otherwise mode 3 counts from V (inclusive) up to the limit L.
    StrDesc where = key ? navWhere(table, key, V, L, X, 3, form) : lit("");
    if (where.isError()) return StrReturn(m, where);
    where = trimmed(where, false);
    StrDesc stmt = where.len ? StrConcatN({lit("SELECT COUNT (*) FROM "), t, lit(" WHERE "), where, lit(";")})
                             : StrConcatN({lit("SELECT COUNT (*) FROM "), t, lit(";")});
    return StrReturn(m, stmt);
}

StrDesc pageStatement(std::uint16_t table, std::uint16_t key, StrDesc V, StrDesc L, StrDesc X, std::uint32_t pageSize,
                      const SqlForm& form) {
    StrMarkT m = StrMark();
    StrDesc t = tableIdent(table);
    StrDesc where = navWhere(table, key, V, L, X, 3, form);
    if (where.isError()) return StrReturn(m, where);
    StrDesc order = orderBy(table, key, false, form);
    // With no condition, the statement keeps a few extra blanks before ORDER BY, which the server
    // accepts.
    StrDesc stmt = StrConcatN({lit("SELECT * FROM "), t, lit(" "), lit(where.len ? "WHERE " : ""), lit(" "), where,
                        lit(" ORDER BY "), order, lit(" LIMIT "), numberText(pageSize), lit(";")});
    return StrReturn(m, stmt);
}

StrDesc insertStatement(std::uint16_t table, StrDesc record) {
    if (record.isError()) return record;
    StrMarkT m = StrMark();
    StrDesc t = tableIdent(table);
    if (t.isError()) return StrReturn(m, t);
    // Values are listed without column names, in dictionary field order, so the table's columns
    // must be in that order too.
    std::uint16_t n = realFieldCount(table);
    // The inner mark lets each StrReturn drop the previous, shorter list, so a long record does
    // not stack every partial list.
    StrMarkT lm = StrMark();
    StrDesc values = lit("");
    for (std::uint16_t i = 1; i <= n && !values.isError(); ++i) {
        FieldDef f = fieldDef(table, i);
        StrDesc v = sqlValue(mid(record, f.offset, f.length), f.type);
        values = StrReturn(lm, i > 1 ? StrConcatN({values, lit(","), v}) : StrConcatN({v}));
    }
    return StrReturn(m, StrConcatN({lit("INSERT INTO "), t, lit(" VALUES ("), values, lit(");")}));
}

StrDesc setList(std::uint16_t table, StrDesc working, StrDesc asRead) {
    if (working.isError()) return working;
    if (asRead.isError()) return asRead;
    StrMarkT m = StrMark();
    std::uint16_t n = realFieldCount(table);
    StrDesc list = lit("");
    for (std::uint16_t i = 1; i <= n && !list.isError(); ++i) {
        FieldDef f = fieldDef(table, i);
        StrDesc now = mid(working, f.offset, f.length), before = mid(asRead, f.offset, f.length);
        // Fields whose bytes are unchanged since the read are skipped, so only changed columns are
        // set.
        if (now.view() == before.view()) continue;
        StrDesc item = StrConcatN({quoteName(fieldName(table, i)), lit(" = "), sqlValue(now, f.type)});
        list = StrReturn(m, list.len ? StrConcatN({list, lit(","), item}) : item);
    }
    return StrReturn(m, list);
}

StrDesc updateStatement(std::uint16_t table, std::uint16_t key, StrDesc V, StrDesc set, const SqlForm& form) {
    if (set.isError()) return set;
    StrMarkT m = StrMark();
    StrDesc where = keyWhere(V, table, key, cmp::EQ, form);
    if (where.isError()) return StrReturn(m, where);
    // A key value that yields no condition is refused, because it would update every row.
    if (where.len == 0) return StrReturn(m, StrErrorValue(err::INDEXCMDERROR));
    // When nothing changed, "" is returned and no statement is run.
    if (set.len == 0) return StrReturn(m, lit(""));
    return StrReturn(m, StrConcatN({lit("UPDATE ONLY "), tableIdent(table), lit(" SET "), set, lit(" WHERE "), where, lit(";")}));
}

StrDesc deleteStatement(std::uint16_t table, std::uint16_t key, StrDesc V, const SqlForm& form) {
    StrMarkT m = StrMark();
    StrDesc where = keyWhere(V, table, key, cmp::EQ, form);
    if (where.isError()) return StrReturn(m, where);
    if (where.len == 0) return StrReturn(m, StrErrorValue(err::INDEXCMDERROR));
    return StrReturn(m, StrConcatN({lit("DELETE FROM ONLY "), tableIdent(table), lit(" WHERE "), where, lit(";")}));
}

StrDesc updateWhereStatement(std::uint16_t table, StrDesc set, StrDesc where) {
    if (set.isError()) return set;
    if (where.isError()) return where;
    StrMarkT m = StrMark();
    if (set.len == 0) return StrReturn(m, lit(""));
    // A WHERE that is blank after trimming is refused, because it would update every row.
    if (trimmed(where, true).len == 0) return StrReturn(m, StrErrorValue(err::INDEXCMDERROR));
    return StrReturn(m, StrConcatN({lit("UPDATE ONLY "), tableIdent(table), lit(" SET "), set, lit(" WHERE "), where, lit(";")}));
}

StrDesc deleteAllStatement(std::uint16_t table) {
    StrMarkT m = StrMark();
    return StrReturn(m, StrConcatN({lit("DELETE FROM ONLY "), tableIdent(table), lit(";")}));
}

// ---- Operations ----------------------------------------------------------------------------

SqlForm sqlForm(std::uint16_t table, std::uint16_t key) {
    SqlForm form;
    // _SYSCOMPAT bit 1 makes orderBy leave NULL ordering to the server.
    form.serverNullOrder = sysTest(SysVar::SYSCOMPAT, 1) != 0;
    const ColumnInfo& info = columnInfo(table);
    form.notNull = info.notNull;
    KeyFieldList F;
    if (key && keyFields(table, key, F) == err::OK) {
        // Index form needs at least one key field, and every key column must be NOT NULL.
        form.indexForm = F.count > 0;
        ColumnSet keyColumns;
        for (std::uint16_t i = 0; i < F.count; ++i) {
            form.indexForm = form.indexForm && info.notNull.test(F.positions[i]);
            keyColumns.set(F.positions[i]);
        }
        // The key counts as unique when a unique index's column set is within the key's columns.
        // readRecord then skips the duplicate count.
        for (std::size_t u = 0; form.indexForm && u < info.uniqueCount && !form.uniqueKey; ++u)
            form.uniqueKey = info.unique[u].within(keyColumns);
    }
    return form;
}

void sqlDriverForget(std::uint16_t table) {
    // Table 0 clears every entry. Numbers above DICT_TABLES are ignored. A cleared table is asked
    // again on its next columnInfo.
    if (table == 0) {
        for (ColumnInfo& c : g_columns) c = ColumnInfo{};
    } else if (table <= DICT_TABLES) {
        g_columns[table - 1] = ColumnInfo{};
    }
}

void multiReadHooksSet(const MultiReadHooks* hooks) { g_hooks = hooks; }

ErrCode loadRow(std::uint16_t table, std::uint32_t row, std::uint16_t slot, LoadInto into) {
    StrMarkT m = StrMark();
    // For ASREAD, the working copy is kept and restored at the end, so only the as-read copy takes
    // the row.
    StrDesc kept = into == LoadInto::ASREAD ? recordCopy(table, copy::WORKING) : lit("");
    if (kept.isError()) return StrError(StrReturn(m, kept));
    if (into == LoadInto::ASREAD && (kept = StrConcatN({kept})).isError()) return StrError(StrReturn(m, kept));
    std::uint16_t n = fieldCount(table);
    // The row's values a batch of fields at a time (a small batch: the
    // array is made anew for every row loaded).
    constexpr std::uint16_t kBatch = 16;
    StrDesc values[kBatch];
    ErrCode e = err::OK;
    // Field numbers are 1-based, while result columns are 0-based, hence first - 1. Example: 40
    // fields load as 1–16, 17–32, then 33–40 with count 8.
    for (std::uint32_t first = 1; first <= n && !e; first += kBatch) {
        std::uint16_t count = static_cast<std::uint16_t>(n - first + 1 < kBatch ? n - first + 1 : kBatch);
        e = resultRow(row, first - 1, slot, values, count);
        // Dates arrive as YYYY-MM-DD and are stored as YYYYMMDD.
        if (!e) e = setFields(table, static_cast<std::uint16_t>(first), values, count, true);
    }
    // ASREAD and BOTH also pass the loaded record to copyRecord. WORKING fills only the working
    // copy.
    if (!e && into != LoadInto::WORKING) e = copyRecord(table, 1);
    if (!e && into == LoadInto::ASREAD) e = setRecordCopy(table, copy::WORKING, kept);
    StrRelease(m);
    return e;
}

std::uint16_t readRecord(std::uint16_t table, std::uint16_t flags, StrDesc X, StrDesc L) {
    DataFileCtrl* c = controlBlock(table);
    if (!c) return err::DATAOUTBOUND;
    if (flags & nav::CLEAR) {
        // Clearing touches no row. The status is NEWRECORD, or FILENOTINIT when the clear fails.
        std::uint16_t st = clearRecord(table) ? err::FILENOTINIT : status::NEWRECORD;
        c->lastStatus = st;
        return st;
    }
    // A backward read with no status yet starts from the beginning instead.
    if (c->lastStatus == status::NONE && (flags & 0x14) == 0x14) flags = nav::BOT;
    bool multi = g_hooks && c->multiSlot >= 0;
    // An absolute read ends any multi-read in progress, so the hooks do not step a stale set.
    if (multi && (flags & nav::ABSOLUTE)) {
        g_hooks->end(table);
        multi = false;
    }
    // While a multi-read is running, the hooks step within the rows sharing one key. A READ answer
    // loads that row without asking the server.
    if (multi && g_hooks->step(table, flags) == status::READ) {
        std::uint16_t st = loadRow(table, static_cast<std::uint32_t>(c->multiRow),
                                   static_cast<std::uint16_t>(c->multiSlot), LoadInto::BOTH);
        if (st) clearRecord(table);
        c->lastStatus = st;
        return st;
    }
    StrMarkT m = StrMark();
    std::uint16_t key = c->currentKey;
    SqlForm form = sqlForm(table, key);
    // Absolute reads use no key value, so they are positioned by flags alone.
    StrDesc V = (flags & nav::ABSOLUTE) ? lit("") : keyValue(table, key, copy::WORKING);
    StrDesc stmt = V.isError() ? V : readStatement(table, key, flags, V, L, X, form);
    std::uint16_t st = stmt.isError() ? status::FAILED : run(stmt);
    // A backward read that finds nothing reports NOPREVIOUS rather than NONE.
    if (st == status::NONE && (flags & 0x14) == 0x14) st = status::NOPREVIOUS;
    if (st == status::READ) {
        ErrCode e = loadRow(table, 0, baseSlot(), LoadInto::BOTH);
        if (e) st = e;
    }
    // After a read on a key that may not be unique, rows holding the same key value are counted.
    // When there are more than one, the hooks start a multi-read, and its first row replaces the
    // loaded one.
    if (st == status::READ && g_hooks && !form.uniqueKey) {
        StrDesc now = keyValue(table, key, copy::WORKING);
        std::uint32_t n = now.isError() ? COUNT_FAILED : countRows(table, key, now, now, lit(""));
        if (n > 1) {
            ErrCode e = n == COUNT_FAILED ? err::INTERNALERROR : g_hooks->start(table, now, flags);
            if (!e)
                e = loadRow(table, static_cast<std::uint32_t>(c->multiRow), static_cast<std::uint16_t>(c->multiSlot),
                            LoadInto::BOTH);
            if (e) st = static_cast<std::uint16_t>(ErrorRecordSet(1, ctx::DataFile, err::INTERNALERROR, err::INTERNALERROR));
        }
    }
    // On any outcome but READ, the record is cleared, so no stale values are left. The status is
    // kept in lastStatus for the next call.
    if (st != status::READ) clearRecord(table);
    c->lastStatus = st;
    StrRelease(m);
    return st;
}

std::uint16_t findByKey(std::uint16_t table, std::uint16_t key, StrDesc V, std::uint16_t flags) {
    StrMarkT m = StrMark();
    SqlForm form = sqlForm(table, key);
    StrDesc stmt = findStatement(table, key, V, flags, form);
    // A statement that is empty without error means the find had nothing to ask, which is reported
    // as none.
    std::uint16_t st = stmt.isError() ? status::FAILED : stmt.len == 0 ? status::NONE : run(stmt);
    if (st == status::READ) {
        ErrCode e = loadRow(table, 0, baseSlot(), LoadInto::BOTH);
        if (e) st = e;
    }
    if (st != status::READ) clearRecord(table);
    StrRelease(m);
    return st;
}

std::uint32_t countRows(std::uint16_t table, std::uint16_t key, StrDesc V, StrDesc L, StrDesc X) {
    StrMarkT m = StrMark();
    SqlForm form = sqlForm(table, key);
    StrDesc stmt = countStatement(table, key, V, L, X, form);
    if (stmt.isError()) {
        StrRelease(m);
        return COUNT_FAILED;
    }
    std::int16_t saved = sysGet(SysVar::SQLSTK);
    std::uint16_t slot = newResultSlot();
    std::uint32_t n = COUNT_FAILED;
    if (slot != SQL_NOSLOT) {
        ErrCode code = execute(stmt, slot, nullptr);
        if (code == err::OK) {
            StrDesc v = resultValue(0, 0, slot);
            std::uint64_t count = 0;
            // Only leading digits are read, and they are accumulated in 64 bits.
            for (std::uint16_t i = 0; i < v.len && v.ptr[i] >= '0' && v.ptr[i] <= '9'; ++i)
                count = count * 10 + static_cast<std::uint64_t>(v.ptr[i] - '0');
            // Counts are clamped below COUNT_FAILED, so a real count can never look like the
            // failure value.
            n = count >= COUNT_FAILED ? COUNT_FAILED - 1 : static_cast<std::uint32_t>(count);
        } else if (code == status::NONE) {
            n = 0;
        }
        releaseResult(slot);
    }
    sysSet(SysVar::SQLSTK, saved);
    StrRelease(m);
    return n;
}

ErrCode insertRecord(std::uint16_t table) {
    StrMarkT m = StrMark();
    StrDesc stmt = insertStatement(table, recordCopy(table, copy::WORKING));
    ErrCode e = stmt.isError() ? StrError(stmt) : run(stmt);
    StrRelease(m);
    return e;
}

ErrCode updateByKey(std::uint16_t table, std::uint16_t key, StrDesc V, std::uint16_t check) {
    if (V.isError()) return StrError(V);
    // An empty key value goes straight to singleRowCheck, which reports it and returns the error.
    if (V.len == 0) return singleRowCheck("UPDATE ONLY ", table, key, V, check);
    StrMarkT m = StrMark();
    StrDesc set = setList(table, recordCopy(table, copy::WORKING), recordCopy(table, copy::ASREAD));
    ErrCode e = StrError(set);
    // The single-row check runs only when some field changed. An unchanged record returns OK
    // without touching the server.
    if (!e && set.len) e = singleRowCheck("UPDATE ONLY ", table, key, V, check);
    if (!e && set.len) {
        StrDesc stmt = updateStatement(table, key, V, set, sqlForm(table, key));
        // Any non-zero status from run becomes FAILED.
        e = stmt.isError() ? StrError(stmt) : (run(stmt) ? status::FAILED : err::OK);
    }
    StrRelease(m);
    return e;
}

std::uint16_t updateWhere(std::uint16_t table, StrDesc set, StrDesc where) {
    StrMarkT m = StrMark();
    StrDesc stmt = updateWhereStatement(table, set, where);
    std::uint16_t result = 0;
    if (stmt.isError()) {
        if (StrError(stmt) == err::INDEXCMDERROR)
            ErrorReport(ctx::DataFile, err::INDEXCMDERROR,
                        StrConcatN({lit("UPDATE ONLY "), tableIdent(table), lit(": empty WHERE")}));
        result = status::FAILED;
    } else if (stmt.len) {
        std::uint64_t n = 0;
        // The affected row count is capped at 0xFFFE so that it fits the 16-bit result. An empty
        // SET leaves the result at 0.
        result = execute(stmt, -1, &n) ? status::FAILED : static_cast<std::uint16_t>(n > 0xFFFE ? 0xFFFE : n);
    }
    StrRelease(m);
    return result;
}

ErrCode deleteByKey(std::uint16_t table, std::uint16_t key, StrDesc V, std::uint16_t check) {
    if (V.isError()) return StrError(V);
    StrMarkT m = StrMark();
    // The row is deleted only after the single-row check passes.
    ErrCode e = singleRowCheck("DELETE FROM ONLY ", table, key, V, check);
    if (!e) {
        StrDesc stmt = deleteStatement(table, key, V, sqlForm(table, key));
        e = stmt.isError() ? StrError(stmt) : run(stmt);
    }
    StrRelease(m);
    return e;
}

// Removes every row of the table. No check is made.
ErrCode deleteAll(std::uint16_t table) {
    StrMarkT m = StrMark();
    StrDesc stmt = deleteAllStatement(table);
    ErrCode e = stmt.isError() ? StrError(stmt) : run(stmt);
    StrRelease(m);
    return e;
}

}  // namespace rt
