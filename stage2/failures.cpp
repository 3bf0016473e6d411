// failures.cpp - the texts and reports of the failure classes of stage two:
// the one place where each INFO text is spelled.
#include "stage2/failures.h"

namespace stage2 {

namespace {

// The number that the import's fatal stop shows when there is no table.
constexpr int kInternalErrorImport = 16;

}  // namespace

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
