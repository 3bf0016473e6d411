#!/usr/bin/env bash
# Builds the VS Code extension of editors/vscode into a .vsix (npm installs
# its client library, scripts/vsix.py packs it), tests its TextMate grammar
# on the bundled examples, then tests the .vsix inside a real VS Code:
# code-server in headless Chromium, with the tavrelh of the build
# (editors/vscode/test/code_server_test.js). Everything npm fetches or
# writes for the extension (the packages, its cache and logs) stays in the
# build directory; code-server is installed once outside the tree
# (install_code_server in scripts/packages.sh).
#
#   scripts/vscode.sh [BUILD_DIR]        (default build/vscode)
#
# Leaves BUILD_DIR/tavrelh-help-VERSION.vsix. Needs node and npm, chromium
# (scripts/packages.sh), python3, the npm registry and a built tavrelh
# (TAVRELH, default build/tavrelh). When code-server cannot be installed,
# says so in one line and skips that test.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/packages.sh
tavrelh=${TAVRELH:-$root/build/tavrelh}
[ -x "$tavrelh" ] || { echo "vscode: no tavrelh at $tavrelh (build it first, or set TAVRELH)" >&2; exit 1; }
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
if grep -q "vscode-textmate\|vscode-oniguruma\|playwright-core\|extension/test/" <<<"$listing"; then
  echo "vscode: $vsix holds the test tools" >&2
  exit 1
fi
echo "vscode: built $vsix"

install_log=$out/code-server-install.log
echo "code-server $code_server_version in $(code_server_dir)"
if ! install_code_server >"$install_log" 2>&1; then
  echo "vscode: skipped the test in VS Code: code-server $code_server_version could not be installed (see $install_log)"
  exit 0
fi
PATH="$(code_server_node_bin):$PATH" node "$work/test/code_server_test.js" "$(code_server_program)" "$vsix" "$tavrelh" \
  "$root/examples/MISTAKES.hlp"
