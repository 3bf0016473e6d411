// main.cpp - tavrelh1: the stage-one driver does everything; main exits.
#include <string>
#include <vector>

#include "stage1/driver.h"

int main(int argc, char** argv) { return stage1::run(std::vector<std::string>(argv + 1, argv + argc)); }
