#!/bin/sh
# Stands as the viewer in a test's program directory: writes its working folder, the number
# of its arguments and each argument on a line of its own into OV_VIEWER_RECORD.
[ -n "$OV_VIEWER_RECORD" ] || exit 0
{
    pwd
    echo "$#"
    for argument in "$@"; do
        printf '%s\n' "$argument"
    done
} > "$OV_VIEWER_RECORD"
