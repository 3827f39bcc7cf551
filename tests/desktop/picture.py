"""Reads the monitor's window in a picture of the screen, or of the window alone.

Usage: picture.py title-bar PICTURE
       picture.py card PICTURE PERCENT
       picture.py chart PICTURE
       picture.py report PICTURE

title-bar prints the colour of the title bar above the window's content, as
"red green blue": the median of a strip of the rows just above the content.
It fails unless the picture holds the window (a row of the button's teal,
#00adb5, the banner, #1e1e1e, above it, and the margin of the window's own
background, #121212, above the banner),
and unless that strip differs from the desktop around the window (the most
common colour of the picture's outer edge), so that neither a picture with
nothing on it nor a window without a title bar passes.

bubble PICTURE X Y WIDTH HEIGHT prints the number of colours in the region
of a notification's bubble, and fails unless the region holds text (two
colours or more, the second at least 1 % of its pixels) over a background
that differs from the desktop around it (the commonest colour of the
picture's outer edge).

chart prints, for the listener history's chart (the second area of #1e1e1e
below the button, the first being the card), its height and how many of its
pixel columns hold the line's teal and how many the off-air band's red. It fails unless
the line crosses at least half of the chart and a band is there.

report prints how many header sections and how tall a button the picture of
the audience report's window holds: it fails unless a row holds four runs of
the table header's #2d2d2d, 40 px or longer, parted by the sections' borders,
and unless it holds a button: 8 rows or more with the same run of 60 to
300 px of the button's teal, with the window's background above and below it.

card prints the card's height in the window's own pixels, in a picture taken
at PERCENT display scaling: the longest run of its colour, #1e1e1e, down a
line just inside its left edge. It fails when the card holds no text.
"""
import collections
import re
import statistics
import subprocess
import sys

TEAL = (0x00, 0xAD, 0xB5)
BACKGROUND = (0x12, 0x12, 0x12)
CARD = (0x1E, 0x1E, 0x1E)
MARGIN = 15


class Picture:
    def __init__(self, path):
        data = subprocess.run(["convert", path, "+set", "comment", "ppm:-"], capture_output=True, check=True).stdout
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+\d+\s", data)
        self.width, self.height = int(header[1]), int(header[2])
        self.pixels = data[header.end():]

    def at(self, x, y):
        start = 3 * (y * self.width + x)
        return tuple(self.pixels[start:start + 3])


def fail(message):
    sys.exit(f"FAILED: {message}")


def button(picture, least):
    """The left end and row of the first row with a run of at least `least` teal pixels."""
    teal = bytes(TEAL)
    for y in range(picture.height):
        row = picture.pixels[3 * picture.width * y:3 * picture.width * (y + 1)]
        run = 0
        for x in range(picture.width):
            run = run + 1 if row[3 * x:3 * x + 3] == teal else 0
            if run == least:
                return x - least + 1, y
    colours = collections.Counter(picture.at(x, y) for y in range(0, picture.height, 4)
                                  for x in range(0, picture.width, 4))
    fail(f"the picture holds no window: no row of the button's teal (its commonest colours: {colours.most_common(3)})")


def title_bar(path):
    picture = Picture(path)
    left, button_row = button(picture, 300)
    # Up from the button, the first long run of #1e1e1e is the banner, which
    # starts one margin below the content's top; the margin beside it is the
    # window's own background.
    column, run, top = left + 20, 0, None
    for y in range(button_row - 1, -1, -1):
        if picture.at(column, y) == CARD:
            run += 1
        elif run >= 20:
            top = y + 1 - MARGIN
            break
        else:
            run = 0
    if top is None or top < 16:
        fail("no banner, or no room for a title bar, above the button")
    margin = {picture.at(x, y) for y in range(top, top + MARGIN) for x in range(left, left + 100)}
    if margin != {BACKGROUND}:
        fail(f"the margin above the banner is not the window's background: {sorted(margin)[:4]}")
    strip = [picture.at(x, y) for y in range(top - 16, top - 4) for x in range(left + 25, left + 105)]
    colour = tuple(int(statistics.median(channel)) for channel in zip(*strip))
    edge = [picture.at(x, y) for x in range(picture.width) for y in (0, picture.height - 1)]
    edge += [picture.at(x, y) for y in range(picture.height) for x in (0, picture.width - 1)]
    desktop = collections.Counter(edge).most_common(1)[0][0]
    if max(abs(a - b) for a, b in zip(colour, desktop)) < 10:
        fail(f"the title bar's strip, {colour}, reads as the desktop around the window, {desktop}")
    print(*colour)


