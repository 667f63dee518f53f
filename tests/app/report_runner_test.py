#!/usr/bin/env python3
"""The report runner end to end: apprt (INPUT replay, no display, login keys
on the command line) runs Report task lines against a database of its own
and prints report definitions to a text file, a PDF file or a printer port.
The expected pages are laid out here from the records, line by line, as the
definition says they must look.

    report_runner_test.py APPRT SOURCE_DIR txt|pdf|port

Exit 77 (skipped) without a database server, unless TRENDOR_REQUIRE_DB=1;
the port case also needs the print scheduler (tools/cups-server.sh).
"""
import decimal
import os
import shutil
import subprocess
import sys
import tempfile
import time

FIELD, OFFSET, LIST = "\x17", "\x18", "\x19"
REPEATED = FIELD + FIELD
CONDENSED, CONDENSED_OFF = "\x0f", "\x12"

DB = "docprint_e2e"  # a suffix per case: the cases run side by side
RECORDS = 300


def fail(msg):
    print(msg)
    sys.exit(1)


def psql(*args, db=None, stdin=None):
    cmd = ["psql", "-q", "-v", "ON_ERROR_STOP=1", "-d", db or os.environ["PGDATABASE"]] + list(args)
    r = subprocess.run(cmd, input=stdin, capture_output=True, text=True)
    if r.returncode:
        fail("psql failed: " + r.stderr)
    return r.stdout


def item(i):
    """One record of the items table: code, name, quantity, price."""
    return ("%06d" % i, "Item %d" % i, i % 97, decimal.Decimal(i % 13) + decimal.Decimal("0.25"))


def line(ll, cc, body):
    return "%2d%3d%s" % (ll, cc, body)


def relative(condition, cc, body):
    return "  %3d%s\t%s" % (cc, condition, body)


# --- The list report ----------------------------------------------------------------------
# A header file included by the definition (page title with the page number,
# column titles), a list line printing four values with totals in _#(10..13)
# and records starting up to line 34 of a 40-line page, a total line and a
# line whose condition is false (both relative), a repeated page-end line.
TITLE = "Code   Name       Qty   Amount"
RULE = "------ ---------- ---- --------"
TOTAL_TEXT = "Total" + " " * 12
PAGE_END = "----- page end -----"


def head_def(title_prefix=""):
    return [line(1, 1, title_prefix + "Item list|Page ###" + FIELD + ",_DEVPAG"),
            line(2, 1, TITLE), line(3, 1, RULE)]


def list_def():
    return [line(1, 1, ":INCLUDE '../../../head.def'"),
            line(5, 1, "\\\\\\\\\\\\|\\\\\\\\\\\\\\\\\\\\|####|#####.##" + LIST +
                 "CODE{items},NAME{items},QTY{items},QTY{items}*PRICE{items} /TOTALBASE%=10 /MAXLINE%=-6"),
            relative("_#(12)>0", 1, TOTAL_TEXT + "|#####|######.##" + FIELD + ",_#(12),_#(13)"),
            relative("_#(12)>999999", 1, "never printed"),
            line(36, 1, PAGE_END + REPEATED)]


def list_pages(first, last, first_page, lines_per_page=40, title_prefix=""):
    """The pages of one document over records first..last."""
    recs = [item(i) for i in range(first, last + 1)]
    per_page = 34 - 5 + 1
    pages = []
    qty_sum, amount_sum = 0, decimal.Decimal(0)
    for start in range(0, len(recs), per_page):
        page = [""] * lines_per_page
        number = first_page + len(pages)
        page[0] = "%sItem list Page %3d" % (title_prefix, number)
        page[1], page[2] = TITLE, RULE
        row = 5
        for code, name, qty, price in recs[start:start + per_page]:
            amount = qty * price
            qty_sum += qty
            amount_sum += amount
            # A number that is 0 prints as blanks as wide as its slot.
            page[row - 1] = "%s %-10s %s %s" % (code, name, "%4d" % qty if qty else " " * 4,
                                                "%8.2f" % amount if amount else " " * 8)
            row += 1
        if start + per_page >= len(recs):
            page[row - 1] = "%s %5d %9.2f" % (TOTAL_TEXT, qty_sum, amount_sum)
        page[36 - 1] = PAGE_END
        pages.append(page)
    return pages


