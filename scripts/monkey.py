"""The monkey; run it through scripts/monkey.sh.

Random taps, drags, swipes, keys and texts over every screen of the sanitizer build of the app,
against the reference service with its demo data. Most events aim at objects a parent can
touch, read from the driver's dump, the ones touched least first, so deep screens (kid
information, hour settings, the dashboard panels, the connection wizard) get their share; now
and then the monkey signs in with the demo account so it does not stay on the sign-in screen. An
app that quits through its own exit button is started again. The monkey stops at the first
crash, hang or sanitizer report and prints the seed and the last events; a seed repeats the same
choices (the service's timing can still differ from run to run).
"""

import collections
import random
import sys

from drive_app import (App, AppDied, AppHung, Service, Workspace, clear_field, parser,
                       sign_in_lines, start)

CANVAS_W, CANVAS_H = 1080, 1920
TOUCHABLE = {"Button", "InputField", "Slider", "ScrollRect"}
KEYS = ["escape", "return", "backspace", "tab", "delete", "left", "right", "up", "down"]
TEXTS = [
    "Ayşe", "ÇĞİÖŞÜ çğıöşü", "demo@annebaba.test", "Demo1234", "05550001122", "", " ",
    "<b>kalın</b> <color=red>x</color>", "&amp; & < > \" '", "%26%3D%25", "a=1&b=2",
    "😀👨‍👩‍👧", "\u202eters", "\t\x01\x7f", "İstanbul'da ılık", "9" * 40, "x" * 300,
    "' OR 1=1 --", "../../etc/passwd", "\\", "\"quoted\"", "1e400", "-1",
]
DUMP_EVERY = 3
# What the parent can pick on a provider's sign-in page (the reference service's stand-ins): an
# account of one of the providers, or the page's cancel link.
BROWSER_CHOICES = ["İptal", "İptal", "Mehmet Kaya", "Zeynep Demir", "Elif Şahin", "Can Aydın",
                   "Deniz Koç"]


def random_text(rng):
    if rng.random() < 0.7:
        return rng.choice(TEXTS)
    alphabet = "abcçdefgğhıijklmnoöprsştuüvyzABCÇ0123456789 @.-_!?*<>&%=+/\"'çşğüöıİ😀\t"
    return "".join(rng.choice(alphabet) for _ in range(rng.randint(1, 80)))


def inside(box):
    x, y, w, h = box
    cx, cy = x + w / 2, y + h / 2
    return w > 0 and h > 0 and 0 <= cx <= CANVAS_W and 0 <= cy <= CANVAS_H


