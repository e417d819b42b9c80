#!/bin/sh
# Stands as the viewer in a test's program directory: writes each argument on a line of its
# own into the file named by OV_KESTRANE_RECORD.
[ -n "$OV_KESTRANE_RECORD" ] || exit 0
for argument in "$@"; do
    printf '%s\n' "$argument"
done > "$OV_KESTRANE_RECORD"
