// Macro files on any bytes: read as data, each record's head checked and templated, the records
// defined (a definition makes a function, it runs nothing), and the text rules of the builder
// run over every line.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "exprui/macros.h"
#include "exprui/text.h"
#include "fuzzfile.h"
#include "qil/journal/journal.h"
#include "qil/qil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    QILinitBuiltins();
    QILregisterJournalBuiltins();
    QILsetErrorStream(nullptr);
    QILsetOutputStream(nullptr);
    return true;
  }();
  (void)started;
  FuzzFile file(data, size);
  if (!file.ok()) return 0;
  ExprMacroFileRead r = exprReadMacroFile(file.path());
  ExprMacroTable table;
  int n = 0;
  for (const ExprMacro& m : r.records) {
    if (++n > 16) break;
    exprCheckMacroHead(m.head);
    exprMacroTemplate(m.head);
    table.defineNew(m.head, m.body, m.notes);
  }
  PlanStringWriter w;
  table.writePlan("exprLoadMacro", w);
  std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
  std::string line, text;
  for (int i = 0; i < 64 && std::getline(lines, line); ++i) {
    ExprInsertion ins = exprInsertText(text, line);
    if (ins.ok && ins.text.size() < 4096) text = ins.text;
    exprFirstEmptyArgument(line);
    exprRewriteDesignRefs(line, [](int k) -> std::optional<int> { return k + 1; });
    exprCheckResultName(line);
  }
  QILgcCollect();
  return 0;
}
