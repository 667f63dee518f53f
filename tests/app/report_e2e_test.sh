#!/bin/sh
# Trendor unattended end to end: a fresh database with a sales table, then
# trendor (INPUT replay, no display, login keys on the command line) creates
# a report through the wizard, edits its title, runs it. Checked: the exit
# code, the report file's text, and the chart's CSV against the same sums
# computed by SQL (while the chart window cannot save yet, its refusal must
# have been shown instead).
#   report_e2e_test.sh TRENDOR
set -u
trendor=$1
if [ -z "${PGHOST:-}" ]; then
    if [ "${TRENDOR_REQUIRE_DB:-}" = "1" ]; then echo "no test database server but TRENDOR_REQUIRE_DB=1"; exit 1; fi
    echo "no test database server: skipped"
    exit 77
fi
db=reportgen_e2e
psql -q -v ON_ERROR_STOP=1 -d "${PGDATABASE}" -c "DROP DATABASE IF EXISTS $db" -c "CREATE DATABASE $db" >/dev/null 2>&1 || exit 1
psql -q -v ON_ERROR_STOP=1 -d "$db" >/dev/null <<'SQL' || exit 1
CREATE TABLE sales ("ID" integer PRIMARY KEY, "MON" integer, "REG" varchar(1), "AMT" numeric(8,2));
INSERT INTO sales SELECT i, 1 + i % 12, (ARRAY['N','S','E'])[1 + i % 3], (i % 40) + 0.5 FROM generate_series(1, 5000) AS i;
SQL
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
labels="1,2,3,4,5,6,7,8,9,10,11,12"
# The wizard (title and flags, the table, limit fields, statistics), the
# edit list and screen, the view list, the limits, the chart's file; each
# "ExpEval 0" cancels a list that comes back (and is a task line otherwise).
{
    printf 'Report\r\nMonthly,0,0\r\nsales\r\n,l,s,\r\n'
    printf "MON{},AMT{},\"TOT#(12);'%s'\",AMT{}>5,TOT#\r\n" "$labels"
    printf 'Report %%APNAME%%report.ppn,Edit\r\n1\r\n"Monthly,Amount"\r\nExpEval 0\r\n'
    printf 'Report %%APNAME%%report.ppn\r\n1\r\n3,10,S\r\n../../../chart.csv\r\nExpEval 0\r\n'
} >"$work/in.txt"
(cd "$work" && QT_QPA_PLATFORM=offscreen "$trendor" "/sqlhost='$PGHOST'" "/database='$db'" "/user='${PGUSER:-}'" \
    "/passw='${PGPASSWORD:-}'" "/INPUT='../../../in.txt'" 2>"$work/stderr.txt" >/dev/null)
code=$?
fail=0
if [ "$code" -ne 0 ]; then echo "exit code $code"; cat "$work/stderr.txt"; fail=1; fi
report="$work/$PGHOST/$db/data/TRreport.ppn"
expected=$(printf '%s\r\n' \
    " 0 FD\$=\"'Monthly'\"" \
    " 1 FD\$='Monthly,Amount'" \
    " 1 ACBOUND\$=\"'MON (From):':'N32':MON{}>=,'MON (To)  :':'N32':MON{}<=,'REG :':'A1':REG{}==\"" \
    " 1 OPEN\$=\"sales\"" \
    " 1 INDEX%=\"0\"" \
    " 1 RESET\$=\"TOT#(12);'$labels'\"" \
    " 1 RD_EXP\$=\"_n_=MON{};TOT#(_n_)=TOT#(_n_)+AMT{}\"" \
    " 1 RD_COND\$=\"AMT{}>5\"" \
    " 1 ASSIGN\$=\"TOT#\"")
if [ "$(cat "$report" 2>/dev/null)" != "$expected" ]; then
    echo "report file differs:"; od -c "$report" 2>/dev/null | head -40; echo "expected:"; printf '%s' "$expected" | od -c | head -40
    fail=1
fi
[ -e "$report.new" ] && { echo "$report.new left behind"; fail=1; }
csv="$work/chart.csv"
if [ -f "$csv" ]; then
    # One row per month: the label, then TOT#'s element with two decimals.
    want=$(psql -At -d "$db" -c "SELECT m, to_char(COALESCE(SUM(\"AMT\"), 0), 'FM999999990.00') FROM generate_series(1, 12) AS m
        LEFT JOIN sales ON \"MON\" = m AND \"MON\" BETWEEN 3 AND 10 AND \"REG\" = 'S' AND \"AMT\" > 5 GROUP BY m ORDER BY m" |
        tr '|' ',')
    got=$(tail -n +2 "$csv" | tr -d '\r"')
    if [ "$got" != "$want" ]; then echo "chart.csv sums differ:"; echo "$got"; echo "expected:"; echo "$want"; fail=1; fi
elif ! grep -q "showStatistics" "$work/stderr.txt"; then
    echo "no chart.csv and no refusal of the chart shown:"; cat "$work/stderr.txt"; fail=1
fi
psql -q -d "${PGDATABASE}" -c "DROP DATABASE IF EXISTS $db" >/dev/null 2>&1
exit $fail
