#!/usr/bin/env bash
# The release's last step (scripts/sign_release.sh) on a small folder, with
# a key made for the test: its SHA256SUMS checks the files, and its
# signature verifies with the key's public half; a changed SHA256SUMS, a
# signature by another key, or a folder signed with no key does not.
#   tests/check_release_signing.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
command -v minisign >/dev/null || { echo "check_release_signing: minisign is not installed (scripts/setup-debian.sh installs it)"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "check_release_signing: $*"; exit 1; }

for name in release other; do
    minisign -G -W -p "$work/$name.pub" -s "$work/$name.key" </dev/null >/dev/null
done
mkdir "$work/dist"
printf 'a download\n' >"$work/dist/vmpack-1.0.0-linux-x86_64.tar.gz"
printf 'another, with a space\n' >"$work/dist/the studio.html"

# Signed with a relative key path, from another folder.
(cd "$work" && bash "$root/scripts/sign_release.sh" dist release.key) >/dev/null
[ "$(wc -l <"$work/dist/SHA256SUMS")" -eq 2 ] || fail "SHA256SUMS does not list exactly the two files: $(cat "$work/dist/SHA256SUMS")"
(cd "$work/dist" && sha256sum --quiet -c SHA256SUMS) || fail "sha256sum -c SHA256SUMS fails"
verify() { (cd "$work/dist" && minisign -V -q -p "$1" -m SHA256SUMS) >/dev/null 2>&1; }
verify "$work/release.pub" || fail "the signature does not verify with the release key"
version="$(head -n1 "$root/VERSION")"
(cd "$work/dist" && minisign -V -Q -p "$work/release.pub" -m SHA256SUMS) | grep -qx "Vistamere $version SHA256SUMS" ||
    fail "the signed comment does not name the version"
! verify "$work/other.pub" || fail "the signature verifies with another key"

# Signing again, with the signature already there, lists only the downloads.
bash "$root/scripts/sign_release.sh" "$work/dist" "$work/release.key" >/dev/null
[ "$(wc -l <"$work/dist/SHA256SUMS")" -eq 2 ] || fail "signing again lists the checksums or the signature"
verify "$work/release.pub" || fail "the signature made again does not verify"

# One changed checksum: refused.
cp "$work/dist/SHA256SUMS" "$work/good"
first="$(head -c1 "$work/good")"
sed -i "1s/^./$([ "$first" = 0 ] && echo 1 || echo 0)/" "$work/dist/SHA256SUMS"
cmp -s "$work/good" "$work/dist/SHA256SUMS" && fail "the test did not change SHA256SUMS"
! verify "$work/release.pub" || fail "a changed SHA256SUMS verifies"

# With no key: checksums only, and no signature left from before.
bash "$root/scripts/sign_release.sh" "$work/dist" >/dev/null
[ ! -e "$work/dist/SHA256SUMS.minisig" ] || fail "a signature is left when no key is given"
cmp -s "$work/good" "$work/dist/SHA256SUMS" || fail "the checksums with no key differ"
echo "check_release_signing: signed with a key made here, verified; a changed SHA256SUMS and another key are refused"
