// PlanWriter: writes QIL calls, one per line, for plans and expression macro files:
//   name(arg, arg, ...);
// with integers as "%d", reals in exponent form with a three-digit exponent and just enough
// digits to read back the same double, strings quoted with the journal's escapes, signals as
// their reference text, and pane numbers as a symbol plus an offset (base+2). Everything that
// saves itself (designs, expressions, panes, measurements, labels, the file reader) writes
// through one of these, so no caller formats a plan line itself.
//
// It lives beside the data nodes (not in the panels) because designs and expressions, which
// sit below the panels, write their plan records through it too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class gdmNode;

class PlanWriter {
 public:
  virtual ~PlanWriter();

  void beginCall(std::string_view name);
  void symbol(std::string_view text);
  void symbolOffset(std::string_view text, long long offset);  // base+3
  void string(std::string_view text);
  // NaN and the infinities cannot be read back: they are refused (the writer fails).
  void real(double x);
  void integer(long long n);
  // The node's reference text; with an x node other than its own, the reference names it.
  void node(gdmNode& n, const gdmNode* xNode = nullptr);
  void endCall();

  // False once something was refused or could not be written; the text of the failure is
  // the interpreter's current error text.
  bool ok() const { return ok_; }

 protected:
  // The text of one piece of a call; a sink that cannot take it calls fail().
  virtual void put(std::string_view text) = 0;
  void fail(std::string_view why);

 private:
  void separator();
  bool first_ = true;
  bool ok_ = true;
};

// The exponent form of a real: "1.25e+001". Empty for NaN and the infinities.
std::optional<std::string> planRealText(double x);

// Collects the calls in memory (journal lines, tests, plan text built before it is saved).
class PlanStringWriter : public PlanWriter {
 public:
  const std::string& text() const { return text_; }
  std::string take() { return std::move(text_); }

 protected:
  void put(std::string_view text) override { text_.append(text); }

 private:
  std::string text_;
};

// Writes a plan file through a temporary file beside it that close() renames over it, so a
// failed or abandoned write leaves the old file as it was.
class PlanFileWriter : public PlanWriter {
 public:
  // A file that cannot be created sets the error text "Error creating plan file.  (Do you
  // have write permission?)"; the writer then writes nothing.
  explicit PlanFileWriter(const std::string& path);
  // Closes (and renames) the file unless an exception is unwinding, in which case the
  // partial file is dropped.
  ~PlanFileWriter() override;
  PlanFileWriter(const PlanFileWriter&) = delete;
  PlanFileWriter& operator=(const PlanFileWriter&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  // Flushes, checks and renames; false (with the error text set) when any write failed, in
  // which case the old file is untouched. Idempotent.
  bool close();
  // Drops what was written; the old file stays.
  void abandon();

 protected:
  void put(std::string_view text) override;

 private:
  bool flush();
  std::string path_, target_, temp_;
  std::string buffer_;
  int fd_ = -1;
  bool closed_ = false;
};

// Shared by the formatted writers and the tests: the message of a failed open.
inline constexpr const char* kPlanCreateError = "Error creating plan file.  (Do you have write permission?)";
