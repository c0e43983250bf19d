#!/bin/sh
# cmake --install of the Linux build: the binary, which says which build it
# is, and its manual page with every command's help.
set -eu
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
"$prefix/bin/vmpack" --version | grep -q '^vmpack .* (Linux .* build)$'
page="$prefix/share/man/man1/vmpack.1"
for text in 'vmpack build' 'vmpack extract' 'media_base = 0..65535' 'Exit status'; do
    grep -q -- "$text" "$page" || { echo "check_install: $page lacks \"$text\""; exit 1; }
done
echo "check_install: $prefix/bin/vmpack and $page installed"
