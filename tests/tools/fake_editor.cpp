// fake_editor.cpp - an editor for the terminal tests of tavrelh browse:
//   fake_editor LOG ARGS...
// appends its arguments (one line, separated by blanks) to LOG and appends
// one record, key 9,9,9, to the file its last argument names. The line
// ends in " (input is no terminal)" when its standard input is not one.
#include <unistd.h>

#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::ofstream log(argv[1], std::ios::app);
  for (int i = 2; i < argc; ++i) log << (i > 2 ? " " : "") << argv[i];
  if (isatty(STDIN_FILENO) == 0) log << " (input is no terminal)";
  log << "\n";
  std::ofstream(argv[argc - 1], std::ios::app | std::ios::binary)
      << "9,9,9 Added\r\n1,1,4,30\r\nAdded by the editor\r\n\x01\r\n";
  return 0;
}
