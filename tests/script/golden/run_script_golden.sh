#!/bin/sh
# Golden files of the script interpreter.
#   run_script_golden.sh APPRT TOPIC.out...
# Each topic runs in a scratch folder of its own: every file of the topic's
# folder is copied into the data folder that apprt uses after its login
# (<host>/<database>/data), and apprt runs with no display the task line of
# TOPIC.run (default "PrcExec TOPIC.prc"; an empty TOPIC.run gives no RUN
# option) as its RUN option, with TOPIC.input as its INPUT file when there
# is one. Scripts that are no topic of their own (libraries) are named lib_*. What the run leaves is compared with
# TOPIC.out: the lines the scripts wrote to "out.txt", then, when a trace
# was written, "--- PrcLog.txt" and its lines, then "--- exit <code>" and
# what the program wrote on standard error (carriage returns removed).
# Needs the throwaway database server (PGHOST ...): skipped (77) without
# one, unless TRENDOR_REQUIRE_DB=1.
set -u
if [ $# -lt 2 ]; then
    echo "usage: $0 APPRT TOPIC.out..." >&2
    exit 2
fi
if [ -z "${PGHOST:-}" ]; then
    if [ "${TRENDOR_REQUIRE_DB:-}" = "1" ]; then
        echo "no test database server (PGHOST unset) but TRENDOR_REQUIRE_DB=1"
        exit 1
    fi
    echo "no test database server (run through make test): skipped"
    exit 77
fi
program=$1
shift
case $program in /*) ;; *) program=$(pwd)/$program ;; esac

failed=0
for input in "$@"; do
    case $input in /*) ;; *) input=$(pwd)/$input ;; esac
    dir=$(dirname "$input")
    topic=$(basename "$input" .out)
    work=$(mktemp -d "${TMPDIR:-/tmp}/scriptgolden.XXXXXX") || exit 2
    data=$work/$PGHOST/$PGDATABASE/data
    mkdir -p "$data" || exit 2
    cp "$dir"/* "$data"/
    run="PrcExec $topic.prc"
    [ -f "$dir/$topic.run" ] && run=$(cat "$dir/$topic.run")
    set -- "/sqlhost='$PGHOST'" "/database='$PGDATABASE'" "/user='$PGUSER'" "/passw='${PGPASSWORD:-}'"
    [ -n "$run" ] && set -- "$@" "/RUN=\"$run\""
    [ -f "$dir/$topic.input" ] && set -- "$@" "/INPUT='../data/$topic.input'"
    (cd "$work" && QT_QPA_PLATFORM=offscreen timeout 60 "$program" "$@" >/dev/null 2>"$work/stderr")
    code=$?
    here=$work/$PGHOST/$PGDATABASE/datas
    {
        [ -f "$here/out.txt" ] && tr -d '\r' <"$here/out.txt"
        if [ -f "$here/PrcLog.txt" ]; then
            echo "--- PrcLog.txt"
            tr -d '\r' <"$here/PrcLog.txt"
        fi
        echo "--- exit $code"
        tr -d '\r' <"$work/stderr"
    } >"$work/actual"
    if cmp -s "$dir/$topic.out" "$work/actual"; then
        echo "ok   $topic"
    else
        failed=1
        echo "FAIL $topic"
        diff -u "$dir/$topic.out" "$work/actual" | head -60
    fi
    rm -rf "$work"
done
exit $failed
