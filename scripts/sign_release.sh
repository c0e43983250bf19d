#!/usr/bin/env bash
# Writes the checksums of a release folder and, given a minisign secret key,
# signs them:
#   scripts/sign_release.sh DIST [SECRET_KEY]
# DIST/SHA256SUMS lists every other file of DIST (`sha256sum -c` checks
# them); with a key, DIST/SHA256SUMS.minisig is its signature, whose signed
# ("trusted") comment names the version, so a signature cannot be passed
# off for another release. A key with a password asks for it here. Checked
# with the key's public half:
#   minisign -Vm SHA256SUMS -p vistamere-release.pub && sha256sum -c SHA256SUMS
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dist="${1:?usage: scripts/sign_release.sh DIST [SECRET_KEY]}"
key="${2:-}"
export LC_ALL=C.UTF-8  # the files in the order release.sh always listed them
version="$(head -n1 "$root/VERSION")"
if [ -n "$key" ]; then
    command -v minisign >/dev/null || { echo "sign_release: minisign is not installed (scripts/setup-debian.sh installs it)" >&2; exit 1; }
    [ -f "$key" ] && [ -r "$key" ] || { echo "sign_release: cannot read the secret key $key" >&2; exit 1; }
    key="$(cd "$(dirname "$key")" && pwd)/$(basename "$key")"
fi
cd "$dist"
rm -f SHA256SUMS SHA256SUMS.minisig
files=()
for file in *; do
    [ -f "$file" ] && files+=("$file")
done
[ ${#files[@]} -gt 0 ] || { echo "sign_release: $dist holds no files" >&2; exit 1; }
sha256sum -- "${files[@]}" >SHA256SUMS
if [ -n "$key" ]; then
    minisign -S -s "$key" -m SHA256SUMS -x SHA256SUMS.minisig \
        -c "signature of the SHA256SUMS of Vistamere $version" -t "Vistamere $version SHA256SUMS"
fi
