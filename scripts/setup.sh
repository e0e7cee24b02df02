#!/usr/bin/env bash
# Installs what building and testing Velmora needs on Debian 12, when missing.
set -euo pipefail

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

have_cmd cmake || need+=(cmake)
have_cmd ninja || need+=(ninja-build)
have_cmd g++ || need+=(g++)
have_cmd pkg-config || need+=(pkg-config)
for p in libncurses-dev libgtest-dev libvterm-dev; do
  have_pkg "$p" || need+=("$p")
done
# The tag tests read a tags file written by universal-ctags.
{ have_cmd ctags && ctags --version 2>/dev/null | grep -q Universal; } || need+=(universal-ctags)
# The shell-command screen test and the key tests run the editor under a
# real tmux server of their own.
have_cmd tmux || need+=(tmux)
# The crash test of saves stops the editor through strace.
have_cmd strace || need+=(strace)
if [ "${VELMORA_FUZZ:-0}" = 1 ]; then
  have_cmd clang++ || need+=(clang)
  have_pkg libclang-rt-14-dev || need+=(libclang-rt-14-dev)
fi
if [ "${VELMORA_BENCH:-0}" = 1 ]; then
  have_cmd vim || need+=(vim)
  have_cmd nano || need+=(nano)
  have_cmd kak || need+=(kakoune)
  have_cmd joe || need+=(joe)
  have_cmd python3 || need+=(python3)
fi

[ ${#need[@]} -eq 0 ] && exit 0

echo "setup: installing ${need[*]}"
if [ "$(id -u)" -eq 0 ] && have_cmd apt-get; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}" >/dev/null
elif have_cmd sudo && have_cmd apt-get; then
  sudo apt-get update -qq
  sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
else
  echo "setup: cannot install packages here. Please install: ${need[*]}" >&2
  exit 1
fi
