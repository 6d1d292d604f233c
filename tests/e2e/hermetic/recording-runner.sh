#!/usr/bin/env bash
# Stands in for the installer in end-to-end runs: records the program and arguments it was given
# (one per line, after a header line) and a checksum of the installer file, then exits.
# The log goes where the test says, inside its own folder; without one nothing is written.
log=${TESSORA_E2E_RUNNER_LOG:?the test names the runner log}
{
  echo "runner"
  for arg in "$@"; do printf '%s\n' "$arg"; done
  if [[ -f "$1" ]]; then echo "sha256 $(sha256sum "$1" | cut -d' ' -f1)"; fi
} > "$log.tmp" && mv "$log.tmp" "$log"
