"""Runs the reference service and the app for the soak and the monkey.

The service starts over HTTPS with demo data and its fault switches on, in a private folder; the
app runs headless from a sanitizer build and takes its commands line by line (``--script -``),
answering each with ``ok`` or ``error: ...``. Nothing here touches the user's own data: home,
configuration, runtime folder and keyring are private, the session bus is left out (credentials
go to the encrypted file), links open nothing and there is no camera.
"""

import argparse
import atexit
import json
import os
import random
import re
import select
import shutil
import signal
import ssl
import subprocess
import tempfile
import time
import urllib.parse
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

FAULT_KINDS = ["busy", "forbidden", "delay", "drop", "garble", "nostatus"]

# What the sanitizers print when they find something.
SANITIZER_PATTERNS = re.compile(
    r"ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)|runtime error:"
    r"|SUMMARY: (AddressSanitizer|UndefinedBehaviorSanitizer)")


_children = []


@atexit.register
def _stop_children():
    # An interrupted run leaves no service or app behind.
    for proc in _children:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def stop_on_signals():
    """SIGTERM and SIGHUP end the run like Ctrl-C does: clean-ups run, children are stopped."""
    def raise_exit(signum, _frame):
        raise SystemExit(128 + signum)
    for s in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(s, raise_exit)


def parser(description):
    """The options both drivers take: the build to run, and keeping the run's files."""
    p = argparse.ArgumentParser(description=description)
    p.add_argument("--build", default=os.path.join(ROOT, "build", "asan"))
    p.add_argument("--keep", action="store_true", help="keep the run's files")
    return p


def start(name, args, run):
    """Picks a seed when none was given, prints it, and runs `run(args)` as the exit status."""
    stop_on_signals()
    if args.seed is None:
        args.seed = random.SystemRandom().randrange(1 << 31)
    print("%s: seed %d" % (name, args.seed))
    return run(args)


class AppDied(Exception):
    pass


class AppHung(Exception):
    pass


def sanitizer_reports(text):
    return [line for line in text.splitlines() if SANITIZER_PATTERNS.search(line)]


def sanitizer_env(env):
    env["ASAN_OPTIONS"] = "detect_leaks=1:abort_on_error=1:strict_string_checks=1"
    env["LSAN_OPTIONS"] = "suppressions=%s:print_suppressions=0" % os.path.join(
        ROOT, "scripts", "lsan.supp")
    env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1"
    env["LC_NUMERIC"] = "C"
    return env


def route_paths():
    """The protocol's route texts, read from the shared route table."""
    with open(os.path.join(ROOT, "protocol", "routes.hpp"), encoding="utf-8") as f:
        return re.findall(r'apiKey_\w+ = "(\w+)"', f.read())


class Workspace:
    """A private folder for one run; removed at the end unless asked to keep it."""

    def __init__(self, name, keep=False):
        self.dir = tempfile.mkdtemp(prefix="annebaba-%s." % name)
        self.keep = keep

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def close(self):
        if not self.keep:
            shutil.rmtree(self.dir, ignore_errors=True)


