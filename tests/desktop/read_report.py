"""Opens the monitor's audience report with Ctrl+I and reads it the way a
screen reader does: a window "Informe de audiencia" among the program's, whose
day table is a table with the day's column headers and at least one row.

Usage: read_report.py
"""
import subprocess
import sys
import time

import pyatspi

APPLICATION = "stats"
MONITOR_TITLE = "Monitor Streaming QUENTOVA"
REPORT_TITLE = "Informe de audiencia"
DAY_TABLE = "Días del periodo"
DAY_HEADERS = ["Día", "Pico", "Hora del pico", "Sonando en el pico", "Media de oyentes", "Horas de escucha",
               "Sin transmisión", "Disponibilidad"]


def wait_for(seconds, what, found):
    """found()'s first true value, tried until `seconds` have passed; fails naming `what`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = found()
        if value:
            return value
        time.sleep(0.2)
    sys.exit(f"FAILED: {what} did not come within {seconds} s")


def application():
    return next((node for node in pyatspi.Registry.getDesktop(0)
                 if node is not None and node.name == APPLICATION), None)


def window(title):
    program = application()
    return program and next((node for node in program if node is not None and node.name == title), None)


def descendants(node):
    yield node
    for child in node:
        if child is not None:
            yield from descendants(child)


def day_table(report):
    return next((node for node in descendants(report) if node.name == DAY_TABLE and node.getRoleName() == "table"),
                None)


def main():
    wait_for(20, f"the window {MONITOR_TITLE!r} through AT-SPI", lambda: window(MONITOR_TITLE))
    monitor = subprocess.run(["xdotool", "search", "--name", f"^{MONITOR_TITLE}$"], capture_output=True,
                             text=True).stdout.split()
    if not monitor:
        sys.exit(f"FAILED: no X window named {MONITOR_TITLE!r}")
    # Focused first, as a click would: Ctrl+I is a shortcut of the active window.
    subprocess.run(["xdotool", "windowfocus", "--sync", monitor[0], "key", "ctrl+i"], check=True, timeout=20)
    report = wait_for(20, f"the window {REPORT_TITLE!r} through AT-SPI", lambda: window(REPORT_TITLE))
    table = wait_for(20, f"the table {DAY_TABLE!r} in the report", lambda: day_table(report)).queryTable()
    headers = [table.getColumnDescription(column) for column in range(table.nColumns)]
    rows = [[table.getAccessibleAt(row, column).name for column in range(table.nColumns)]
            for row in range(table.nRows)]
    # A day of the fixture's: a peak that is a figure, and its availability in per cent.
    heard = [row for row in rows if row[1].isdigit() and int(row[1]) > 0 and row[-1].endswith("%")]
    checks = [
        ("day table's column headers read as shown", headers == DAY_HEADERS),
        (f"day table with a day of the history's listeners ({len(heard)} of {len(rows)} rows)", len(heard) >= 1),
    ]
    for what, passed in checks:
        print(("ok: " if passed else "FAILED: ") + what)
    if not all(passed for _, passed in checks):
        print(f"Headers: {headers}")
        print("Rows:", *rows, sep="\n  ")
        sys.exit(1)


main()
