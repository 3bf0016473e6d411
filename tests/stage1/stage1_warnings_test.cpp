// stage1_warnings_test.cpp - warnings about keys and windows that the help
// table cannot hold: a table of help sources with the warnings each gives,
// line by line, and outputs that stay byte for byte what they are without
// the warnings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_stream.h"
#include "stage1/compile.h"
#include "stage1/warnings.h"
#include "support/case_names.h"
#include "support/source_in_blocks.h"
#include "support/test_support.h"

namespace {

using testing_support::hex;

struct Compiled {
  std::string store;
  std::string index;
  std::string warnings;
};

Compiled compile_bytes(std::string_view hlp, std::size_t block_len, bool warn) {
  Compiled out;
  testing_support::SourceInBlocks source(hlp, block_len);
  platform::TextWriter store(&out.store);
  platform::TextWriter index(&out.index);
  stage1::RecordWarnings warnings("APP.hlp", [&out](std::string_view text) { out.warnings += text; });
  stage1::compile(source.reader(), store, index, warn ? &warnings : nullptr);
  EXPECT_TRUE(store.close());
  EXPECT_TRUE(index.close());
  return out;
}

struct Warning {
  long line;
  const char* reason;
};

struct Case {
  const char* name;
  std::string_view hlp;
  std::vector<Warning> warnings;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A record whose key and window the help table holds as they are.
#define GOOD "1,1,1 good\n5,10,4,30\nab\n\x01\n"

const Case kCases[] = {
    {"CleanSourceGivesNone",
     "* comment\r\n1,2,3\tCustomer number\r\n5,10,4,30\r\nType the customer\r\n\x01\r\n"
     "99,9999,999\r\n0,0,1,1\r\n\x01\r\n01,0001,001 leading zeros\r\n98,98,2,2\r\n\x01\r\n",
     {}},
    {"TwoNumbers",
     GOOD "1,2 k\n5,10,4,30\n\x01\n",
     {{5,
       "key '1,2' is not three numbers: the help table holds '1' in Viewset, '2' in Window, '5' in Field, "
       "and the window's top row in Field"}}},
    {"FourNumbers",
     "1,2,3,4\n5,10,4,30\n\x01\n",
     {{1,
       "key '1,2,3,4' is not three numbers: the help table holds '1' in Viewset, '2' in Window, '3' in Field, "
       "and the window's top row in LeftUpCol"}}},
    {"Letters",
     "HELP\n5,10,4,30\n\x01\n",
     {{1,
       "key 'HELP' is not three numbers: the help table holds 'HE' in Viewset, '5' in Window, '10' in Field, "
       "and the window's top row in Window"}}},
    {"DecimalPoint",
     "1.5,2,3\n5,10,4,30\n\x01\n",
     {{1, "key '1.5,2,3' is not three numbers: the help table holds '1.' in Viewset, '2' in Window, '3' in Field"}}},
    {"ViewsetOfThreeDigits",
     "100,1,1\n5,10,4,30\n\x01\n",
     {{1, "key '100,1,1' is not three numbers: the help table holds '10' in Viewset, '1' in Window, '1' in Field"}}},
    {"WindowOfFiveDigits",
     "1,12345,1\n5,10,4,30\n\x01\n",
     {{1,
       "key '1,12345,1' is not three numbers: the help table holds '1' in Viewset, '1234' in Window, '1' in Field"}}},
    {"FieldOfFourDigits",
     "1,1,1000\n5,10,4,30\n\x01\n",
     {{1, "key '1,1,1000' is not three numbers: the help table holds '1' in Viewset, '1' in Window, '100' in Field"}}},
    {"MinusSign",
     "-1,2,3\n5,10,4,30\n\x01\n",
     {{1, "key '-1,2,3' is not three numbers: the help table holds '-1' in Viewset, '2' in Window, '3' in Field"}}},
    {"EmptyNumber",
     "1,,3\n5,10,4,30\n\x01\n",
     {{1, "key '1,,3' is not three numbers: the help table holds '1' in Viewset, '' in Window, '3' in Field"}}},
    // The quote makes the help table read "1,2" as one value, cut to '1,':
    // the window's values stay in their columns.
    {"QuotedValue",
     "\"1,2\",3,4\n5,10,4,30\n\x01\n",
     {{1,
       "key '\"1,2\",3,4' is not three numbers: the help table holds '1,' in Viewset, '3' in Window, '4' in Field"}}},
    // The blank line is a key line with an empty key; the real key line
    // becomes the window line (1,1,2 and 30 kept) and the window line text.
    {"BlankLineBetweenRecords",
     GOOD "\n1,1,2\n6,10,4,30\nb\n\x01\n",
     {{5,
       "key '' is not three numbers: the help table holds '' in Viewset, '1' in Window, '1' in Field, "
       "and the window's top row in Window"}}},
    {"WindowReachesRow119",
     GOOD "1,1,2\n99,1,21,1\n\x01\n",
     {{6, "window bottom row 119 is not 0 to 99: RightDnRow holds '11'"}}},
    {"NegativeCorners",
     "1,1,1\n-1,-5,4,30\n\x01\n",
     {{2,
       "window top row -1 is not 0 to 99: LeftUpRow holds '-1'; "
       "window left column -5 is not 0 to 99: LeftUpCol holds '-5'"}}},
    {"NoRowsNoColumns",
     "1,1,1\n0,0,0,0\n\x01\n",
     {{2,
       "window bottom row -1 is not 0 to 99: RightDnRow holds '-1'; "
       "window right column -1 is not 0 to 99: RightDnCol holds '-1'"}}},
    // 50,50,50,50 fits; the next record keeps left column, rows and columns
    // and its top row 60 takes the bottom row to 109.
    {"KeptNumbersOverflow",
     "1,1,1\n50,50,50,50\n\x01\n1,1,2\n60\n\x01\n",
     {{5, "window bottom row 109 is not 0 to 99: RightDnRow holds '10'"}}},
    // The input ends right after the key line: the window check names the
    // key line, and the window numbers are those kept.
    {"EndRightAfterKeyLine",
     "1,1,1\n95,1,10,1\n\x01\n1,1,2\n",
     {{2, "window bottom row 104 is not 0 to 99: RightDnRow holds '10'"},
      {4, "window bottom row 104 is not 0 to 99: RightDnRow holds '10'"}}},
    // Both on one line, the key first; the key moves the corners one column
    // to the left.
    {"OnlyAKeyLine",
     "HELP",
     {{1,
       "key 'HELP' is not three numbers: the help table holds 'HE' in Viewset, '0' in Window, '0' in Field, "
       "and the window's top row in Window"},
      {1,
       "window bottom row -1 is not 0 to 99: LeftUpRow holds '-1'; "
       "window right column -1 is not 0 to 99: LeftUpCol holds '-1'"}}},
    // A carriage return inside the key ends the line for the help table;
    // control bytes and DEL are quoted in caret notation.
    {"CarriageReturnInKey",
     "1,2\r3\n5,10,4,30\n\x01\n",
     {{1,
       "key '1,2^M3' is not three numbers: the help table holds '1' in Viewset, '2' in Window, '' in Field, "
       "and the rest of the line in a record of its own"}}},
    {"ControlBytesInKey",
     "\x7f\x1b,2\x7f,3\n5,10,4,30\n\x01\n",
     {{1,
       "key '^?^[,2^?,3' is not three numbers: the help table holds '^?^[' in Viewset, '2^?' in Window, "
       "'3' in Field"}}},
    {"KeyAndWindowOfOneRecordInOrder",
     GOOD "1,2\n99,99,2,2\n\x01\n" GOOD,
     {{5,
       "key '1,2' is not three numbers: the help table holds '1' in Viewset, '2' in Window, '99' in Field, "
       "and the window's top row in Field"},
      {6,
       "window bottom row 100 is not 0 to 99: LeftUpCol holds '10'; "
       "window right column 100 is not 0 to 99: RightDnRow holds '10'"}}},
};

class WarningCase : public testing::TestWithParam<Case> {};

constexpr std::size_t kBlockLens[] = {SIZE_MAX, 1, 5, 16, 37};

TEST_P(WarningCase, GivesTheseWarningsAndTheSameOutputs) {
  const Case& c = GetParam();
  std::string expected;
  for (const Warning& w : c.warnings) {
    expected += "\nwarning: file 'APP.hlp' line " + std::to_string(w.line) + ": " + w.reason + "\n";
  }
  const Compiled plain = compile_bytes(c.hlp, SIZE_MAX, false);
  EXPECT_EQ(plain.warnings, "");
  for (const std::size_t block_len : kBlockLens) {
    SCOPED_TRACE("block " + std::to_string(block_len));
    const Compiled warned = compile_bytes(c.hlp, block_len, true);
    EXPECT_EQ(warned.warnings, expected) << hex(warned.warnings);
    EXPECT_EQ(warned.store, plain.store) << hex(warned.store);
    EXPECT_EQ(warned.index, plain.index) << hex(warned.index);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WarningCase, testing::ValuesIn(kCases), testing_support::CaseName());

}  // namespace
