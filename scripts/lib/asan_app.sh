# Sourced by the scripts that drive the sanitizer build of the app (soak, monkey): installs what
# is missing and builds the app and the service in build/asan.
build_asan_app() {
  local root=$1
  "$root/scripts/install-deps.sh"
  (cd "$root" && cmake --preset asan >/dev/null &&
    cmake --build --preset asan -j "${BUILD_JOBS:-$(nproc)}" --target annebaba annebaba-service \
      >/dev/null)
}
