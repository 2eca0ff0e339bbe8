// The interpreter with the data manager, expressions and the builder's built-ins, on a copy of
// the demo design (A0 transient with v(out and v(in, A1 AC, A2 DC).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qil/qil.h"

namespace exprui_test {

class DemoDesign : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  QILobject* eval(const std::string& text);
  void openDemo();
  // Every queued message, oldest first; the queue is emptied.
  static std::vector<std::string> messages();

  std::filesystem::path dir;
};

}  // namespace exprui_test
