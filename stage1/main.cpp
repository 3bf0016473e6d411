// main.cpp - tavrelh1: the stage-one driver does everything; main exits.
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/signals.h"
#include "stage1/driver.h"

int main(int argc, char** argv) {
  platform::ensure_standard_descriptors();
  platform::install_stage_one_signals();
  return stage1::run(std::vector<std::string>(argv + 1, argv + argc));
}
