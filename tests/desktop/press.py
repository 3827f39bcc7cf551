"""Presses the monitor's button by running a command, and checks that the press,
not the 15-s timer, brought the next request to the status server: the press
is made when the timer's next tick is at least 6 s away, and the request must
start within 2 s after the command ends.

Usage: press.py CONTROL_FOLDER FIRST_REQUEST COMMAND...

CONTROL_FOLDER is the status server's (tests/desktop/status_server.py), whose
"requests" file lists each request's start and end on its monotonic clock, the
one this script reads; FIRST_REQUEST is the line of the program's first
request, made as its timer started, so that its ticks fall 15 s apart from there.
"""
import math
import os
import subprocess
import sys
import time

PERIOD = 15.0
ROOM = 6.0
ANSWER = 2.0
# Qt's coarse timers may fire up to 5 % of the period early or late.
SLACK = 0.05 * PERIOD


def starts(control):
    try:
        with open(os.path.join(control, "requests")) as log:
            return [float(line.split()[0]) for line in log]
    except FileNotFoundError:
        return []


def wait_for_requests(control, count, seconds, what):
    deadline = time.monotonic() + seconds
    while len(starts(control)) < count:
        if time.monotonic() > deadline:
            sys.exit(f"FAILED: {what} did not come within {seconds} s")
        time.sleep(0.02)


def main():
    control, first, command = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    wait_for_requests(control, first, 20, "the program's first request")
    origin = starts(control)[first - 1]

    def next_tick(moment):
        return origin + PERIOD * max(1, math.ceil((moment - origin) / PERIOD))

    now = time.monotonic()
    if next_tick(now) - now < ROOM:
        # Let that tick come and be answered first.
        count = len(starts(control))
        time.sleep(next_tick(now) - now)
        wait_for_requests(control, count + 1, PERIOD, "the request of the timer's tick")
    count = len(starts(control))
    pressed = time.monotonic()
    if subprocess.run(command).returncode != 0:
        sys.exit(f"FAILED: the command that presses the button failed: {command[0]}")
    done = time.monotonic()
    if next_tick(pressed) - SLACK < done + ANSWER:
        sys.exit(f"FAILED: the press took {done - pressed:.1f} s, too close to a tick of the timer to tell them apart")
    deadline = done + ANSWER
    while time.monotonic() < deadline and len(starts(control)) <= count:
        time.sleep(0.02)
    later = [start for start in starts(control)[count:] if start >= pressed]
    if not later:
        sys.exit(f"FAILED: the press brought no request within {ANSWER:.0f} s")
    print(f"the press brought its request {later[0] - pressed:.2f} s after it began")


main()
