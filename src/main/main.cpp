// sondrx: until the application's own start-up exists, the QIL console with every
// subsystem's built-ins registered. Runs the scripts named on the command line in order, or
// standard input; every outermost evaluation goes to the script log "QIL.log".
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <malloc.h>
#include <string>
#include <string_view>

#include "design/design.h"
#include "error/error.h"
#include "general/pref.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/journal/journal.h"
#include "qil/qil.h"
#if __has_include("expr/builtins.h") && defined(SONDRX_HAVE_EXPR)
#include "expr/builtins.h"
#define SONDRX_EXPR_BUILTINS 1
#endif

namespace {

constexpr const char* kUsage = "usage: sondrx [script.qil ...] [-]\n";

// Only a syntax error means the script did not run; other texts left behind are notes.
bool parsedAll(const std::string& where)
{
    const char* text = QILerrorText();
    if (!text || !std::string_view(text).starts_with("QIL: Parsing error"))
        return true;
    std::cerr << "sondrx: " << where << ": " << text << '\n';
    return false;
}

bool runStream(std::istream& in, const std::string& where)
{
    QILclearError();
    QILloadStream(in);
    std::cout.flush();
    return parsedAll(where);
}

bool runFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "sondrx: cannot open " << path << ": " << std::strerror(errno) << '\n';
        return false;
    }
    return runStream(in, path);
}

void registerAll()
{
    QILinitBuiltins();
    QILregisterJournalBuiltins();
    gdmRegisterBuiltins();
    designRegisterBuiltins();
#ifdef SONDRX_EXPR_BUILTINS
    exprDefineBuiltins();
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "-h" || a == "--help") {
            std::cout << kUsage;
            return 0;
        }
    }
    // Signals are arrays of tens of megabytes made and freed over and over: keep freed ones in
    // the heap for reuse instead of unmapping them and faulting every page in again.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    // No windows here: queued messages go to standard error.
    errSetBackgroundMode(true);
    prefLoadDefaults("design.vr");

    std::ofstream log("QIL.log", std::ios::out | std::ios::trunc);
    if (!log)
        std::cerr << "sondrx: cannot open QIL.log for writing: " << std::strerror(errno) << '\n';
    registerAll();
    if (log)
        QILsetLogStream(&log);
    QILsetOutputStream(&std::cout);

    bool ok = true;
    if (argc < 2) {
        ok = runStream(std::cin, "standard input");
    } else {
        for (int i = 1; i < argc; ++i) {
            const std::string path = argv[i];
            ok = (path == "-" ? runStream(std::cin, "standard input") : runFile(path)) && ok;
            errPrintMessages();
        }
    }
    std::cout.flush();
    designMgrCloseAll();
    errPrintMessages();
    QILsetLogStream(nullptr);
    QILrecordingFinish();
    QILclearError();
    return ok ? 0 : 1;
}
