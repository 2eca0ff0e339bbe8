// A fresh interpreter per test with captured console, error stream and log.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "qil/qil.h"

class QilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QILresetMachine();
    QILsetConsole(&in, &out);
    QILsetErrorStream(&err);
    QILsetLogStream(&log);
    QILclearError();
  }
  void TearDown() override { QILresetMachine(); }

  // Evaluates a text; the printed result, or "<none>" when there is no value.
  std::string run(const std::string& text) {
    QILobject* v = QILevalString(text);
    return v ? QILprintString(v) : "<none>";
  }
  // Reads and evaluates list-syntax forms; the printed value of the last one.
  std::string lisp(const std::string& text) {
    std::istringstream src(text);
    std::string last = "<none>";
    for (;;) {
      QILobject* f = QILreadList(&src);
      if (f == QILsymbolIntern("eof")) break;
      QILroot keep(f);
      last = QILprintString(QILeval(f));
    }
    return last;
  }
  std::string error() const {
    const char* e = QILerrorText();
    return e ? e : "";
  }
  std::string takeOut() {
    std::string s = out.str();
    out.str("");
    return s;
  }
  std::string takeErr() {
    std::string s = err.str();
    err.str("");
    return s;
  }

  std::istringstream in;
  std::ostringstream out, err, log;
};
