#!/usr/bin/env bash
# Runs a command where 32-bit Windows programs can run under Wine.
# On a machine whose kernel runs 32-bit code the command runs directly.
# Elsewhere it runs inside a software-emulated x86-64 machine that sees this
# machine's files read-only (writes go to a throw-away layer), except the
# one folder named by VM_SHARE (default: the build folder), which it writes
# through. Its output is streamed; its exit status is returned.
#   VM_FORCE=1   use the emulated machine even where 32-bit code runs
#                natively (to measure the slow path)
#   VM_CPUS=N    give it N processors (default: all of this machine's)
#   VM_LOCK=FILE wait for an exclusive lock on FILE before starting it, so
#                that several clones on one machine take turns
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
if [ -z "${VM_FORCE:-}" ] && /usr/lib/wine/wine --version >/dev/null 2>&1; then
    exec "$@"
fi
if ! command -v qemu-system-x86_64 >/dev/null; then
    echo "vm: this machine cannot run 32-bit code and qemu-system-x86_64 is missing" >&2
    exit 77
fi
share="${VM_SHARE:-$root/build}"
mkdir -p "$share"
share="$(cd "$share" && pwd)"
vm="$root/build/vm"
bash "$here/make_vm.sh" "$vm"
job="$share/.vm-job.sh"
{
    echo "cd $(printf %q "$PWD")"
    # The emulated machine runs 32-bit code: a command that finds it cannot
    # is broken, not skipped.
    echo "export PATH=$(printf %q "$PATH") HOME=/root LANG=C.UTF-8 VM_EMULATED=1"
    for name in WINEDEBUG WINEDLLOVERRIDES WINEARCH WINEPREFIX DISPLAY; do
        if [ -n "${!name:-}" ]; then echo "export $name=$(printf %q "${!name}")"; fi
    done
    printf '%q ' "$@"; echo
    echo "echo \$? > $(printf %q "$share/.vm-status")"
} > "$job"
rm -f "$share/.vm-status"
lock=()
if [ -n "${VM_LOCK:-}" ]; then lock=(flock "$VM_LOCK"); fi
# no_timer_check: on a busy host the emulated timer ticks too slowly for
# the kernel's boot-time check of it, which then stops the machine ("timer
# doesn't work") before the job has started.
"${lock[@]}" qemu-system-x86_64 -M q35 -cpu qemu64 -smp "${VM_CPUS:-$(nproc)}" -m 8G -accel tcg,thread=multi \
    -display none -monitor none -nic none -no-reboot \
    -kernel "$vm/vmlinuz" -initrd "$vm/initrd.gz" \
    -append "console=ttyS0 quiet panic=-1 no_timer_check vmjob=$job vmshare=$share" \
    -serial "file:$vm/console.log" -serial stdio \
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
    -virtfs "local,path=$share,mount_tag=share,security_model=none" </dev/null
if [ ! -f "$share/.vm-status" ]; then
    echo "vm: the test machine stopped without a result; see $vm/console.log" >&2
    exit 1
fi
status=$(cat "$share/.vm-status")
rm -f "$share/.vm-status" "$job"
exit "$status"
