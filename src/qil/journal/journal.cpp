#include "qil/journal/journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "qil/qil.h"
#include "qil/tempfile.h"
#include "util/engnum.h"

namespace {

QILnodeRefHook nodeRefHook = nullptr;

// The recording: written to a temporary file beside the target, renamed over it when it is
// finished, so an older recording of the same name stays whole until then.
struct Recording {
  std::FILE* file = nullptr;
  std::string path;        // the file being replaced
  std::string temp;        // where the lines go meanwhile
  std::string writeError;  // first failed write, reported once
  int depth = 0;

  // Still on at exit: keep what was recorded.
  ~Recording() {
    if (!file) return;
    const bool ok = std::fclose(file) == 0 && writeError.empty();
    if (!ok || !QILtempRename(temp, path)) ::unlink(temp.c_str());
  }
};

Recording& recording() {
  static Recording r;
  return r;
}

// Keeps the depth right even when an evaluation is abandoned by an exception.
struct DepthGuard {
  int& depth;
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
};

void writeLine(Recording& r, std::string_view text) {
  if (!r.writeError.empty()) return;
  const bool ok = std::fwrite(text.data(), 1, text.size(), r.file) == text.size() && std::fputc('\n', r.file) != EOF &&
                  std::fflush(r.file) == 0;
  if (!ok) {
    r.writeError = "Could not write the script recording " + r.path + ": " + std::strerror(errno);
    QILprintError("ERROR: " + r.writeError + "\n");
  }
}

std::string realText(double value) {
  std::string s = formatDoubleG(value);
  double back = 0;
  if (!parseDouble(s, back) || back != value) s = formatDouble(value);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";  // "5" would read back as an integer
  return s;
}

// There is no negative literal: "-1" reads as a call of "-" with one argument, which the core
// refuses. A subtraction from zero reads back as the same fixnum with or without the expression
// engine; the lowest value needs two steps because its magnitude is no fixnum.
std::string intText(int value) {
  if (value >= 0) return std::to_string(value);
  if (value == INT_MIN) return "(0 - 2147483647 - 1)";
  return "(0 - " + std::to_string(-value) + ")";
}

}  // namespace

void QILcmdSetNodeRefHook(QILnodeRefHook hook) { nodeRefHook = hook; }

void QILCommand::clear() {
  text_.clear();
  refused_.clear();
  hasArgs_ = false;
  displayChanged_ = 0;
}

QILCommand& QILCommand::addText(std::string_view element) {
  if (!text_.empty()) {
    text_ += hasArgs_ ? ", " : "(";
    hasArgs_ = true;
  }
  text_ += element;
  return *this;
}

QILCommand& QILCommand::addString(std::string_view text) {
  if (text_.empty()) return addText(text);
  return addText("\"" + QILquote(text) + "\"");
}

QILCommand& QILCommand::addInt(int value) { return addText(intText(value)); }

QILCommand& QILCommand::addReal(double value) {
  if (!std::isfinite(value)) {
    if (refused_.empty()) refused_ = "A real argument that is not a finite number cannot be written.";
    return addText("0.0");
  }
  if (std::signbit(value))  // as for integers; minus zero reads back as zero
    return addText("(0.0 - " + realText(-value) + ")");
  return addText(realText(value));
}

QILCommand& QILCommand::addNode(const gdmNode* node) {
  std::string ref;
  if (node && nodeRefHook) ref = nodeRefHook(node);
  if (ref.empty()) {
    if (refused_.empty()) refused_ = node ? "No reference text for a signal." : "No signal given.";
    ref = "nil";
  }
  return addText(ref);
}

QILobject* QILCommand::endCall() {
  text_ += hasArgs_ ? ");" : "();";
  return run();
}

QILobject* QILCommand::run() {
  // Emptied before evaluation, so the built-in may itself journal a further call.
  std::string copy;
  copy.swap(text_);
  std::string refused;
  refused.swap(refused_);
  hasArgs_ = false;
  if (!refused.empty()) {
    QILsetError(refused);
    result_ = nullptr;
    return nullptr;
  }
  result_ = QILexecText(copy);
  return result_;
}

