#!/usr/bin/env bash
# check_exports.sh OBJDUMP DLL: the DLL's export table names exactly
# GetSketchUpModelImporterInterface.
set -euo pipefail
exports=$("$1" -p "$2" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p')
echo "exports of $2: ${exports:-(none)}"
[ "$exports" = GetSketchUpModelImporterInterface ]
