#!/bin/sh
# Installs the build into a temporary prefix and packages it as a .deb, then starts the
# installed and the unpacked app headless from a folder far from the sources: each must draw the
# same first frame as the build tree's app (so its pictures came with it), the desktop entry must
# validate, and the package must list its files and shared-library dependencies.
# usage: install_test.sh BUILD_DIR PNG_COMPARE
set -u
build=$1
compare=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config"
mkdir -p "$tmp/home" "$tmp/elsewhere"

shot() {  # shot APP OUT: the first Login frame
  (cd "$tmp/elsewhere" && "$1" --headless --frames 30 --screenshot "$2" \
    --data-dir "$tmp/data-$(basename "$2" .png)" >"$tmp/out" 2>&1) || fail "$1: $(tail -5 "$tmp/out")"
}

shot "$build/app/annebaba" "$tmp/reference.png"

cmake --install "$build" --prefix "$tmp/prefix" --strip >"$tmp/install.log" 2>&1 ||
  fail "cmake --install: $(tail -5 "$tmp/install.log")"
for f in bin/annebaba bin/annebaba-service share/applications/annebaba.desktop \
         share/icons/hicolor/scalable/apps/annebaba.svg \
         share/icons/hicolor/48x48/apps/annebaba.png share/icons/hicolor/128x128/apps/annebaba.png \
         share/man/man1/annebaba.1.gz share/man/man1/annebaba-service.1.gz \
         share/annebaba/assets/icons/home.svg; do
  [ -s "$tmp/prefix/$f" ] || fail "not installed: $f"
done
desktop-file-validate "$tmp/prefix/share/applications/annebaba.desktop" || fail "desktop entry"
zcat "$tmp/prefix/share/man/man1/annebaba.1.gz" | grep -q 'headless' || fail "man page"

shot "$tmp/prefix/bin/annebaba" "$tmp/installed.png"
"$compare" "$tmp/installed.png" "$tmp/reference.png" || fail "the installed app draws differently"

(cd "$build" && cpack -G DEB -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1) || fail "cpack: $(tail -5 "$tmp/cpack.log")"
deb=$(ls "$tmp"/pkg/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no .deb written"
dpkg-deb -I "$deb" >"$tmp/info" || fail "dpkg-deb -I"
grep -q '^ Depends:.*libsdl2' "$tmp/info" || fail "dependencies not from the shared libraries: $(grep Depends "$tmp/info")"
grep -q '^ Section: education' "$tmp/info" || fail "section"
dpkg-deb -c "$deb" >"$tmp/contents" || fail "dpkg-deb -c"
for f in ./usr/bin/annebaba ./usr/bin/annebaba-service ./usr/share/applications/annebaba.desktop \
         ./usr/share/icons/hicolor/128x128/apps/annebaba.png; do
  grep -q " $f\$" "$tmp/contents" || fail "the package lacks $f"
done
dpkg-deb -x "$deb" "$tmp/unpacked" || fail "dpkg-deb -x"
shot "$tmp/unpacked/usr/bin/annebaba" "$tmp/unpacked.png"
"$compare" "$tmp/unpacked.png" "$tmp/reference.png" || fail "the unpacked app draws differently"
echo ok