class Monkey:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.ws = Workspace("monkey", keep=args.keep)
        self.visits = collections.Counter()
        self.panels = collections.Counter()
        self.kinds = collections.Counter()
        self.last = collections.deque(maxlen=25)
        self.restarts = 0
        self.objects = []
        self.found = collections.Counter()  # crashes, hangs, sanitizer reports

    def target(self):
        """A touchable object on screen, the less touched the likelier."""
        shown = [o for o in self.objects if o[1] and o[4] and inside(o[4]) and
                 (TOUCHABLE & set(o[2]) or o[0].endswith(("Picker", "Carousel")))]
        if not shown:
            return None
        weights = [1.0 / (1 + self.visits[o[0]]) for o in shown]
        return self.rng.choices(shown, weights)[0]

    def event(self):
        rng = self.rng
        on_login = any(o[1] and o[0] == "LoginCanvas" for o in self.objects)
        r = rng.random()
        if on_login and r < 0.06:
            return "sign-in", sign_in_lines()
        if r > 0.97:
            # The browser: the last page the app opened (a provider's sign-in, or a page that
            # is long gone), then a choice there. Left alone, a provider's page keeps the app
            # waiting for minutes, and the monkey would stay on the sign-in screen.
            return "browser", ["browser-open", "browser-choose " + rng.choice(BROWSER_CHOICES)]
        t = self.target() if r < 0.66 else None
        if t:
            path, _, kinds, _, (x, y, w, h) = t
            self.visits[path] += 1
            if "InputField" in kinds:
                return "type", ["type \"%s\" %s" % (path, random_text(rng))]
            if "ScrollRect" in kinds or path.endswith(("Picker", "Carousel")):
                cx, cy = x + w / 2, y + h / 2
                if rng.random() < 0.5:
                    dx, dy = rng.uniform(-w, w), 0
                else:
                    dx, dy = 0, rng.uniform(-900, 900)
                return "drag", ["swipe %.0f %.0f %.0f %.0f %.2f" % (
                    cx, cy, cx + dx, cy + dy, rng.uniform(0.05, 0.6))]
            px, py = x + rng.uniform(0.2, 0.8) * w, y + rng.uniform(0.2, 0.8) * h
            return "tap", ["tap-at %.0f %.0f" % (px, py)]
        if r < 0.78:
            return "random tap", ["tap-at %.0f %.0f" % (rng.uniform(0, CANVAS_W),
                                                        rng.uniform(0, CANVAS_H))]
        if r < 0.88:
            return "swipe", ["swipe %.0f %.0f %.0f %.0f %.2f" % (
                rng.uniform(0, CANVAS_W), rng.uniform(0, CANVAS_H), rng.uniform(0, CANVAS_W),
                rng.uniform(0, CANVAS_H), rng.uniform(0.02, 1.0))]
        if r < 0.95:
            return "key", ["key " + rng.choice(KEYS)]
        return "wait", ["wait %.1f" % rng.uniform(0.1, 5)]

    def look(self, app):
        self.objects = app.dump()
        for o in self.objects:
            name = o[0].rsplit("/", 1)[-1]
            if o[1] and name.endswith(("Panel", "Dialog", "Confirmation")) and o[0].count("/") <= 2:
                self.panels[o[0]] += 1

    def fail(self, what, app):
        print("monkey: %s after %d events, seed %d" % (what, self.done, self.args.seed))
        print("monkey: last events:")
        for e in self.last:
            print("    " + e)
        print("monkey: last lines of the app's log (%s):" % app.log_path)
        for line in app.log_text().splitlines()[-40:]:
            print("    " + line)
        print("monkey: files kept in " + self.ws.dir)
        self.ws.keep = True

    def finish(self, app):
        """Ends an app run; true when it ended cleanly."""
        status, reports = app.close()
        if reports or status != 0:
            self.found["sanitizer reports" if reports else "crashes"] += 1
            self.fail("sanitizer report" if reports else "exit status %d" % status, app)
            for r in reports[:20]:
                print("    " + r)
            return False
        return True

    def step(self, app):
        """One event (a sign-in is several lines); AppDied when the app ended meanwhile."""
        if self.done % DUMP_EVERY == 0:
            self.look(app)
        kind, lines = self.event()
        self.kinds[kind] += 1
        for line in lines:
            self.last.append("%d: %s" % (self.done, line))
            if line.startswith("type ") and kind == "sign-in":
                clear_field(app, line.split()[1])
            app.command(line, timeout=self.args.hang_seconds)

    def run(self):
        build = self.args.build
        service = Service(build, self.ws)
        app = App(build, self.ws, service)
        self.done = 0
        ok = True
        try:
            while ok and self.done < self.args.events:
                try:
                    self.step(app)
                    self.done += 1
                except AppDied:
                    if app.proc.wait() != 0:
                        raise
                    # It quit through its own exit button: a clean end, then a new start.
                    self.done += 1
                    ok = self.finish(app)
                    if ok:
                        self.restarts += 1
                        app = App(build, self.ws, service, name="app%d" % self.restarts)
                        self.objects = []
            if ok:
                ok = self.finish(app)
        except AppHung as e:
            self.found["hangs"] += 1
            self.fail("hang (%s)" % e, app)
            app.proc.kill()
            ok = False
        except AppDied as e:
            self.found["crashes"] += 1
            self.fail("crash (%s)" % e, app)
            app.close()
            ok = False
        finally:
            reports = service.stop()
            if reports:
                self.found["sanitizer reports"] += len(reports)
                print("monkey: the service's sanitizers reported:")
                for r in reports[:20]:
                    print("    " + r)
                ok = False
                self.ws.keep = True
        deep = sorted(self.panels.items(), key=lambda kv: -kv[1])
        print("monkey: screens seen (dumps): " + ", ".join("%s %d" % kv for kv in deep))
        print("monkey: %d events, seed %d: %s; %d restarts, crashes %d, hangs %d, "
              "sanitizer reports %d" % (
                  self.done, self.args.seed,
                  ", ".join("%s %d" % (k, self.kinds[k]) for k in sorted(self.kinds)),
                  self.restarts, self.found["crashes"], self.found["hangs"],
                  self.found["sanitizer reports"]))
        if ok:
            self.ws.close()
        return 0 if ok else 1


def main():
    p = parser("random events over every screen of the app")
    p.add_argument("events", nargs="?", type=int, default=10000)
    p.add_argument("seed", nargs="?", type=int, default=None)
    p.add_argument("--hang-seconds", type=float, default=120,
                   help="an event without an answer for this long is a hang")
    sys.exit(start("monkey", p.parse_args(), lambda a: Monkey(a).run()))


if __name__ == "__main__":
    main()
