"""Reads the audience report's day table as exported, the way a spreadsheet in
a Spanish locale opens it: UTF-8 with a byte order mark, lines ended by CRLF,
cells parted by ";", the header, days as "2027-01-03" and the total's line,
the peak's local time as "2027-01-03 13:00:00" with its offset, and figures
whole or with a decimal comma (never a point), some of them with one.

Usage: spanish_csv.py FILE
"""
import csv
import datetime
import io
import re
import sys

HEADER = ["Día", "Pico", "Hora del pico", "desfase", "Pico entre actualizaciones", "Sonando en el pico",
          "Media de oyentes", "Horas de escucha", "Sin transmisión (min)", "Disponibilidad (%)", "Sin datos (min)"]
FIGURES = ["Pico", "Media de oyentes", "Horas de escucha", "Sin transmisión (min)", "Disponibilidad (%)",
           "Sin datos (min)"]


def fail(message):
    sys.exit(f"FAILED: the day table's CSV: {message}")


def check_time(text, form):
    try:
        datetime.datetime.strptime(text, form)
    except ValueError:
        fail(f"{text!r} is not a time of the form {form}")


def main():
    data = open(sys.argv[1], "rb").read()
    if not data.startswith(b"\xef\xbb\xbf"):
        fail(f"no byte order mark: it starts with {data[:8]!r}")
    lines = data[3:].split(b"\r\n")
    if lines[-1] != b"" or any(b"\n" in line or b"\r" in line for line in lines):
        fail("a line that does not end with CRLF")
    rows = list(csv.reader(io.StringIO(data[3:].decode("utf-8"), newline=""), delimiter=";"))
    if rows[0] != HEADER:
        fail(f"the header is {rows[0]}")
    days = rows[1:]
    if not days or days[-1][0] != "Total":
        fail(f"no line of the period's total last: {days[-1:] or 'no lines'}")
    decimals = 0
    for row in days:
        cells = dict(zip(HEADER, row))
        if len(row) != len(HEADER):
            fail(f"a line of {len(row)} cells: {row}")
        if row is not days[-1]:
            check_time(cells["Día"], "%Y-%m-%d")
        if cells["Hora del pico"]:
            check_time(cells["Hora del pico"], "%Y-%m-%d %H:%M:%S")
            if not re.fullmatch(r"[+-]\d\d:\d\d", cells["desfase"]):
                fail(f"the offset of {cells['Hora del pico']} is {cells['desfase']!r}")
        for name in FIGURES:
            if cells[name] and not re.fullmatch(r"\d+(,\d+)?", cells[name]):
                fail(f"{name} is {cells[name]!r}, not a figure with a decimal comma")
            decimals += "," in cells[name]
    heard = [row for row in days[:-1] if row[1]]
    if not heard or not decimals:
        fail(f"{len(heard)} lines with a peak, {decimals} figures with a decimal comma")
    print(len(days) - 1, len(heard), decimals)


main()
