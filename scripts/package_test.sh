#!/usr/bin/env bash
# Builds the Debian package (cpack -G DEB in build-example/, the Release
# build that example.sh makes too, or in the Release build that TAVREL_BUILD
# names, as scripts/test.sh does with build/), checks it with lintian (no errors),
# installs it with dpkg -i, runs the bundled example with the installed
# programs from /usr/bin, removes it with dpkg -r and checks that nothing of
# it is left. Needs root and a system without the package.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build-example"
package=tavrelh

fail() { echo "package: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "needs root (dpkg -i and dpkg -r)"
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
  fail "$package is already installed here; remove it first (dpkg -r $package)"
fi

if [ -n "${TAVREL_BUILD:-}" ]; then
  build=$(cd "$TAVREL_BUILD" && pwd)
  grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt" || fail "$build is no Release build"
else
  build="$out"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVREL_TESTS=OFF -DTAVREL_WERROR=ON
fi
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/*.deb)
echo "package: built $(basename "$deb")"
dpkg-deb -c "$deb"
dpkg-deb -f "$deb" Version Depends
# What a package user reaches for: shell completion where each shell looks,
# the examples to try, the licence.
contents=$(dpkg-deb -c "$deb")
for path in ./usr/share/bash-completion/completions/tavrelh ./usr/share/zsh/vendor-completions/_tavrelh \
  ./usr/share/fish/vendor_completions.d/tavrelh.fish ./usr/share/doc/tavrelh/examples/README \
  ./usr/share/doc/tavrelh/examples/SHOP.hlp ./usr/share/doc/tavrelh/examples/MISTAKES.hlp \
  ./usr/share/doc/tavrelh/copyright ./usr/share/vim/vimfiles/syntax/tavrelh.vim \
  ./usr/share/vim/vimfiles/ftdetect/tavrelh.vim ./usr/share/vim/vimfiles/compiler/tavrelh.vim \
  ./usr/share/nvim/site/lua/tavrelh.lua ./usr/share/nvim/site/compiler/tavrelh.vim \
  ./usr/share/nvim/site/autoload/tavrelh.vim ./usr/share/doc/tavrelh/editors/vscode/package.json; do
  grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
done

# lintian as root warns about that; errors fail the check.
lintian --fail-on error "$deb" 2>&1 | grep -v 'running with root privileges' || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports errors"

work="$out/package-check"
rm -rf "$work"
mkdir -p "$work/installed" "$work/built"
removed=0
remove_package() { [ "$removed" -eq 1 ] || dpkg -r "$package" >/dev/null 2>&1 || true; }
trap remove_package EXIT

dpkg -i "$deb"
dpkg -L "$package" >"$work/files.txt"
for program in tavrelh1 tavrelh2; do
  [ -x "/usr/bin/$program" ] || fail "/usr/bin/$program is not installed"
done
man -w tavrelh1 tavrelh2 >/dev/null || fail "the man pages are not found by man"
man -w 5 tavrelh-source >/dev/null || fail "tavrelh-source(5) is not found by man"

# The bundled example with the installed programs, and with the programs of
# the build tree: the same bytes apart from the help table's date.
for side in installed built; do
  cp -r "$root/examples/." "$work/$side/"
  bin=/usr/bin
  [ "$side" = built ] && bin=$build
  status=0
  (cd "$work/$side" && env -i PATH="$bin:/usr/bin:/bin" HOME=/ "$bin/tavrelh1" SHOP \
    </dev/null >out.txt 2>err.txt) || status=$?
  [ "$status" -eq 0 ] || { cat "$work/$side/out.txt" "$work/$side/err.txt" >&2; fail "$side example: status $status"; }
done
grep -q "have been created" "$work/installed/out.txt" || fail "no closing message from the installed tavrelh2"
cmp "$work/installed/SHOP/helptext.txt" "$work/built/SHOP/helptext.txt" || fail "text stores differ"
cmp <(tail -c +5 "$work/installed/SHOP/helptext.dbf") <(tail -c +5 "$work/built/SHOP/helptext.dbf") ||
  fail "help tables differ"
[ ! -e "$work/installed/SHOP.hl2" ] || fail "the index file was not erased"
if [ -x /usr/bin/tavrelh ]; then
  records=$(cd "$work/installed" && /usr/bin/tavrelh list SHOP | wc -l) || fail "/usr/bin/tavrelh list failed"
  echo "package: /usr/bin/tavrelh list SHOP shows $records records"
fi
# The installed examples, built in one step by the installed tavrelh: the
# same library as the stages built.
if [ -x /usr/bin/tavrelh ]; then
  mkdir -p "$work/one-step"
  cp -r /usr/share/doc/tavrelh/examples/. "$work/one-step/"
  mkdir -p "$work/one-step/SHOP"
  (cd "$work/one-step" && env -i PATH=/usr/bin:/bin HOME=/ /usr/bin/tavrelh build SHOP </dev/null) ||
    fail "tavrelh build SHOP with the installed examples failed"
  cmp "$work/one-step/SHOP/helptext.txt" "$work/installed/SHOP/helptext.txt" || fail "tavrelh build: text stores differ"
  cmp <(tail -c +5 "$work/one-step/SHOP/helptext.dbf") <(tail -c +5 "$work/installed/SHOP/helptext.dbf") ||
    fail "tavrelh build: help tables differ"
  grep -q "^License: Expat" /usr/share/doc/tavrelh/copyright || fail "the copyright file names no MIT (Expat) licence"
  if [ -r /usr/share/bash-completion/bash_completion ]; then
    offered=$(bash --norc --noprofile -c 'source /usr/share/bash-completion/bash_completion
      _completion_loader tavrelh; COMP_LINE="tavrelh li"; COMP_POINT=10; COMP_WORDS=(tavrelh li); COMP_CWORD=1
      _tavrelh tavrelh li tavrelh
      printf "%s\n" "${COMPREPLY[@]}"')
    [ "$offered" = list ] || fail "the installed bash completion offers '$offered' for 'tavrelh li'"
  fi
fi
echo "package: the installed programs built the example library ($(wc -c <"$work/installed/SHOP/helptext.dbf") bytes of help table)"

dpkg -r "$package"
removed=1
left=()
while IFS= read -r path; do
  [ -d "$path" ] && continue
  [ -e "$path" ] || [ -L "$path" ] && left+=("$path")
done <"$work/files.txt"
[ ${#left[@]} -eq 0 ] || fail "left after dpkg -r: ${left[*]}"
compgen -G "/usr/bin/tavrelh*" >/dev/null && fail "left after dpkg -r: $(echo /usr/bin/tavrelh*)"
[ ! -d /usr/share/doc/$package ] || fail "left after dpkg -r: /usr/share/doc/$package"
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -qv "not-installed"; then
  fail "dpkg still knows $package: $(dpkg-query -W -f='${Status}' "$package")"
fi
echo "package: dpkg -r removed all $(grep -c . "$work/files.txt") paths it installed; no /usr/bin/tavrelh* left"