def card(path, percent):
    picture = Picture(path)
    scale = percent / 100
    column = round(20 * scale)
    longest = run = end = 0
    for y in range(picture.height):
        run = run + 1 if picture.at(column, y) == CARD else 0
        if run > longest:
            longest, end = run, y
    # Text: pixels of another colour inside the card's run, left to right.
    inked = sum(picture.at(x, y) != CARD for y in range(end - longest + 1, end + 1)
                for x in range(column, min(picture.width, column + round(300 * scale))))
    if inked < 200 * scale * scale:
        fail(f"the card, {round(longest / scale)} px high, holds no text ({inked} inked pixels)")
    print(round(longest / scale))


def chart(path):
    picture = Picture(path)
    left, button_row = button(picture, 300)
    # Down a column inside the cards' left edge: the card, the window's
    # background, then the chart, which reaches the next row of background.
    column, y = left + 3, button_row
    regions = []
    while y < picture.height and len(regions) < 2:
        while y < picture.height and picture.at(column, y) != CARD:
            y += 1
        top = y
        while y < picture.height and picture.at(column, y) != BACKGROUND:
            y += 1
        regions.append((top, y))
    (_, card_bottom), (top, bottom) = regions
    if bottom - top < 20 or bottom >= picture.height:
        fail(f"no chart below the card, which ends at row {card_bottom}: {bottom - top} rows of it")
    columns = range(left, left + 400)

    def line(colour):
        red, green, blue = colour
        return green > red + 90 and blue > red + 90

    def band(colour):
        red, green, blue = colour
        return red > green + 20 and red > blue + 20

    teal = sum(any(line(picture.at(x, y)) for y in range(top, bottom)) for x in columns)
    banded = sum(any(band(picture.at(x, y)) for y in range(top, bottom)) for x in columns)
    if teal < len(columns) // 2 or banded == 0:
        fail(f"the chart ({bottom - top} px high) has the line's teal in {teal} of {len(columns)} columns "
             f"and the off-air band in {banded}")
    print(bottom - top, teal, banded)


def runs(row, colour, least):
    """The (start, length) of each run of `colour` at least `least` pixels long in a row of pixels."""
    found, run = [], 0
    for x in range(len(row) // 3 + 1):
        if x < len(row) // 3 and row[3 * x:3 * x + 3] == colour:
            run += 1
            continue
        if run >= least:
            found.append((x - run, run))
        run = 0
    return found


def report(path):
    picture = Picture(path)
    rows = [picture.pixels[3 * picture.width * y:3 * picture.width * (y + 1)] for y in range(picture.height)]
    sections = max(len(runs(row, bytes((0x2D, 0x2D, 0x2D)), 40)) for row in rows)
    # A button: a block of teal on the window's background, not a selected row among the table's cells.
    blocks = collections.Counter(run for row in rows for run in runs(row, bytes(TEAL), 60) if run[1] <= 300)
    buttons = 0
    for (start, length), count in blocks.items():
        if count < 8:
            continue
        # Up and down the button's left padding, past its rounded corner, from a row of the block.
        column = [picture.at(start + 5, y) for y in range(picture.height)]
        inside = next(y for y in range(picture.height) if runs(rows[y], bytes(TEAL), 60).count((start, length)))
        above = next((y for y in range(inside, -1, -1) if column[y] != TEAL), None)
        below = next((y for y in range(inside, picture.height) if column[y] != TEAL), None)
        buttons += above is not None and below is not None and column[above] == BACKGROUND == column[below]
    if sections < 4 or buttons == 0:
        fail(f"the report's picture holds {sections} header sections in a row and {buttons} buttons")
    print(sections, buttons)


def bubble(path, x, y, width, height):
    picture = Picture(path)
    edge = collections.Counter(picture.at(column, 0) for column in range(picture.width)).most_common(1)[0][0]
    colours = collections.Counter(picture.at(column, row) for row in range(y, min(picture.height, y + height))
                                  for column in range(x, min(picture.width, x + width)))
    (background, _), *others = colours.most_common() or [((None), 0)]
    if background == edge:
        fail(f"the bubble's region is the desktop's own colour {edge}")
    if not others or others[0][1] < 0.01 * sum(colours.values()):
        fail(f"the bubble's region holds no text: {colours.most_common(3)}")
    print(len(colours))


if sys.argv[1] == "title-bar":
    title_bar(sys.argv[2])
elif sys.argv[1] == "card":
    card(sys.argv[2], int(sys.argv[3]))
elif sys.argv[1] == "report":
    report(sys.argv[2])
elif sys.argv[1] == "chart":
    chart(sys.argv[2])
elif sys.argv[1] == "bubble":
    bubble(sys.argv[2], *map(int, sys.argv[3:7]))
else:
    sys.exit(__doc__)