QILCommand& QILcommand() {
  static QILCommand journal;
  return journal;
}

QILCommand& QILcmdString(QILCommand& j, std::string_view text) { return j.addString(text); }
QILCommand& QILcmdInt(QILCommand& j, int value) { return j.addInt(value); }
QILCommand& QILcmdReal(QILCommand& j, double value) { return j.addReal(value); }
QILCommand& QILcmdNode(QILCommand& j, const gdmNode* node) { return j.addNode(node); }

QILobject* QILcmdApply(QILCommand& j, QILcmdTerminator terminator) { return terminator(j); }
QILobject* QILcmdEnd(QILCommand& j) { return j.endCall(); }
QILobject* QILcmdRun(QILCommand& j) { return j.run(); }
QILobject* QILcmdEndChanging(QILCommand& j) {
  j.setDisplayChanged();
  return j.endCall();
}

void QILcmdSetDisplayChanged() { QILcommand().setDisplayChanged(); }
void QILcmdClearDisplayChanged() { QILcommand().clearDisplayChanged(); }
int QILcmdDisplayChanged() { return QILcommand().displayChanged(); }

QILobject* QILexecText(std::string_view text) {
  Recording& r = recording();
  if (r.file && r.depth == 0) writeLine(r, text);
  DepthGuard guard(r.depth);
  return QILevalString(text);
}

bool QILrecordingActive() { return recording().file != nullptr; }

bool QILrecordingStart(const std::string& path) {
  Recording& r = recording();
  if (r.file) {
    QILsetError("A script recording is already on: " + r.path);
    return false;
  }
  auto refuse = [&](int err) {
    QILsetError("Could not open script file " + path + ": " + std::strerror(err));
    return false;
  };
  if (path.empty()) return refuse(ENOENT);
  // a link stays a link, dangling or not: the recording goes to the file at its end
  const std::string target = QILwriteTarget(path);
  if (target.empty()) return refuse(errno);
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return refuse(EISDIR);
    if (::access(target.c_str(), W_OK) != 0) return refuse(errno);
  }
  std::string temp;
  const int fd = QILtempBeside(target, temp);
  if (fd < 0) return refuse(errno);
  std::FILE* f = ::fdopen(fd, "w");
  if (!f) {
    const int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return refuse(err);
  }
  r.file = f;
  r.path = target;
  r.temp = temp;
  r.writeError.clear();
  return true;
}

bool QILrecordingFinish() {
  Recording& r = recording();
  if (!r.file) {
    QILsetError("No script recording is on.");
    return false;
  }
  const bool closed = std::fclose(r.file) == 0;
  const int closeErr = errno;
  r.file = nullptr;
  std::string failure = r.writeError;
  if (!closed && failure.empty())
    failure = "Could not write the script recording " + r.path + ": " + std::strerror(closeErr);
  if (failure.empty() && !QILtempRename(r.temp, r.path))
    failure = "Could not write the script recording " + r.path + ": " + std::strerror(errno);
  if (!failure.empty()) ::unlink(r.temp.c_str());  // the older file stays as it was
  r.writeError.clear();
  r.temp.clear();
  if (!failure.empty()) {
    QILsetError(failure);
    return false;
  }
  return true;
}

namespace {

QILobject* startScriptFn(QILobject* args) {
  std::string path;
  if (!QILtextOf(QILarg(args, 0), path)) return QILnil();
  return QILrecordingStart(path) ? QILt() : QILnil();
}

QILobject* finishScriptFn(QILobject*) { return QILrecordingFinish() ? QILt() : QILnil(); }

const QILbuiltinDef kJournalBuiltins[] = {
    {"startScript", startScriptFn, "t", 1, 1, 1},
    {"finishScript", finishScriptFn, "", 0, 0, 1},
};

}  // namespace

void QILregisterJournalBuiltins() { QILdefBuiltins(kJournalBuiltins); }
