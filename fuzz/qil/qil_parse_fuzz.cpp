// Feeds bytes to the surface parser, the script loader and the list reader. Any input must end
// in an error or a value: no crash, hang or unbounded memory.
#include <sstream>

#include "qil/qil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::ostringstream sink;
  static std::istringstream noInput;
  static bool ready = [] {
    QILinitBuiltins();
    return true;
  }();
  (void)ready;
  QILresetMachine();
  QILsetConsole(&noInput, &sink);
  QILsetErrorStream(&sink);
  QILsetLogStream(&sink);
  // the fuzzer must not touch the file system or loop for ever through the scripts it runs
  for (const char* name : {"load", "encrypt", "decrypt", "fileopen", "while", "toplevel", "readc", "do", "prog",
                           "foreach", "go", "evalstring", "eval", "setQILdebugmode", "trace", "getenv", "currentDir"})
    QILdefBuiltin(
        name, [](QILobject*) -> QILobject* { return QILnil(); }, "", 0, 0, 0);
  std::string text(reinterpret_cast<const char*>(data), size);
  QILparseString(text);
  {
    std::istringstream in(text);
    QILloadStream(in);
  }
  {
    std::istringstream in(text);
    for (int i = 0; i < 64; ++i)
      if (QILreadList(&in) == QILsymbolIntern("eof")) break;
  }
  QILgcCollect();
  sink.str("");
  return 0;
}
