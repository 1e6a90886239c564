# Every Debian package the project uses, and the way they get installed. None of them starts a service:
# see without_services.

build_packages=(cmake ninja-build g++ binutils pkgconf)
linux_packages=(libssl-dev nettle-dev libzip-dev libcurl4-openssl-dev libgtest-dev libgmock-dev libbenchmark-dev libldap-dev)
windows_packages=(
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 libz-mingw-w64-dev googletest
  mingw-w64-tools libwine-dev libwine:i386 # The IDL compiler, the system's IDL files and stdole2.tlb.
  python3 # Puts the type library's types in their order.
  dpkg-dev make m4 patch perl xz-utils
)
wine_packages=(wine wine32:i386)
emulation_packages=(wine64) # For its wineserver, which needs no emulator.
test_packages=(tinyproxy-bin microsocks unzip zip openssl python3 slapd ldap-utils libdigest-md2-perl python3-pyshp python3-dbfread)
fuzz_packages=(clang-14 libclang-rt-14-dev llvm-14)
lint_packages=(clang-format-14 clang-tidy-14)

as_root() {
  if ((EUID == 0)); then "$@"; else sudo "$@"; fi
}

is_installed() {
  [[ $(dpkg-query --show --showformat='${db:Status-Status}\n' "$1" 2>/dev/null) =~ (^|$'\n')installed ]]
}

need_packages() {
  command -v dpkg-query >/dev/null || die "this script needs Debian 12; elsewhere, use the CMake presets directly"
  local package missing=()
  for package in "$@"; do
    is_installed "$package" || missing+=("$package")
  done
  ((${#missing[@]} > 0)) || return 0

  say "installing ${missing[*]}"
  if ((EUID != 0)); then
    command -v sudo >/dev/null || die "that takes root or sudo"
    sudo true
  fi
  if [[ ${missing[*]} == *:i386* ]]; then
    as_root dpkg --add-architecture i386
  fi
  # One unreachable extra source fails the update; the installation tells whether it mattered.
  as_root apt-get update -qq || say "some package lists could not be refreshed"
  without_services quietly as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    "${missing[@]}"
}

# Runs a command while Debian's maintainer scripts may start no service: slapd, for one, would start its own
# directory server and keep it running. A test starts the servers it needs, with its own configuration.
without_services() {
  local policy=/usr/sbin/policy-rc.d status=0
  if [[ -e $policy ]]; then
    "$@" || status=$?
    return "$status"
  fi
  printf '#!/bin/sh\n# Written by %s while it installs packages.\nexit 101\n' "$PWD/scripts/packages.sh" |
    as_root tee "$policy" >/dev/null
  as_root chmod 755 "$policy"
  # Without a directory of its own to set up, slapd's installation has nothing to start either.
  echo 'slapd slapd/no_configuration boolean true' | as_root debconf-set-selections
  "$@" || status=$?
  as_root rm -f "$policy"
  return "$status"
}
