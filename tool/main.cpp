// main.cpp - tavrelh, the help library tool.
#include "platform/signals.h"
#include "tool/cli/output.h"
#include "tool/dispatch/dispatch.h"

int main(int argc, char** argv) {
  try {
    return tool::run(argc, argv);
  } catch (const tool::OutputClosed&) {
    // The reader has gone: the command has unwound, its temporaries are
    // removed, and the process ends as a filter ends.
    return platform::end_by_closed_pipe();
  }
}
