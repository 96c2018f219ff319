"""The fault soak; run it through scripts/soak.sh.

The sanitizer build of the app loops a tour (sign-in, every page and panel, hour saves,
log-out, then every screen tour in docs/tours/) against the reference service while random faults
are armed through its admin routes. Steps that fail under a fault are expected and only counted;
what must hold is checked after quiet periods (every few minutes and at the end): with every
fault disarmed for 35 s of app time and of wall time, no busy indicator is shown, and no error
dialog sits over a busy state. At the end the app restarts on the same data: it must sign in
from its stored credentials, and neither run may find a corrupt file. Nothing may crash and the
sanitizers must report nothing. One summary line; exit status 1 when a count that must be zero
is not.

A busy indicator is an active object named Loading*, Busy*, Spinner*, *Loading or Waiting (see
BUSY); an error dialog is anything shown under the Dialogs overlay.
"""

import glob
import json
import os
import random
import re
import sys
import time

from drive_app import (ROOT, App, AppDied, AppHung, Service, Workspace, clear_field, parser,
                       route_paths, sign_in_lines, start)

# The screens' "Loading" badges, the video request's "VideoRequestLoading" layer, the dashboard's
# "Waiting" panel. The kids page's RefreshIndicator is its pull handle, always there, not busy.
BUSY = re.compile(r"^(Loading|Busy|Spinner)|Loading$|^Waiting$")
QUIET_SECONDS = 35
CHECK_EVERY = 300  # seconds of wall time between quiet-period checks
# Commands of the tours that write a picture or a dump.
WRITES_FILES = {"screenshot", "browser-screenshot", "dump"}


def tour_lines():
    lines = []
    for path in [os.path.join(ROOT, "scripts", "soak_tour.txt")] + sorted(
            glob.glob(os.path.join(ROOT, "docs", "tours", "*.txt"))):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if "--gallery" in text:
            continue  # the widget gallery is not the app
        for line in text.splitlines():
            line = line.strip()
            # Pictures and dumps of the screen tours are not the soak's business (and would
            # overwrite the tours' pictures in docs/).
            command = line.split(" ", 1)[0]
            if line and not line.startswith("#") and command not in WRITES_FILES:
                lines.append(line)
    return lines


def centre(box):
    x, y, w, h = box
    return x + w / 2, y + h / 2


def busy_indicators(objects):
    return [o[0] for o in objects if o[1] and BUSY.match(o[0].rsplit("/", 1)[-1])]


def dialogs(objects):
    return [o for o in objects if o[1] and o[0].startswith("Dialogs/") and
            o[0].endswith("/CloseButton") and o[4]]


def close_dialogs(app, limit=10):
    for _ in range(limit):
        open_ = dialogs(app.dump())
        if not open_:
            return
        x, y = centre(open_[-1][4])
        app.command("tap-at %.0f %.0f" % (x, y))
        app.command("wait 0.5")


