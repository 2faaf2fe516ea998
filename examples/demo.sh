#!/bin/sh
# Packs an example program and runs it over the bundled samples in batch mode.
build=${1:-build}
echo "demo: not ready yet"
