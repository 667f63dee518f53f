#!/bin/sh
# Prints on the drawn printer WINPRN through Qt's printing to a private CUPS
# scheduler whose queues write each job to a file, then reads the jobs back:
# a portrait page holds 64 lines and the 65th starts page 2 (printer chosen
# in the print dialog, the default queue); a landscape page holds 36 (an
# unattended run, the queue named by WINPRN$); the font lines come out
# condensed bold, normal, wide and italic; an unknown queue fails with 172.
#   drawn_print_test.sh SOURCE_DIR OUTPUT_SHOW
set -u
src=$1 show=$2
command -v cupsd >/dev/null && command -v pdfinfo >/dev/null || { echo "skipped: no cupsd or pdfinfo" >&2; exit 77; }
out=$("$src/tools/cups-server.sh" start) || exit 1
eval "$out"
export CUPS_SERVER
work=$(mktemp -d /tmp/drawn-print.XXXXXX)
trap '"$src/tools/cups-server.sh" stop "$CUPS_TEST_DIR"; rm -rf "$work"' EXIT
"$src/tools/cups-server.sh" queue "$CUPS_TEST_DIR" plain || exit 1
"$src/tools/cups-server.sh" queue "$CUPS_TEST_DIR" office || exit 1
cd "$work" || exit 1

fail() { echo "$*" >&2; exit 1; }
# run EXPECTED-CODE ARGS...: output-show's answer must be the code.
run() {
  want=$1; shift
  answer=$(timeout 120 "$show" "$@" 2>"$work/stderr")
  [ "$answer" = "$want" ] || { cat "$work/stderr" >&2; fail "output-show $* answered '$answer', not $want"; }
}
# job QUEUE N: waits for job N of QUEUE and names its file.
job() {
  f="$CUPS_TEST_DIR/out/$1.$2"
  for _ in $(seq 300); do [ -f "$f" ] && break; sleep 0.1; done
  [ -f "$f" ] || { lpstat -W all -o >&2; cat "$CUPS_TEST_DIR"/log/* >&2; fail "no job $2 arrived at $1"; }
  pdfinfo "$f" >/dev/null || fail "job $2 of $1 is not a PDF"
  echo "$f"
}
# lines FILE PAGE: the numbered lines of a page, one per line.
lines() { pdftotext -layout -f "$2" -l "$2" "$1" - | grep -o 'LINE  *[0-9][0-9]' | sed 's/  */ /'; }
# pages FILE N ORIENTATION PER-PAGE: N pages, PER-PAGE lines on page 1 and the next one alone on page 2.
pages() {
  info=$(pdfinfo "$1")
  echo "$info" | grep -q "^Pages: *$2\$" || fail "$1: not $2 pages: $(echo "$info" | grep Pages)"
  echo "$info" | awk -v o="$3" '/^Page size:/ { ok = (o == "landscape") ? ($3 > $5) : ($3 < $5) } END { exit ok ? 0 : 1 }' \
    || fail "$1: the page is not $3"
  expected=$(seq -f 'LINE %02g' 1 "$4")
  [ "$(lines "$1" 1)" = "$expected" ] || { lines "$1" 1 >&2; fail "$1: page 1 does not hold lines 1 to $4"; }
  [ "$(lines "$1" 2)" = "$(printf 'LINE %02d' $(($4 + 1)))" ] || fail "$1: page 2 is not line $(($4 + 1)) alone"
}

# The print dialog, accepted: the default queue (the first one made).
run 0 print WINPRN 65
pages "$(job plain 1)" 2 portrait 64
echo "portrait: 64 lines on page 1, the 65th on page 2"

# Unattended: no dialog, the queue of WINPRN$.
run 0 print "WINPRN /LANDSCAPE" 37 office
pages "$(job office 2)" 2 landscape 36
echo "landscape: 36 lines on page 1, the 37th on page 2"

# The font lines: 0x1C 0x0F condensed bold (and the next line too), 0x12
# normal, 0x0E wide, 0x14 0x1E italic at normal size.
run 0 print WINPRN 0 office
fonts=$(job office 3)
pdffonts "$fonts" > "$work/fonts.txt"
for face in DejaVuSansMono-Bold DejaVuSansMono-Oblique; do
  grep -q "^$face " "$work/fonts.txt" || { cat "$work/fonts.txt" >&2; fail "no $face in the font lines"; }
done
pdftotext -bbox "$fonts" - | python3 -c '
import re, sys
words = {m.group(3): (float(m.group(2)) - float(m.group(1))) / len(m.group(3))
         for m in re.finditer(r"xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]+)<", sys.stdin.read())}
print(words)
condensed, second, normal, wide, italic = (words[w] for w in ("first", "second", "NORMALPLAIN", "WIDE", "ITALIC"))
assert abs(condensed - second) < 0.2, "the line after the condensed one is not condensed"
assert condensed < normal * 0.8, "condensed is not narrower than normal"
assert wide > normal * 1.5, "wide is not wider than normal"
assert abs(italic - normal) < 0.2, "the italic line is not at the normal size"
' || fail "the font lines are not drawn in their sizes"
echo "font lines: condensed bold twice, normal, wide, italic"

# A queue the scheduler does not have: the open fails with 172 and nothing is printed.
run 172 print WINPRN 3 nosuchqueue
sleep 1
[ ! -e "$CUPS_TEST_DIR/out/office.4" ] && [ ! -e "$CUPS_TEST_DIR/out/plain.4" ] || fail "a job was printed for an unknown queue"
echo "printed and read back"
