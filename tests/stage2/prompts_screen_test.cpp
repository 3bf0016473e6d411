// prompts_screen_test.cpp - what the failure prompts leave on the in-memory
// screen: row 0 (and row 1 where text wraps) cell by cell, the cursor, the
// answer or the exit status, and the screen at every wait for a key.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/signals.h"
#include "stage2/prompts.h"
#include "support/console_memory.h"

namespace {

using platform::CursorPos;
using platform::Key;
using platform::KeyKind;
using stage2::Answer;
using stage2::FailureClass;
using stage2::FailureReport;
using stage2::ProgramExit;
using testing_support::char_key;
using testing_support::kind_key;
using testing_support::MemoryConsole;

constexpr char kUntouched = '#';  // what the screen holds before a test

// An 80-cell row of `base` with texts put at their columns.
std::string cells(std::initializer_list<std::pair<int, std::string_view>> texts, char base = ' ') {
  std::string row(80, base);
  for (const auto& [col, text] : texts) {
    row.replace(static_cast<std::size_t>(col), text.size(), text);
  }
  return row;
}

const std::string kBlank = cells({});
const std::string kKept = cells({}, kUntouched);

const std::string kOpenMessage = "Proc TAVRELH2 line 0, open error SHOP\\temporar.DBF (3)";
const std::string kRetryRow = cells({{0, kOpenMessage}, {65, "Retry? (Y/N)"}});

// A subject long enough that the message runs past column 79 onto row 1.
const std::string kLongSubject = "C:\\A-VERY-LONG-HELP-LIBRARY-DIRECTORY\\SUB-DIRECTORY\\temporar.DBF";
const std::string kLongMessage = "Proc TAVRELH2 line 0, open error " + kLongSubject + " (2)";
const std::string kLongRow0 = cells({{0, kLongMessage.substr(0, 80)}, {65, "Retry? (Y/N)"}});
const std::string kLongRow1 = cells({{0, kLongMessage.substr(80)}}, kUntouched);

// A subject that takes the message past column 65 but not past column 79.
const std::string kMidMessage = "Proc TAVRELH2 line 0, open error SHOP\\HELP\\LIBRARY\\temporar.DBF (3)";
const std::string kMidRow = cells({{0, kMidMessage}, {65, "Retry? (Y/N)"}});

struct Fixture : ::testing::Test {
  MemoryConsole console;
  int closings = 0;
  stage2::Prompts prompts{console};

  Fixture() { console.fill(kUntouched); }
  ~Fixture() override { platform::clear_termination(); }

