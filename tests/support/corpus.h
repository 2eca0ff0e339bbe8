// The real result files written by other tools, kept beside the checkout (../shared/corpus,
// or the folder $SONDRX_CORPUS_DIR names). Tests that read them skip where they are absent:
//
//   TEST(VcdCorpus, Opens) {
//     SONDRX_NEED_CORPUS("vcd");
//     open(sondrx::test::corpusPath("vcd/alu.vcd"));
//   }
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace sondrx::test {

std::string corpusDir();
// corpusDir() + "/" + relative (the folder itself for "").
std::string corpusPath(std::string_view relative);
// The folder or file exists.
bool corpusHas(std::string_view relative = {});

}  // namespace sondrx::test

#define SONDRX_NEED_CORPUS(relative) \
  if (!sondrx::test::corpusHas(relative)) GTEST_SKIP() << "no corpus at " << sondrx::test::corpusPath(relative)