def steps_def():
    return [line(1, 1, "Steps"),
            line(3, 3, "\\\\\\\\\\\\|###" + LIST + "CODE{items},QTY{items} /LINESTEP%=2 /EXTRASTEP%=1 /MAXLINE%=100"),
            relative("", 1, "end")]


def steps_text():
    """Records 1-6 on lines 4, 7, ... at column 3, 'end' below the last."""
    lines = ["Steps", "", ""]
    for i in range(1, 7):
        code, _, qty, _ = item(i)
        lines.append("  %s %3d" % (code, qty))
        if i < 6:
            lines += ["", ""]
    lines.append("end")
    return "".join(l + "\r\n" for l in lines)


def text_of(pages):
    return "".join(l + "\r\n" for page in pages for l in page)


def write(path, lines):
    with open(path, "wb") as f:
        f.write("".join(l + "\r\n" for l in lines).encode("cp1252"))


def run_apprt(apprt, work, input_lines, env_extra=None):
    with open(os.path.join(work, "in.txt"), "wb") as f:
        f.write("".join(l + "\r\n" for l in input_lines).encode("cp1252"))
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    if env_extra:
        env.update(env_extra)
    args = [apprt, "/sqlhost='%s'" % os.environ["PGHOST"], "/database='%s'" % DB,
            "/user='%s'" % os.environ.get("PGUSER", ""), "/passw='%s'" % os.environ.get("PGPASSWORD", ""),
            "/INPUT='../../../in.txt'"]
    r = subprocess.run(args, cwd=work, env=env, capture_output=True, timeout=180)
    return r.returncode, r.stdout.decode("cp1252", "replace"), r.stderr.decode("cp1252", "replace")


def compare(name, got, want):
    if got == want:
        return True
    gl, wl = got.split("\r\n"), want.split("\r\n")
    for n, (g, w) in enumerate(zip(gl, wl)):
        if g != w:
            print("%s differs at line %d:\n got:  %r\n want: %r" % (name, n + 1, g, w))
            break
    else:
        print("%s: %d lines, expected %d" % (name, len(gl), len(wl)))
    return False


def prepare_database():
    psql("-c", "DROP DATABASE IF EXISTS %s" % DB, "-c",
         "CREATE DATABASE %s TEMPLATE template0 ENCODING 'WIN1252' LC_COLLATE 'C' LC_CTYPE 'C'" % DB)
    psql(db=DB, stdin="""
CREATE TABLE items ("CODE" varchar(6) PRIMARY KEY, "NAME" varchar(20), "QTY" integer, "PRICE" numeric(8,2));
INSERT INTO items SELECT lpad(i::text, 6, '0'), 'Item ' || i, i %% 97, (i %% 13) + 0.25
  FROM generate_series(1, %d) AS i;
""" % RECORDS)


def report_file(sections):
    lines = []
    for n, keys in sections:
        lines += ["%02d %s" % (n, k) for k in keys]
    return lines


LIST_KEYS = ['DOCNAME$="../../../list.def"', 'OPEN$="items"', "COUNTER$=1",
             "ACBOUND$=\"'CODE{items}':'A6':CODE{items}>=,'CODE{items}':'A6':CODE{items}<=\""]


