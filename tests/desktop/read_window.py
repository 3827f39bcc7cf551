"""Reads the monitor's window through AT-SPI, the way a screen reader does, and
checks that every field is named by its caption, the button by its text, that
the card and the status line read as shown, and that the listener history's
chart is named and described; with --size, that the window
is that large, with --larger-than, that it is larger both ways (a maximized
window), with --smaller-than, that it is smaller both ways; with --press,
presses the button as a screen reader's user does. An empty EXPECTED_CARD_TEXT
reads the card as it is.

Usage: read_window.py EXPECTED_CARD_TEXT EXPECTED_STATUS_TEXT [--size WIDTHxHEIGHT]
                      [--larger-than WIDTHxHEIGHT] [--smaller-than WIDTHxHEIGHT] [--press]
"""
import argparse
import sys
import time

import pyatspi

APPLICATION = "stats"
# The chart's description after a refresh that found the loopback server's 27 listeners.
CHART_DESCRIPTION = "Últimas 24 horas. Oyentes ahora: 27."


def find_application(timeout_seconds=20):
    """The program, once its window is among its accessible children: it
    registers with the accessibility bus before it has made its window."""
    deadline = time.monotonic() + timeout_seconds
    while time.monotonic() < deadline:
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and application.name == APPLICATION and application.childCount > 0:
                return application
        time.sleep(0.2)
    sys.exit(f"FAILED: no accessible application named {APPLICATION!r} with a window within {timeout_seconds} s")


def descendants(node):
    yield node
    for child in node:
        if child is not None:
            yield from descendants(child)


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return None


def role_of(node):
    """The role's name; AT-SPI 2.56 (Debian 13) calls a push button "button"."""
    role = node.getRoleName()
    return "push button" if role == "button" else role


def labels_of(node):
    """The accessible name, and the names of the labels that the node is labelled by.
    On Linux Qt names a combo box by its current item and ties its caption to it
    through a labelled-by relation, which screen readers announce with it."""
    names = {node.name}
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names |= {relation.getTarget(i).name for i in range(relation.getNTargets())}
    return names


def main():
    arguments = argparse.ArgumentParser()
    arguments.add_argument("card")
    arguments.add_argument("status")
    arguments.add_argument("--size")
    arguments.add_argument("--larger-than")
    arguments.add_argument("--smaller-than")
    arguments.add_argument("--press", action="store_true")
    arguments = arguments.parse_args()
    expected_card, expected_status = arguments.card, arguments.status
    application = find_application()
    nodes = list(descendants(application))
    found = {(role_of(node), node.name) for node in nodes}
    captioned = {(role_of(node), name) for node in nodes for name in labels_of(node)}
    texts = {text_of(node) for node in nodes} | {node.name for node in nodes}

    checks = [
        ("server type box named by its caption", ("combo box", "Tipo de Servidor:") in captioned),
        ("host field named by its caption", ("text", "URL del Stream:") in captioned),
        ("port field named by its caption", ("text", "Puerto:") in captioned),
        ("button named by its text", ("push button", "Conectar y Actualizar") in found),
        ("summary card readable as shown", not expected_card or expected_card in texts),
        ("status line readable as shown", expected_status in texts),
        ("listener history named, its description the day's and the figure now",
         any(node.name == "Historial de oyentes" and node.description.startswith(CHART_DESCRIPTION) for node in nodes)),
    ]
    extents = application[0].queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    size = f"{extents.width}x{extents.height}"
    if arguments.size:
        checks.append((f"window of {arguments.size} (it is {size})", size == arguments.size))
    if arguments.larger_than:
        width, height = map(int, arguments.larger_than.split("x"))
        checks.append((f"window larger than {arguments.larger_than} (it is {size})",
                       extents.width > width and extents.height > height))
    if arguments.smaller_than:
        width, height = map(int, arguments.smaller_than.split("x"))
        checks.append((f"window smaller than {arguments.smaller_than} (it is {size})",
                       extents.width < width and extents.height < height))
    for what, passed in checks:
        print(("ok: " if passed else "FAILED: ") + what)
    if not all(passed for _, passed in checks):
        print("Accessible objects seen:")
        for node in nodes:
            print(f"  {role_of(node)}: {node.name!r}" + (f" ({node.description!r})" if node.description else ""))
        sys.exit(1)
    if arguments.press:
        button = next(node for node in nodes if (role_of(node), node.name) == ("push button", "Conectar y Actualizar"))
        button.queryAction().doAction(0)

main()
