#!/usr/bin/env bash
# Stands in for the installer in end-to-end runs: records the program and arguments it was given
# (one per line, after a header line) and a checksum of the installer file, then exits.
log=${TESSORA_E2E_RUNNER_LOG:-/tmp/tessora-e2e-runner.log}
{
  echo "runner"
  for arg in "$@"; do printf '%s\n' "$arg"; done
  if [[ -f "$1" ]]; then echo "sha256 $(sha256sum "$1" | cut -d' ' -f1)"; fi
} > "$log.tmp" && mv "$log.tmp" "$log"
