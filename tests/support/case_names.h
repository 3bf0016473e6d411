// case_names.h - names for the cases of a parameterized test, so that ctest
// and the failure messages show what a case is about:
//   INSTANTIATE_TEST_SUITE_P(Keys, Decode, ValuesIn(kCases), testing_support::CaseName());
// names each case after its `name` field; a name in words ("EIO on any file
// call") becomes one test name ("EIOOnAnyFileCall").
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace testing_support {

// Letters and digits kept, every other byte dropped, and the letter after a
// dropped byte (and the first) in capitals.
std::string test_name(std::string_view words);

struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return test_name(info.param.name);
  }
};

}  // namespace testing_support