class Service:
    def __init__(self, build, ws):
        self.ws = ws
        self.token = "%032x" % random.SystemRandom().getrandbits(128)
        certs = subprocess.run([os.path.join(ROOT, "scripts", "make-certs.sh"), ws.path("certs")],
                               check=True, capture_output=True, text=True).stdout.strip()
        self.ca_file = os.path.join(certs, "ca.pem")
        self.log_path = ws.path("service.log")
        self.log = open(self.log_path, "w")
        out = open(ws.path("service.out"), "w")
        env = sanitizer_env(dict(os.environ))
        self.proc = subprocess.Popen(
            [os.path.join(build, "service", "annebaba-service"), "--host", "127.0.0.1",
             "--port", "0", "--db", ws.path("service.db"), "--seed", "demo",
             "--media-dir", ws.path("media"), "--tls-cert", os.path.join(certs, "localhost.pem"),
             "--tls-key", os.path.join(certs, "localhost.key"), "--admin-token", self.token],
            stdout=out, stderr=self.log, env=env)
        _children.append(self.proc)
        self.url = None
        deadline = time.time() + 120
        while time.time() < deadline and self.proc.poll() is None:
            with open(ws.path("service.out")) as f:
                m = re.search(r"^listening on (\S+)", f.read(), re.M)
            if m:
                self.url = m.group(1)
                break
            time.sleep(0.1)
        if not self.url:
            raise RuntimeError("the service did not start; see " + self.log_path)
        self.base = self.url[: -len("api/")]
        self.ssl = ssl.create_default_context(cafile=self.ca_file)
        self.faults = {}

    def admin(self, action, **query):
        url = self.base + "admin/" + action
        if query:
            url += "?" + urllib.parse.urlencode(query)
        req = urllib.request.Request(url, headers={"X-Admin-Token": self.token})
        try:
            with urllib.request.urlopen(req, context=self.ssl, timeout=30) as r:
                return r.status, json.loads(r.read() or b"{}")
        except urllib.error.HTTPError as e:
            return e.code, {}

    def arm_random_fault(self, rng, routes):
        kind = rng.choice(FAULT_KINDS)
        query = {"kind": kind, "count": rng.randint(1, 3)}
        if rng.random() < 0.5:
            query["route"] = rng.choice(routes)
        if kind == "delay":
            query["ms"] = rng.randint(100, 4000)
        status, _ = self.admin("fault", **query)
        if status != 200:
            raise RuntimeError("the service refused to arm %r (HTTP %d)" % (query, status))
        self.faults[kind] = self.faults.get(kind, 0) + 1

    def stop(self):
        """Stops the service; returns the sanitizer lines of its log."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(60)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()
        with open(self.log_path, errors="replace") as f:
            return sanitizer_reports(f.read())


class App:
    """One app process driven line by line."""

    def __init__(self, build, ws, service, name="app"):
        self.ws = ws
        home = ws.path("home")
        runtime = ws.path("runtime")
        self.data_dir = ws.path("data")
        for d in (home, runtime, self.data_dir):
            os.makedirs(d, exist_ok=True)
        os.chmod(runtime, 0o700)
        env = sanitizer_env(dict(os.environ))
        for k in ("DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(k, None)
        # A bus that is not there: no session bus gets started, the keyring stays untouched.
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent"
        env.update({
            "HOME": home, "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "SDL_VIDEODRIVER": "offscreen", "SDL_AUDIODRIVER": "dummy",
            "ANNEBABA_DATA_DIR": self.data_dir, "ANNEBABA_HOST_URL": service.url,
            "ANNEBABA_CA_FILE": service.ca_file, "ANNEBABA_URL_OPENER": "true",
            "ANNEBABA_CAMERA": ws.path("no-camera"),
        })
        self.log_path = ws.path(name + ".log")
        self.log = open(self.log_path, "w")
        self.dump_path = ws.path(name + ".dump")
        self.proc = subprocess.Popen(
            [os.path.join(build, "app", "annebaba"), "--headless", "--script", "-"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log, env=env, bufsize=0)
        _children.append(self.proc)
        self._buf = b""
        self.lines = 0

    def command(self, line, timeout=180):
        """Runs one command; returns "" on success, else the app's reason."""
        if self.proc.poll() is not None:
            raise AppDied("the app had already ended (status %d)" % self.proc.returncode)
        try:
            self.proc.stdin.write(line.encode("utf-8") + b"\n")
        except BrokenPipeError:
            raise AppDied("the app ended (status %s)" % self.proc.wait())
        self.lines += 1
        deadline = time.time() + timeout
        while b"\n" not in self._buf:
            left = deadline - time.time()
            if left <= 0:
                raise AppHung("no answer within %d s" % timeout)
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 65536)
                if not chunk:
                    raise AppDied("the app ended (status %s)" % self.proc.wait())
                self._buf += chunk
        answer, self._buf = self._buf.split(b"\n", 1)
        answer = answer.decode("utf-8", "replace")
        if answer == "ok":
            return ""
        return answer[len("error: "):] if answer.startswith("error: ") else answer

    def dump(self):
        """The object tree: (path, active, kinds, label, (x, y, w, h) or None) per object."""
        why = self.command("dump " + self.dump_path)
        if why:
            raise RuntimeError("dump failed: " + why)
        objects = []
        with open(self.dump_path, encoding="utf-8", errors="replace") as f:
            for line in f:
                parts = line.rstrip("\n").split("\t")
                if len(parts) < 5:
                    continue
                # A label may hold tabs of its own.
                path, active, kinds, rect = parts[0], parts[1], parts[2], parts[-1]
                label = "\t".join(parts[3:-1])
                box = None
                if rect != "-":
                    try:
                        box = tuple(float(v) for v in rect.split())
                    except ValueError:
                        box = None
                objects.append((path, active == "active", kinds.split(","), label, box))
        return objects

    def close(self, timeout=120):
        """Ends the input and waits; returns (exit status, sanitizer lines of the log)."""
        if self.proc.poll() is None:
            try:
                self.proc.stdin.close()
            except BrokenPipeError:
                pass
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()
        return self.proc.returncode, sanitizer_reports(self.log_text())

    def log_text(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()


def clear_field(app, path):
    """Empties a text field the way a parent would: focus it, then backspace over its text."""
    # The field's own text, directly under it or inside its clipping area.
    label = next((o[3] for o in app.dump()
                  if o[0] in (path + "/Text", path + "/TextArea/Text")), "-")
    if label in ("-", '""'):
        return
    if app.command("tap " + path):
        return
    for _ in range(min(len(label) - 2, 400)):
        app.command("key backspace")


def sign_in_lines():
    return [
        "tap LoginCanvas/LoginPanel/EmailButton",
        # The panel opens on the tab it was left on.
        "tap LoginCanvas/EmailPanel/Tabs/SignInTab",
        "type LoginCanvas/EmailPanel/SignIn/Email demo@annebaba.test",
        "type LoginCanvas/EmailPanel/SignIn/Password Demo1234",
        "tap LoginCanvas/EmailPanel/SignIn/Submit",
    ]
