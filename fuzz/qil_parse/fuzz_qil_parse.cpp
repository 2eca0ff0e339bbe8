// Feeds bytes to the surface parser, the script loader and the list reader, and evaluates what
// they read with every control form live (foreach, while, do, prog, go, cond, eval, evalstring,
// load), under a budget of evaluations and of values made so that loops end. Any input must end
// in an error or a value: no crash, hang or unbounded memory.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "qil/qil.h"

namespace {

// load reads only the scripts of a scratch folder made here: plain names, no folders, so the
// fuzzer reaches the loader (and a load inside a load) without touching any other file.
std::filesystem::path gScripts;

const char* const kScripts[][2] = {
    {"inner", "i = 0; while (i < 3) { gc(); l = list(i, i); i = i + 1; } exit(); never = 1;\n"},
    {"loop", "foreach(v, list(1, 2, 3), gc(), load(\"inner\"));\n"},
    {"self", "load(\"self\");\n"},
};

QILobject* fuzzLoad(QILobject* a) {
  QILobject* v = QILcar(a);
  if (QILtypeOf(v) != QIL_STRING && QILtypeOf(v) != QIL_SYMBOL) return QILnil();
  std::string name = QILprintString(v);
  if (QILtypeOf(v) == QIL_STRING && name.size() >= 2) name = name.substr(1, name.size() - 2);
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return QILnil();
  std::ifstream in(gScripts / name, std::ios::binary);
  if (!in) return QILnil();
  QILloadStream(in);
  return QILt();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // never destroyed: the machine's ports still point at them when the process exits
  static std::ostringstream& sink = *new std::ostringstream;
  static std::istringstream& noInput = *new std::istringstream;
  static bool ready = [] {
    QILinitBuiltins();
    gScripts = std::filesystem::temp_directory_path() / ("qil-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(gScripts);
    for (const auto& s : kScripts) std::ofstream(gScripts / s[0]) << s[1];
    return true;
  }();
  (void)ready;
  QILresetMachine();
  QILsetConsole(&noInput, &sink);
  QILsetErrorStream(&sink);
  QILsetLogStream(&sink);
  // What would reach outside: files, the console, the process environment.
  for (const char* name : {"encrypt", "decrypt", "fileopen", "toplevel", "readc", "setQILdebugmode", "trace", "getenv",
                           "currentDir", "startScript", "finishScript"})
    QILdefBuiltin(
        name, [](QILobject*) -> QILobject* { return QILnil(); }, "", 0, 0, 0);
  QILdefBuiltin("load", fuzzLoad, "g", 1, 1, 1);
  // enough for every seed's forms to run, little enough that a loop without end stops soon
  QILsetBudget(3000, 20000);
  std::string text(reinterpret_cast<const char*>(data), size);
  QILparseString(text);
  {
    std::istringstream in(text);
    QILloadStream(in);
  }
  {
    // list syntax: each form read is evaluated too
    std::istringstream in(text);
    for (int i = 0; i < 64; ++i) {
      QILobject* f = QILreadList(&in);
      if (f == QILsymbolIntern("eof")) break;
      QILroot keep(f);
      QILeval(f);
    }
  }
  QILsetBudget(0, 0);
  QILgcCollect();
  sink.str("");
  return 0;
}
