#include "qilui/cmdmodel.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string_view>

#include "kit/console.h"
#include "qil/qil.h"

namespace qilui {

namespace {
constexpr std::size_t kHeadBytes = 64;

// The error stream while a typed text runs: passed on to where it went before, and kept.
class ErrorTee : public std::streambuf {
 public:
  explicit ErrorTee(std::ostream* next) : next_(next) {}
  std::string text;

 protected:
  int overflow(int c) override {
    if (c == EOF) return 0;
    text += static_cast<char>(c);
    if (next_) next_->put(static_cast<char>(c));
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    text.append(s, static_cast<std::size_t>(n));
    if (next_) next_->write(s, n);
    return n;
  }
  int sync() override {
    if (next_) next_->flush();
    return 0;
  }

 private:
  std::ostream* next_;
};

// The error texts set while a typed text runs; the listener before ours still hears them.
std::vector<std::string>* gErrorTexts = nullptr;
QILerrorListener gPreviousListener = nullptr;

void collectErrorText(std::string_view text) {
  if (gErrorTexts) gErrorTexts->emplace_back(text);
  if (gPreviousListener) gPreviousListener(text);
}

// One message without its line end and its "ERROR: " / "Error: " word: an abandoned evaluation says the same
// thing on both channels, and the window shows it once.
std::string plainMessage(std::string_view m) {
  while (!m.empty() && (m.back() == '\n' || m.back() == '\r')) m.remove_suffix(1);
  for (std::string_view word : {"ERROR: ", "Error: "})
    if (m.starts_with(word)) m.remove_prefix(word.size());
  return std::string(m);
}

}  // namespace

LogTail::LogTail(std::string path, std::size_t limit) : path_(std::move(path)), limit_(limit) {}

LogTail::Result LogTail::update() {
  appended_.clear();
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path_.c_str(), "rb"), &std::fclose);
  if (!f) return Result::Failed;
  struct stat st {};
  if (::fstat(fileno(f.get()), &st) != 0) return Result::Failed;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const auto inode = static_cast<std::uint64_t>(st.st_ino);
  bool replaced = !read_ || inode != inode_ || size < offset_;
  if (!replaced && !head_.empty()) {
    // A new log may reuse the old one's inode and outgrow it: its first bytes tell.
    std::string start(head_.size(), '\0');
    if (std::fread(start.data(), 1, start.size(), f.get()) != start.size() || start != head_) replaced = true;
  }
  if (replaced) {
    text_.clear();
    offset_ = 0;
  } else if (size == offset_) {
    return Result::Unchanged;
  }
  if (std::fseek(f.get(), static_cast<long>(offset_), SEEK_SET) != 0) return Result::Failed;
  std::string piece;
  char buf[65536];
  std::size_t n;
  std::uint64_t got = 0;
  const bool fromStart = offset_ == 0;
  std::string head;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
    if (fromStart && head.size() < kHeadBytes) head.append(buf, std::min(n, kHeadBytes - head.size()));
    piece.append(buf, n);
    got += n;
    // Only the tail is kept, so a huge log never fills memory.
    if (piece.size() > 2 * limit_) {
      piece.erase(0, piece.size() - limit_);
      text_.clear();
      replaced = true;
    }
  }
  if (fromStart) head_ = std::move(head);
  offset_ += got;
  inode_ = inode;
  read_ = true;
  text_ += piece;
  if (text_.size() > limit_) {
    std::size_t cut = text_.size() - limit_;
    // At a line's start when one is left to show, else inside the last long line.
    const std::size_t nl = text_.find('\n', cut);
    if (nl != std::string::npos && nl + 1 < text_.size()) cut = nl + 1;
    text_.erase(0, cut);
    replaced = true;
  }
  if (replaced) return Result::Replaced;
  appended_ = std::move(piece);
  return Result::Appended;
}

std::string defaultLogPath() {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute("QIL.log", ec);
  return ec ? std::string("QIL.log") : p.string();
}

CommandWindowModel::CommandWindowModel(std::string logPath, Evaluator eval)
    : eval_(std::move(eval)), log_(std::move(logPath)) {
  if (!eval_) eval_ = [](const std::string& text) { QILevalString(text); };
}

bool CommandWindowModel::apply(const std::string& text) {
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return false;
  lastEntry_ = text + "\n\n";
  history_ += lastEntry_;
  if (texts_.empty() || texts_.back() != text) texts_.push_back(text);
  recall_ = texts_.size();
  lastErrors_.clear();
  std::vector<std::string> texts;
  std::ostream* errors = QILerrorStream();
  ErrorTee tee(errors);
  std::ostream teeStream(&tee);
  QILsetErrorStream(&teeStream);
  gPreviousListener = QILcurrentErrorListener();
  gErrorTexts = &texts;
  QILsetErrorListener(collectErrorText);
  QILclearError();
  try {
    eval_(text);
  } catch (const std::exception& e) {
    // Nothing a typed text does may take the window down with it.
    kit::consoleWrite(std::string("Command window: ") + e.what() + "\n");
    texts.emplace_back(e.what());
  }
  QILsetErrorListener(gPreviousListener);
  gErrorTexts = nullptr;
  gPreviousListener = nullptr;
  QILsetErrorStream(errors);
  teeStream.flush();

  // The error lines in the order written, then the error texts that said something else.
  std::vector<std::string> shown;
  auto add = [&](std::string_view line) {
    const std::string plain = plainMessage(line);
    if (plain.empty() || std::find(shown.begin(), shown.end(), plain) != shown.end()) return;
    shown.push_back(plain);
    std::string_view l = line;
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.remove_suffix(1);
    lastErrors_ += l;
    lastErrors_ += '\n';
  };
  std::string_view rest = tee.text;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    add(rest.substr(0, nl));
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  }
  for (const std::string& t : texts) {
    // A text of several lines (a list of unreachable nodes) is shown whole.
    std::string_view r = t;
    while (!r.empty()) {
      const std::size_t nl = r.find('\n');
      add(r.substr(0, nl));
      r = nl == std::string_view::npos ? std::string_view() : r.substr(nl + 1);
    }
  }
  return true;
}

std::optional<std::string> CommandWindowModel::recallPrevious() {
  if (recall_ == 0) return std::nullopt;
  return texts_[--recall_];
}

std::optional<std::string> CommandWindowModel::recallNext() {
  if (recall_ >= texts_.size()) return std::nullopt;
  ++recall_;
  return recall_ == texts_.size() ? std::string() : texts_[recall_];
}

}  // namespace qilui
