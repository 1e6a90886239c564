# The private Wine prefix in which the Windows tests run.

# Some kernels, mostly those of virtual machines, refuse every i386 program, and so 32-bit Wine. There it runs
# under QEMU's user-mode emulator. Debian 12's own QEMU hands Wine its page faults without their trap number,
# so the one static file comes from the backports.
fetch_emulator() {
  fetch_lists backports 'deb [arch=amd64] $(REPO_URI) bookworm-backports main' 'Codename: bookworm'
  enter_scratch_folder
  private_apt backports apt-get download qemu-user/bookworm-backports
  dpkg-deb --fsys-tarfile qemu-user_*.deb | tar -x ./usr/bin/qemu-i386
  mv usr/bin/qemu-i386 "$1.$$"
  mv "$1.$$" "$1"
}

# Wine starts each process through the "wine-preloader" beside its loader, and finds its other files relative
# to that. So a copy of the loader, in a folder laid out like /usr, sends every process through the emulator.
prepare_emulation() {
  local root=build/wine-emulated
  rm -rf "$root"
  ! /usr/lib/wine/wine --version &>/dev/null || return 0

  say "this kernel runs no i386 programs, so Wine runs under an emulator"
  need_packages "${emulation_packages[@]}"
  if [[ ! -x $cache/qemu-i386 ]]; then
    say "fetching qemu-i386 from Debian's backports into $cache"
    quietly fetch_emulator "$cache/qemu-i386"
  fi
  mkdir -p "$root/lib/wine"
  cp /usr/lib/wine/wine "$root/lib/wine/"
  printf '#!/bin/bash\nexec %q "$@"\n' "$cache/qemu-i386" >"$root/lib/wine/wine-preloader"
  chmod +x "$root/lib/wine/wine-preloader"
  ln -s /usr/lib/wine/wineserver64 "$root/lib/wine/wineserver"
  ln -s /usr/lib/i386-linux-gnu "$root/lib/"
  ln -s /usr/share "$root/"
}

create_wine_prefix() {
  scripts/wine wineboot --init
  # The null driver gives real windows and message queues without a display.
  scripts/wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
  scripts/wine --server --wait
  # Wine links its Desktop, Documents and so on to the real home folder, where no test has any business.
  find build/wine/drive_c/users -type l -exec sh -c 'rm "$1" && mkdir "$1"' - {} \;
  touch build/wine/ready
}

stop_wine() {
  [[ -d build/wine ]] || return 0
  scripts/wine --server --kill || true
  scripts/wine --server --wait
}

# Keeps Wine's background processes up until this script ends. Started by a test instead, they would hold on
# to its output, and start over for the next test.
start_wine() {
  need_packages "${wine_packages[@]}"
  prepare_emulation
  trap stop_wine EXIT
  stop_wine
  if [[ ! -f build/wine/ready ]]; then
    say "creating a Wine prefix in build/wine"
    rm -rf build/wine
    quietly create_wine_prefix
  fi
  quietly scripts/wine --server --persistent
  quietly scripts/wine wineboot
  keep_desktop_open
}

# Wine starts its desktop process for the first program that needs a window, and that process inherits the
# program's output. It then lives as long as any program has a window, so under a busy parallel run a test's
# output stayed open long after the test had ended, and CTest took the test for hung. A window of our own,
# opened first with no output to hold, keeps one desktop up from here until the server is stopped.
keep_desktop_open() {
  local prefix=$PWD/build/wine pid waited
  scripts/wine notepad </dev/null &>/dev/null &
  for ((waited = 0; waited < 300; ++waited)); do
    for pid in $(pgrep -f 'explorer\.exe /desktop'); do
      grep -qzx "WINEPREFIX=$prefix" "/proc/$pid/environ" 2>/dev/null && return 0
    done
    sleep 0.1
  done
  die "Wine's desktop did not come up"
}
