// The interpreter on the console: runs the QIL scripts named on the command line in order, or
// reads from standard input: line by line with a prompt at a terminal, as one script
// otherwise. Every outermost evaluation goes to the script log "QIL.log".
#include "qil/console/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "qil/journal/journal.h"
#include "qil/qil.h"

namespace {

const QILconsoleHooks* gHooks = nullptr;

bool isParseError(const char* text) { return text && std::string_view(text).starts_with("QIL: Parsing error"); }

// A syntax error means nothing of the script ran. Other texts left in the current error text
// are not failures of the script (defun leaves its note there).
bool reportErrors(const std::string& where) {
  const char* text = QILerrorText();
  if (!isParseError(text)) return true;
  std::cerr << gHooks->program << ": " << where << ": " << text << '\n';
  return false;
}

bool runStream(std::istream& in, const std::string& where) {
  QILclearError();
  QILloadStream(in);
  std::cout.flush();
  return reportErrors(where);
}

bool runFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << gHooks->program << ": cannot open " << path << ": " << std::strerror(errno) << '\n';
    return false;
  }
  return runStream(in, path);
}

// Depth of open (), {} and string quotes: a statement typed over several lines runs when
// they balance.
int openDepth(std::string_view text, bool& inString) {
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      break;
    } else if (c == '(' || c == '{') {
      ++depth;
    } else if (c == ')' || c == '}') {
      --depth;
    }
  }
  return depth;
}

void interactive() {
  std::string pending, line;
  int depth = 0;
  for (;;) {
    std::cout << (pending.empty() ? "QIL> " : "...> ") << std::flush;
    if (!std::getline(std::cin, line)) break;
    bool inString = false;
    depth += openDepth(line, inString);
    if (!pending.empty()) pending += '\n';
    pending += line;
    if (depth > 0 || inString) continue;
    depth = 0;
    QILclearError();
    QILobject* v = QILevalString(pending);
    pending.clear();
    if (const char* e = QILerrorText()) std::cout << e << '\n';
    if (v) std::cout << QILprintString(v) << '\n';
    if (v == QILexitValue()) break;
  }
  std::cout << '\n';
}

}  // namespace

int QILconsoleMain(int argc, char** argv, const QILconsoleHooks& hooks) {
  gHooks = &hooks;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "-h" || a == "--help") {
      std::cout << "usage: " << hooks.program << " [script.qil ...] [-]\n";
      return 0;
    }
  }

  // The script log: every outermost text and its printed result, flushed per entry. It is
  // truncated without following a symbolic link, so a link of that name planted in the folder
  // cannot have the log overwrite the file it names; then there is no log.
  std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> logBuf;
  std::ostream log(nullptr);
  const int logFd = ::open("QIL.log", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (logFd < 0) {
    const int err = errno;
    std::cerr << hooks.program << ": "
              << (err == ELOOP ? std::string("QIL.log is a symbolic link: no script log is kept")
                               : "cannot open QIL.log for writing: " + std::string(std::strerror(err)))
              << '\n';
  } else {
    logBuf = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(logFd, std::ios::out);
    log.rdbuf(logBuf.get());
  }

  QILinitBuiltins();
  QILregisterJournalBuiltins();
  if (hooks.registerBuiltins) hooks.registerBuiltins();
  if (logBuf) QILsetLogStream(&log);
  QILsetOutputStream(&std::cout);

  bool ok = true;
  if (argc < 2) {
    if (isatty(STDIN_FILENO))
      interactive();
    else
      ok = runStream(std::cin, "standard input");
  } else {
    for (int i = 1; i < argc; ++i) {
      const std::string path = argv[i];
      ok = (path == "-" ? runStream(std::cin, "standard input") : runFile(path)) && ok;
      if (hooks.afterScript) hooks.afterScript();
    }
  }
  std::cout.flush();
  if (hooks.shutdown) hooks.shutdown();
  QILsetLogStream(nullptr);
  QILrecordingFinish();  // a recording left on is completed, not lost
  QILclearError();
  gHooks = nullptr;
  return ok ? 0 : 1;
}