def case_txt(apprt, work, app_folder):
    write(os.path.join(work, "head.def"), head_def())
    write(os.path.join(work, "list.def"), list_def())
    write(os.path.join(work, "steps.def"), steps_def())
    write(os.path.join(work, "rep.ppn"), report_file([
        (1, ['DEVICE$="../../../list.txt,LP:40,WD:60"'] + LIST_KEYS),
        (2, ['DEVICE$="../../../steps.txt,LP:0,WD:40"', 'DOCNAME$="../../../steps.def"', 'OPEN$="items"',
             "LIMITS$=\"'000001','000006'\""]),
        (3, ['DEVICE$="CON,LP:0"', 'DOCNAME$="../../../steps.def"', 'OPEN$="items"',
             "LIMITS$=\"'000001','000006'\""])]))
    code, out, err = run_apprt(apprt, work, ["Report ../../../rep.ppn,2", "Report ../../../rep.ppn,3",
                                             "Report ../../../rep.ppn,1", "000001,000250"])
    ok = code == 0 and not err.strip()
    if not ok:
        print("exit code %d, standard error:\n%s" % (code, err))
    steps = open(os.path.join(work, "steps.txt"), "rb").read().decode("cp1252")
    ok &= compare("steps.txt", steps, steps_text())
    # Without a report window the console device's text goes to standard output.
    ok &= compare("standard output", out, steps_text())
    got = open(os.path.join(work, "list.txt"), "rb").read().decode("cp1252")
    # COUNTER$=1: the document twice, each copy from cleared totals and on a page of its own.
    copy1 = list_pages(1, 250, 1)
    copy2 = list_pages(1, 250, 1 + len(copy1))
    ok &= compare("list.txt", got, text_of(copy1 + copy2))
    return ok


def case_pdf(apprt, work, app_folder):
    write(os.path.join(work, "head.def"), head_def())
    write(os.path.join(work, "list.def"), list_def())
    write(os.path.join(work, "rep.ppn"), report_file([(1, ['DEVICE$="../../../list.pdf,LP:40"'] + LIST_KEYS)]))
    code, out, err = run_apprt(apprt, work, ["Report ../../../rep.ppn,1", "000001,000100"])
    ok = code == 0 and not err.strip()
    if not ok:
        print("exit code %d, standard error:\n%s" % (code, err))
    pdf = os.path.join(work, "list.pdf")
    if not os.path.exists(pdf):
        print("no list.pdf")
        return False
    copy1 = list_pages(1, 100, 1)
    copy2 = list_pages(1, 100, 1 + len(copy1))
    pages = copy1 + copy2
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    count = [l.split()[-1] for l in info.splitlines() if l.startswith("Pages:")]
    if count != [str(len(pages))]:
        print("pages: %s, expected %d" % (count, len(pages)))
        ok = False
    fonts = subprocess.run(["pdffonts", pdf], capture_output=True, text=True).stdout.splitlines()[2:]
    # One font, the standard Courier (the Windows-1252 encoding shows as a custom one).
    if len(fonts) != 1 or fonts[0].split()[:3] != ["Courier", "Type", "1"]:
        print("fonts:\n" + "\n".join(fonts))
        ok = False
    for n, page in enumerate(pages, 1):
        text = subprocess.run(["pdftotext", "-layout", "-f", str(n), "-l", str(n), pdf, "-"],
                              capture_output=True, text=True).stdout
        got = [l.rstrip() for l in text.replace("\f", "").splitlines()]
        want = [l.rstrip() for l in page]
        # pdftotext leaves out the empty lines at the top and bottom of a page.
        while want and not want[-1]:
            want.pop()
        while got and not got[-1]:
            got.pop()
        while got and not got[0]:
            got.pop(0)
        # pdftotext rebuilds the blanks between words only approximately.
        got_lines = [" ".join(l.split()) for l in got if l]
        want_lines = [" ".join(l.split()) for l in want if l]
        if got_lines != want_lines:
            print("page %d text differs:\n got:  %r\n want: %r" % (n, got_lines[:6], want_lines[:6]))
            ok = False
            break
    return ok


