# Package lists of our own, for what the machine's apt is not set up to offer: source packages and backports.
# They point at the archives that the machine already uses, and leave its set-up alone.

# usage: private_apt LISTS apt-get|apt-cache ARGUMENT...
private_apt() {
  local root=$cache/apt/$1
  "$2" -o Dir::Etc::sourcelist="$root/sources.list" -o Dir::Etc::sourceparts="$root/none" \
    -o Dir::State::lists="$root/lists" -o Dir::Cache="$root/cache" "${@:3}"
}

# usage: fetch_lists LISTS LINE [FILTER...]
# LINE is the pattern of a sources.list line, filled in for each of the machine's Debian archives.
fetch_lists() {
  local root=$cache/apt/$1
  mkdir -p "$root"/{none,lists/partial,cache}
  [[ -n $(debian_archives "${@:2}") ]] || as_root apt-get update -qq || true
  debian_archives "${@:2}" >"$root/sources.list"
  [[ -s $root/sources.list ]] || die "apt knows no Debian archive on this machine"
  private_apt "$1" apt-get update --error-on=any
}

debian_archives() {
  apt-get indextargets --format "$1" 'Origin: Debian' 'Component: main' 'Created-By: Packages' "${@:2}" | sort -u
}
