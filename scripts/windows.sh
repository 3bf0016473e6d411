#!/usr/bin/env bash
# The Windows build, cross-compiled with mingw-w64 and tested under wine:
#   1. tavrelh1.exe, tavrelh2.exe and tavrelh.exe in build-windows/, and the
#      zip for Windows users (build-windows/tavrelh-VERSION-windows-x86_64.zip):
#      what it holds, CR LF in its text files, the man pages pointing to
#      WINDOWS.txt;
#   2. ctest under wine: the portable unit tests and both stages end to end;
#   3. the worked example through both stages, and the tool on it: the same
#      bytes as the Linux build in build/ (built here when it is missing),
#      apart from the help table's date; check's SARIF valid against the
#      SARIF 2.1.0 schema (npm: ajv, @microsoft/jest-sarif);
#   4. the zip as a user starts with it: every command of INSTALL.txt run
#      in cmd up to a built library, and --help naming the pages it holds;
#   5. wine's console in tmux: the Retry prompt at column 65 of row 0 with Y
#      and N, keys typed ahead, and the Continue prompt of a read-only help
#      table.
# The wine prefix lives in build-windows/wine. The last line is
# "windows: N passed, N failed".
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
win=$root/build-windows
linux=$root/build
jobs=$(nproc 2>/dev/null || echo 2)

export WINEPREFIX=$win/wine WINEDEBUG=-all
# No installer of wine's .NET and HTML engines and no desktop menus when
# the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok   $1"; }
fail() { failed=$((failed + 1)); echo "FAIL $1"; }
check() {
  local name=$1
  shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}
