# What the parts of ./run share. Sourced, with the top of the tree as the current folder.

# Whatever is slow to make and does not depend on this tree, so that several checkouts share it.
cache=${YARNWICK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/yarnwick}

say() { printf 'run: %s\n' "$*" >&2; }

die() {
  say "$*"
  exit 1
}

# Runs a command and shows its output only if it fails, which ends the script.
quietly() {
  local log status
  log=$(mktemp)
  # Not `command || ...`: inside such a test a shell function would run on past its first error.
  set +e
  (set -e; "$@") >"$log" 2>&1 </dev/null
  status=$?
  set -e
  ((status == 0)) || tail -n 200 "$log" >&2
  rm -f "$log"
  ((status == 0)) || die "failed: $*"
}

# For a function run through `quietly`: moves to a temporary folder, $scratch, which goes when the function ends.
enter_scratch_folder() {
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  cd "$scratch"
}
