#!/bin/sh
# Runs a test program under a virtual X server of its own and exits with the program's status.
# The server chooses a free display itself and writes its number to us (-displayfd), so test
# programs started at the same moment never pick the same display, as guessing a number from
# the lock files can. Takes xvfb-run's "-s ARGS" for the server's arguments; "-a" is accepted
# and means nothing here (every run gets a free display).
#
#   xvfb_run.sh [-a] [-s "-screen 0 1280x1024x24"] PROGRAM [ARGS...]
set -eu
server_args="-screen 0 1280x1024x24"
while [ $# -gt 0 ]; do
    case $1 in
    -a) shift ;;
    -s) server_args=$2; shift 2 ;;
    *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: $0 [-a] [-s ARGS] PROGRAM [ARGS...]" >&2; exit 2; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/ov-xvfb-XXXXXX")
server=
finish() {
    [ -z "$server" ] || { kill "$server" 2>/dev/null || :; wait "$server" 2>/dev/null || :; }
    rm -rf "$dir"
}
trap finish EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

mkfifo "$dir/display"
# shellcheck disable=SC2086 # the server's arguments are words of their own
Xvfb -displayfd 3 $server_args -nolisten tcp 3>"$dir/display" 2>"$dir/server.log" &
server=$!
display=
read -r display <"$dir/display" || :
if [ -z "$display" ]; then
    echo "$0: the virtual X server did not start:" >&2
    cat "$dir/server.log" >&2
    exit 1
fi

status=0
DISPLAY=":$display" "$@" || status=$?
exit "$status"
