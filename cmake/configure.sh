# Sourced by build.sh, test.sh and tests/windows/run.sh, from the project's
# root.
# configure DIR ARGS...: CMake's configure of DIR with Ninja, its output
# shown only when it fails (then the script stops).
configure() {
  local dir=$1
  shift
  mkdir -p "$dir"
  if ! cmake -S . -B "$dir" -G Ninja "$@" >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"
    echo "configuring $dir failed" >&2
    exit 1
  fi
}
