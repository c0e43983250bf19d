#!/usr/bin/env bash
# Builds the photo libraries the conversion of HEIC, WebP and AVIF photos
# needs (libjpeg-turbo, Little CMS, libwebp, libde265, dav1d, libavif,
# libheif) as static libraries for a cross target, from Debian's own source
# packages at the very versions the native build links:
#   scripts/build_photo_libs.sh mingw64|wasm [LIBRARY...]
# mingw64: MinGW-w64 x86_64, for vmpack.exe; wasm: emscripten, for the
# studio. With LIBRARY names (as in LIBRARIES below), only those are built,
# in order, into the same folder, which is then not marked finished.
# Prints the folder the libraries are installed in (include/, lib/,
# lib/pkgconfig/). That folder is kept under the user's cache folder, named
# after the target, the source packages' versions and this script, so a
# second run on the same machine builds nothing. The source packages come
# through `apt-get source`: scripts/setup-debian.sh adds the deb-src entry.
#
# Every library is built without hand-written assembly and with floating
# point contraction off, so the pixels it gives are the same on every
# target: the codecs are integer ones, and Little CMS's arithmetic is then
# the same IEEE operations in the same order.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
target="${1:-}"
shift || true
case "$target" in
    mingw64|wasm) ;;
    *) echo "usage: scripts/build_photo_libs.sh mingw64|wasm [LIBRARY...]" >&2; exit 2 ;;
esac

# The source packages, in build order, each with the binary package whose
# installed version says which source version the native build links.
LIBRARIES=(libjpeg-turbo:libturbojpeg0-dev lcms2:liblcms2-dev libwebp:libwebp-dev libde265:libde265-dev
           dav1d:libdav1d-dev libavif:libavif-dev libheif:libheif-dev)
versions=""
for entry in "${LIBRARIES[@]}"; do
    source="${entry%%:*}" binary="${entry#*:}"
    version="$(dpkg-query -W -f='${source:Version}' "$binary" 2>/dev/null || true)"
    if [ -z "$version" ]; then
        echo "build_photo_libs: $binary is not installed (scripts/setup-debian.sh installs it)" >&2
        exit 1
    fi
    versions+="$source=$version "
