#!/usr/bin/env bash
# Writes docs/bench-half-hour.txt, the 30-minute session of scripts/bench.sh: both units on,
# then 32,400 frames of both gauges (18 a second), the clock moving a tick a frame, and a knob
# or button clicked every 2 s (every 36th frame), in turn on the radio stack and the ADF unit.
# The same file every time.
set -euo pipefail
cd "$(dirname "$0")/.."
awk 'BEGIN {
    print "# A 30-minute session for scripts/bench.sh, written by scripts/bench_half_hour.sh: both units on,"
    print "# then 32,400 frames of both gauges, a tick a frame, and a click every 2 s (36 frames)."
    print "# gaugehost run dist/Brevanolis.gau dist/TESMORA.gau docs/bench-half-hour.txt"
    print "set 773 1"
    print "tick 100"
    split("gauge00 20 20|gauge01 80 115|gauge00 120 300|gauge01 380 155", clicks, "|")
    for (frame = 0; frame < 32400; frame++) {
        if (frame % 36 == 35) print "click " clicks[int(frame / 36) % 4 + 1]
        print "advance 1"
    }
}' >docs/bench-half-hour.txt
