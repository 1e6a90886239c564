# Cross-builds the static third-party libraries of the Windows build from Debian's source packages.
#
# Each lands in a folder of the cache named for its version and its recipe, so a change of either builds it
# anew. Delete the cache's apt/ folder to look for newer versions.

triplet=i686-w64-mingw32
cross_cc=$triplet-gcc-posix
toolchain_file=$PWD/cmake/mingw-i686.cmake

# ---- Recipes. Each runs in its unpacked source tree and installs into $1.

recipe_openssl() {
  ./Configure mingw no-shared no-module no-tests no-engine no-dso no-autoload-config \
    CC="$cross_cc" AR="$triplet-ar" RANLIB="$triplet-ranlib" RC="$triplet-windres" --prefix="$1" --libdir=lib
  make -j"$(nproc)" build_libs
  make install_dev
}

recipe_nettle() {
  ./configure --host="$triplet" CC="$cross_cc" --prefix="$1" --libdir="$1/lib" \
    --disable-shared --disable-public-key --disable-documentation --disable-openssl
  make -j"$(nproc)" libnettle.a
  make install-here
}

recipe_googletest() {
  cmake_recipe "$1"
}

recipe_libzip() {
  cmake_recipe "$1" -DBUILD_{TOOLS,REGRESS,EXAMPLES,DOC}=OFF \
    -DENABLE_{COMMONCRYPTO,GNUTLS,MBEDTLS,OPENSSL,WINDOWS_CRYPTO,BZIP2,LZMA}=OFF \
    -DZLIB_LIBRARY="/usr/$triplet/lib/libz.a"
}

recipe_curl() {
  cmake_recipe "$1" -DHTTP_ONLY=ON -DBUILD_{CURL_EXE,TESTING}=OFF -DCURL_ENABLE_SSL=OFF -DCURL_ZLIB=OFF \
    -DCURL_USE_{LIBPSL,LIBSSH2}=OFF -DUSE_LIBIDN2=OFF -DCURL_DISABLE_{ALTSVC,COOKIES,DOH,HSTS,NETRC}=ON
}

cmake_recipe() {
  cmake -S . -B cross-build -G Ninja --toolchain "$toolchain_file" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$1" "${@:2}"
  cmake --build cross-build --target install
}

# ---- Fetching and building

source_version() {
  local version newest=0
  [[ $1 != googletest ]] || { dpkg-query --show --showformat='${Version}' googletest; return; }
  for version in $(private_apt sources apt-cache showsrc --only-source "$1" | sed -n 's/^Version: //p'); do
    if dpkg --compare-versions "$version" gt "$newest" && [[ $version != *~bpo* ]]; then newest=$version; fi
  done
  [[ $newest != 0 ]] || die "Debian's archive offers no source package '$1'"
  echo "$newest"
}

# Unpacks a source package into ./source.
unpack_source() {
  local name=$1 version=$2 patch
  [[ $name != googletest ]] || { cp -r /usr/src/googletest source; return; }
  # Each archive by itself: not every mirror serves the .dsc that lists them.
  private_apt sources apt-get source --only-source --download-only --tar-only "$name=$version"
  mkdir source
  tar -xf "$name"_*.orig.tar.?z -C source --strip-components=1
  # Debian's patches carry the security fixes. Two libraries go without: Debian follows OpenSSL's own point
  # releases, and a patched Nettle would call for autoconf.
  [[ $name != openssl && $name != nettle ]] || return 0
  private_apt sources apt-get source --only-source --download-only --diff-only "$name=$version"
  tar -xf "$name"_*.debian.tar.?z -C source
  for patch in $(sed 's/#.*//' source/debian/patches/series); do
    patch -d source -p1 -i "debian/patches/$patch"
  done
}

# Builds in a temporary folder, whose path holds no blank for a makefile to trip over.
cross_build() {
  local name=$1 version=$2 prefix=$3
  enter_scratch_folder
  unpack_source "$name" "$version"
  cd source
  "recipe_$name" "$scratch/installed"
  rm -rf "$prefix.part"
  mv "$scratch/installed" "$prefix.part"
  mv "$prefix.part" "$prefix"
}

# Leaves the libraries' folders in $windows_deps, as a CMake list.
need_windows_deps() {
  need_packages "${windows_packages[@]}"
  mkdir -p "$cache/windows"
  local lock name version recipe prefix lists_are_good=$cache/apt/sources/good
  exec {lock}>"$cache/lock"
  flock "$lock"
  if [[ ! -f $lists_are_good ]]; then
    quietly fetch_lists sources 'deb-src $(REPO_URI) $(RELEASE) main'
    touch "$lists_are_good"
  fi
  windows_deps=
  for name in openssl nettle libzip curl googletest; do
    version=$(source_version "$name")
    recipe=$(declare -f "recipe_$name" cmake_recipe | sha256sum | cut -c1-8)
    prefix=$cache/windows/$name-${version//:/_}-$recipe
    if [[ ! -d $prefix ]]; then
      say "cross-building $name $version into $prefix"
      # Should the archive have dropped this version, the next run starts from fresh lists.
      rm "$lists_are_good"
      quietly cross_build "$name" "$version" "$prefix"
      touch "$lists_are_good"
    fi
    windows_deps+=${windows_deps:+;}$prefix
  done
  exec {lock}>&-
}
