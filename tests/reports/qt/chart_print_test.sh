#!/bin/sh
# Prints the sample chart through Qt's printing to a private CUPS scheduler
# whose queue writes each job to a file, then reads the job back: one
# landscape page titled with the chart's title, holding the legend and the
# labels as text and the drawing as pixels.
#   chart_print_test.sh SOURCE_DIR CHART_SHOW
set -u
src=$1 show=$2
command -v cupsd >/dev/null && command -v pdfinfo >/dev/null || { echo "skipped: no cupsd or pdfinfo" >&2; exit 77; }
out=$("$src/tools/cups-server.sh" start) || exit 1
eval "$out"
export CUPS_SERVER
work=$(mktemp -d /tmp/chart-print.XXXXXX)
trap '"$src/tools/cups-server.sh" stop "$CUPS_TEST_DIR"; rm -rf "$work"' EXIT
"$src/tools/cups-server.sh" queue "$CUPS_TEST_DIR" chartpdf || exit 1
cd "$work" || exit 1
answer=$(timeout 120 "$show" print 2>"$work/stderr") || { echo "chart-show print failed ($answer)" >&2; cat "$work/stderr" >&2; exit 1; }
[ "$answer" = 0 ] || { echo "printChart answered $answer" >&2; exit 1; }
job="$CUPS_TEST_DIR/out/chartpdf.1"
for _ in $(seq 300); do [ -f "$job" ] && break; sleep 0.1; done
[ -f "$job" ] || { echo "no job arrived at the queue" >&2; lpstat -W all -o >&2; cat "$CUPS_TEST_DIR"/log/* >&2; exit 1; }
info=$(pdfinfo "$job") || { echo "the job is not a PDF" >&2; exit 1; }
echo "$info"
echo "$info" | grep -q '^Pages: *1$' || { echo "not one page" >&2; exit 1; }
echo "$info" | grep -q '^Title: *Sales 2026$' || { echo "the document is not named by the chart title" >&2; exit 1; }
echo "$info" | awk '/^Page size:/ { if ($3 > $5) ok = 1 } END { exit ok ? 0 : 1 }' \
  || { echo "the page is not landscape" >&2; exit 1; }
text=$(pdftotext "$job" -) || exit 1
for word in "Sales 2026" North South Returns Jan Dec; do
  echo "$text" | grep -q "$word" || { echo "missing text: $word" >&2; exit 1; }
done
# Read back as an image: the blue, green and red lines are there.
pdftoppm -png -r 40 "$job" "$work/page" || exit 1
python3 - "$work/page-1.png" <<'PYEOF' || exit 1
import sys, zlib, struct
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat, width, height = 8, b'', 0, 0
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b'IHDR':
        width, height, depth, ctype = struct.unpack('>IIBB', body[:10])
        assert depth == 8 and ctype == 2, (depth, ctype)
    elif kind == b'IDAT':
        idat += body
    pos += 12 + n
raw = zlib.decompress(idat)
stride = width * 3
rows, prev = [], bytearray(stride)
i = 0
for _ in range(height):
    f = raw[i]; line = bytearray(raw[i + 1:i + 1 + stride]); i += 1 + stride
    for x in range(stride):
        a = line[x - 3] if x >= 3 else 0
        b = prev[x]; c = prev[x - 3] if x >= 3 else 0
        if f == 1: line[x] = (line[x] + a) & 255
        elif f == 2: line[x] = (line[x] + b) & 255
        elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line); prev = line
assert width > height, (width, height)
count = {'blue': 0, 'green': 0, 'red': 0}
for line in rows:
    for x in range(0, stride, 3):
        r, g, b = line[x], line[x + 1], line[x + 2]
        if b > 180 and r < 90 and g < 90: count['blue'] += 1
        if g > 180 and r < 90 and b < 90: count['green'] += 1
        if r > 180 and g < 90 and b < 90: count['red'] += 1
print(width, height, count)
assert all(v > 50 for v in count.values()), count
PYEOF
echo "printed and read back"
