#!/bin/sh
# Builds the web UI into the dist folder and embeds it, under a lock, so that several build
# trees never read a dist folder that another one is rewriting.
# usage: build_ui.sh UI_DIR DIST_DIR EMBED_TOOL OUT_CPP VERSION OUT_POLICY
set -eu
ui="$1" dist="$2" embed="$3" out="$4" version="$5" policy="$6"
cd "$ui"
if [ ! -d node_modules ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
exec 9>"$ui/node_modules/.kiv-dist.lock"
flock 9
node_modules/.bin/tsc -p .
KIV_VERSION="$version" node_modules/.bin/vite build --logLevel warn
"$embed" "$dist" "$out.tmp" "$policy.tmp"
mv "$policy.tmp" "$policy"
mv "$out.tmp" "$out"
