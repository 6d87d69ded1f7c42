#!/usr/bin/env bash
# Runs a command in a network namespace of its own that has only loopback: an app started
# from it reaches nothing outside, and fixed loopback ports meet no other test's.
set -u
if ! unshare -n true 2>/dev/null; then
    echo "SKIP   : needs a network namespace of its own (unshare -n needs root)"
    exit 0
fi
exec unshare -n sh -c 'ip link set lo up && exec "$@"' loopback-only "$@"
