// long_paths_windows_test.cpp - help libraries at paths past the classic
// limit of 260 characters: both stages, stage two alone, and the tool's
// build and check, named by an absolute path, a relative one and one in the
// long form (\\?\). The fixture makes, reads and removes its files through
// the wide calls in the long form, so that it reaches them at any length.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/windows/win32.h"
#include "support/case_names.h"
#include "support/test_support.h"
#include "windows/support/full_path.h"

namespace {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

using namespace testing_support::programs;

std::wstring long_form(const std::string& absolute) {
  std::wstring wide(absolute.begin(), absolute.end());  // the test's paths are ASCII
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return L"\\\\?\\" + wide;
}

void make_dir(const std::string& path) { ASSERT_TRUE(CreateDirectoryW(long_form(path).c_str(), nullptr)) << path; }

void write(const std::string& path, const std::string& bytes) {
  const HANDLE h =
      CreateFileW(long_form(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
}

std::string read(const std::string& path) {
  const HANDLE h = CreateFileW(long_form(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "(cannot be read)";
  std::string bytes;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
  CloseHandle(h);
  return bytes;
}

bool exists(const std::string& path) { return GetFileAttributesW(long_form(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::string> list(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE find = FindFirstFileW((long_form(dir) + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.emplace_back(name.begin(), name.end());
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

void remove_tree(const std::string& path) {
  if ((GetFileAttributesW(long_form(path).c_str()) & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    DeleteFileW(long_form(path).c_str());
    return;
  }
  for (const std::string& name : list(path)) remove_tree(path + "\\" + name);
  RemoveDirectoryW(long_form(path).c_str());
}

// The help table without its date (bytes 1 to 3).
std::string undated(std::string table) {
  if (table.size() > 4) table.replace(1, 3, "DAT");
  return table;
}

struct LongCase {
  const char* name;
  std::size_t library_len;  // the full path of the library directory
  enum Form { kAbsolute, kRelative, kLongForm } form;
};

const LongCase kCases[] = {
    {"absolute 300", 300, LongCase::kAbsolute},
    {"relative 300", 300, LongCase::kRelative},
    {"long form 300", 300, LongCase::kLongForm},
    // Short enough for the library, too long for the temporaries beside
    // its files.
    {"absolute 245", 245, LongCase::kAbsolute},
};

class LongPath : public ::testing::TestWithParam<LongCase> {
 protected:
  void SetUp() override {
    // Directories of up to 60 characters, until the library's full path
    // (the directories, "\" and "SHOP") is library_len long.
    const std::size_t want = GetParam().library_len - std::string("\\SHOP").size();
    std::string deep = dir_.path();
    ASSERT_LT(deep.size() + 2, want);
    while (deep.size() < want) {
      const std::size_t room = want - deep.size() - 1;  // after the separator
      // Never leave room for a separator alone.
      const std::size_t len = room <= 60 ? room : room == 61 ? 59 : 60;
      deep += "\\" + std::string(len, static_cast<char>('a' + deep.size() % 26));
      make_dir(deep);
      if (top_.empty()) top_ = deep;
    }
    library_ = deep + "\\SHOP";
    ASSERT_EQ(library_.size(), GetParam().library_len);
    make_dir(library_);
    write(library_ + ".hlp", testing_support::read_file(kSourceDir + "\\examples\\SHOP.hlp"));
    env_ = testing_support::current_env();
    env_.erase("TVL_L");
    env_["PATH"] = kStageTwo.substr(0, kStageTwo.find_last_of("\\/"));
  }

  void TearDown() override { remove_tree(top_); }

  // The application name in the case's form.
  std::string name() const {
    switch (GetParam().form) {
      case LongCase::kAbsolute:
        return library_;
      case LongCase::kRelative:
        return library_.substr(dir_.path().size() + 1);
      case LongCase::kLongForm:
        return "\\\\?\\" + library_;
    }
    return {};
  }

  RunResult run(const std::string& program, const char* arg0, const std::vector<std::string>& args) {
    RunOptions options;
    options.cwd = dir_.path();
    options.env = env_;
    return testing_support::run(program, arg0, args, options);
  }

  void expect_worked_example() const {
    const std::string data = kSourceDir + "\\tests\\windows\\data\\";
    EXPECT_EQ(read(library_ + "\\helptext.txt"), testing_support::read_file(data + "SHOP.helptext.txt"));
    EXPECT_EQ(testing_support::hex(undated(read(library_ + "\\helptext.dbf"))),
              testing_support::hex(undated(testing_support::read_file(data + "SHOP.helptext.dbf"))));
    EXPECT_EQ(list(library_), (std::vector<std::string>{"helptext.dbf", "helptext.txt"}));
    EXPECT_FALSE(exists(library_ + ".hl2"));
  }

  TempDir dir_;
  std::string top_;
  std::string library_;
  std::map<std::string, std::string> env_;
};

TEST_P(LongPath, BothStagesBuild) {
  const RunResult r = run(kStageOne, "tavrelh1", {name()});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  expect_worked_example();
}

TEST_P(LongPath, StageTwoAloneBuilds) {
  write(library_ + ".hl2", "1,1,1,5,10,8,39,0,27,27\r\n");
  write(library_ + "\\helptext.txt", std::string(27, 'x'));
  const RunResult r = run(kStageTwo, "tavrelh2", {name()});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(list(library_), (std::vector<std::string>{"helptext.dbf", "helptext.txt"}));
  EXPECT_FALSE(exists(library_ + ".hl2"));
}

TEST_P(LongPath, ToolBuildsAndChecks) {
  const RunResult built = run(kTool, "tavrelh", {"build", name()});
  EXPECT_EQ(built.status, 0) << built.err;
  expect_worked_example();
  const RunResult checked = run(kTool, "tavrelh", {"check", name()});
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  EXPECT_EQ(checked.out + checked.err, "");
  const RunResult source = run(kTool, "tavrelh", {"check", name() + ".hlp"});
  EXPECT_EQ(source.status, 0) << source.out << source.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, LongPath, ::testing::ValuesIn(kCases), testing_support::CaseName());

}  // namespace
