#!/usr/bin/env bash
# A throwaway CUPS scheduler for the tests: configuration, spool, logs and
# socket all in one folder of its own, never the machine's printing system.
# Its queues write every job to a file, so a test reads back exactly what a
# printer would have received.
#
#   tools/cups-server.sh start [DIR]      starts it (DIR: a new temporary folder when omitted) and
#                                         prints the lines to eval: CUPS_SERVER=DIR/cups.sock, CUPS_TEST_DIR=DIR
#   tools/cups-server.sh queue DIR NAME   adds the raw queue NAME (made the default when it is the first);
#                                         job N arrives whole in DIR/out/NAME.N
#   tools/cups-server.sh stop DIR         stops it and removes DIR
#
# Clients (lp, lpstat, libcups, Qt's printing) reach it through CUPS_SERVER.
# Needs cups-daemon and cups-client (tools/install-deps.sh installs them).
set -u
cmd=${1:-}
dir=${2:-}

need() {
  command -v cupsd >/dev/null && command -v lpadmin >/dev/null && return 0
  [ "$(id -u)" = 0 ] || { echo "cups-server: install cups-daemon and cups-client first" >&2; return 2; }
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends cups-daemon cups-client >/dev/null
}

start() {
  need || exit 2
  [ -n "$dir" ] || dir=$(mktemp -d /tmp/trendor-cups.XXXXXX)
  mkdir -p "$dir"/conf "$dir"/spool/tmp "$dir"/cache "$dir"/state "$dir"/log "$dir"/out "$dir"/bin/backend
  chmod 0755 "$dir"
  chmod 1777 "$dir/spool/tmp" "$dir/out"
  # The scheduler finds its MIME types and filters beside its configuration.
  cp -r /etc/cups/. "$dir/conf/" 2>/dev/null
  rm -f "$dir/conf/printers.conf" "$dir/conf/classes.conf" "$dir/conf/subscriptions.conf"
  # The system's filters and backends, plus "tofile": tofile:/path/NAME writes job N to /path/NAME.N.
  for d in /usr/lib/cups/*; do [ "$(basename "$d")" = backend ] || ln -s "$d" "$dir/bin/"; done
  for b in /usr/lib/cups/backend/*; do ln -s "$b" "$dir/bin/backend/"; done
  {
    echo '#!/bin/sh'
    echo '# Called without arguments, a backend lists its devices.'
    echo '[ $# -eq 0 ] && { echo '"'"'direct tofile "Unknown" "Each job to a file"'"'"'; exit 0; }'
    echo 'umask 022'
    echo 'out="${DEVICE_URI#tofile:}.$1"'
    echo 'if [ -n "${6:-}" ]; then cat "$6" > "$out.part"; else cat > "$out.part"; fi || exit 1'
    echo '# The file appears whole.'
    echo 'mv "$out.part" "$out" || exit 1'
    echo 'exit 0'
  } > "$dir/bin/backend/tofile"
  chmod 0755 "$dir/bin/backend/tofile"
  printf '%s\n' "ServerRoot $dir/conf" "ServerBin $dir/bin" "RequestRoot $dir/spool" "TempDir $dir/spool/tmp" \
    "CacheDir $dir/cache" "StateDir $dir/state" "ErrorLog $dir/log/error_log" "AccessLog $dir/log/access_log" \
    "PageLog $dir/log/page_log" "SystemGroup root" "User lp" "Group lp" > "$dir/conf/cups-files.conf"
  printf '%s\n' "Listen $dir/cups.sock" "Browsing No" "DefaultAuthType None" "LogLevel warn" "MaxLogSize 0" \
    "WebInterface No" "<Location />" "  Order allow,deny" "  Allow all" "</Location>" "<Policy default>" \
    "  <Limit All>" "    Order deny,allow" "  </Limit>" "</Policy>" > "$dir/conf/cupsd.conf"
  cupsd -f -c "$dir/conf/cupsd.conf" -s "$dir/conf/cups-files.conf" >"$dir/log/stdout" 2>&1 &
  echo $! > "$dir/cupsd.pid"
  for _ in $(seq 100); do
    [ -S "$dir/cups.sock" ] && CUPS_SERVER="$dir/cups.sock" lpstat -r >/dev/null 2>&1 && break
    sleep 0.1
  done
  if ! CUPS_SERVER="$dir/cups.sock" lpstat -r >/dev/null 2>&1; then
    echo "cups-server: the scheduler did not start" >&2
    cat "$dir"/log/* >&2
    kill "$(cat "$dir/cupsd.pid")" 2>/dev/null
    exit 1
  fi
  echo "CUPS_SERVER=$dir/cups.sock"
  echo "CUPS_TEST_DIR=$dir"
}

queue() {
  name=${1:?usage: cups-server.sh queue DIR NAME}
  export CUPS_SERVER="$dir/cups.sock"
  first=no
  lpstat -d 2>/dev/null | grep -q 'system default destination:' || first=yes
  lpadmin -p "$name" -E -v "tofile:$dir/out/$name" -m raw 2>&1 | grep -v 'deprecated' >&2
  lpstat -p "$name" >/dev/null || exit 1
  [ $first = no ] || lpadmin -d "$name"
}

stop() {
  [ -n "$dir" ] && [ -f "$dir/cupsd.pid" ] || { echo "usage: cups-server.sh stop DIR" >&2; exit 2; }
  pid=$(cat "$dir/cupsd.pid")
  kill "$pid" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  rm -rf "$dir"
}

case $cmd in
start) start ;;
queue) queue "${3:-}" ;;
stop) stop ;;
*)
  echo "usage: cups-server.sh start [DIR] | queue DIR NAME | stop DIR" >&2
  exit 2
  ;;
esac
