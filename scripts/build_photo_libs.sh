#!/usr/bin/env bash
# Builds the photo libraries the conversion of HEIC, WebP and AVIF photos
# needs (libjpeg-turbo, Little CMS, libwebp, libde265, dav1d, libavif,
# libheif) as static libraries, from the one pinned set of Debian source
# files that scripts/photo_libs.txt names, for one of three targets:
#   scripts/build_photo_libs.sh native|mingw64|wasm [LIBRARY...]
#   scripts/build_photo_libs.sh sources FOLDER
# native: Linux x86_64, for vmpack; mingw64: MinGW-w64 x86_64, for
# vmpack.exe; wasm: emscripten, for the studio. Prints the folder the
# libraries are installed in (include/, lib/, lib/pkgconfig/). That folder
# is kept under the user's cache folder, named after the target, the table,
# this script and the MinGW-w64 toolchain file, so a second run on the same
# machine builds nothing.
# With LIBRARY names (as in the table), only those are built, in order,
# into the same folder, which is then not marked finished. "sources"
# copies the pinned files themselves into FOLDER (the release's sources
# archive holds them).
#
# The files are fetched by their path in the pool of the archives the
# machine's own apt configuration names (the first that serves a file is
# used), and each must have the SHA-256 the table pins: a file no archive
# serves, or one with other bytes, stops the build with its name and the
# sum it should have. The original tarballs are unpacked as Debian's
# source format does (an orig-NAME component into NAME/), and Debian's own
# patch series is applied from the Debian tarball.
#
# Only the libraries are built: no programs, tests or examples, and of the
# codecs only the decoders (and libjpeg-turbo's encoder). Every library is
# built without hand-written assembly or SIMD and with floating point
# contraction off, so the pixels it gives are the same on every target:
# the codecs are integer ones, and Little CMS's arithmetic is then the
# same IEEE operations in the same order.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
table="$root/scripts/photo_libs.txt"
target="${1:-}"
shift || true
case "$target" in
    native|mingw64|wasm) ;;
    sources) [ $# -eq 1 ] || { echo "usage: scripts/build_photo_libs.sh sources FOLDER" >&2; exit 2; } ;;
    *) echo "usage: scripts/build_photo_libs.sh native|mingw64|wasm [LIBRARY...] | sources FOLDER" >&2; exit 2 ;;
esac

# The table: library, version, suite, path in the archive, SHA-256.
rows=()
libraries=()
while read -r library version suite path sum rest; do
    case "$library" in ''|'#'*) continue ;; esac
    if [ -z "$sum" ] || [ -n "$rest" ] || ! [[ "$sum" =~ ^[0-9a-f]{64}$ ]]; then
        echo "build_photo_libs: a row of $table is not 'library version suite path sha256': $library $version $suite $path $sum $rest" >&2
        exit 1
    fi
    rows+=("$library $version $path $sum")
    printf '%s\n' "${libraries[@]}" | grep -qx "$library" || libraries+=("$library")
done <"$table"

