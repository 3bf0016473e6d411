# The Debian packages the scripts need, and the one way they are installed.
# Sourced by example.sh and test.sh.

# To build and install the programs and their man pages.
build_packages=(cmake g++ make libcli11-dev nlohmann-json3-dev scdoc)
# To run every step of test.sh as well.
test_packages=("${build_packages[@]}" libgtest-dev libgmock-dev tmux gdal-bin python3-dbfread python3-pyshp python3-dbf dbview
  python3-pyte clang libclang-rt-14-dev valgrind groff-base man-db lintian dpkg-dev file chromium fonts-dejavu-core
  g++-mingw-w64-x86-64-posix wine vim bash-completion zsh fish git)
# The editor files' tests (headless Neovim; node for the VS Code extension).
test_packages+=(neovim nodejs)

# install_packages NAME...: installs those of them that are missing (as root,
# with apt-get), or names them and fails when not root.
install_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    echo "all $# packages installed"
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages (install as root): ${missing[*]}" >&2
    return 1
  fi
  echo "installing with apt-get: ${missing[*]}" >&2
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

# npm, for the VS Code extension (scripts/vscode.sh). Some builds of nodejs
# bring their own npm and conflict with Debian's npm package: it is
# installed only when there is no npm.
install_npm() {
  command -v npm >/dev/null 2>&1 || install_packages npm
}
