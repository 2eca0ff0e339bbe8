/*
 * Builds a fresh interpreter and a private copy of the demo design for a test, and removes both
 * the rows and the copy afterwards. The machine is reset before the built-ins are registered. The
 * process id in the folder name keeps test programs running side by side apart. Teardown clears
 * the model before it closes the designs its rows read.
 */
#include "support.h"

#include <unistd.h>

#include <algorithm>

#include "design/design.h"
#include "error/error.h"
#include "expr/builtins.h"
#include "exprui/model.h"
#include "general/pref.h"
#include "kit/resource.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/journal/journal.h"

namespace fs = std::filesystem;

namespace exprui_test {

void DemoDesign::SetUp() {
  kit::ResourceFile::setDirectory(SONDRX_BIN_DIR);
  QILresetMachine();
  QILregisterJournalBuiltins();
  gdmRegisterBuiltins();
  designRegisterBuiltins();
  exprDefineBuiltins();
  exprUIDefineBuiltins();
  dir = fs::temp_directory_path() / ("exprui_test_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy(fs::path(SONDRX_SOURCE_DIR) / "examples/demo", dir / "demo", fs::copy_options::recursive);
  // Drops messages left by the setup, so tests count only their own.
  messages();
}

void DemoDesign::TearDown() {
  exprUIModel().clearAll();
  designMgrCloseAll();
  fs::remove_all(dir);
  messages();
  QILcmdClearDisplayChanged();
}

QILobject* DemoDesign::eval(const std::string& text) {
  // An old error would otherwise be mistaken for this text's.
  QILclearError();
  return QILevalString(text);
}

void DemoDesign::openDemo() {
  ASSERT_EQ(eval("designOpen(\"" + (dir / "demo/amp.sp").string() + "\");"), QILt()) << QILerrorText();
}

std::vector<std::string> DemoDesign::messages() {
  std::vector<std::string> out;
  while (auto m = errPopMessage()) out.push_back(m->text);
  // The queue pops the newest message first.
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace exprui_test
