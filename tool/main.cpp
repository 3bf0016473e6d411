// main.cpp - tavrelh, the help library tool.
#include "tool/cli/cli.h"

int main(int argc, char** argv) { return tool::run(argc, argv); }
