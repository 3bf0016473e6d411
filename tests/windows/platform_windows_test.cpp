// platform_windows_test.cpp - the pieces of the Windows faces that the end-to-
// end tests reach only in part: the DOS codes of Win32 errors, the directory
// of a native path, the command-line quoting (checked against the C
// runtime's own splitting in a child), the exact-name environment, share
// modes and the read-only attribute, and the keys of console input events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/replace_file.h"
#include "platform/syscalls.h"
#include "platform/windows/command_line.h"
#include "platform/windows/console_keys.h"
#include "platform/windows/long_path.h"
#include "platform/windows/win32.h"
#include "support/test_support.h"

namespace {

struct CodeCase {
  DWORD error;
  int dos;
};

// Codes that DOS already had keep their number, such as 32 for a sharing violation. Later ones
// fold into the nearest old one: a bad or overlong name becomes 3, path not found, and a corrupt
// file becomes 5, access denied.
TEST(DosCode, DosCodesStayAndLaterOnesAreMapped) {
  const CodeCase cases[] = {
      {ERROR_FILE_NOT_FOUND, 2},       {ERROR_PATH_NOT_FOUND, 3},  {ERROR_TOO_MANY_OPEN_FILES, 4},
      {ERROR_ACCESS_DENIED, 5},        {ERROR_INVALID_DRIVE, 15},  {ERROR_NOT_READY, 21},
      {ERROR_SHARING_VIOLATION, 32},   {ERROR_LOCK_VIOLATION, 33}, {ERROR_INVALID_NAME, 3},
      {ERROR_FILENAME_EXCED_RANGE, 3}, {ERROR_DIRECTORY, 3},       {ERROR_FILE_CORRUPT, 5},
      {ERROR_CANT_ACCESS_FILE, 5},
  };
  for (const CodeCase& c : cases) EXPECT_EQ(platform::dos_code(c.error), c.dos) << c.error;
}

// The path is cut at its last separator and only that one goes, so a doubled backslash leaves one
// behind. A root keeps its backslash, since D: alone means the current directory of that drive and
// not its top.
TEST(HostDir, OfNativePaths) {
  EXPECT_EQ(platform::host_dir("helptext.txt"), ".");
  EXPECT_EQ(platform::host_dir("SHOP\\helptext.txt"), "SHOP");
  EXPECT_EQ(platform::host_dir("SHOP/helptext.txt"), "SHOP");
  EXPECT_EQ(platform::host_dir("D:\\HELP\\\\helptext.txt"), "D:\\HELP\\");
  EXPECT_EQ(platform::host_dir("\\helptext.txt"), "\\");
  EXPECT_EQ(platform::host_dir("D:\\helptext.txt"), "D:\\");
  EXPECT_EQ(platform::host_dir("D:helptext.txt"), "D:");
}

TEST(Paths, AreTheSystemsOwn) { EXPECT_EQ(platform::resolve("D:\\HELP\\\\x/Y"), "D:\\HELP\\\\x/Y"); }

// Arguments through a command line and the child's C runtime: the stand-in
// stage two writes its argv back.
TEST(QuotedArgument, ComesBackAsItWas) {
  const std::vector<std::string> args = {"SHOP",  "MY APP",    "",       "a\"b",  "tab\there",
                                         "end\\", "D:\\dir\\", "x\\\"y", " lead", "two  blanks"};
  testing_support::TempDir dir;
  testing_support::RunOptions options;
  options.env = testing_support::current_env();
  (*options.env)["FAKE_TAVRELH2_RECORD"] = dir.at("record.txt");
  char full[MAX_PATH];
  GetFullPathNameA(FAKE_TAVRELH2_PATH, sizeof full, full, nullptr);
  const testing_support::RunResult r = testing_support::run(full, "fake", args, options);
  ASSERT_EQ(r.status, 0);
  std::string expected = "argv fake\n";
  for (const std::string& arg : args) expected += "argv " + arg + "\n";
  const std::string record = dir.read("record.txt");
  EXPECT_EQ(record.substr(0, record.find("cwd ")), expected);
}

// Windows itself finds a variable under any case of its name, so env_value has to compare the
// stored name. Only the spelling used to set it may give the value.
TEST(EnvValue, TakesOnlyTheExactName) {
  ASSERT_TRUE(SetEnvironmentVariableA("tavrel_Exact_Name", "value"));
  EXPECT_EQ(platform::env_value("tavrel_Exact_Name"), "value");
  EXPECT_EQ(platform::env_value("TAVREL_EXACT_NAME"), std::nullopt);
  EXPECT_EQ(platform::env_value("tavrel_exact_name"), std::nullopt);
  // A variable set to nothing is still set: the answer is an empty string, not nullopt.
  ASSERT_TRUE(SetEnvironmentVariableA("tavrel_Exact_Name", ""));
  EXPECT_EQ(platform::env_value("tavrel_Exact_Name"), "");
  // A null value removes the variable, so that it doesn't reach later tests in this process.
  SetEnvironmentVariableA("tavrel_Exact_Name", nullptr);
  EXPECT_EQ(platform::env_value("tavrel_Exact_Name"), std::nullopt);
}

TEST(OpenFile, ReadOnlyHeldAndMissing) {
  testing_support::TempDir dir;
  dir.write("ro.dbf", "x");
  ASSERT_TRUE(SetFileAttributesA(dir.at("ro.dbf").c_str(), FILE_ATTRIBUTE_READONLY));
  // The read-only attribute refuses writing and creating anew with 5, while the plain read below
  // still succeeds.
  EXPECT_EQ(platform::open_file(dir.at("ro.dbf"), platform::OpenMode::kReadWriteExclusive).dos_error, 5);
  EXPECT_EQ(platform::open_file(dir.at("ro.dbf"), platform::OpenMode::kCreateExclusive).dos_error, 5);
  EXPECT_EQ(platform::open_file(dir.at("ro.dbf"), platform::OpenMode::kRead).dos_error, 0);

  // The result is kept in a variable so that the file is still open when the second open is tried.
  // It is declared after dir and so goes first, before the directory is removed.
  platform::OpenResult held = platform::open_file(dir.at("held.dbf"), platform::OpenMode::kCreateExclusive);
  ASSERT_EQ(held.dos_error, 0);
  // Another open of a file held for exclusive use: even reading it is refused.
  const HANDLE other = CreateFileA(dir.at("held.dbf").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

  // A missing file gives 2 but a missing directory on the way gives 3, even when the file was to
  // be created.
  EXPECT_EQ(platform::open_file(dir.at("none.dbf"), platform::OpenMode::kRead).dos_error, 2);
  EXPECT_EQ(platform::open_file(dir.at("none\\x.dbf"), platform::OpenMode::kCreateExclusive).dos_error, 3);
  // A directory opened as a file is answered with access denied, not with path not found.
  EXPECT_EQ(platform::open_file(dir.path(), platform::OpenMode::kReadWriteExclusive).dos_error, 5);
}

// Short paths go to the wide calls as they are; a full path of 248
// characters or more goes in the long form, drive and UNC alike; long and
// device forms stay.
TEST(WidePath, LongFormPastTheClassicLimit) {
  const std::string deep(240, 'd');
  const std::wstring wide_deep(deep.begin(), deep.end());
  struct Case {
    std::string path;
    std::wstring wide;
  };
  const Case cases[] = {
      {"SHOP\\helptext.txt", L"SHOP\\helptext.txt"},
      {"D:/HELP\\\\x", L"D:/HELP\\\\x"},
      {"NUL", L"NUL"},
      {"D:\\" + deep + "\\SHOP", L"\\\\?\\D:\\" + wide_deep + L"\\SHOP"},
      {"D:/" + deep + "//SHOP\\.\\x", L"\\\\?\\D:\\" + wide_deep + L"\\SHOP\\x"},
      {"\\\\server\\share\\" + deep, L"\\\\?\\UNC\\server\\share\\" + wide_deep},
      {"\\\\?\\D:\\" + deep, L"\\\\?\\D:\\" + wide_deep},
      {"\\\\.\\pipe\\" + deep, L"\\\\.\\pipe\\" + wide_deep},
  };
  for (const Case& c : cases) EXPECT_TRUE(platform::wide_path(c.path) == c.wide) << c.path;
  // A relative path is long by its full path.
  char cwd[MAX_PATH];
  const DWORD len = GetCurrentDirectoryA(sizeof cwd, cwd);
  ASSERT_TRUE(len > 0 && len < 200);
  const std::string relative(250 - len, 'r');
  EXPECT_TRUE(platform::wide_path(relative).substr(0, 4) == L"\\\\?\\");
  EXPECT_TRUE(platform::wide_path(relative.substr(0, 200 - len)) == std::wstring(200 - len, L'r'));
}

TEST(SpecialFile, DevicesAreAndFilesAreNot) {
  testing_support::TempDir dir;
  dir.write("file.txt", "x");
  // NUL is a device in any case and without a path. A directory or a missing name is not special.
  EXPECT_TRUE(platform::is_special_file("NUL"));
  EXPECT_TRUE(platform::is_special_file("nul"));
  EXPECT_FALSE(platform::is_special_file(dir.at("file.txt")));
  EXPECT_FALSE(platform::is_special_file(dir.path()));
  EXPECT_FALSE(platform::is_special_file(dir.at("missing.txt")));
}

// Faults injected through the Win32 call table: a replacement whose write
// or whose move into place fails leaves the target as it was and no
// temporary beside it.
BOOL WINAPI failed_write(HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED) {
  *written = 0;
  // Sets the error that a real full disk would leave, since the caller learns the reason from
  // GetLastError.
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}

// Has the signature of MoveFileExA, so that it can take that function's place in the call table.
BOOL WINAPI failed_move(LPCSTR, LPCSTR, DWORD) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

TEST(ReplacementFile, AFailedWriteOrMoveKeepsTheTarget) {
  for (const bool fail_move : {false, true}) {
    SCOPED_TRACE(fail_move ? "move fails" : "write fails");
    testing_support::TempDir dir;
    dir.write("out.txt", "previous");
    {
      // The inner block destroys the replacement before the directory is looked at, so the checks
      // below also cover the temporary's removal.
      platform::ReplacementResult created = platform::ReplacementFile::create(dir.at("out.txt"));
      ASSERT_NE(created.file, nullptr);
      created.file->writer().write_line_text("new");
      if (fail_move) {
        // Writing is still real here, so finish() succeeds and the failure comes only from
        // commit(), which moves the file into place.
        platform::syscalls().move_file_ex = failed_move;
        EXPECT_TRUE(created.file->finish());
        EXPECT_FALSE(created.file->commit());
      } else {
        // The fault is set after the line was handed to the writer, and finish() must still report
        // it: that is where the text has to have reached the disk.
        platform::syscalls().write_file = failed_write;
        EXPECT_FALSE(created.file->finish());
      }
      // The call table is shared by the whole process. The real calls are put back before the
      // replacement is destroyed, and before the next round or test uses them.
      platform::syscalls() = platform::real_syscalls();
    }
    EXPECT_EQ(dir.read("out.txt"), "previous");
    // The target must be the only file left; a temporary beside it would make the list longer.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"out.txt"});
  }
}

// Builds a single key event; the fields not set here stay zero.
KEY_EVENT_RECORD key_event(bool down, WORD vk, char ch, DWORD state = 0) {
  KEY_EVENT_RECORD event{};
  event.bKeyDown = down;
  event.wRepeatCount = 1;
  event.wVirtualKeyCode = vk;
  event.uChar.AsciiChar = ch;
  event.dwControlKeyState = state;
  return event;
}

// For an event that is no key, kind and ch are fillers and are not compared.
struct KeyCase {
  const char* name;
  KEY_EVENT_RECORD event;
  bool is_key;
  platform::KeyKind kind;
  char ch;
};

TEST(ConsoleKeys, FromKeyEvents) {
  using platform::KeyKind;
  // AltGr arrives as right Alt with left Ctrl, so a printable character with both is a plain
  // character. Alt-C carries no character and is known by its virtual key; its ch is a small c
  // with Shift too. A character typed as Alt and a number comes with the release of Alt, the one
  // key-up event here that counts; the digits themselves give nothing.
  const KeyCase cases[] = {
      {"y", key_event(true, 'Y', 'y'), true, KeyKind::kChar, 'y'},
      {"N with Shift", key_event(true, 'N', 'N', SHIFT_PRESSED), true, KeyKind::kChar, 'N'},
      {"Enter", key_event(true, VK_RETURN, '\r'), true, KeyKind::kEnter, '\r'},
      {"Esc", key_event(true, VK_ESCAPE, 27), true, KeyKind::kEsc, 27},
      {"Alt-C", key_event(true, 'C', 0, LEFT_ALT_PRESSED), true, KeyKind::kAltC, 'c'},
      {"Alt-C with Shift", key_event(true, 'C', 0, RIGHT_ALT_PRESSED | SHIFT_PRESSED), true, KeyKind::kAltC, 'c'},
      {"Alt-X", key_event(true, 'X', 0, LEFT_ALT_PRESSED), true, KeyKind::kOther, 0},
      {"Ctrl-C", key_event(true, 'C', 3, LEFT_CTRL_PRESSED), true, KeyKind::kCtrlC, 3},
      {"Ctrl-S", key_event(true, 'S', 19, RIGHT_CTRL_PRESSED), true, KeyKind::kCtrlS, 19},
      {"AltGr character", key_event(true, 'Q', '@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED), true, KeyKind::kChar, '@'},
      {"F1", key_event(true, VK_F1, 0), true, KeyKind::kOther, 0},
      {"cursor up", key_event(true, VK_UP, 0, ENHANCED_KEY), true, KeyKind::kOther, 0},
      {"key up", key_event(false, 'Y', 'y'), false, KeyKind::kChar, 0},
      {"Shift alone", key_event(true, VK_SHIFT, 0, SHIFT_PRESSED), false, KeyKind::kChar, 0},
      {"Ctrl alone", key_event(true, VK_CONTROL, 0, LEFT_CTRL_PRESSED), false, KeyKind::kChar, 0},
      {"Ctrl-Break", key_event(true, VK_CANCEL, 3, LEFT_CTRL_PRESSED), false, KeyKind::kChar, 0},
      {"Alt with a keypad digit", key_event(true, VK_NUMPAD6, 0, LEFT_ALT_PRESSED), false, KeyKind::kChar, 0},
      {"the character of Alt and its number", key_event(false, VK_MENU, 'A'), true, KeyKind::kChar, 'A'},
  };
  for (const KeyCase& c : cases) {
    const std::optional<platform::Key> key = platform::key_of(c.event);
    // A mismatch here ends the test, since the checks below read the key.
    ASSERT_EQ(key.has_value(), c.is_key) << c.name;
    if (!key) continue;
    EXPECT_EQ(key->kind, c.kind) << c.name;
    EXPECT_EQ(key->ch, c.ch) << c.name;
  }
}

}  // namespace
