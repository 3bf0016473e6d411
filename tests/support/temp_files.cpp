// temp_files.cpp - the parts of test_support.h that need no system call of
// their own (std::filesystem and file streams), on every system the tests
// run on: files in a temporary directory, and bytes shown as hex.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/test_support.h"

namespace testing_support {

namespace fs = std::filesystem;

std::string TempDir::at(std::string_view relative) const {
  if (relative.empty()) return path_;
  return path_ + "/" + std::string(relative);
}

void TempDir::write(std::string_view relative, std::string_view bytes) const { write_file(at(relative), bytes); }
std::string TempDir::read(std::string_view relative) const { return read_file(at(relative)); }
bool TempDir::exists(std::string_view relative) const { return fs::exists(fs::symlink_status(at(relative))); }
void TempDir::make_dir(std::string_view relative) const { fs::create_directories(at(relative)); }

std::vector<std::string> TempDir::list(std::string_view relative) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(at(relative))) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string hex(std::string_view bytes) {
  std::string s;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02x ", c);
    s += buf;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

}  // namespace testing_support
