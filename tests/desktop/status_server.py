"""Serves the files of a folder on 127.0.0.1 for the checks that run the monitor
on a desktop, and lets a check hold the answers back.

Usage: status_server.py FOLDER PORT CONTROL_FOLDER

While CONTROL_FOLDER holds a file named "delay", each answer waits the number of
seconds it names, and a file named "waiting" is there meanwhile. Every request
is logged to CONTROL_FOLDER/requests as its start and end time, and its
User-Agent header to CONTROL_FOLDER/user-agents.
"""
import http.server
import os
import sys
import time

folder, port, control = sys.argv[1], int(sys.argv[2]), sys.argv[3]


def control_file(name):
    return os.path.join(control, name)


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=folder, **kwargs)

    def do_GET(self):
        start = time.monotonic()
        try:
            with open(control_file("delay")) as delay:
                seconds = float(delay.read())
            open(control_file("waiting"), "w").close()
            time.sleep(seconds)
            os.remove(control_file("waiting"))
        except FileNotFoundError:
            pass
        super().do_GET()
        with open(control_file("requests"), "a") as log:
            log.write(f"{start} {time.monotonic()}\n")
        with open(control_file("user-agents"), "a") as log:
            log.write(f"{self.headers.get('User-Agent', '')}\n")

    def log_message(self, *args):
        pass


http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler).serve_forever()
