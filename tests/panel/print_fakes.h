// A pane list and panes for the print pass, and a print job that logs its pages, all writing
// one shared log so a test reads the order of what happened.
#pragma once

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/print.h"
#include "panel/printpass.h"
#include "panel/printsetup.h"

namespace printfake {

using Log = std::vector<std::string>;

// Gives "x y width height" with single spaces, so {33, 71, 540, 648} becomes "33 71 540 648".
// Panes log with it and tests build the expected lines with it, so a change of format cannot split
// the two.
inline std::string rect(const kit::Rect& r) {
  std::ostringstream s;
  s << r.x << " " << r.y << " " << r.width << " " << r.height;
  return s.str();
}

// Logs the job's structure (job, pages, transforms); drawing is ignored.
class Job : public kit::PrintJob {
 public:
  // The log is borrowed and must outlive the job. A test's job maker hands out a new job for each
  // print, while the log stays with the test and is read after the print.
  explicit Job(Log* log) : log_(log) {}
  void setPaper(kit::Paper p) override { paper_ = p; }
  kit::Paper paper() const override { return paper_; }
  void setLandscape(bool on) override {
    landscape_ = on;
    log_->push_back(on ? "landscape" : "portrait");
  }
  bool landscape() const override { return landscape_; }
  kit::Size pageSize() const override { return kit::paperSize(paper_); }
  void setOptions(unsigned bits) override { options_ = bits; }
  unsigned options() const override { return options_; }
  void setTitle(const std::string&) override {}
  // The option bits are written as they stand at this moment, so bits set after beginJob would not
  // show in the log.
  void beginJob() override { log_->push_back("beginJob options " + std::to_string(options_)); }
  void beginPage() override { log_->push_back("beginPage"); }
  void endPage() override {
    // A page counts when it ends, not when it begins. A page left open by an exception is
    // therefore missing from pagesDone() and from the number in the endJob line.
    ++pages_;
    log_->push_back("endPage");
  }
  void endJob() override { log_->push_back("endJob " + std::to_string(pages_)); }
  void abort() override { log_->push_back("abort"); }
  int pagesDone() const override { return pages_; }

  // Saving and restoring leave no log line. They only move a depth counter, which is zero when the
  // calls balance and negative when there are more restores than saves.
  void save() override { ++depth_; }
  void restore() override { --depth_; }
  void setColor(kit::Color) override {}
  kit::Color color() const override { return {}; }
  void setLineWidth(double) override {}
  double lineWidth() const override { return 0; }
  void setDash(const kit::Dash&) override {}
  kit::Dash dash() const override { return {}; }
  void setFont(const kit::Font&) override {}
  kit::Font font() const override { return kit::Font("Sans", 9); }
  void setFunction(kit::DrawFunction) override {}
  kit::DrawFunction function() const override { return kit::DrawFunction::Copy; }
  void translate(double dx, double dy) override {
    // Offsets are cut to whole numbers, so 540.0 and 20.0 give "translate 540 20", which tests can
    // compare as plain text.
    log_->push_back("translate " + std::to_string(static_cast<int>(dx)) + " " + std::to_string(static_cast<int>(dy)));
  }
  void rotate(double d) override { log_->push_back("rotate " + std::to_string(static_cast<int>(d))); }
  void newPath() override {}
  void moveTo(double, double) override {}
  void lineTo(double, double) override {}
  void arc(double, double, double, double, double) override {}
  void closePath() override {}
  void stroke() override {}
  void fill() override {}
  // Reports that there is no current point and leaves both arguments as the caller had them.
  bool currentPoint(double&, double&) const override { return false; }
  void strokeRect(double, double, double, double) override {}
  void fillRect(double, double, double, double) override {}
  void clipRect(double, double, double, double) override {}
  void showText(const std::string&) override {}
  void drawText(double, double, const std::string&) override {}
  void drawTextInRect(const kit::Rect&, const std::string&, kit::Align) override {}
  void drawTextRotated(double, double, double, const std::string&) override {}
  void drawImage(const kit::Image&, double, double) override {}
  void polyline(const kit::PointF*, std::size_t) override {}
  kit::Rect bounds() const override { return {}; }
  int depth() const { return depth_; }

