#!/bin/sh
# Backup, restore and reindex unattended: apprt (INPUT replay, no display,
# login keys on the command line) backs up every table of a fresh database,
# reindexes one, restores a table after it was changed, refuses a bad backup
# file without touching the table and a file not named after a table; then
# the same through a server folder named in "ServerPaths.dat". Checked: the
# exit codes, the messages, the files and the rows against SQL.
#   backup_e2e_test.sh APPRT
set -u
apprt=$1
if [ -z "${PGHOST:-}" ]; then
    if [ "${TRENDOR_REQUIRE_DB:-}" = "1" ]; then echo "no test database server but TRENDOR_REQUIRE_DB=1"; exit 1; fi
    echo "no test database server: skipped"
    exit 77
fi
db=backup_e2e
psql -q -v ON_ERROR_STOP=1 -d "${PGDATABASE}" -c "DROP DATABASE IF EXISTS $db" \
    -c "CREATE DATABASE $db ENCODING 'UTF8' TEMPLATE template0" >/dev/null 2>&1 || exit 1
psql -q -v ON_ERROR_STOP=1 -d "$db" >/dev/null <<'SQL' || exit 1
CREATE TABLE clients ("ID" integer PRIMARY KEY, "NAME" varchar(40), "SINCE" date, "AMT" numeric(9,2));
INSERT INTO clients VALUES (1, E'O''Brien "Jr"', '2024-03-05', 12.5), (2, E'tab\there\nline', NULL, NULL),
    (3, E'back\\slash', '1999-12-31', -3), (4, NULL, '2000-02-29', 0);
CREATE TABLE orders ("NO" integer, "CLIENT" integer);
INSERT INTO orders SELECT i, 1 + i % 4 FROM generate_series(1, 500) AS i;
SQL
work=$(mktemp -d)
shared=$(mktemp -d)
chmod 777 "$shared"
trap 'rm -rf "$work" "$shared"; psql -q -d "${PGDATABASE}" -c "DROP DATABASE IF EXISTS $db" >/dev/null 2>&1' EXIT
fail=0
datas="$work/$PGHOST/$db/datas"

# Runs apprt in the scratch folder with the INPUT lines given (one argument
# each); $code and $work/stderr.txt hold the outcome.
run() {
    : >"$work/in.txt"
    for line in "$@"; do printf '%s\r\n' "$line" >>"$work/in.txt"; done
    (cd "$work" && QT_QPA_PLATFORM=offscreen "$apprt" "/sqlhost='$PGHOST'" "/database='$db'" "/user='${PGUSER:-}'" \
        "/passw='${PGPASSWORD:-}'" "/INPUT='../../../in.txt'" 2>"$work/stderr.txt" >/dev/null)
    code=$?
}
expect() {  # CODE TEXT WHAT
    if [ "$code" -ne "$1" ] || ! grep -qF "$2" "$work/stderr.txt"; then
        echo "$3: exit code $code (expected $1), expected \"$2\" in:"; cat "$work/stderr.txt"; fail=1
    fi
}
rows() { psql -At -d "$db" -c "SELECT * FROM $1 ORDER BY 1"; }
clients=$(rows clients)
orders=$(rows orders)

# Backup through the connection: the paths dialog (both folders empty), the
# folder; then Reorg of the table chosen by name.
mkdir "$work/bk"
run "Copy 0" "'',''" "$work/bk" "Reorg" "clients"
expect 0 "Process Completed Succesfully" "backup and reorg"
[ "$(grep -c "Process Completed Succesfully" "$work/stderr.txt")" -eq 2 ] || { echo "two completions expected"; fail=1; }
[ "$(cat "$datas/ServerPaths.dat" 2>/dev/null)" = "$(printf '%s$="%s"' "$PGHOST" "'',''")" ] ||
    { echo "ServerPaths.dat:"; cat "$datas/ServerPaths.dat"; fail=1; }
[ -d "$datas/Backups/$PGHOST/$db" ] || { echo "no backup folder made"; fail=1; }
[ "$(wc -l <"$work/bk/orders")" -eq 500 ] || { echo "orders backup has $(wc -l <"$work/bk/orders") lines"; fail=1; }

# No folder chosen: cancelled, nothing sent to the server (the trace log
# holds every statement).
run "Copy 0" ""
expect 0 "User Canceled" "no folder"
(cd "$work" && QT_QPA_PLATFORM=offscreen "$apprt" "/sqlhost='$PGHOST'" "/database='$db'" "/user='${PGUSER:-}'" \
    "/passw='${PGPASSWORD:-}'" "/INPUT='../../../in.txt'" /TRACE=4 2>/dev/null >/dev/null)
grep -qs "information_schema\|COPY" "$datas/log.txt" && { echo "statements sent without a folder:"; cat "$datas/log.txt"; fail=1; }

# Restore after the table changed: the file is chosen by its path.
psql -q -d "$db" -c "DELETE FROM clients WHERE \"ID\" > 2" -c "UPDATE clients SET \"NAME\" = 'x'" \
    -c "INSERT INTO clients VALUES (9, 'stray', NULL, 1)"
run "Copy 1" "$work/bk/clients"
expect 0 "Process Completed Succesfully" "restore"
[ "$(rows clients)" = "$clients" ] || { echo "clients after the restore:"; rows clients; fail=1; }

# A bad backup file: the server's refusal, the table as it was.
printf '1\tonly two columns\n' >"$work/bk/orders"
run "Copy 1" "$work/bk/orders"
expect 162 'COPY "orders" FROM STDIN;' "bad file"
[ "$(rows orders)" = "$orders" ] || { echo "orders changed by a failed restore"; fail=1; }
printf 'x\n' >"$work/bk/nosuch"
run "Copy 1" "$work/bk/nosuch"
expect 163 "Error BADINPUTDATA: nosuch" "file not named after a table"

# Through a server folder: the server writes the file, the LAN folder (the
# same folder here) is copied to the chosen one and back for a restore.
printf '%s$="%s"' "$PGHOST" "'$shared','$shared'" >"$datas/ServerPaths.dat"
mkdir "$work/bk2"
run "Copy 0" "$work/bk2"
expect 0 "Process Completed Succesfully" "backup through the server folder"
cmp -s "$shared/clients" "$work/bk2/clients" || { echo "the LAN file was not copied"; fail=1; }
psql -q -d "$db" -c "DELETE FROM clients"
rm -f "$shared/clients"
run "Copy 1" "$work/bk2/clients"
expect 0 "Process Completed Succesfully" "restore through the server folder"
[ "$(rows clients)" = "$clients" ] || { echo "clients after the server folder restore:"; rows clients; fail=1; }

# The LAN file the restore left there is replaced by the next backup.
run "Copy 0" "$work/bk2"
expect 0 "Process Completed Succesfully" "backup after a restore through the server folder"

# Without a LAN folder every table is reported as copied on the server only.
# (The server folder is then out of this workstation's reach: nothing of it
# was written from here.)
rm -f "$shared"/*
printf '%s$="%s"' "$PGHOST" "'$shared',''" >"$datas/ServerPaths.dat"
run "Copy 0" "$work/bk2"
expect 0 "Only Server Side Copy was done" "backup without a LAN folder"
[ "$(grep -c "Only Server Side Copy was done" "$work/stderr.txt")" -eq 2 ] || { echo "one 0121 per table expected"; fail=1; }
grep -q "Process Completed" "$work/stderr.txt" && { echo "completion shown after a server-only backup"; fail=1; }
exit $fail
