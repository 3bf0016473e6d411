#!/usr/bin/env bash
# Builds the VS Code extension of editors/vscode into a .vsix (npm installs
# its client library, scripts/vsix.py packs it) and tests its TextMate
# grammar on the bundled examples. Everything npm fetches or
# writes (the packages, its cache and logs) stays in the build directory:
#
#   scripts/vscode.sh [BUILD_DIR]        (default build/vscode)
#
# Leaves BUILD_DIR/tavrelh-help-VERSION.vsix. Needs node and npm
# (scripts/packages.sh), python3 and the npm registry.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=${1:-build/vscode}
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$out/extension

# npm's cache and logs in the build tree, never in the user's home.
export npm_config_cache=$out/npm-cache npm_config_update_notifier=false npm_config_fund=false \
  npm_config_audit=false npm_config_loglevel=error

rm -rf "$work"
mkdir -p "$work"
cp -R editors/vscode/. "$work/"
cp LICENSE "$work/LICENSE"
(cd "$work" && npm install --no-package-lock --omit=optional)

echo "grammar on the examples:"
node "$work/test/grammar_test.js" "$root/examples/SHOP.hlp" "$root/examples/MISTAKES.hlp"

version=$(node -p "require('$work/package.json').version")
vsix=$out/tavrelh-help-$version.vsix
python3 scripts/vsix.py "$work" "$vsix"
# The package holds the client, the grammar and the language configuration,
# and the client's library, not the test tools.
listing=$(python3 -m zipfile -l "$vsix")
for member in extension.vsixmanifest '\[Content_Types\].xml' extension/package.json extension/extension.js \
  extension/syntaxes/tavrelh.tmLanguage.json extension/language-configuration.json extension/LICENSE.txt \
  extension/node_modules/vscode-languageclient/package.json extension/node_modules/vscode-jsonrpc/package.json; do
  grep -q "^$member " <<<"$listing" || { echo "vscode: $vsix lacks $member" >&2; exit 1; }
done
if grep -q "vscode-textmate\|vscode-oniguruma\|extension/test/" <<<"$listing"; then
  echo "vscode: $vsix holds the test tools" >&2
  exit 1
fi
echo "vscode: built $vsix"
