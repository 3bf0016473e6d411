# bash completion for tavrelh, the help library tool: its commands, each
# command's options and their values, and the application names here (the
# *.hlp files without their extension, and the directories that hold a
# helptext.dbf). Installed as /usr/share/bash-completion/completions/tavrelh.

_tavrelh_commands="list show check decompile export browse diff build lsp"

# The options of each command, as `tavrelh COMMAND --help` lists them.
_tavrelh_options() {
  case $1 in
    list) echo "--help --library --codepage --json --table" ;;
    show) echo "--help --library --codepage --plain --ascii" ;;
    check) echo "--help --library --codepage --format --color --source-encoding --ignore --list-codes" ;;
    decompile) echo "--help --library --codepage -o --output" ;;
    export) echo "--help --library --codepage --html -o --output" ;;
    browse) echo "--help --library --codepage" ;;
    diff) echo "--help --codepage --json --stat --quiet" ;;
    build) echo "--help --strict --watch --library --codepage --source-encoding --ignore" ;;
    lsp) echo "--help --codepage" ;;
  esac
}

# The finding codes that `PROGRAM check --list-codes` lists, PROGRAM being
# the command as typed: each code stands first on its line, before its
# severity in brackets (the lines of its fix are indented).
_tavrelh_codes() {
  "$1" check --list-codes 2>/dev/null | sed -n 's/^\([a-z0-9-][a-z0-9-]*\) (.*/\1/p'
}

# Application names that start with $1: from help sources and libraries.
_tavrelh_applications() {
  local cur=$1 path
  local -a names=()
  for path in "$cur"*; do
    if [[ -f $path && $path == *.[hH][lL][pP] ]]; then
      names+=("${path%.*}")
    elif [[ -d $path && ( -f $path/helptext.dbf || -f $path/HELPTEXT.DBF ) ]]; then
      names+=("$path")
    fi
  done
  printf '%s\n' "${names[@]}" | LC_ALL=C sort -u
}

_tavrelh() {
  local cur prev words cword
  if declare -F _init_completion >/dev/null; then
    _init_completion || return
  else
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  fi

  if ((cword == 1)); then
    mapfile -t COMPREPLY < <(compgen -W "$_tavrelh_commands --help --version" -- "$cur")
    return
  fi
  local command=${words[1]}

  case $prev in
    --library)
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return ;;
    --codepage)
      mapfile -t COMPREPLY < <(compgen -W "437 850 1252 utf-8" -- "$cur")
      return ;;
    --source-encoding)
      mapfile -t COMPREPLY < <(compgen -W "utf-8" -- "$cur")
      return ;;
    --format)
      mapfile -t COMPREPLY < <(compgen -W "gcc json sarif" -- "$cur")
      return ;;
    --color)
      mapfile -t COMPREPLY < <(compgen -W "auto always never" -- "$cur")
      return ;;
    -o | --output | --table)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return ;;
    --ignore)
      mapfile -t COMPREPLY < <(compgen -W "$(_tavrelh_codes "$1")" -- "$cur")
      return ;;
  esac

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_tavrelh_options "$command")" -- "$cur")
    return
  fi
  [[ $command == lsp ]] && return  # no arguments
  mapfile -t COMPREPLY < <(_tavrelh_applications "$cur")
  # Help sources by their file name too where a command reads them.
  case $command in
    check | browse | diff | build)
      local path
      for path in "$cur"*.[hH][lL][pP]; do [[ -f $path ]] && COMPREPLY+=("$path"); done ;;
  esac
  # Directories, to reach names further down (apps/SHOP).
  local dir
  while IFS= read -r dir; do COMPREPLY+=("$dir/"); done < <(compgen -d -- "$cur")
  compopt -o nospace 2>/dev/null
  # Only a directory keeps the cursor after it; a name gets its blank.
  local i
  for i in "${!COMPREPLY[@]}"; do
    [[ ${COMPREPLY[i]} == */ ]] || COMPREPLY[i]+=" "
  done
}

complete -F _tavrelh tavrelh
