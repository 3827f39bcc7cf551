"""Opens the audience report's day table, as exported, in LibreOffice Calc in
a Spanish locale (headless, converted to xlsx) and reads what each cell
became: the days must be dates, the peak's times dates with a time, the
peaks and the mean listeners numbers, each mean the one the file says.

Usage: calc_cells.py CSV FOLDER
FOLDER receives Calc's profile and the xlsx.
"""
import csv
import os
import re
import subprocess
import sys
import zipfile

SPREADSHEET = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
# ";" parts cells, '"' quotes, UTF-8 (76), from line 1, Spanish of Spain (3082).
CSV_FILTER = "CSV:59,34,76,1,,3082"


def fail(message):
    sys.exit(f"FAILED: the day table's CSV in LibreOffice Calc: {message}")


def cells_of(xlsx):
    """{(column letter, row number): (value, is a number, number format)} of the first sheet."""
    with zipfile.ZipFile(xlsx) as book:
        sheet = book.read("xl/worksheets/sheet1.xml").decode()
        styles = book.read("xl/styles.xml").decode()
    formats = dict(re.findall(r'<numFmt numFmtId="(\d+)" formatCode="([^"]*)"', styles))
    styled = re.findall(r'<xf numFmtId="(\d+)"', re.search(r"<cellXfs[^>]*>(.*?)</cellXfs>", styles, re.S)[1])
    cells = {}
    for name, style, kind, value in re.findall(r'<c r="([A-Z]+\d+)" s="(\d+)" t="(\w+)"(?:/>|><v>([^<]*)</v>)', sheet):
        column, row = re.fullmatch(r"([A-Z]+)(\d+)", name).groups()
        cells[column, int(row)] = (value, kind == "n", formats.get(styled[int(style)], ""))
    return cells


def main():
    source, folder = sys.argv[1], os.path.abspath(sys.argv[2])
    converted = subprocess.run(
        ["soffice", "--headless", f"-env:UserInstallation=file://{folder}/profile", f"--infilter={CSV_FILTER}",
         "--convert-to", "xlsx", "--outdir", folder, source],
        capture_output=True, text=True, timeout=120, env=dict(os.environ, HOME=folder))
    xlsx = os.path.join(folder, os.path.splitext(os.path.basename(source))[0] + ".xlsx")
    if not os.path.exists(xlsx):
        fail(f"no xlsx came out: {converted.stdout} {converted.stderr}")
    cells = cells_of(xlsx)
    rows = list(csv.reader(open(source, encoding="utf-8-sig", newline=""), delimiter=";"))
    columns = {header: chr(ord("A") + index) for index, header in enumerate(rows[0])}
    days = checked = 0
    for number, row in enumerate(rows[1:], start=2):
        day = dict(zip(rows[0], row))

        def cell(header):
            return cells.get((columns[header], number), ("", False, ""))

        if day["Día"] != "Total":
            value, numeric, form = cell("Día")
            if not numeric or "yy" not in form:
                fail(f"the day {day['Día']} became {value!r}, {'a number' if numeric else 'text'} as {form!r}")
            days += 1
        if not day["Pico"]:
            continue
        value, numeric, form = cell("Hora del pico")
        if not numeric or "yy" not in form or "hh" not in form:
            fail(f"the peak's time {day['Hora del pico']} became {value!r} as {form!r}, not a date with a time")
        for header in ("Pico", "Media de oyentes"):
            value, numeric, form = cell(header)
            if not numeric or "yy" in form or float(value) != float(day[header].replace(",", ".")):
                fail(f"{header} {day[header]} became {value!r} as {form!r}, not that number")
        checked += 1
    if not checked:
        fail("no line with a peak")
    print(days, checked)


main()