cache="${XDG_CACHE_HOME:-$HOME/.cache}/vmpack-photo-libs"
downloads="$cache/files"
mkdir -p "$downloads"
key="$target-$(cat "$table" "$0" "$root/cmake/mingw-x86_64.cmake" | sha256sum | cut -c1-16)"
prefix="$cache/$key"
wanted=("$@")
if [ "$target" != sources ] && [ ${#wanted[@]} -eq 0 ] && [ -f "$prefix/finished" ]; then
    echo "$prefix"
    exit 0
fi

# The archives apt is configured with (deb and deb-src lines alike), in
# its order; the address is the machine's, never this repository's.
archives=()
while read -r uri; do
    archives+=("${uri%/}")
done < <(apt-get indextargets --no-release-info --format '$(REPO_URI)' | awk 'NF && !seen[$0]++')
if [ ${#archives[@]} -eq 0 ]; then
    echo "build_photo_libs: apt names no archive (see /etc/apt/sources.list.d)" >&2
    exit 1
fi

# fetch PATH SUM: the pinned file in the download folder, checked.
fetch() {
    local path="$1" sum="$2" name
    name="$(basename "$path")"
    local file="$downloads/$name"
    if [ -f "$file" ] && [ "$(sha256sum <"$file" | cut -c1-64)" = "$sum" ]; then
        return 0
    fi
    rm -f "$file" "$file.part"
    local archive got=""
    for archive in "${archives[@]}"; do
        # apt's own downloader: the machine's proxies and mirrors as apt
        # uses them.
        if /usr/lib/apt/apt-helper download-file "$archive/$path" "$file.part" >"$downloads/fetch.log" 2>&1; then
            got="$archive"
            break
        fi
        rm -f "$file.part"
    done
    if [ -z "$got" ]; then
        echo "build_photo_libs: no archive apt names serves $name (tried $path under ${archives[*]});" \
             "the pinned file has SHA-256 $sum" >&2
        exit 1
    fi
    local actual
    actual="$(sha256sum <"$file.part" | cut -c1-64)"
    if [ "$actual" != "$sum" ]; then
        rm -f "$file.part"
        echo "build_photo_libs: $name from $got has SHA-256 $actual, not the pinned $sum" \
             "(scripts/photo_libs.txt)" >&2
        exit 1
    fi
    mv "$file.part" "$file"
}

for row in "${rows[@]}"; do
    read -r _ _ path sum <<<"$row"
    fetch "$path" "$sum"
done
if [ "$target" = sources ]; then
    mkdir -p "$1"
    for row in "${rows[@]}"; do
        read -r _ _ path _ <<<"$row"
        cp "$downloads/$(basename "$path")" "$1/"
    done
    exit 0
fi

# One build for a target at a time; a second run waits and then finds it.
exec 9>"$cache/$target.lock"
flock 9
if [ ${#wanted[@]} -eq 0 ] && [ -f "$prefix/finished" ]; then
    echo "$prefix"
    exit 0
fi
if [ ${#wanted[@]} -eq 0 ]; then
    rm -rf "$prefix"
fi
mkdir -p "$prefix"

# The build folder is the same for every run for a target, so that the
# compiler cache (ccache, where there is one) finds the objects of a run
# before a change of this script; its name is left out of everything
# compiled in.
work="$cache/work-$target"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
jobs="$(nproc)"
common_flags="-O2 -ffp-contract=off -ffile-prefix-map=$work/="
launcher=()
ccache=()
if command -v ccache >/dev/null && [ "$target" != wasm ]; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    ccache=("'ccache', ")
    export CCACHE_BASEDIR="$work" CCACHE_NOHASHDIR=1
fi

cross_file=()
case "$target" in
    native)
        cmake_cross=()
        ;;
    mingw64)
        host=x86_64-w64-mingw32
        cmake_cross=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake")
        cat >"$work/cross.ini" <<EOF
[binaries]
c = [${ccache[*]}'$host-gcc-posix']
cpp = [${ccache[*]}'$host-g++-posix']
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
        cross_file=(--cross-file "$work/cross.ini")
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
        cross_file=(--cross-file "$work/cross.ini")
        ;;
esac
# Only what was built here is found, never the build machine's own.
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH=""
cmake_common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib
              -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF
              -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DCMAKE_C_FLAGS="$common_flags" -DCMAKE_CXX_FLAGS="$common_flags"
              "${cmake_cross[@]}" "${launcher[@]}")

# Each step chained: a build function runs under "if", where set -e does
# not stop at a failure.
build_cmake() {  # source folder, options...
    local dir="$1"
    shift
    cmake -S "$dir" -B "$dir/out" "${cmake_common[@]}" "$@" >"$dir/configure.log" &&
        cmake --build "$dir/out" -j"$jobs" >"$dir/build.log" &&
        cmake --install "$dir/out" >/dev/null
}

build_meson() {  # source folder, options...
    local dir="$1"
    shift
    (cd "$dir" && meson setup out "${cross_file[@]}" --prefix="$prefix" --libdir=lib --buildtype=release \
        -Dc_args="$common_flags" -Db_staticpic=true -Ddefault_library=static "$@" >configure.log &&
        ninja -C out -j"$jobs" >build.log && ninja -C out install >/dev/null)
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
        -DWITH_TURBOJPEG=ON -DWITH_JAVA=OFF -DWITH_TOOLS=OFF -DWITH_TESTS=OFF "${sizes[@]}"
}

build_lcms2() {
    build_meson "$1" -Dtests=disabled -Djpeg=disabled -Dtiff=disabled -Dutils=false -Dfastfloat=false -Dthreaded=false
}

build_libwebp() {
    build_cmake "$1" -DWEBP_ENABLE_SIMD=OFF -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
        -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
        -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DWEBP_USE_THREAD=OFF
}

build_libde265() {
    build_cmake "$1" -DENABLE_SDL=OFF -DENABLE_DECODER=OFF -DENABLE_ENCODER=OFF -DENABLE_SIMD=OFF -DENABLE_AVX2=OFF \
        -DENABLE_AVX512=OFF
}

build_dav1d() {
    build_meson "$1" -Denable_asm=false -Denable_tools=false -Denable_tests=false -Denable_examples=false \
        -Denable_docs=false
}

build_libavif() {
    build_cmake "$1" -DAVIF_CODEC_DAV1D=SYSTEM -DAVIF_CODEC_AOM=OFF -DAVIF_CODEC_RAV1E=OFF -DAVIF_CODEC_SVT=OFF \
        -DAVIF_CODEC_LIBGAV1=OFF -DAVIF_CODEC_AVM=OFF -DAVIF_LIBYUV=OFF -DAVIF_LIBSHARPYUV=OFF -DAVIF_LIBXML2=OFF -DAVIF_ZLIBPNG=OFF \
        -DAVIF_JPEG=OFF -DAVIF_BUILD_APPS=OFF -DAVIF_BUILD_TESTS=OFF -DAVIF_BUILD_EXAMPLES=OFF
}

build_libheif() {
    build_cmake "$1" -DWITH_LIBDE265=ON -DWITH_LIBDE265_PLUGIN=OFF -DWITH_X265=OFF -DWITH_DAV1D=OFF \
        -DWITH_AOM_ENCODER=OFF -DWITH_AOM_DECODER=OFF -DWITH_SvtEnc=OFF -DWITH_RAV1E=OFF -DWITH_OpenH264_DECODER=OFF \
        -DWITH_JPEG_DECODER=OFF -DWITH_JPEG_ENCODER=OFF -DWITH_OpenJPEG_DECODER=OFF -DWITH_OpenJPEG_ENCODER=OFF \
        -DWITH_FFMPEG_DECODER=OFF -DWITH_OPENJPH_ENCODER=OFF -DWITH_LIBSHARPYUV=OFF -DWITH_EXAMPLES=OFF \
        -DENABLE_PLUGIN_LOADING=OFF -DWITH_GDK_PIXBUF=OFF -DBUILD_TESTING=OFF -DWITH_FUZZERS=OFF \
        -DENABLE_MULTITHREADING_SUPPORT=OFF -DENABLE_PARALLEL_TILE_DECODING=OFF
}

# unpack LIBRARY FOLDER: the library's pinned files as one source tree,
# with Debian's patches applied.
unpack() {
    local library="$1" dir="$2" row path name component
    mkdir -p "$dir"
    for row in "${rows[@]}"; do
        read -r name _ path _ <<<"$row"
        [ "$name" = "$library" ] || continue
        name="$(basename "$path")"
        case "$name" in
            *.orig.tar.*) tar -C "$dir" --strip-components=1 -xf "$downloads/$name" ;;
            *.orig-*.tar.*)
                component="${name#*.orig-}"
                component="${component%%.tar.*}"
                mkdir -p "$dir/$component"
                tar -C "$dir/$component" --strip-components=1 -xf "$downloads/$name"
                ;;
            *.debian.tar.*) tar -C "$dir" -xf "$downloads/$name" ;;
            *) echo "build_photo_libs: $name is not a source tarball" >&2; return 1 ;;
        esac
    done
    [ -f "$dir/debian/patches/series" ] || return 0
    local patch options
    while read -r patch options; do
        case "$patch" in ''|'#'*) continue ;; esac
        if ! patch -d "$dir" --batch --forward --no-backup-if-mismatch -s ${options:--p1} \
                <"$dir/debian/patches/$patch" >"$dir/patch.log" 2>&1; then
            echo "build_photo_libs: Debian's patch $patch does not apply to $library:" >&2
            cat "$dir/patch.log" >&2
            return 1
        fi
    done <"$dir/debian/patches/series"
}

started_all=$SECONDS
for library in "${libraries[@]}"; do
    if [ ${#wanted[@]} -ne 0 ] && ! printf '%s\n' "${wanted[@]}" | grep -qx "$library"; then
        continue
    fi
    version="$(printf '%s\n' "${rows[@]}" | awk -v l="$library" '$1 == l { print $2; exit }')"
    started=$SECONDS
    dir="$work/$library"
    unpack "$library" "$dir" || exit 1
    if ! "build_${library//-/_}" "$dir"; then
        echo "build_photo_libs: $library $version did not build for $target; the logs:" >&2
        tail -n 30 "$dir"/*.log >&2 || true
        exit 1
    fi
    echo "build_photo_libs: $library $version for $target: $((SECONDS - started)) s" >&2
done
if [ ${#wanted[@]} -eq 0 ]; then
    printf '%s\n' "${rows[@]}" >"$prefix/finished"
    echo "build_photo_libs: every library for $target: $((SECONDS - started_all)) s" >&2
fi
echo "$prefix"