class Soak:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.ws = Workspace("soak", keep=args.keep)
        self.routes = route_paths()
        self.counts = {"tours": 0, "steps": 0, "failed steps": 0, "checks": 0, "stuck busy": 0,
                       "dialogs over busy": 0, "data problems": 0, "sanitizer reports": 0,
                       "crashes": 0, "hangs": 0, "restarts": 0}
        self.problems = []

    def problem(self, key, text):
        self.counts[key] += 1
        self.problems.append("%s: %s" % (key, text))
        print("soak: " + self.problems[-1], file=sys.stderr)

    def quiet_check(self, app, service):
        """Disarms every fault, lets 35 s pass, and looks for busy states that stayed."""
        service.admin("reset")
        start = time.time()
        app.command("wait %d" % QUIET_SECONDS)
        # Transfers time out on the wall clock, which the app's manual clock outruns.
        time.sleep(max(0, QUIET_SECONDS - (time.time() - start)))
        app.command("wait 1")
        self.counts["checks"] += 1
        objects = app.dump()
        busy = busy_indicators(objects)
        if busy and dialogs(objects):
            self.problem("dialogs over busy", ", ".join(busy))
        close_dialogs(app)
        app.command("wait 5")
        busy = busy_indicators(app.dump())
        if busy:
            self.problem("stuck busy", ", ".join(busy))

    def sign_in(self, app):
        # A tour may have left the e-mail or phone panel open: back to the choice of methods
        # first (a tap on a panel that is not shown only answers an error).
        for back in ("LoginCanvas/EmailPanel/Back", "LoginCanvas/PhonePanel/Back"):
            if app.command("tap " + back) == "":
                app.command("wait 1")
        for line in sign_in_lines() + ["wait-text Bildirimler 60"]:
            if line.startswith("type "):
                clear_field(app, line.split()[1])
            why = app.command(line)
            if why and self.args.verbose:
                print("soak: %s -> %s" % (line, why), file=sys.stderr)
        return app.command("expect-active MainMenu/MainPanel") == ""

    def step(self, line):
        """Runs a tour step; an app that quit on its own (an exit button) is started again."""
        try:
            if line.startswith("type "):
                # Typing adds to what a field holds; a retried sign-in starts from empty fields.
                clear_field(self.app, line.split()[1])
            return self.app.command(line)
        except AppDied:
            status = self.app.proc.wait()
            if status != 0:
                raise
            self.finish_app(self.app)
            self.counts["restarts"] += 1
            self.app = App(self.args.build, self.ws, self.service,
                           name="app%d" % self.counts["restarts"])
            return "restarted"

    def run(self):
        build = self.args.build
        deadline = time.time() + self.args.minutes * 60
        self.service = service = Service(build, self.ws)
        tour = tour_lines()
        self.app = App(build, self.ws, service)
        next_check = time.time() + CHECK_EVERY
        try:
            while time.time() < deadline:
                for line in tour:
                    if time.time() >= deadline:
                        break
                    if self.rng.random() < self.args.fault_rate:
                        service.arm_random_fault(self.rng, self.routes)
                    self.counts["steps"] += 1
                    why = self.step(line)
                    if why:
                        self.counts["failed steps"] += 1
                        if self.args.verbose:
                            print("soak: %s -> %s" % (line, why), file=sys.stderr)
                        close_dialogs(self.app, limit=3)
                    if time.time() >= next_check:
                        self.quiet_check(self.app, service)
                        next_check = time.time() + CHECK_EVERY
                else:
                    self.counts["tours"] += 1
            app = self.app
            self.quiet_check(app, service)
            # The data check: signed in now, the next start must find the credentials.
            close_dialogs(app)
            if app.command("expect-active MainMenu/MainPanel") and not self.sign_in(app):
                self.problem("data problems", "could not sign in for the final check")
            self.finish_app(app)
            again = App(build, self.ws, service, name="restart")
            self.app = again
            if again.command("wait-text Bildirimler 60"):
                self.problem("data problems", "the restarted app did not sign in from its "
                             "stored credentials")
            self.finish_app(again)
            for log in glob.glob(self.ws.path("*.log")):
                with open(log, errors="replace") as f:
                    for line in f:
                        if re.search(r"corrupt|cannot be opened|moved aside", line):
                            self.problem("data problems", line.strip())
            self.check_files()
        except AppHung as e:
            self.problem("hangs", "%s; last command: line %d" % (e, self.app.lines))
            self.app.proc.kill()
        except AppDied as e:
            self.problem("crashes", "%s; last lines of %s:\n%s" % (
                e, self.app.log_path, "\n".join(self.app.log_text().splitlines()[-30:])))
        finally:
            for r in service.stop():
                self.problem("sanitizer reports", "service: " + r)
        faults = service.faults
        c = self.counts
        summary = ("soak: %g min, %d tours, %d steps (%d failed under faults), %d restarts, "
                   "%d faults (%s), %d checks, stuck busy %d, dialogs over busy %d, "
                   "data problems %d, sanitizer reports %d, crashes %d, hangs %d" % (
                       self.args.minutes, c["tours"], c["steps"], c["failed steps"],
                       c["restarts"], sum(faults.values()),
                       ", ".join("%s %d" % (k, faults.get(k, 0)) for k in sorted(faults)),
                       c["checks"], c["stuck busy"], c["dialogs over busy"], c["data problems"],
                       c["sanitizer reports"], c["crashes"], c["hangs"]))
        print(summary)
        bad = sum(c[k] for k in ("stuck busy", "dialogs over busy", "data problems",
                                 "sanitizer reports", "crashes", "hangs"))
        if bad:
            print("soak: files kept in " + self.ws.dir, file=sys.stderr)
        else:
            self.ws.close()
        return 1 if bad else 0

    def finish_app(self, app):
        status, reports = app.close()
        for r in reports:
            self.problem("sanitizer reports", "app: " + r)
        if status != 0 and not reports:
            self.problem("crashes", "the app exited with status %d" % status)

    def check_files(self):
        data = self.ws.path("data")
        for f in glob.glob(os.path.join(data, "**", "*.corrupt"), recursive=True):
            self.problem("data problems", "a file was moved aside: " + f)
        prefs = os.path.join(data, "prefs.json")
        if os.path.exists(prefs):
            try:
                with open(prefs, encoding="utf-8") as f:
                    if not isinstance(json.load(f), dict):
                        raise ValueError("not an object")
            except ValueError as e:
                self.problem("data problems", "prefs.json: %s" % e)


def main():
    p = parser("fault soak of the app against the service")
    p.add_argument("minutes", nargs="?", type=float, default=30)
    p.add_argument("--seed", type=int, default=None)
    p.add_argument("--fault-rate", type=float, default=0.15,
                   help="chance that a fault is armed before a tour step")
    p.add_argument("--verbose", action="store_true", help="print every step that failed")
    sys.exit(start("soak", p.parse_args(), lambda a: Soak(a).run()))


if __name__ == "__main__":
    main()