finish() {
  # The wineserver started below serves this prefix only; it goes with us.
  wineserver -k 2>/dev/null
  echo "windows: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

# ---- 1. The build and the zip

if ! cmake -S . -B "$win" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTAVREL_WERROR=ON >/dev/null ||
  ! cmake --build "$win" -j"$jobs" || ! cmake --build "$win" --target windows_zip >/dev/null; then
  fail "cross build"
  finish
fi
pass "cross build"
zip=$(ls "$win"/tavrelh-*-windows-x86_64.zip)
zip_has_all() {
  local names
  names=$(/usr/bin/python3 -c 'import sys, zipfile; print("\n".join(n.split("/", 1)[1] for n in zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip")
  local want
  for want in tavrelh1.exe tavrelh2.exe tavrelh.exe README.md INSTALL.txt WINDOWS.txt LICENSE docs/reference.md \
    man/tavrelh.txt man/tavrelh1.txt man/tavrelh2.txt man/tavrelh-source.5.txt \
    examples/README.txt examples/SHOP.hlp examples/MISTAKES.hlp examples/SHOP/; do
    grep -qx "$want" <<<"$names" || { echo "the zip lacks $want"; return 1; }
  done
}
check "zip holds the programs, the README, INSTALL.txt, WINDOWS.txt, the licence, the docs, the man pages and the examples" zip_has_all
# Its text files end every line in CR LF; the help sources are the bundled
# examples byte for byte.
zip_line_ends() {
  /usr/bin/python3 - "$zip" "$root/examples" <<'PY'
import re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
bad = []
for info in z.infolist():
    name = info.filename.split("/", 1)[1]
    data = z.read(info)
    if name.endswith(".hlp"):
        if data != open(sys.argv[2] + "/" + name.split("/")[-1], "rb").read():
            bad.append(name + ": not the bundled example")
    elif re.search(r"(\.txt|\.md|README|LICENSE)$", name) and (b"\r\n" not in data or re.search(rb"(?<!\r)\n", data)):
        bad.append(name + ": a line that does not end in CR LF")
print("\n".join(bad))
sys.exit(1 if bad else 0)
PY
}
check "zip: CR LF in every text file, the help sources as bundled" zip_line_ends
# The manual pages speak of Linux: each rendered page points to WINDOWS.txt,
# and WINDOWS.txt says what stands in on Windows for the Linux things they
# name.
windows_page() {
  local dir page term
  dir=$(ls -d "$win"/zip/tavrelh-*-windows-x86_64)
  for page in "$dir"/man/*.txt; do
    head -1 "$page" | grep -q 'WINDOWS.txt beside the programs' || { echo "$page does not point to WINDOWS.txt"; return 1; }
  done
  for term in SIGTERM SIGHUP SIGINT SIGQUIT /dev/tty setsid 'each backslash becomes a slash'; do
    grep -q -- "$term" "$dir"/man/*.txt || continue
    tr '\r\n' '  ' <"$dir/WINDOWS.txt" | tr -s ' ' | grep -q -- "$term" || { echo "WINDOWS.txt says nothing of $term"; return 1; }
  done
}
check "zip: the man pages point to WINDOWS.txt, which speaks of their Linux terms" windows_page

# One wineserver for everything below, started before the first program, so
# that no test pays wine's start-up.
wineserver -p
wine "$win/tavrelh.exe" --version >/dev/null

# ---- 2. ctest under wine

# Each test runs once: one that fails fails the step.
(cd "$win" && ctest --output-on-failure -j"$jobs") >"$win/ctest.out" 2>&1
summary=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$win/ctest.out" | tail -1)
if [ -n "$summary" ]; then
  bad=$(sed -E 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$summary")
  total=$(sed -E 's/.*tests failed out of ([0-9]+).*/\1/' <<<"$summary")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
  echo "ctest under wine: $summary"
  [ "$bad" -eq 0 ] || awk '/\*\*\*(Failed|Timeout|Exception)|The following tests FAILED/,0' "$win/ctest.out"
else
  fail "ctest under wine"
  tail -n 40 "$win/ctest.out"
fi

# ---- 3. The same bytes as the Linux build

if [ ! -x "$linux/tavrelh1" ] || [ ! -x "$linux/tavrelh2" ] || [ ! -x "$linux/tavrelh" ]; then
  cmake -S . -B "$linux" >/dev/null && cmake --build "$linux" -j"$jobs" --target tavrelh1 tavrelh2 tavrelh >/dev/null
fi
work=$win/compare
rm -rf "$work"
mkdir -p "$work/linux" "$work/windows"
cp -r examples/. "$work/linux/"
cp -r examples/. "$work/windows/"
# Stage two is found in the current directory, as it comes first.
cp "$win/tavrelh2.exe" "$work/windows/"
(cd "$work/linux" && PATH="$linux:$PATH" tavrelh1 SHOP </dev/null >out 2>err; echo $? >status)
(cd "$work/windows" && wine "$win/tavrelh1.exe" SHOP </dev/null >out 2>err; echo $? >status)

same() { cmp "$work/linux/$1" "$work/windows/$1"; }
# The help table's bytes 1 to 3 are the date of the run.
same_table() {
  cmp <(head -c 1 "$work/linux/SHOP/helptext.dbf") <(head -c 1 "$work/windows/SHOP/helptext.dbf") &&
    cmp <(tail -c +5 "$work/linux/SHOP/helptext.dbf") <(tail -c +5 "$work/windows/SHOP/helptext.dbf")
}
check "worked example: status 0 on both" grep -qx 0 "$work/linux/status" "$work/windows/status"
check "worked example: helptext.txt the same" same SHOP/helptext.txt
check "worked example: helptext.dbf the same apart from the date" same_table
check "worked example: standard output the same" same out
check "worked example: standard error the same" same err

# The tool on the library just built: the same output on both.
tool_same() {
  local name=$1
  shift
  (cd "$work/linux" && "$linux/tavrelh" "$@" >"tool-$name" 2>&1)
  (cd "$work/windows" && wine "$win/tavrelh.exe" "$@" >"tool-$name" 2>&1)
  same "tool-$name"
}
check "tavrelh list the same" tool_same list list SHOP
check "tavrelh list --json the same" tool_same json list --json SHOP
# check names the table as the system writes paths.
check_same() {
  (cd "$work/linux" && "$linux/tavrelh" check SHOP >tool-check 2>&1)
  (cd "$work/windows" && wine "$win/tavrelh.exe" check SHOP 2>&1 | tr '\\' / >tool-check)
  same tool-check
}
check "tavrelh check the same" check_same
# The language server: one session (initialize, a source opened, hover,
# symbols, code actions, shutdown, exit) answered byte for byte alike, with
# status 0 on both; standard input read as bytes, no CR added.
lsp_same() {
  local session=$root/tests/data/editors/lsp_session.bin
  (cd "$work/linux" && "$linux/tavrelh" lsp <"$session" >tool-lsp 2>&1; echo $? >>tool-lsp)
  (cd "$work/windows" && wine "$win/tavrelh.exe" lsp <"$session" >tool-lsp 2>&1; echo $? >>tool-lsp)
  grep -q '"id":3' "$work/linux/tool-lsp" && same tool-lsp
}
check "tavrelh lsp answers the same" lsp_same
check "tavrelh show --plain the same" tool_same show show --plain 1,2,1 SHOP
check "tavrelh show --ascii in code page 850 the same" tool_same show850 show --ascii --codepage 850 1,1,0 SHOP
# decompile names the table by its host path in its first line.
decompiled_same() {
  (cd "$work/linux" && "$linux/tavrelh" decompile SHOP -o dec.hlp)
  (cd "$work/windows" && wine "$win/tavrelh.exe" decompile SHOP -o dec.hlp)
  cmp <(tail -n +2 "$work/linux/dec.hlp") <(tail -n +2 "$work/windows/dec.hlp")
}
check "tavrelh decompile the same" decompiled_same

# Texts in every byte above 127, and UTF-8 with broken sequences: the code
# pages decode the same through the system's tables as through iconv.
mkdir -p "$work/linux/CP/CP" "$work/windows/CP/CP"
/usr/bin/python3 -c '
import sys
text = (b"1,1,1\r\n1,1,8,79\r\n" + bytes(range(0x80, 0xC0)) + b"\r\n" + bytes(range(0xC0, 0x100)) +
        b"\r\n\x01\r\n1,1,2\r\n1,1,8,79\r\n\xc3\xa9 \xe2\x94\x80 broken: \xc3 \xff \xe2\x94\r\n\x01\r\n")
for d in sys.argv[1:]:
    open(d + "/CP.hlp", "wb").write(text)
' "$work/linux/CP" "$work/windows/CP"
(cd "$work/linux/CP" && PATH="$linux:$PATH" tavrelh1 CP </dev/null >/dev/null 2>&1)
cp -r "$work/linux/CP/CP/." "$work/windows/CP/CP/"
for page in 437 850 1252 utf-8; do
  check "tavrelh list --json --codepage $page the same" tool_same "cp$page" list --json --codepage "$page" CP/CP
done

# SARIF from the Windows build is valid SARIF 2.1.0 (the schema that an npm
# package ships, checked with ajv): an absolute path, one relative to a
# drive's current directory and a name with a blank and a % become file
# URIs or relative references with forward slashes, the library's table
# MISTAKES/helptext.dbf.
sarif=$win/sarif-check
export npm_config_cache=$sarif/npm-cache npm_config_update_notifier=false npm_config_fund=false \
  npm_config_audit=false npm_config_loglevel=error
sarif_valid() {
  [ -d "$sarif/node_modules/@microsoft/jest-sarif" ] ||
    npm install --no-package-lock --prefix "$sarif" ajv@6.12.6 @microsoft/jest-sarif@1.0.0-beta.0 >/dev/null ||
    { echo "npm install failed"; return 1; }
  local w=$work/windows absolute
  mkdir -p "$w/MISTAKES"
  cp "$w/MISTAKES.hlp" "$w/50% off.hlp"
  # The example's errors ignored, so that it builds all the same.
  (cd "$w" && wine "$win/tavrelh.exe" build --ignore key-not-numbers --ignore blank-line --ignore corner-out-of-range --ignore window-line-cut --ignore window-line-not-numbers --ignore comment-in-records --ignore spelled-terminator --ignore duplicate-key MISTAKES </dev/null >/dev/null 2>&1) ||
    { echo "build MISTAKES failed"; return 1; }
  absolute=$(winepath -w "$w/MISTAKES.hlp")
  (cd "$w" && wine "$win/tavrelh.exe" check --format sarif MISTAKES "$absolute" "${absolute:0:2}MISTAKES.hlp" \
    "50% off.hlp" </dev/null >sarif.json 2>/dev/null)
  node "$root/tests/windows/sarif_valid.js" "$sarif/node_modules" "$w/sarif.json" || return 1
  local uris want
  uris=$(grep -o '"uri": "[^"]*"' "$w/sarif.json" | sort -u | sed 's/"uri": //')
  for want in '"MISTAKES/helptext.dbf"' "\"file:///$(tr '\\' / <<<"$absolute")\"" '"50%25%20off.hlp"'; do
    grep -qxF "$want" <<<"$uris" || { echo "no uri $want among:"; echo "$uris"; return 1; }
  done
}
check "tavrelh check --format sarif validates against the SARIF 2.1.0 schema" sarif_valid

# ---- 4. The zip gets a user started

# Unpacked as INSTALL.txt's first step says, into a LOCALAPPDATA and a
# USERPROFILE of this run; then every command that INSTALL.txt indents is run
# in cmd, in order, each exit status looked at. The library it builds is the
# worked example's.
install=$win/install
rm -rf "$install"
mkdir -p "$install/Local/Programs" "$install/home"
/usr/bin/python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$install/Local/Programs"
mv "$install"/Local/Programs/tavrelh-*-windows-x86_64 "$install/Local/Programs/tavrelh"
steps=$(grep -E '^       [^ ]' "$install/Local/Programs/tavrelh/INSTALL.txt" | tr -d '\r' | sed 's/^ *//')
{
  printf '@echo off\r\n'
  printf 'set LOCALAPPDATA=%s\r\n' "$(winepath -w "$install/Local")"
  printf 'set USERPROFILE=%s\r\n' "$(winepath -w "$install/home")"
  n=0
  while IFS= read -r step; do
    n=$((n + 1))
    printf '%s\r\nif errorlevel 1 exit /b %d\r\n' "$step" "$n"
  done <<<"$steps"
  printf 'exit /b 0\r\n'
} >"$install/steps.bat"
(cd "$install" && wine cmd /c "$(winepath -w "$install/steps.bat")" </dev/null >"$install/out" 2>&1)
install_status=$?
install_steps_work() {
  [ -n "$steps" ] || { echo "INSTALL.txt indents no command"; return 1; }
  if [ "$install_status" -ne 0 ]; then
    echo "step $install_status failed: $(sed -n "${install_status}p" <<<"$steps")"
    tail -n 20 "$install/out"
    return 1
  fi
  local built=$install/home/tavrelh-examples/SHOP
  grep -q 'built SHOP: 8 records' "$install/out" &&
    cmp "$built/helptext.txt" "$root/tests/windows/data/SHOP.helptext.txt" &&
    [ -s "$built/helptext.dbf" ] && [ ! -e "$install/home/tavrelh-examples/SHOP.hl2" ]
}
check "INSTALL.txt: every command works in cmd and builds the example" install_steps_work
# --help points to the pages that the zip holds, not to man.
help_names_the_zip_pages() {
  local program page
  for program in tavrelh1 tavrelh2; do
    wine "$win/$program.exe" --help </dev/null >"$install/help" 2>&1
    page=$(tail -n 2 "$install/help" | tr -d '\r' | tr '\n' ' ' | sed -n 's/.*More in \(man\\[a-z0-9]*\.txt\) and WINDOWS\.txt beside .*/\1/p')
    [ -n "$page" ] && [ -f "$install/Local/Programs/tavrelh/${page//\\//}" ] || { echo "$program --help: $(tail -n 2 "$install/help")"; return 1; }
  done
}
check "--help names the man pages as the zip holds them" help_names_the_zip_pages

# ---- 5. wine's console in tmux

screens=$win/screens
rm -rf "$screens"
mkdir -p "$screens"
panes=0
tm() { tmux -S "$screens/tmux-$panes.sock" -f /dev/null "$@"; }
# Row `row` of the pane, trailing blanks cut.
row() { tm capture-pane -p -t w | sed -n "$(($1 + 1))p" | sed 's/ *$//'; }
# Waits up to 10 s until row `row` is `text`.
wait_row() {
  local i
  for i in $(seq 1 200); do
    [ "$(row "$1")" = "$2" ] && return 0
    sleep 0.05
  done
  echo "row $1 is '$(row "$1")', not '$2'"
  return 1
}
wait_status() {
  local i
  for i in $(seq 1 200); do
    [ -s "$screens/status" ] && { [ "$(cat "$screens/status")" = "$1" ]; return; }
    sleep 0.05
  done
  echo "no exit status"
  return 1
}
cursor_is() { [ "$(tm display -p -t w '#{cursor_x},#{cursor_y}')" = "$1" ]; }
# Starts tavrelh2.exe SHOP in an 80 x 25 pane in $screens/run, on a tmux
# server of its own; with `held`, only once a line is written into the FIFO
# $screens/go (so that keys can be typed before it starts).
start_pane() {
  local go=""
  rm -f "$screens/status" "$screens/go"
  if [ "${1:-}" = held ]; then
    mkfifo "$screens/go"
    go="read -r _ <'$screens/go'; "
  fi
  tm kill-server 2>/dev/null
  panes=$((panes + 1))
  tm new-session -d -x 80 -y 25 -s w -c "$screens/run" \
    "${go}wine '$win/tavrelh2.exe' SHOP; echo \$? >'$screens/status'; sleep 600"
}
# The pane shows `text` on some row.
screen_has() { tm capture-pane -p -t w | grep -qF -- "$1"; }
pad() { printf '%-*s%s' "$1" "$2" "$3"; }

if command -v tmux >/dev/null; then
  # The library directory is missing: Retry with code 3. Another key changes
  # nothing; Y repeats the open after the directory has come (code 2: the
  # structure table was never made); N ends the run with status 1.
  mkdir -p "$screens/run"
  printf '1,1,1,5,10,8,39,0,27,27\r\n' >"$screens/run/SHOP.hl2"
  start_pane
  check "Retry prompt at column 65 of row 0" wait_row 0 "$(pad 65 'Proc TAVRELH2 line 0, open error SHOP\temporar.DBF (3)' 'Retry? (Y/N)')"
  check "cursor after the question" cursor_is 77,0
  tm send-keys -t w x
  mkdir "$screens/run/SHOP"
  tm send-keys -t w Y
  check "Y repeats the open" wait_row 0 "$(pad 65 'Proc TAVRELH2 line 0, open error SHOP\temporar.DBF (2)' 'Retry? (Y/N)')"
  # Alt-C: the pause prompt takes row 0; yes blanks it, the question waits on.
  tm send-keys -t w M-c
  check "Alt-C shows the pause prompt" wait_row 0 "$(pad 61 'proc TAVRELH2, paused...' '  Continue?')"
  tm send-keys -t w y
  check "yes blanks row 0" wait_row 0 ""
  # Ctrl-S holds the run until the next key, which is dropped: the first N
  # does not end it, and Alt-C after it still finds the question waiting.
  tm send-keys -t w C-s
  tm send-keys -t w N
  tm send-keys -t w M-c
  check "the key after Ctrl-S is dropped" wait_row 0 "$(pad 61 'proc TAVRELH2, paused...' '  Continue?')"
  check "the run goes on after the dropped key" [ ! -s "$screens/status" ]
  tm send-keys -t w y
  check "yes blanks row 0 again" wait_row 0 ""
  tm send-keys -t w N
  check "N ends with status 1" wait_status 1
  # The pause came between the failure and the answer: the reason is still
  # the open error's, with its code in words, below the text flow.
  not_built="tavrelh2: help library 'SHOP' not built: Proc TAVRELH2 line 0, open error SHOP\temporar.DBF (2): file not found"
  check "the reason below the text flow, the code in words" wait_row 2 "${not_built:0:80}"
  check "the reason's last part on the next row" wait_row 3 "${not_built:80}"
  check "the run ends on a clean line below the reason" cursor_is 0,4
  check "the index file stays" test -f "$screens/run/SHOP.hl2"

  # Keys typed before the program starts wait for the prompt: x is dropped,
  # N answers. (The terminal echoes them before wine takes it over.)
  rm -rf "$screens/run/SHOP"
  start_pane held
  tm send-keys -t w x N
  wait_for_screen() { local i; for i in $(seq 1 200); do screen_has "$1" && return 0; sleep 0.05; done; return 1; }
  check "the keys typed ahead stand on the terminal" wait_for_screen xN
  echo >"$screens/go"
  check "keys typed ahead answer the Retry prompt" wait_status 1

  # A read-only help table: the fatal stop's Continue prompt from column 61;
  # any key blanks row 0 and ends the run with status 1.
  rm -rf "$screens/run"
  mkdir -p "$screens/run/SHOP"
  printf '1,1,1,5,10,8,39,0,27,27\r\n' >"$screens/run/SHOP.hl2"
  printf 'kept' >"$screens/run/SHOP/helptext.dbf"
  chmod a-w "$screens/run/SHOP/helptext.dbf"
  start_pane
  check "Continue prompt at column 61 of row 0" wait_row 0 "$(pad 61 'proc TAVRELH2, internal error 16' '  Continue?')"
  tm send-keys -t w n
  check "after the key row 0 is blank and the status is 1" wait_status 1
  check "row 0 blank" wait_row 0 ""
  check "the read-only help table is untouched" [ "$(cat "$screens/run/SHOP/helptext.dbf")" = kept ]

  # Ctrl-C while stage one reads its help source (a FIFO whose writer
  # stalls): the run ends with a status other than 0 and leaves no temporary.
  rm -rf "$screens/run"
  mkdir -p "$screens/run/SHOP"
  mkfifo "$screens/run/SHOP.hlp"
  (exec 3>"$screens/run/SHOP.hlp"; printf '1,1,1\r\n1,1,8,79\r\ntext\r\n' >&3; sleep 30) &
  writer=$!
  rm -f "$screens/status"
  tm kill-server 2>/dev/null
  panes=$((panes + 1))
  tm new-session -d -x 80 -y 25 -s w -c "$screens/run" "wine '$win/tavrelh1.exe' SHOP; echo \$? >'$screens/status'; sleep 600"
  temporary_made() { ls -A "$screens/run/SHOP" | grep -q '\.tmp$'; }
  wait_for() { local i; for i in $(seq 1 200); do "$@" && return 0; sleep 0.05; done; return 1; }
  check "stage one has its temporary" wait_for temporary_made
  tm send-keys -t w C-c
  ended_not_0() { [ -s "$screens/status" ] && [ "$(cat "$screens/status")" != 0 ]; }
  check "Ctrl-C ends stage one with a status other than 0" wait_for ended_not_0
  check "and its temporary is gone" [ -z "$(ls -A "$screens/run/SHOP")" ]
  kill "$writer" 2>/dev/null
  wait "$writer" 2>/dev/null
  tm kill-server 2>/dev/null
else
  fail "tmux is not installed"
fi

finish
