#include "qilui/cmdmodel.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>

#include "kit/console.h"
#include "qil/qil.h"

namespace qilui {

namespace {
constexpr std::size_t kHeadBytes = 64;
}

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
  try {
    eval_(text);
  } catch (const std::exception& e) {
    // Nothing a typed text does may take the window down with it.
    kit::consoleWrite(std::string("Command window: ") + e.what() + "\n");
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