  // The answer, or nullopt when the program ended (status in `status`).
  std::optional<Answer> dispatch(FailureClass cls, const FailureReport& report) {
    try {
      return prompts.report(cls, report);
    } catch (const stage2::QuitRequest&) {
      status = quit_step();
      return std::nullopt;
    }
  }
  // The quit step after an end: counts the closings.
  int quit_step() {
    return prompts.quit_step([this] {
      ++closings;
      return true;
    });
  }
  int status = -1;
};

// ---- Every outcome of a failure report ----

struct ScreenCase {
  const char* name;
  FailureClass cls;
  std::string subject;
  int dos_error;
  bool net_error;
  std::string model;
  std::vector<Key> ahead;        // typed before the failure
  std::vector<Key> on_wait;      // typed while the program waits
  std::optional<Answer> answer;  // nullopt: the program ends (status 1)
  std::string row0;
  std::string row1;
  CursorPos cursor;
  std::size_t waits;
  std::string row0_while_waiting;  // at the first wait, when there is one
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

const std::vector<ScreenCase>& screen_cases() {
  static const std::vector<ScreenCase> cases = {
      {"RetryLowerY",
       FailureClass::kOpenError,
       "SHOP\\temporar.DBF",
       3,
       false,
       "USE",
       {},
       {char_key('y')},
       Answer::kRepeat,
       kBlank,
       kKept,
       {0, 0},
       1,
       kRetryRow},
      {"RetryUpperY",
       FailureClass::kOpenError,
       "SHOP\\temporar.DBF",
       3,
       false,
       "USE",
       {},
       {char_key('Y')},
       Answer::kRepeat,
       kBlank,
       kKept,
       {0, 0},
       1,
       kRetryRow},
      {"RetryLowerN",
       FailureClass::kOpenError,
       "SHOP\\temporar.DBF",
       3,
       false,
       "USE",
       {},
       {char_key('n')},
       std::nullopt,
       kRetryRow,
       kKept,
       {0, 77},
       1,
       kRetryRow},
      {"RetryUpperN",
       FailureClass::kOpenError,
       "SHOP\\temporar.DBF",
       3,
       false,
       "USE",
       {},
       {char_key('N')},
       std::nullopt,
       kRetryRow,
       kKept,
       {0, 77},
       1,
       kRetryRow},
      {"RetryIgnoresOtherKeys",
       FailureClass::kOpenError,
       "SHOP\\temporar.DBF",
       3,
       false,
       "USE",
       {},
       {kind_key(KeyKind::kEnter), kind_key(KeyKind::kEsc), char_key('5'), char_key(' '), kind_key(KeyKind::kOther),
        kind_key(KeyKind::kCtrlC), char_key('t'), char_key('y')},
       Answer::kRepeat,
       kBlank,
       kKept,
       {0, 0},
       8,
       kRetryRow},
      {"RetryEndedInputAnswersN",
       FailureClass::kOpenError,
       "SHOP\\temporar.DBF",
       3,
       false,
       "USE",
       {},
       {},
       std::nullopt,
       kRetryRow,
       kKept,
       {0, 77},
       1,
       kRetryRow},
      {"TypeAheadYAnswersAtOnce",
       FailureClass::kOpenError,
       "SHOP\\temporar.DBF",
       3,
       false,
       "USE",
       {char_key('y')},
       {},
       Answer::kRepeat,
       kBlank,
       kKept,
       {0, 0},
       0,
       ""},
      {"TypeAheadAnswersInOrder",
       FailureClass::kOpenError,
       "SHOP\\temporar.DBF",
       3,
       false,
       "USE",
       {char_key('x'), char_key('n'), char_key('y')},
       {},
       std::nullopt,
       kRetryRow,
       kKept,
       {0, 77},
       0,
       ""},
      {"MessagePastColumn65",
       FailureClass::kOpenError,
       "SHOP\\HELP\\LIBRARY\\temporar.DBF",
       3,
       false,
       "USE",
       {},
       {char_key('n')},
       std::nullopt,
       kMidRow,
       kKept,
       {0, 77},
       1,
       kMidRow},
      {"MessagePastColumn79N",
       FailureClass::kOpenError,
       kLongSubject,
       2,
       false,
       "USE",
       {},
       {char_key('n')},
       std::nullopt,
       kLongRow0,
       kLongRow1,
       {0, 77},
       1,
       kLongRow0},
      {"MessagePastColumn79YKeepsRow1",
       FailureClass::kOpenError,
       kLongSubject,
       2,
       false,
       "USE",
       {},
       {char_key('y')},
       Answer::kRepeat,
       kBlank,
       kLongRow1,
       {0, 0},
       1,
       kLongRow0},
      {"AccessDeniedSkipsInSilence",
       FailureClass::kOpenError,
       "SHOP\\temporar.DBF",
       5,
       true,
       "USE",
       {char_key('n')},
       {},
       Answer::kSkip,
       kKept,
       kKept,
       {7, 3},
       0,
       ""},
      {"AccessDeniedWithoutUseAsks",
       FailureClass::kOpenError,
       "SHOP\\temporar.DBF",
       5,
       true,
       "",
       {},
       {char_key('y')},
       Answer::kRepeat,
       kBlank,
       kKept,
       {0, 0},
       1,
       cells({{0, "Proc TAVRELH2 line 0, open error SHOP\\temporar.DBF (5)"}, {65, "Retry? (Y/N)"}})},
      {"DatabaseRequired",
       FailureClass::kNoTable,
       "",
       0,
       false,
       "",
       {char_key('y')},
       {},
       std::nullopt,
       cells({{0, "Proc TAVRELH2 line 0, database required"}}),
       kKept,
       {0, 39},
       0,
       ""},
      {"NumericOverflow",
       FailureClass::kNumericOverflow,
       "",
       0,
       false,
       "",
       {},
       {},
       std::nullopt,
       cells({{0, "Proc TAVRELH2 line 0, field numeric overflow"}}),
       kKept,
       {0, 44},
       0,
       ""},
      {"InternalErrorAnyKeyEnds",
       FailureClass::kInternalError,
       "",
       0,
       false,
       "",
       {},
       {char_key('y')},
       std::nullopt,
       kBlank,
       kKept,
       {7, 3},
       1,
       cells({{0, "proc TAVRELH2, internal error 16"}, {61, "  Continue? "}})},
      {"OutOfMemory",
       FailureClass::kOutOfMemory,
       "",
       0,
       false,
       "",
       {},
       {kind_key(KeyKind::kEnter)},
       std::nullopt,
       kBlank,
       kKept,
       {7, 3},
       1,
       cells({{0, "proc TAVRELH2, out of memory"}, {61, "  Continue? "}})},
  };
  return cases;
}

struct ScreenOutcome : Fixture, ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ScreenOutcome, RowsCursorAndAnswer) {
  const ScreenCase& c = GetParam();
  console.move_to(7, 3);
  for (const Key& k : c.ahead) console.type_ahead({k});
  for (const Key& k : c.on_wait) console.on_wait({k});
  prompts.dos_error = c.dos_error;
  prompts.net_error = c.net_error;
  FailureReport report;
  report.model = c.model;
  if (!c.subject.empty()) report.subject = c.subject;

