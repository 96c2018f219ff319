#!/bin/sh
# The annebaba command line: help, a one-picture run, a passing and a failing scenario.
# usage: cli_test.sh ANNEBABA_BINARY
set -u
app=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp" XDG_CONFIG_HOME="$tmp/config"
fail() { echo "FAIL: $*"; exit 1; }

"$app" --help >"$tmp/help" 2>&1 || fail "--help exited with $?"
grep -q -- "--script FILE" "$tmp/help" || fail "--help does not list --script"
grep -q -- "--host-url VALUE" "$tmp/help" || fail "--help does not list the settings"
[ "$(grep -c -i '^usage' "$tmp/help")" -eq 1 ] || fail "--help has more than one usage block"

"$app" --headless --gallery --frames 3 --screenshot "$tmp/one.png" 2>"$tmp/err" || fail "frames run: $(cat "$tmp/err")"
head -c 8 "$tmp/one.png" | od -An -c | grep -q "P   N   G" || fail "no PNG written"

# The HTTP library and its two dozen dependencies load with the first request, not at start:
# the Login screen's first frames make none.
LD_DEBUG=files "$app" --headless --frames 3 --data-dir "$tmp/data" >/dev/null 2>"$tmp/libs" ||
  fail "Login frames run: $(tail -5 "$tmp/libs")"
grep -q 'file=.*libSDL2' "$tmp/libs" || fail "LD_DEBUG shows no libraries loaded"
! grep -q 'file=.*libcurl' "$tmp/libs" || fail "libcurl was loaded without a request"

cat >"$tmp/ok.txt" <<'S'
frames 2
tap-text Giriş
expect-text Dokunma: 1
S
"$app" --headless --gallery --script "$tmp/ok.txt" 2>"$tmp/err" || fail "passing script: $(cat "$tmp/err")"

cat >"$tmp/bad.txt" <<'S'
frames 2
expect-text Böyle bir yazı yok
screenshot never.png
S
"$app" --headless --gallery --script "$tmp/bad.txt" 2>"$tmp/err"
rc=$?
[ "$rc" -eq 1 ] || fail "failing script exited with $rc"
grep -q 'line 2: expected text not shown: "Böyle bir yazı yok"' "$tmp/err" || fail "message: $(cat "$tmp/err")"
[ ! -e never.png ] || fail "the run went on after the failure"

# In a window (SDL's off-screen driver here), a signal during a long wait ends the app at once:
# SDL turns it into a quit, and the run stops waiting for a clock that no longer moves.
printf 'frames 2\nscreenshot %s\nwait 600\n' "$tmp/ready.png" >"$tmp/long.txt"
"$app" --gallery --script "$tmp/long.txt" 2>"$tmp/err" &
pid=$!
# The signal goes once the run is inside the script (its first picture is written), not while
# the window is still being set up.
i=0
while [ $i -lt 600 ] && [ ! -s "$tmp/ready.png" ] && kill -0 $pid 2>/dev/null; do
  sleep 0.1
  i=$((i + 1))
done
[ -s "$tmp/ready.png" ] || fail "the windowed run did not reach its wait: $(cat "$tmp/err")"
sleep 0.3
kill -TERM $pid 2>/dev/null || fail "the windowed run ended before the signal: $(cat "$tmp/err")"
# It ends in well under a second; the bound only tells a hang (600 s) from a loaded machine.
i=0
while [ $i -lt 100 ] && kill -0 $pid 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
if kill -0 $pid 2>/dev/null; then
  kill -KILL $pid
  fail "still running 10 s after SIGTERM during a wait"
fi
wait $pid
rc=$?
[ "$rc" -eq 0 ] || fail "a quit during a wait exited with $rc: $(cat "$tmp/err")"

"$app" --headless 2>/dev/null
[ $? -eq 2 ] || fail "--headless alone must be refused"
"$app" --frames x 2>/dev/null
[ $? -eq 2 ] || fail "a bad count must be refused"
echo ok
