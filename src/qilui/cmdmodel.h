// What the command window does, apart from its dialog: the history of typed texts, their direct evaluation (never
// through the journal, so nothing is recorded and the display is not marked changed), and the results pane's
// text, the tail of the script log, read a piece at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qilui {

// The script log as the window shows it. Each update reads only what was appended since the last one; a log that
// was truncated or replaced (a new run) is read again from its start. At most `limit` bytes are kept: older
// lines are dropped first.
class LogTail {
 public:
  enum class Result { Failed, Unchanged, Appended, Replaced };

  explicit LogTail(std::string path, std::size_t limit = static_cast<std::size_t>(1) << 20);
  Result update();
  const std::string& path() const { return path_; }
  const std::string& text() const { return text_; }
  // What the last update added (Appended), for a pane that appends instead of reloading.
  const std::string& appended() const { return appended_; }

 private:
  std::string path_;
  std::size_t limit_;
  std::string text_;
  std::string appended_;
  std::string head_;          // the file's first bytes, to tell a new log from a longer one
  std::uint64_t offset_ = 0;  // bytes of the file read so far
  std::uint64_t inode_ = 0;
  bool read_ = false;
};

// The script log of this process: "QIL.log" in the working directory at start-up, by its absolute path so that
// a later change of directory does not lose it.
std::string defaultLogPath();

class CommandWindowModel {
 public:
  using Evaluator = std::function<void(const std::string&)>;

  // No evaluator: QILevalString.
  explicit CommandWindowModel(std::string logPath = defaultLogPath(), Evaluator eval = {});

  // Runs one typed text: it joins the history followed by a blank line, is evaluated, and the log is read
  // again. A blank text does nothing and answers false.
  bool apply(const std::string& text);
  LogTail::Result showLog() { return log_.update(); }

  const std::string& history() const { return history_; }
  const LogTail& log() const { return log_; }
  // What the last apply added to the history.
  const std::string& lastHistoryEntry() const { return lastEntry_; }
  // What the evaluator said about the last text besides its result, one line each: its "ERROR: " lines and
  // every error text set meanwhile (a refused built-in answers nil and a syntax error leaves no result, so the
  // log alone does not say why). Empty when it ran cleanly.
  const std::string& lastErrors() const { return lastErrors_; }

  // Recalling earlier texts into the entry line (the Up and Down keys): none when there is nothing further.
  // Going down past the newest text gives the empty line again.
  std::optional<std::string> recallPrevious();
  std::optional<std::string> recallNext();

 private:
  Evaluator eval_;
  LogTail log_;
  std::string history_;
  std::string lastEntry_;
  std::string lastErrors_;
  std::vector<std::string> texts_;
  std::size_t recall_ = 0;  // texts_.size(): the fresh line
};

}  // namespace qilui
