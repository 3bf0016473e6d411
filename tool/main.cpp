// main.cpp - tavrelh, the help library tool.
#include "tool/cli.h"

int main(int argc, char** argv) { return tool::run(argc, argv); }
