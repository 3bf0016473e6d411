// fake_tavrelh2.cpp - a stand-in stage two for the handoff tests. It writes
// its argv, current directory and environment to the file that
// FAKE_TAVRELH2_RECORD names (one item a line: "argv <text>", "cwd <dir>",
// "env <NAME=value>"), and exits with the status in FAKE_TAVRELH2_STATUS.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

extern char** environ;

int main(int argc, char** argv) {
  const char* record = std::getenv("FAKE_TAVRELH2_RECORD");
  if (record != nullptr) {
    std::FILE* out = std::fopen(record, "wb");
    if (out == nullptr) return 99;
    for (int i = 0; i < argc; ++i) std::fprintf(out, "argv %s\n", argv[i]);
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) != nullptr) std::fprintf(out, "cwd %s\n", cwd);
    for (char** e = environ; *e != nullptr; ++e) std::fprintf(out, "env %s\n", *e);
    std::fclose(out);
  }
  const char* status = std::getenv("FAKE_TAVRELH2_STATUS");
  return status != nullptr ? std::atoi(status) : 0;
}
