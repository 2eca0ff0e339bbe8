// Readable names for the cases of parameterised tests.
//
// A table of cases gets a name generator, so that a test reads "Cases/KeyBad.Refused/noKey"
// rather than ".../3" (or a byte dump of the case): pass one of these as the fourth argument of
// INSTANTIATE_TEST_SUITE_P.
//
//   INSTANTIATE_TEST_SUITE_P(Cases, KeyBad, ::testing::Values(...), sondrx::test::ByName{});
//   INSTANTIATE_TEST_SUITE_P(Qil, ParseTable, ::testing::ValuesIn(kParse),
//                            sondrx::test::ByField<&ParseCase::text>{});
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace sondrx::test {

// Letters and digits of text, each other run of characters one '_', at most `limit` characters
// (test names allow nothing else). Empty when text has no letter or digit.
std::string paramSlug(std::string_view text, std::size_t limit = 48);

// Cases that carry a unique `name`: the name itself.
struct ByName {
  template <class P>
  std::string operator()(const ::testing::TestParamInfo<P>& info) const {
    std::string s = paramSlug(info.param.name);
    return s.empty() ? "case" + std::to_string(info.index) : s;
  }
};

// Cases whose Field is unique but not a name (a file name): its letters and digits.
template <auto Field>
struct NamedBy {
  template <class P>
  std::string operator()(const ::testing::TestParamInfo<P>& info) const {
    std::string s = paramSlug(info.param.*Field);
    return s.empty() ? "case" + std::to_string(info.index) : s;
  }
};

// Cases keyed by a text that need not be unique (a script, a number as written): the case's
// index, then the text's letters and digits ("3_car_5").
template <auto Field>
struct ByField {
  template <class P>
  std::string operator()(const ::testing::TestParamInfo<P>& info) const {
    std::string s = paramSlug(info.param.*Field);
    return std::to_string(info.index) + (s.empty() ? "" : "_" + s);
  }
};

}  // namespace sondrx::test
