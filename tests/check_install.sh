#!/bin/sh
# cmake --install of the Linux build: the binary, which says which build it
# is, its manual page with every command's help, and its manuals.
set -eu
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
"$prefix/bin/vmpack" --version | grep -q '^vmpack .* (Linux .* build)$'
page="$prefix/share/man/man1/vmpack.1"
for text in 'vmpack build' 'vmpack extract' 'media_base = 0..65535' 'Exit status'; do
    grep -q -- "$text" "$page" || { echo "check_install: $page lacks \"$text\""; exit 1; }
done
# The manuals a toolkit user needs, beside the licence.
for manual in toolkit.md slideshows.md shipping.md security.md LICENSE; do
    [ -s "$prefix/share/doc/vmpack/$manual" ] || { echo "check_install: no $manual in share/doc/vmpack"; exit 1; }
done
echo "check_install: $prefix/bin/vmpack and $page installed"
