// main.cpp - tavrelh, the help library tool.
#include "tool/dispatch/dispatch.h"

int main(int argc, char** argv) { return tool::run(argc, argv); }