  const std::optional<Answer> answer = dispatch(c.cls, report);

  EXPECT_EQ(answer, c.answer);
  if (!c.answer) {
    EXPECT_EQ(status, 1);
    EXPECT_EQ(closings, 1);
  }
  EXPECT_EQ(console.row(0), c.row0);
  EXPECT_EQ(console.row(1), c.row1);
  EXPECT_EQ(console.cursor(), c.cursor);
  ASSERT_EQ(console.waits().size(), c.waits);
  for (const auto& wait : console.waits()) {
    // The prompt does not change while it waits through other keys.
    EXPECT_EQ(wait.row0, c.row0_while_waiting);
  }
}

INSTANTIATE_TEST_SUITE_P(Prompts, ScreenOutcome, ::testing::ValuesIn(screen_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Fixture, RetryWaitsWithTheCursorAfterTheQuestion) {
  console.on_wait({char_key('y')});
  prompts.dos_error = 3;
  FailureReport report;
  report.model = "USE";
  report.subject = "SHOP\\temporar.DBF";
  dispatch(FailureClass::kOpenError, report);
  ASSERT_EQ(console.waits().size(), 1u);
  EXPECT_EQ(console.waits()[0].cursor, (CursorPos{0, 77}));
}

TEST_F(Fixture, SilentSkipReadsNoKey) {
  console.type_ahead({char_key('n')});
  prompts.net_error = true;
  FailureReport report;
  report.model = "USE";
  EXPECT_EQ(dispatch(FailureClass::kOpenError, report), Answer::kSkip);
  EXPECT_EQ(console.waiting_keys().size(), 1u);
}

TEST_F(Fixture, TheFailureReportTakesItsOwnInfoAndLine) {
  FailureReport report;
  report.name = "APPEND";
  report.line = 12;
  report.info = "out of memory (vm)";
  console.on_wait({char_key('n')});
  dispatch(FailureClass::kOutOfMemory, report);
  ASSERT_EQ(console.waits().size(), 1u);
  EXPECT_EQ(console.waits()[0].row0, cells({{0, "proc APPEND line 12, out of memory (vm)"}, {61, "  Continue? "}}));
  EXPECT_EQ(console.waits()[0].cursor, (CursorPos{0, 73}));
}

TEST_F(Fixture, AfterRetryYTheNextLineEndGoesToRow1) {
  console.on_wait({char_key('y')});
  FailureReport report;
  report.model = "USE";
  ASSERT_EQ(dispatch(FailureClass::kOpenError, report), Answer::kRepeat);
  console.write("\r\nHelp file built");
  EXPECT_EQ(console.row(0), kBlank);
  EXPECT_EQ(console.row(1), cells({{0, "Help file built"}}, kUntouched));
}

// ---- The Continue prompt ----

struct ContinueCase {
  const char* name;
  Key key;
  bool yes;
};

void PrintTo(const ContinueCase& c, std::ostream* os) { *os << c.name; }

class ContinueAnswer : public Fixture, public ::testing::WithParamInterface<ContinueCase> {};

TEST_P(ContinueAnswer, BlanksRow0AndPutsTheCursorBack) {
  console.move_to(12, 40);
  console.on_wait({GetParam().key});
  EXPECT_EQ(prompts.continue_prompt("disk full"), GetParam().yes);
  EXPECT_EQ(console.row(0), kBlank);
  EXPECT_EQ(console.row(1), kKept);
  EXPECT_EQ(console.cursor(), (CursorPos{12, 40}));
  ASSERT_EQ(console.waits().size(), 1u);
  EXPECT_EQ(console.waits()[0].row0, cells({{0, "proc TAVRELH2, disk full"}, {61, "  Continue? "}}));
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, ContinueAnswer,
    ::testing::Values(ContinueCase{"UpperY", char_key('Y'), true}, ContinueCase{"LowerY", char_key('y'), true},
                      ContinueCase{"UpperT", char_key('T'), true}, ContinueCase{"LowerT", char_key('t'), true},
                      ContinueCase{"UpperN", char_key('N'), false}, ContinueCase{"LowerN", char_key('n'), false},
                      ContinueCase{"Enter", kind_key(KeyKind::kEnter), false},
                      ContinueCase{"Esc", kind_key(KeyKind::kEsc), false},
                      ContinueCase{"FunctionKey", kind_key(KeyKind::kOther), false},
                      ContinueCase{"Digit", char_key('1'), false},
                      ContinueCase{"AltC", kind_key(KeyKind::kAltC), false},
                      ContinueCase{"EndedInput", kind_key(KeyKind::kEnded), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Fixture, ContinuePromptCoversALongerRow0) {
  console.move_to(0, 0);
  console.write(std::string(80, 'x'));  // wraps to row 1, column 0
  console.on_wait({char_key('y')});
  prompts.continue_prompt("paused...");
  EXPECT_EQ(console.row(0), kBlank);
  EXPECT_EQ(console.cursor(), (CursorPos{1, 0}));
}

TEST_F(Fixture, DiskFullYesGoesOnNoEnds) {
  console.on_wait({char_key('t'), char_key('n')});
  prompts.disk_full();
  EXPECT_EQ(console.row(0), kBlank);
  EXPECT_EQ(closings, 0);
  EXPECT_THROW(prompts.disk_full(), stage2::QuitRequest);
  EXPECT_EQ(quit_step(), 1);
  EXPECT_EQ(closings, 1);
  EXPECT_EQ(console.waits().size(), 2u);
}

// ---- Alt-C and Ctrl-S ----

FailureReport open_report() {
  FailureReport report;
  report.model = "USE";
  report.subject = "SHOP\\temporar.DBF";
  return report;
}

const std::string kPauseRow = cells({{0, "proc TAVRELH2, paused..."}, {61, "  Continue? "}});

TEST_F(Fixture, PausePromptOverAWaitingRetryPrompt) {
  prompts.dos_error = 3;
  console.on_wait({kind_key(KeyKind::kAltC), char_key('y'), char_key('y')});
  EXPECT_EQ(dispatch(FailureClass::kOpenError, open_report()), Answer::kRepeat);
  const auto& waits = console.waits();
  ASSERT_EQ(waits.size(), 3u);
  EXPECT_EQ(waits[0].row0, kRetryRow);
  EXPECT_EQ(waits[1].row0, kPauseRow);
  // After yes row 0 is blank, and the Retry prompt still waits where it was.
  EXPECT_EQ(waits[2].row0, kBlank);
  EXPECT_EQ(waits[2].cursor, (CursorPos{0, 77}));
  EXPECT_EQ(console.cursor(), (CursorPos{0, 0}));
}

TEST_F(Fixture, PausePromptAnsweredNoEnds) {
  console.on_wait({kind_key(KeyKind::kAltC), char_key('n')});
  EXPECT_EQ(dispatch(FailureClass::kOpenError, open_report()), std::nullopt);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(console.row(0), kBlank);
  EXPECT_EQ(console.cursor(), (CursorPos{0, 77}));
}

TEST_F(Fixture, AltCDropsTheKeysTypedAheadOfIt) {
  console.type_ahead({char_key('n'), kind_key(KeyKind::kAltC), char_key('y')});
  console.on_wait({char_key('y')});
  // n is dropped, y answers the pause prompt, the Retry prompt then waits.
  EXPECT_EQ(dispatch(FailureClass::kOpenError, open_report()), Answer::kRepeat);
  EXPECT_EQ(console.waits().size(), 1u);
}

TEST_F(Fixture, CheckKeysLeavesOtherTypeAheadAlone) {
  console.type_ahead({char_key('a'), char_key('b')});
  prompts.check_keys();
  EXPECT_EQ(console.waiting_keys().size(), 2u);
  EXPECT_TRUE(console.waits().empty());
}

TEST_F(Fixture, CheckKeysPausesAndKeepsTheKeysAfterAltC) {
  console.type_ahead({char_key('a'), char_key('b'), kind_key(KeyKind::kAltC), char_key('y'), char_key('q')});
  console.move_to(3, 3);
  prompts.check_keys();
  ASSERT_EQ(console.waiting_keys().size(), 1u);
  EXPECT_TRUE(console.waiting_keys().front().is('q'));
  EXPECT_EQ(console.cursor(), (CursorPos{3, 3}));
  EXPECT_EQ(console.row(0), kBlank);
}

TEST_F(Fixture, CtrlSHoldsUntilTheNextKeyAndDropsIt) {
  console.type_ahead({char_key('a'), kind_key(KeyKind::kCtrlS)});
  console.on_wait({char_key('n')});
  prompts.check_keys();
  EXPECT_EQ(console.waits().size(), 1u);
  EXPECT_EQ(console.keys_left(), 0u);
  EXPECT_TRUE(console.waiting_keys().empty());
  EXPECT_EQ(console.row(0), kKept);  // nothing shown
}

TEST_F(Fixture, CtrlSThenAltCBringsThePausePrompt) {
  console.type_ahead({kind_key(KeyKind::kCtrlS)});
  console.on_wait({kind_key(KeyKind::kAltC), char_key('n')});
  EXPECT_THROW(prompts.check_keys(), stage2::QuitRequest);
  ASSERT_EQ(console.waits().size(), 2u);
  EXPECT_EQ(console.waits()[1].row0, kPauseRow);
}

TEST_F(Fixture, CtrlSAtTheRetryPromptDropsTheNextKey) {
  console.on_wait({kind_key(KeyKind::kCtrlS), char_key('n'), char_key('y')});
  EXPECT_EQ(dispatch(FailureClass::kOpenError, open_report()), Answer::kRepeat);
}

// ---- Signals ----

TEST_F(Fixture, SignalWhileTheRetryPromptWaitsEndsThroughTheQuitStep) {
  console.on_wait({kind_key(KeyKind::kSignal)});
  prompts.finished = true;
  EXPECT_EQ(dispatch(FailureClass::kOpenError, open_report()), std::nullopt);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(closings, 1);
}

TEST_F(Fixture, CheckSignalsEndsWithStatus1EvenAfterTheClosingMessage) {
  prompts.check_signals();  // nothing yet
  platform::request_termination();
  prompts.finished = true;
  try {
    prompts.check_signals();
    FAIL() << "check_signals returned";
  } catch (const stage2::QuitRequest&) {
    EXPECT_EQ(quit_step(), 1);
  }
  EXPECT_EQ(closings, 1);
}

// ---- Failure while a failure is handled ----

// A console on which a failure is reported while the Retry prompt waits.
class ReportingConsole : public MemoryConsole {
 public:
  stage2::Prompts* prompts = nullptr;

 protected:
  Key wait_key() override {
    if (prompts != nullptr) {
      stage2::Prompts* p = std::exchange(prompts, nullptr);
      p->report(FailureClass::kOutOfMemory, {});
    }
    return MemoryConsole::wait_key();
  }
};

TEST(MultipleErrors, AFailureInsideAHandlerIsAFatalStop) {
  ReportingConsole console;
  int closings = 0;
  stage2::Prompts prompts(console);
  console.prompts = &prompts;
  console.on_wait({char_key('y')});
  try {
    prompts.report(FailureClass::kOpenError, open_report());
    FAIL() << "report returned";
  } catch (const stage2::QuitRequest&) {
    EXPECT_EQ(prompts.quit_step([&] { return ++closings, true; }), 1);
  }
  ASSERT_EQ(console.waits().size(), 1u);
  EXPECT_EQ(console.waits()[0].row0, cells({{0, "proc TAVRELH2, multiple errors"}, {61, "  Continue? "}}));
  EXPECT_EQ(console.row(0), kBlank);
  EXPECT_EQ(closings, 1);
}

// ---- Start-up memory check ----

TEST(StartupMemory, NotEnoughMemoryAtTheCursorThenStatus1) {
  MemoryConsole console;
  console.move_to(3, 5);
  try {
    stage2::startup_memory_check(console, [] { return false; });
    FAIL() << "returned";
  } catch (const ProgramExit& end) {
    EXPECT_EQ(end.status, 1);
  }
  EXPECT_EQ(console.row(3), cells({{5, "Not enough memory"}}));
  EXPECT_EQ(console.cursor(), (CursorPos{4, 0}));
}

TEST(StartupMemory, EnoughMemoryShowsNothing) {
  MemoryConsole console;
  EXPECT_NO_THROW(stage2::startup_memory_check(console));
  EXPECT_EQ(console.row(0), kBlank);
  EXPECT_EQ(console.cursor(), (CursorPos{0, 0}));
}

}  // namespace
