// failures.cpp - the texts and reports of the failures of stage two: the one
// place where each of their texts is spelled, for stage two's prompts and
// for tavrelh build.
#include "stage2/failures.h"

#include "platform/file.h"

namespace stage2 {

namespace {

// The number that the import's fatal stop shows when there is no table.
constexpr int kInternalErrorImport = 16;

}  // namespace

const std::string_view kDiskFullText = "disk full";
const std::string_view kMultipleErrorsText = "multiple errors";
const std::string_view kSignalEndText = "ended by a signal";
const std::string_view kNotEnoughMemoryText = "Not enough memory";

std::string info_text(FailureClass cls) {
  switch (cls) {
    case FailureClass::kOpenError:
      return "open error";
    case FailureClass::kNoTable:
      return "database required";
    case FailureClass::kNumericOverflow:
      return "field numeric overflow";
    case FailureClass::kInternalError:
      return "internal error " + std::to_string(kInternalErrorImport);
    case FailureClass::kOutOfMemory:
      return "out of memory";
    case FailureClass::kReadError:
      return "read error";
  }
  return "";
}

std::string failure_words(FailureClass cls, const FailureReport& report, int dos_error) {
  std::string words = report.info.empty() ? info_text(cls) : report.info;
  if (cls == FailureClass::kOpenError) {
    // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on a
    // literal joined to a temporary string.
    words += ' ';
    words += report.subject.value_or("");
    words += " (";
    words += std::to_string(dos_error);
    words += ')';
  }
  return words;
}

std::string_view dos_error_words(int dos_error) {
  switch (dos_error) {
    case platform::kFileNotFound:
      return "file not found";
    case platform::kPathNotFound:
      return "path not found";
    case platform::kTooManyOpenFiles:
      return "too many open files";
    case platform::kAccessDenied:
      return "access denied";
    case platform::kSharingViolation:
      return "sharing violation";
    default:
      return "";
  }
}

std::string table_refusal_words(std::string_view file, TableRefusal why) {
  std::string words(file);
  switch (why) {
    case TableRefusal::kReadOnly:
      return words.append(" is read-only");
    case TableRefusal::kDirectory:
      return words.append(" is a directory");
    case TableRefusal::kAccessDenied:
      return words.append(" cannot be opened: ").append(dos_error_words(platform::kAccessDenied));
    case TableRefusal::kNotATable:
      return words.append(" is not a valid table");
  }
  return words;
}

FailureReport failure_report(FailureClass cls) {
  FailureReport report;
  report.info = info_text(cls);
  return report;
}

FailureReport open_error_report(std::string_view file) {
  FailureReport report = failure_report(FailureClass::kOpenError);
  report.model = "USE";
  report.subject = std::string(file);
  return report;
}

FailureReport read_error_report(std::string_view file) {
  FailureReport report = failure_report(FailureClass::kReadError);
  report.info += ' ';
  report.info += file;
  return report;
}

}  // namespace stage2
