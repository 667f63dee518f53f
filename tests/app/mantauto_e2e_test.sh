#!/bin/sh
# apprt unattended file maintenance: a fresh database with an items table,
# then apprt (INPUT replay, no display, login keys on the command line) runs
# "MantAuto 1,1" task lines, each answered by the next line: the fields of
# the window, which is confirmed and saves. The record shown first keeps its
# key: it is updated; another key is a new record: it is inserted; a key
# that exists already is refused with 183 and changes nothing.
#   mantauto_e2e_test.sh APPRT
set -u
apprt=$1
if [ -z "${PGHOST:-}" ]; then
    if [ "${TRENDOR_REQUIRE_DB:-}" = "1" ]; then echo "no test database server but TRENDOR_REQUIRE_DB=1"; exit 1; fi
    echo "no test database server: skipped"
    exit 77
fi
db=mantauto_e2e
psql -q -v ON_ERROR_STOP=1 -d "${PGDATABASE}" -c "DROP DATABASE IF EXISTS $db" \
    -c "CREATE DATABASE $db TEMPLATE template0 ENCODING 'WIN1252' LC_COLLATE 'C' LC_CTYPE 'C'" >/dev/null 2>&1 || exit 1
psql -q -v ON_ERROR_STOP=1 -d "$db" >/dev/null <<'SQL' || exit 1
CREATE TABLE items (code character(4) PRIMARY KEY, name varchar(20) NOT NULL, qty integer NOT NULL, sold date NOT NULL);
INSERT INTO items VALUES ('A001', 'Apple', 5, '2024-01-15'), ('B002', 'Bread', 7, '2024-02-20');
SQL
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
# run NAME EXPECTED_CODE LINES...: apprt with the lines as its INPUT file.
run() {
    name=$1 code_want=$2
    shift 2
    printf '%s\r\n' "$@" >"$work/$name.txt"
    (cd "$work" && QT_QPA_PLATFORM=offscreen "$apprt" "/sqlhost='$PGHOST'" "/database='$db'" "/user='${PGUSER:-}'" \
        "/passw='${PGPASSWORD:-}'" "/INPUT='../../../$name.txt'" 2>"$work/$name.err" >/dev/null)
    code=$?
    if [ "$code" -ne "$code_want" ]; then echo "$name: exit code $code, expected $code_want"; cat "$work/$name.err"; fail=1; fi
}
rows() { psql -At -d "$db" -c "SELECT code, name, qty, sold FROM items ORDER BY code" | tr "\n" " "; }

# The first record (A001) changed, then a new key inserted.
run saves 0 "MantAuto 1,1" "A001,Apple pie,6,02-03-2024" "MantAuto 1,1" "C003,Cheese,9,12-31-2024"
want="A001|Apple pie|6|2024-02-03 B002|Bread|7|2024-02-20 C003|Cheese|9|2024-12-31 "
got=$(rows)
if [ "$got" != "$want" ]; then echo "after saving: $got"; echo "expected:     $want"; fail=1; fi
# A key that exists: refused, shown, the run ends with it; nothing changes.
run repeated 183 "MantAuto 1,1" "B002,Bagel,1,01-01-2024"
grep -q "Repeated Key" "$work/repeated.err" || { echo "the refusal was not shown:"; cat "$work/repeated.err"; fail=1; }
got=$(rows)
if [ "$got" != "$want" ]; then echo "after the refused key: $got"; fail=1; fi
# A blank key is no record: refused with 163.
run blank 163 "MantAuto 1,1" ",Nothing,1,01-01-2024"
got=$(rows)
if [ "$got" != "$want" ]; then echo "after the blank key: $got"; fail=1; fi
psql -q -d "${PGDATABASE}" -c "DROP DATABASE IF EXISTS $db" >/dev/null 2>&1
[ "$fail" -eq 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit "$fail"
