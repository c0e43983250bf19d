#!/bin/sh
# Writes a help2man include file with every vmpack command's --help:
# help2man_commands.sh VMPACK OUTPUT
set -e
{
    echo '[COMMANDS]'
    for command in build list verify extract; do
        echo ".SS vmpack $command"
        echo '.nf'
        "$1" "$command" --help
        echo '.fi'
    done
} > "$2"