 private:
  Log* log_;
  kit::Paper paper_ = kit::Paper::Letter;
  bool landscape_ = false;
  unsigned options_ = 0;
  int pages_ = 0;
  int depth_ = 0;
};

// A pane steered by its public fields: a test sets legend, axis, fail and draw before the print
// and reads mode_ and preparedIn after it. The visible state is changed through setShownForPrint,
// which logs each call even when the value stays the same.
class Pane : public pnlPrintPane {
 public:
  Pane(Log* log, std::string name, bool shown = true, bool selected = false, int pages = 1)
      : log_(log), name_(std::move(name)), shown_(shown), selected_(selected), pages_(pages) {}
  bool shown() const override { return shown_; }
  bool selected() const override { return selected_; }
  void setShownForPrint(bool s) override {
    shown_ = s;
    log_->push_back((s ? "show " : "hide ") + name_);
  }
  kit::Rect geometry() const override { return geom_; }
  void setGeometry(const kit::Rect& r) override { geom_ = r; }
  // Stores what the pass asked for and answers with the page count and widths the test chose.
  // preparedIn is taken only when printing is true, so a later call with false, after the geometry
  // has changed back, does not overwrite it. mode_ does take the value of the latest call.
  void preparePrint(bool printing, int mode, const pnlPrintSetup&, int& pages, int& legendWidth,
                    int& axisWidth) override {
    printing_ = printing;
    mode_ = mode;
    pages = pages_;
    legendWidth = legend;
    axisWidth = axis;
    if (printing) preparedIn = geom_;
  }
  void print(kit::PrintJob& job, const pnlPrintSetup&, const kit::Rect& r) override {
    // Thrown before anything is logged, so a failing pane leaves no "print" line.
    if (fail) throw kit::Return("the pane's drawing failed");
    // A pane drawn while hidden gets " (hidden)" at the end of its line, which breaks an exact
    // comparison. Tests that expect the plain line thereby also check that the pane was shown
    // while it was drawn.
    log_->push_back("print " + name_ + " " + rect(r) + (shown_ ? "" : " (hidden)"));
    if (draw) draw(job, r);
  }
  bool printing() const override { return printing_; }

  // Stays -1 until preparePrint is called.
  int mode_ = -1;
  int legend = 0, axis = 0;
  bool fail = false;
  kit::Rect preparedIn;
  std::function<void(kit::PrintJob&, const kit::Rect&)> draw;

 private:
  Log* log_;
  std::string name_;
  bool shown_, selected_;
  int pages_;
  bool printing_ = false;
  kit::Rect geom_{0, 0, 400, 300};
};

class List : public pnlPrintList {
 public:
  explicit List(Log* log) : log_(log) {}
  // The returned reference stays valid while more panes are added: the vector holds pointers, so
  // its growth moves those and not the panes.
  Pane& add(const std::string& name, bool shown = true, bool selected = false, int pages = 1) {
    panes_.push_back(std::make_unique<Pane>(log_, name, shown, selected, pages));
    return *panes_.back();
  }
  // The pointers come in the order of adding and still belong to the list, so they must not be
  // used after it is gone.
  std::vector<pnlPrintPane*> printPanes() override {
    std::vector<pnlPrintPane*> out;
    for (auto& p : panes_) out.push_back(p.get());
    return out;
  }
  // The fields keep just the latest widths while the log keeps each call, so a test can see both
  // the widths used in the print and the ones set at its end.
  void setCommonWidths(int l, int a) override {
    commonLegend = l;
    commonAxis = a;
    log_->push_back("common " + std::to_string(l) + " " + std::to_string(a));
  }
  pnlPrintLook look() const override { return look_; }
  double fontSize() const override { return look_.ownFont ? look_.fontSize : 10; }
  void setPrintLook(bool reverse, double size) override {
    // Reverse video exchanges the colours the view shows.
    kit::Color fg = look_.ownForeground ? look_.foreground : kit::colors::black;
    // Both effective colours are copied before either field is written, since a direct swap would
    // lose one. With an own blue foreground and no own background, fg is blue and bg white;
    // reversed, the view has a white foreground on blue, and both colours now count as its own.
    kit::Color bg = look_.ownBackground ? look_.background : kit::colors::white;
    if (reverse) {
      look_.ownForeground = look_.ownBackground = true;
      look_.foreground = bg;
      look_.background = fg;
    }
    // The font is set with or without reverse video; without it the colours and their flags stay
    // as they are.
    look_.ownFont = true;
    look_.fontSize = size;
    log_->push_back("print look" + std::string(reverse ? " reversed" : "") + " font " +
                    std::to_string(static_cast<int>(size)));
  }
  // Replaces the look as a whole, flags included, so a colour that was not the view's own before
  // the print is not its own afterwards.
  void restoreLook(const pnlPrintLook& l) override {
    look_ = l;
    log_->push_back("screen look");
  }
  void relayout() override { log_->push_back("relayout"); }
  // Messages go to a list of their own and not to the log, with the severity in brackets, as in
  // "No panels are selected. (2)".
  void message(const std::string& text, int severity) override {
    messages.push_back(text + " (" + std::to_string(severity) + ")");
  }

  pnlPrintLook look_;
  int commonLegend = -1, commonAxis = -1;
  std::vector<std::string> messages;

 private:
  Log* log_;
  std::vector<std::unique_ptr<Pane>> panes_;
};

}  // namespace printfake
