#!/usr/bin/env bash
# Builds the plug-in (Release) and installs the VST3 bundle into ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")"
# Compiler cache keyed on paths relative to this checkout, so another clone
# of the project (CI's, say) reuses what this machine already compiled.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build/plugin -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache \
      -DZR_BUILD_TESTS=OFF -DZR_BUILD_PLUGIN=ON
cmake --build build/plugin -j "$jobs"

bundle=$(find build/plugin -type d -name "*.vst3" -path "*VST3*" | head -n 1 || true)
if [[ -n "$bundle" ]]; then
  mkdir -p "$HOME/.vst3"
  rm -rf "$HOME/.vst3/$(basename "$bundle")"
  cp -R "$bundle" "$HOME/.vst3/"
  echo "installed $HOME/.vst3/$(basename "$bundle")"
else
  echo "no VST3 bundle was built"
  exit 1
fi
