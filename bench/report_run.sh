#!/bin/sh
# A whole unattended report run against psql, side by side in one run, on the
# million-row table of bench/bigtable.h (database bigtable_win1252, table big):
# - trendor started with the login keys and an INPUT file: start-up, login,
#   the Report task, the statistics scan with RD_COND$ "AMOUNT{}>100" and
#   RD_EXP$ "_n_=1+SEQ{}/100;T#(_n_)=T#(_n_)+AMOUNT{}", the chart saved as CSV;
# - psql started for the equivalent SELECT ... GROUP BY of the same sums.
# The two alternate, RUNS times each (7 unless set); the medians and their
# ratio are printed (goal: within 3 times). The CSV's sums are checked against
# psql's before anything is timed; the peak memory (maximum resident set) of
# one more run is shown when /usr/bin/time is there.
#
#   bench/report_run.sh path/to/trendor
# Needs a server: PGHOST, PGPORT, PGUSER, PGPASSWORD as set by
# tools/pg-server.sh, and psql on the PATH.
set -eu
trendor=$(realpath "$1")
runs=${RUNS:-7}
db=bigtable_win1252
: "${PGHOST:?start tools/pg-server.sh first}"
export PGDATABASE=$db

if ! psql -X -qAt -d postgres -c "SELECT 1 FROM pg_database WHERE datname = '$db'" | grep -q 1; then
    psql -X -q -d postgres -c "CREATE DATABASE $db TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C' ENCODING 'WIN1252'"
fi
if [ "$(psql -X -qAt -c 'SELECT count(*) FROM big' 2>/dev/null || true)" != 1000000 ]; then
    psql -X -q -v ON_ERROR_STOP=1 <<'SQL'
DROP TABLE IF EXISTS big;
CREATE TABLE big ("GRP" integer NOT NULL, "SEQ" integer NOT NULL, "NAME" varchar(20),
                  "AMOUNT" numeric(12,2), PRIMARY KEY ("GRP", "SEQ"));
INSERT INTO big SELECT i / 1000, i % 1000, 'name ' || i, (i % 100000) / 100.0
  FROM generate_series(0, 999999) AS i;
VACUUM ANALYZE big;
SQL
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The run's folder is named after the host ("/" of a socket folder as "_").
data="$work/$(printf '%s' "$PGHOST" | tr '/' '_')/$db/data"
mkdir -p "$data"
labels="1,2,3,4,5,6,7,8,9,10,11,12"
printf '%s\r\n' \
    " 0 FD\$=\"'Big'\"" \
    " 1 FD\$=\"Big,Amount\"" \
    " 1 OPEN\$=\"big\"" \
    " 1 INDEX%=\"0\"" \
    " 1 RESET\$=\"T#(12);'$labels'\"" \
    " 1 RD_EXP\$=\"_n_=1+SEQ{}/100;T#(_n_)=T#(_n_)+AMOUNT{}\"" \
    " 1 RD_COND\$=\"AMOUNT{}>100\"" \
    " 1 ASSIGN\$=\"T#\"" >"$data/TRreport.ppn"
# The task, the report's number, the chart's file (the folder of a run is
# the database's data folder, three levels below the work folder).
printf 'Report %%APNAME%%report.ppn\r\n1\r\n../../../big.csv\r\n' >"$work/in.txt"
groupby='SELECT round(1 + "SEQ" / 100.0), SUM("AMOUNT") FROM big WHERE "AMOUNT" > 100 GROUP BY 1'

run_trendor() {
    (cd "$work" && env -u DISPLAY "$trendor" "/sqlhost='$PGHOST'" "/database='$db'" "/user='${PGUSER:-}'" \
        "/passw='${PGPASSWORD:-}'" "/INPUT='../../../in.txt'" >/dev/null 2>"$work/stderr.txt") ||
        { echo "trendor failed:"; cat "$work/stderr.txt"; exit 1; }
}
run_psql() { psql -X -qAt -F, -c "$groupby" >"$work/psql.txt"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The sums first: each of psql's groups with two decimals, the rest 0.
run_trendor
run_psql
want=$(for i in $(echo "$labels" | tr , ' '); do
    v=$(awk -F, -v g="$i" '$1 == g { printf "%.2f", $2 }' "$work/psql.txt")
    echo "$i,${v:-0.00}"
done)
got=$(tail -n +2 "$work/big.csv" | tr -d '\r"')
if [ "$got" != "$want" ]; then
    echo "the chart's sums differ from psql's:"; echo "$got"; echo "expected:"; echo "$want"; exit 1
fi

: >"$work/t.txt"
: >"$work/p.txt"
i=0
while [ $i -lt "$runs" ]; do
    s=$(now_ms); run_trendor; t=$(now_ms); run_psql; u=$(now_ms)
    echo $((t - s)) >>"$work/t.txt"
    echo $((u - t)) >>"$work/p.txt"
    i=$((i + 1))
done
tm=$(median <"$work/t.txt")
pm=$(median <"$work/p.txt")
peak=""
if [ -x /usr/bin/time ]; then
    kb=$(cd "$work" && /usr/bin/time -f %M env -u DISPLAY "$trendor" "/sqlhost='$PGHOST'" "/database='$db'" \
        "/user='${PGUSER:-}'" "/passw='${PGPASSWORD:-}'" "/INPUT='../../../in.txt'" 2>&1 >/dev/null | tail -n 1)
    peak=", peak $((kb / 1024)) MB"
fi
echo "unattended trendor report run: median $tm ms of $runs ($(tr '\n' ' ' <"$work/t.txt"))$peak"
echo "psql GROUP BY of the same sums: median $pm ms of $runs ($(tr '\n' ' ' <"$work/p.txt"))"
awk -v t="$tm" -v p="$pm" 'BEGIN { printf "ratio %.2f (goal: at most 3)\n", t / p }'
