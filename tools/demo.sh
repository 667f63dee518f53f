#!/usr/bin/env bash
# Starts the local demo database (kept under .demo/) and runs Trendor against it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
pgenv=$(tools/demo-db.sh start)
eval "$pgenv"
mkdir -p .demo/run
# Trendor works in the per-database folder <host>/<database>/datas of the run
# folder and finds its report file, help page and PDF header picture in the
# data folder beside it. The report file is copied once, so reports a user
# creates or edits stay; the help page and the picture are refreshed.
data=".demo/run/$PGHOST/$PGDATABASE/data"
mkdir -p "$data" "$(dirname "$data")/datas"
[ -e "$data/TRreport.ppn" ] || cp demo/TRreport.ppn "$data/TRreport.ppn"
cp demo/TRindex.html demo/pdf_header.png "$data/"
cd .demo/run
# The login keys: unquoted values are upper-cased when read, so the names are
# quoted; the port goes to the client library through PGPORT. SQL statements
# are traced into TRlog.txt here.
exec "$here/build/trendor" /APNAME=TRW01Q /TRACE=4 "/sqlhost=$PGHOST" "/database='$PGDATABASE'" "/user='$PGUSER'" \
  "/passw='$PGPASSWORD'" "$@"
