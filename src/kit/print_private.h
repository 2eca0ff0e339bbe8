// What every print job keeps the same way: the page setup given before the job, the state of
// the job and its pages, and how a misuse ends it.
#pragma once

#include <string>

#include "kit/exception.h"
#include "kit/print.h"

namespace kit {

class BasicPrintJob : public PrintJob {
 public:
  void setPaper(Paper p) override { paper_ = p; }
  Paper paper() const override { return paper_; }
  void setLandscape(bool on) override { landscape_ = on; }
  bool landscape() const override { return landscape_; }
  Size pageSize() const override {
    Size s = paperSize(paper_);
    return landscape_ ? Size{s.height, s.width} : s;
  }
  void setOptions(unsigned bits) override { options_ = bits; }
  unsigned options() const override { return options_; }
  void setTitle(const std::string& t) override { title_ = t; }
  int pagesDone() const override { return pages_; }

 protected:
  enum State { Idle, InJob, InPage };
  // The job is dropped first, so that nothing half-written is left behind.
  [[noreturn]] void fail(const std::string& why) {
    abort();
    throw Return(why);
  }

  std::string title_;
  Paper paper_ = Paper::Letter;
  bool landscape_ = false;
  unsigned options_ = 0;
  State state_ = Idle;
  int pages_ = 0;
};

}  // namespace kit