def case_port(apprt, work, app_folder, source):
    cups = os.path.join(source, "tools", "cups-server.sh")
    r = subprocess.run(["bash", cups, "start"], capture_output=True, text=True)
    if r.returncode:
        print("print scheduler not started: " + r.stderr)
        return 77
    env = dict(l.replace("export ", "").split("=", 1) for l in r.stdout.split() if "=" in l)
    env = {k: v.strip("'\"") for k, v in env.items()}
    cups_dir = env.get("CUPS_TEST_DIR")
    try:
        q = subprocess.run(["bash", cups, "queue", cups_dir, "dpq"], capture_output=True, text=True, env=dict(os.environ, **env))
        if q.returncode:
            print("queue not added: " + q.stderr)
            return 1
        # The printer map: header line and 160-byte header, then LPT1's and LPT2's records.
        header = b"Condensed,Normal,Wide,Narrow,Bold,Unbold,Und,NoUnd,Ita,NoIta,Width,Lines\r\n"
        header = header.ljust(160, b"\0")
        lpt1 = b" " * 96
        items = [b"\x1bM", b"\x1bP", b"\x1bW1", b"\x1bW0", b"\x1bE", b"\x1bF", b"\x1b-1", b"\x1b-0", b"\x1b4",
                 b"\x1b5"]
        lpt2 = b"".join(i.ljust(8, b"\0") for i in items) + bytes([60]).ljust(8, b"\0") + bytes([40]).ljust(8, b"\0")
        with open(os.path.join(app_folder, "VKPRNP00.DAT"), "wb") as f:
            f.write(header + lpt1 + lpt2)
        write(os.path.join(work, "head.def"), head_def(CONDENSED))
        write(os.path.join(work, "list.def"), list_def())
        write(os.path.join(work, "rep.ppn"), report_file([(1, ['DEVICE$="LPT2"'] + LIST_KEYS)]))
        code, out, err = run_apprt(apprt, work, ["ExpEval LPT2$='dpq'", "Report ../../../rep.ppn,1", "000001,000040"],
                                   env)
        ok = code == 0 and not err.strip()
        if not ok:
            print("exit code %d, standard error:\n%s" % (code, err))
        # The job arrives whole (written aside, then renamed) a moment after the run.
        jobs = []
        for _ in range(300):
            jobs = [j for j in os.listdir(os.path.join(cups_dir, "out")) if not j.endswith(".part")]
            if jobs:
                break
            time.sleep(0.1)
        if len(jobs) != 1:
            print("jobs: %s" % jobs)
            return False
        got = open(os.path.join(cups_dir, "out", jobs[0]), "rb").read()
        off = b"".join(items[i] for i in (1, 3, 5, 7, 9))
        copy1 = list_pages(1, 40, 1, title_prefix=CONDENSED)
        copy2 = list_pages(1, 40, 1 + len(copy1), title_prefix=CONDENSED)
        body = text_of(copy1 + copy2).encode("cp1252").replace(CONDENSED.encode(), items[0])
        # Opening sends the "off" items, the finish item 1, closing the "off" items again.
        want = off + body + items[1] + off
        if got != want:
            for n in range(min(len(got), len(want))):
                if got[n] != want[n]:
                    print("job differs at byte %d:\n got:  %r\n want: %r" % (n, got[max(0, n - 40):n + 40],
                                                                             want[max(0, n - 40):n + 40]))
                    break
            else:
                print("job has %d bytes, expected %d" % (len(got), len(want)))
            ok = False
        return ok
    finally:
        subprocess.run(["bash", cups, "stop", cups_dir], capture_output=True)


def main():
    global DB
    apprt, source, case = sys.argv[1], sys.argv[2], sys.argv[3]
    DB = "%s_%s" % (DB, case)
    if not os.environ.get("PGHOST"):
        if os.environ.get("TRENDOR_REQUIRE_DB") == "1":
            fail("no test database server but TRENDOR_REQUIRE_DB=1")
        print("no test database server: skipped")
        sys.exit(77)
    prepare_database()
    work = tempfile.mkdtemp()
    try:
        # The per-database folders apprt moves to after the login: the data
        # folder (current) and the application folder beside it.
        app_folder = os.path.join(work, os.environ["PGHOST"], DB, "data")
        os.makedirs(app_folder)
        os.makedirs(os.path.join(work, os.environ["PGHOST"], DB, "datas"))
        shutil.copy(os.path.join(source, "demo", "pdf_header.png"), app_folder)
        if case == "txt":
            ok = case_txt(apprt, work, app_folder)
        elif case == "pdf":
            ok = case_pdf(apprt, work, app_folder)
        else:
            ok = case_port(apprt, work, app_folder, source)
            if ok == 77:
                sys.exit(77)
    finally:
        shutil.rmtree(work, ignore_errors=True)
        psql("-c", "DROP DATABASE IF EXISTS %s" % DB)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