done
key="$target-$(printf '%s' "$versions$(sha256sum "$0")" | sha256sum | cut -c1-16)"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/vmpack-photo-libs"
prefix="$cache/$key"
wanted=("$@")
if [ ${#wanted[@]} -eq 0 ] && [ -f "$prefix/finished" ]; then
    echo "$prefix"
    exit 0
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$prefix"
jobs="$(nproc)"
common_flags="-O2 -ffp-contract=off"

case "$target" in
    mingw64)
        host=x86_64-w64-mingw32
        cmake_cross=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake")
        cat >"$work/cross.ini" <<EOF
[binaries]
c = '$host-gcc'
cpp = '$host-g++'
ar = '$host-ar'
strip = '$host-strip'
windres = '$host-windres'
pkg-config = 'pkg-config'
[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
        configure=(./configure --host="$host")
        ;;
    wasm)
        # Debian's emscripten runs its tools under the system node.
        export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
        cmake_cross=(-DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
        cat >"$work/cross.ini" <<EOF
[binaries]
c = 'emcc'
cpp = 'em++'
ar = 'emar'
ranlib = 'emranlib'
pkg-config = 'pkg-config'
[host_machine]
system = 'emscripten'
cpu_family = 'wasm32'
cpu = 'wasm32'
endian = 'little'
EOF
        configure=(emconfigure ./configure --host=i686-pc-linux-gnu)
        ;;
esac
# Only what was built here is found, never the build machine's own.
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH=""
cmake_common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib
              -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF
              -DCMAKE_C_FLAGS="$common_flags" -DCMAKE_CXX_FLAGS="$common_flags" "${cmake_cross[@]}")

# Each step chained: a build function runs under "if", where set -e does
# not stop at a failure.
build_cmake() {  # source folder, options...
    local dir="$1"
    shift
    cmake -S "$dir" -B "$dir/out" "${cmake_common[@]}" "$@" >"$dir/configure.log" &&
        cmake --build "$dir/out" -j"$jobs" >"$dir/build.log" &&
        cmake --install "$dir/out" >/dev/null
}

build_libjpeg_turbo() {
    # Its own install-folder rules take a relative folder from where cmake
    # runs, so it is told the whole path. Under emscripten its size checks
    # find nothing, so they are given.
    local sizes=()
    if [ "$target" = wasm ]; then
        sizes=(-DHAVE_SIZE_T=TRUE -DSIZE_T=4 -DHAVE_UNSIGNED_LONG=TRUE -DUNSIGNED_LONG=4)
    fi
    build_cmake "$1" -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
        -DWITH_TURBOJPEG=ON -DWITH_JAVA=OFF "${sizes[@]}"
}

build_lcms2() {
    (cd "$1" && CFLAGS="$common_flags" "${configure[@]}" --prefix="$prefix" --disable-shared --enable-static \
        --without-jpeg --without-tiff --without-zlib >configure.log && make -j"$jobs" -C src >build.log &&
        make -C src install >/dev/null && make -C include install >/dev/null && make install-pkgconfigDATA >/dev/null)
}

build_libwebp() {
    build_cmake "$1" -DWEBP_ENABLE_SIMD=OFF -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
        -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
        -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DWEBP_USE_THREAD=OFF
}

build_libde265() {
    build_cmake "$1" -DENABLE_SDL=OFF -DENABLE_DECODER=OFF -DENABLE_ENCODER=OFF -DDISABLE_SSE=ON
}

build_dav1d() {
    (cd "$1" && meson setup out --cross-file "$work/cross.ini" --prefix="$prefix" --libdir=lib \
        --buildtype=release -Dc_args="$common_flags" -Ddefault_library=static -Denable_asm=false -Denable_tools=false \
        -Denable_tests=false -Denable_examples=false >configure.log && ninja -C out -j"$jobs" >build.log &&
        ninja -C out install >/dev/null)
}

build_libavif() {
    build_cmake "$1" -DAVIF_CODEC_DAV1D=ON -DAVIF_LOCAL_DAV1D=OFF -DAVIF_BUILD_APPS=OFF -DAVIF_BUILD_TESTS=OFF
}

build_libheif() {
    build_cmake "$1" -DWITH_LIBDE265=ON -DWITH_LIBDE265_PLUGIN=OFF -DWITH_X265=OFF -DWITH_DAV1D=OFF \
        -DWITH_AOM_ENCODER=OFF -DWITH_AOM_DECODER=OFF -DWITH_SvtEnc=OFF -DWITH_RAV1E=OFF -DWITH_EXAMPLES=OFF \
        -DENABLE_PLUGIN_LOADING=OFF -DWITH_GDK_PIXBUF=OFF -DBUILD_TESTING=OFF -DENABLE_MULTITHREADING_SUPPORT=OFF
}

for entry in "${LIBRARIES[@]}"; do
    source="${entry%%:*}"
    if [ ${#wanted[@]} -ne 0 ] && ! printf '%s\n' "${wanted[@]}" | grep -qx "$source"; then
        continue
    fi
    version="$(printf '%s' "$versions" | tr ' ' '\n' | grep "^$source=" | cut -d= -f2-)"
    started=$SECONDS
    mkdir -p "$work/$source"
    if ! (cd "$work/$source" && apt-get source -qq --only-source "$source=$version" >get.log 2>&1); then
        echo "build_photo_libs: apt-get source $source=$version failed (is the deb-src entry there? see" \
             "scripts/setup-debian.sh):" >&2
        grep -v 'sandbox' "$work/$source/get.log" >&2 || true
        exit 1
    fi
    dir="$(find "$work/$source" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
    if ! "build_${source//-/_}" "$dir"; then
        echo "build_photo_libs: $source $version did not build for $target; the logs:" >&2
        tail -n 30 "$dir"/*.log >&2 || true
        exit 1
    fi
    echo "build_photo_libs: $source $version for $target: $((SECONDS - started)) s" >&2
done
if [ ${#wanted[@]} -eq 0 ]; then
    printf '%s\n' "$versions" >"$prefix/finished"
fi
echo "$prefix"
