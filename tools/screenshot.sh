#!/usr/bin/env bash
# Runs a program on a virtual X display of its own (Xvfb with the openbox
# window manager) and saves what the screen shows as a PNG: the way to look
# at a window as a user sees it.
#
#   tools/screenshot.sh [-s WxH] [-w SECONDS] [-a "ACTION ..."] OUT.png -- PROGRAM [ARGS...]
#
#   -s  screen size (default 1280x800)
#   -w  seconds to wait before the actions and the shot (default 3)
#   -a  actions, done in order with 0.4 s between them, then 1 s before the shot:
#       an xdotool key name (Tab, alt+f, Return), "click:X,Y" (left click at
#       screen position X,Y) or "type:TEXT" (TEXT typed, no blanks)
#
# The program is ended after the shot; its standard error is kept in OUT.png.log.
# Needs xvfb, imagemagick, openbox and xdotool (installed on first use as root).
set -u
size=1280x800 wait=3 actions=""
while getopts "s:w:a:" o; do
  case $o in s) size=$OPTARG ;; w) wait=$OPTARG ;; a) actions=$OPTARG ;; *) exit 2 ;; esac
done
shift $((OPTIND - 1))
out=${1:?usage: screenshot.sh [-s WxH] [-w S] [-a ACTIONS] OUT.png -- PROGRAM [ARGS...]}
shift
[ "${1:-}" = "--" ] && shift
[ $# -gt 0 ] || { echo "screenshot.sh: no program given" >&2; exit 2; }

need=""
for pair in Xvfb:xvfb import:imagemagick openbox:openbox xdotool:xdotool; do
  command -v "${pair%%:*}" >/dev/null || need="$need ${pair#*:}"
done
if [ -n "$need" ]; then
  [ "$(id -u)" = 0 ] || { echo "screenshot.sh: install$need first" >&2; exit 2; }
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $need >/dev/null ||
    { echo "screenshot.sh: cannot install$need" >&2; exit 2; }
fi

# A free display number: no lock file and no socket.
n=90
while [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
[ -e /tmp/.X11-unix/X$n ] || { echo "screenshot.sh: Xvfb did not start" >&2; kill "$xpid" 2>/dev/null; exit 1; }

export DISPLAY=":$n"
unset QT_QPA_PLATFORM
openbox >/dev/null 2>&1 &
wpid=$!
sleep 0.5
"$@" >"$out.log" 2>&1 &
ppid=$!
sleep "$wait"
for a in $actions; do
  case $a in
    click:*) xy=${a#click:}; xdotool mousemove "${xy%,*}" "${xy#*,}" click 1 ;;
    type:*) xdotool type --delay 50 "${a#type:}" ;;
    *) xdotool key --clearmodifiers "$a" ;;
  esac
  sleep 0.4
done
[ -n "$actions" ] && sleep 1
import -window root "$out"
rc=$?
kill "$ppid" 2>/dev/null
sleep 0.5
kill -9 "$ppid" 2>/dev/null
kill "$wpid" "$xpid" 2>/dev/null
wait 2>/dev/null
[ $rc = 0 ] && echo "$out" || echo "screenshot.sh: the shot failed" >&2
exit $rc
