#!/bin/sh
# Runs a test that probes for JACK while libjack's metadata store cannot be opened, as it is for a moment when another
# test's JACK server stops: the run must pass under the leak checker with the suppressions scripts/test.sh gives it.
# Needs a mount namespace of its own (root and unshare), so that the broken store is seen by this run alone.
# usage: broken_jack_metadata.sh TEST_BINARY GTEST_FILTER
set -eu
if [ "$(id -u)" != 0 ] || ! unshare -m true 2>/dev/null; then
    echo "needs root and unshare -m"
    exit 77
fi
exec unshare -m sh -c '
    mount -t tmpfs tmpfs /dev/shm || { echo "cannot mount a /dev/shm of its own"; exit 77; }
    : > /dev/shm/jack_db-$(id -u)   # a file where libjack expects its folder
    exec "$0" --gtest_filter="$1"' "$1" "$2"
