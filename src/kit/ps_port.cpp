// The PostScript and EPS print jobs: a Port on a cairo context over cairo's PostScript
// surface. cairo writes the DSC structure (header, pages, trailer, bounding box) and embeds
// the fonts as glyph subsets, so text can never be read as PostScript code.
#include <cairo-ps.h>
#include <cairo.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFont>
#include <QRawFont>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kit/exception.h"
#include "kit/print.h"
#include "kit/print_private.h"
#include "kit/qt_private.h"

// Turns kit drawing calls into a PostScript or EPS document and delivers it as a file or to a
// spooler command. beginJob creates a temporary file and a cairo stream surface whose output comes
// back through writeOut, which is the one place that writes to the descriptor. Pages are drawn
// between beginPage and endPage, with the style kept both in st_ and in cairo's graphics state;
// the two are saved and restored in step. endJob finishes the surface, closes the file, and then
// renames it over the target or hands it to spool. A failure inside a running job goes through
// fail, which calls abort to release cairo, the descriptor and the temporary file before raising
// Return.
extern char** environ;

namespace kit {

namespace {

constexpr double kPi = 3.14159265358979323846;
// A hairline on paper: thin but visible at any printer's resolution.
constexpr double kHairline = 0.5;

// Takes the error number as a value, so callers can save errno before a cleanup call overwrites
// it.
std::string errnoText(int err) { return std::strerror(err); }

// DSC comment values are single lines of printable text.
std::string dscText(const std::string& s) {
  // A line break in a title would end the DSC comment and start a new line of the document, so
  // anything outside printable ASCII becomes a question mark. This works on bytes: a two-byte
  // UTF-8 letter gives two marks. The cut at 200 keeps the line, prefix included, under the DSC
  // limit of 255 characters.
  std::string out;
  for (unsigned char c : s) {
    if (out.size() >= 200) break;
    out += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
  }
  return out;
}

// A non-empty spooler_ selects delivery to a command; otherwise the document goes to path_. The
// surface keeps a pointer to this object for writeOut, so the job must stay at its address while a
// surface exists.
class PostScriptJob : public BasicPrintJob {
 public:
  PostScriptJob(std::string path, bool eps, std::vector<std::string> spooler)
      : path_(std::move(path)), eps_(eps), spooler_(std::move(spooler)) {}
  // A job destroyed midway must not leave its temporary file behind. After endJob or abort the
  // state is Idle and there is nothing to release.
  ~PostScriptJob() override {
    if (state_ != Idle) abort();
  }

  void beginJob() override {
    // A job still open from before is dropped with its temporary file, so the new one starts from
    // empty handles.
    if (state_ != Idle) abort();
    if (spooler_.empty()) {
      if (path_.empty()) throw Return("No file was given for the PostScript output.");
      // The temporary file sits in the target's own directory because rename cannot cross file
      // systems. Until that rename an existing target stays untouched.
      temp_ = path_ + ".XXXXXX";
    } else {
      temp_ =
          (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) + "/sondrx-print.XXXXXX";
    }
    // mkstemp writes the chosen name over the X characters, so it needs a writable,
    // zero-terminated copy; the real name is read back from it below.
    std::vector<char> name(temp_.begin(), temp_.end());
    name.push_back('\0');
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) {
      int err = errno;
      temp_.clear();
      throw Return("Couldn't create the print file " + (spooler_.empty() ? path_ : temp_) + ": " + errnoText(err));
    }
    temp_ = name.data();
    if (spooler_.empty()) {
      // mkstemp makes 0600: keep what the replaced file had, or what the umask gives a new one.
      struct stat st;
      if (::stat(path_.c_str(), &st) == 0) {
        (void)::fchmod(fd_, st.st_mode & 07777);
      } else {
        // The umask can be read only by setting it, so it is set to 0 and put back at once. With a
        // umask of 022 a new file gets 0666 & ~022 = 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        (void)::fchmod(fd_, 0666 & ~mask);
      }
    }
    // writeOut refuses further data once this is set, so an error left from an earlier job would
    // block this one.
    writeErr_ = 0;
    Size s = pageSize();
    surface_ = cairo_ps_surface_create_for_stream(&PostScriptJob::writeOut, this, s.width, s.height);
    // The language level and the EPS flag have to be chosen before anything is drawn on the
    // surface.
    cairo_ps_surface_restrict_to_level(surface_, CAIRO_PS_LEVEL_2);
    if (eps_) cairo_ps_surface_set_eps(surface_, 1);
    std::string title = "%%Title: " + dscText(title_.empty() ? std::string("sondrx") : title_);
    cairo_ps_surface_dsc_comment(surface_, title.c_str());
    cairo_ps_surface_dsc_comment(surface_, "%%Creator: sondrx");
    cr_ = cairo_create(surface_);
    pages_ = 0;
    // The state is set before the check, though abort releases the handles whatever the state is.
    state_ = InJob;
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) fail("Couldn't start the PostScript output.");
  }

  void beginPage() override {
    if (state_ != InJob) fail("A page was begun outside a print job.");
    // pages_ counts finished pages, so the first page of an EPS passes with 0 and a second one
    // drops the whole job.
    if (eps_ && pages_ >= 1) fail("An EPS file holds one page: print one pane, or several panes on one page.");
    Size s = pageSize();
    // cairo accepts a new size only before the page has marks; setting it here lets paper or
    // orientation differ between pages.
    cairo_ps_surface_set_size(surface_, s.width, s.height);
    // Kit coordinates: y up from the lower-left corner of the page.
    cairo_identity_matrix(cr_);
    cairo_reset_clip(cr_);
    // Together the two steps map kit (x, y) to cairo (x, height - y). On a page 792 points tall,
    // kit y 0 lands at 792 and kit y 100 at 692.
    cairo_translate(cr_, 0, s.height);
    cairo_scale(cr_, 1, -1);
    stack_.clear();
    // Pages do not inherit style: colour, width, dash and font set before beginPage are replaced
    // by the defaults here, and cairo is brought to match below.
    st_ = St{};
    applyColor();
    cairo_set_line_width(cr_, kHairline);
    cairo_set_dash(cr_, nullptr, 0, 0);
    cairo_new_path(cr_);
    applyFont();
    state_ = InPage;
  }

  void endPage() override {
    if (state_ != InPage) fail("A page was ended outside a page.");
    while (!stack_.empty()) restore();
    // Pending saves were undone above, so cairo's save stack is level again before the next page
    // resets matrix and clip.
    cairo_show_page(cr_);
    ++pages_;
    state_ = InJob;
    checkStatus();
  }

  void endJob() override {
    if (state_ == InPage) endPage();
    if (state_ != InJob) fail("A print job was ended that was not begun.");
    // The context holds a reference to the surface, so it goes first. Finishing then pushes the
    // rest of the document through writeOut while fd_ is still open, and the status is read before
    // the surface is released.
    cairo_destroy(cr_);
    cr_ = nullptr;
    cairo_surface_finish(surface_);
    cairo_status_t st = cairo_surface_status(surface_);
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    if (st != CAIRO_STATUS_SUCCESS || writeErr_) {
      fail(writeErr_ ? "Couldn't write the print file: " + errnoText(writeErr_)
                     : std::string("The PostScript output failed: ") + cairo_status_to_string(st));
    }
    // Some write errors are reported only at close. fd_ is cleared before fail so that abort does
    // not close the same descriptor a second time.
    if (::close(fd_) != 0) {
      fd_ = -1;
      fail("Couldn't write the print file: " + errnoText(errno));
    }
    fd_ = -1;
    // From here the job counts as ended, so the failures below remove the temporary file
    // themselves and throw without going through abort.
    state_ = Idle;
    if (spooler_.empty()) {
      if (::rename(temp_.c_str(), path_.c_str()) != 0) {
        int err = errno;
        ::unlink(temp_.c_str());
        temp_.clear();
        throw Return("Couldn't write the print file " + path_ + ": " + errnoText(err));
      }
      temp_.clear();
      return;
    }
    // spool returns after the command has ended, or could not be run or waited for; the file is
    // deleted in each case before the reason is raised.
    std::string why = spool();
    ::unlink(temp_.c_str());
    temp_.clear();
    if (!why.empty()) throw Return(why);
  }

  // Can be called in any state, also twice, because each handle is tested and then cleared. The
  // surface is released before the descriptor is closed, since releasing it can still call
  // writeOut.
  void abort() override {
    if (cr_) cairo_destroy(cr_);
    cr_ = nullptr;
    if (surface_) {
      // Finishing would write the rest of the document into the file we drop anyway.
      cairo_surface_destroy(surface_);
      surface_ = nullptr;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    state_ = Idle;
  }

  // ---- state ----
  void save() override {
    if (!cr_) return;
    stack_.push_back(st_);
    // cairo saves colour, width, dash, font, matrix and clip, but not the path, so a path under
    // construction is unaffected by save and restore.
    cairo_save(cr_);
  }
  void restore() override {
    // An unmatched cairo_restore puts the context into a lasting error state, so a restore with
    // nothing saved is ignored.
    if (!cr_ || stack_.empty()) return;
    st_ = stack_.back();
    stack_.pop_back();
    cairo_restore(cr_);
  }
  void setColor(Color c) override {
    st_.color = c;
    if (cr_) applyColor();
  }
  Color color() const override { return st_.color; }
  void setLineWidth(double w) override {
    st_.width = w;
    // Zero or less means a hairline; lineWidth() still answers the value that was given.
    if (cr_) cairo_set_line_width(cr_, w > 0 ? w : kHairline);
  }
  double lineWidth() const override { return st_.width; }
  void setDash(const Dash& d) override {
    st_.dash = d;
    if (!cr_) return;
    // cairo enters an error state on a negative or all-zero pattern, which would fail the whole
    // job. A pattern with an entry that is not positive and finite is therefore drawn solid, while
    // dash() still answers it as given.
    bool valid = !d.pattern.empty();
    for (double v : d.pattern) valid = valid && v > 0 && std::isfinite(v);
    if (valid)
      cairo_set_dash(cr_, d.pattern.data(), static_cast<int>(d.pattern.size()), d.offset);
    else
      cairo_set_dash(cr_, nullptr, 0, 0);
  }
  Dash dash() const override { return st_.dash; }
  void setFont(const Font& f) override {
    st_.font = f;
    if (cr_) applyFont();
  }
  Font font() const override { return st_.font; }
  // Exclusive-or marks are screen feedback: nothing of them reaches paper.
  void setFunction(DrawFunction f) override { st_.function = f; }
  DrawFunction function() const override { return st_.function; }

  void translate(double dx, double dy) override {
    if (cr_) cairo_translate(cr_, dx, dy);
  }
  void rotate(double degrees) override {
    if (cr_) cairo_rotate(cr_, degrees * kPi / 180.0);
  }

  // ---- paths ----
  void newPath() override {
    if (cr_) cairo_new_path(cr_);
  }
  void moveTo(double x, double y) override {
    if (cr_) cairo_move_to(cr_, x, y);
  }
  void lineTo(double x, double y) override {
    if (cr_) cairo_line_to(cr_, x, y);
  }
  void arc(double cx, double cy, double r, double a0, double a1) override {
    if (!cr_) return;
    while (a1 < a0) a1 += 360;
    // Angles are in degrees and run counterclockwise in kit coordinates. An end below the start is
    // raised by whole turns: 350 to 10 becomes 350 to 370, an arc of 20 degrees.
    cairo_arc(cr_, cx, cy, r, a0 * kPi / 180, a1 * kPi / 180);
  }
  void closePath() override {
    if (cr_) cairo_close_path(cr_);
  }
  void stroke() override {
    if (!cr_) return;
    // Exclusive-or drawing still uses up the path, so its segments cannot show up in the next
    // visible stroke.
    if (skip()) return cairo_new_path(cr_);
    double x = 0, y = 0;
    bool has = cairo_has_current_point(cr_);
    // cairo_stroke clears the path and its current point. The point is put back so that a
    // following lineTo or showText goes on from where the line ended; fill does not do this.
    if (has) cairo_get_current_point(cr_, &x, &y);
    cairo_stroke(cr_);
    if (has) cairo_move_to(cr_, x, y);
  }
  void fill() override {
    if (!cr_) return;
    if (skip()) return cairo_new_path(cr_);
    cairo_fill(cr_);
  }
  bool currentPoint(double& x, double& y) const override {
    if (!cr_ || !cairo_has_current_point(cr_)) return false;
    cairo_get_current_point(cr_, &x, &y);
    return true;
  }

  void strokeRect(double x, double y, double w, double h) override {
    if (!cr_ || skip()) return;
    // The rectangle calls discard a path under construction, because cairo has a single current
    // path.
    cairo_new_path(cr_);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_stroke(cr_);
  }
  void fillRect(double x, double y, double w, double h) override {
    if (!cr_ || skip()) return;
    cairo_new_path(cr_);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_fill(cr_);
  }
  void clipRect(double x, double y, double w, double h) override {
    if (!cr_) return;
    cairo_new_path(cr_);
    // A negative size becomes an empty clip, which hides later drawing. Clips intersect, so an
    // area is widened again only by restore or the next page.
    cairo_rectangle(cr_, x, y, std::max(0.0, w), std::max(0.0, h));
    cairo_clip(cr_);
  }

  // ---- text ----
  void showText(const std::string& text) override {
    if (!cr_) return;
    double x = 0, y = 0;
    // Without a current point the text starts at the origin. The pen then moves by the advance, so
    // consecutive calls join up, even in exclusive-or mode where nothing is drawn.
    if (cairo_has_current_point(cr_)) cairo_get_current_point(cr_, &x, &y);
    double w = glyphs(x, y, 0, text);
    cairo_move_to(cr_, x + w, y);
  }
  void drawText(double x, double y, const std::string& text) override {
    if (cr_) glyphs(x, y, 0, text);
  }
  void drawTextInRect(const Rect& r, const std::string& text, Align a) override {
    if (!cr_) return;
    cairo_text_extents_t te;
    cairo_text_extents(cr_, text.c_str(), &te);
    cairo_font_extents_t fe;
    cairo_font_extents(cr_, &fe);
    double x = r.x;
    if (has(a, Align::HCenter))
      x = r.x + (r.width - te.x_advance) / 2;
    else if (has(a, Align::Right))
      x = r.x + r.width - te.x_advance;
    // Centres the font's line height and places the base line in it. For a rectangle at y 100 of
    // height 20, ascent 9 and descent 3, y is 100 + 4 + 3 = 107, and the line spans 104 to 116.
    // Top would give 111 and Bottom 103.
    double y = r.y + (r.height - (fe.ascent + fe.descent)) / 2 + fe.descent;
    if (has(a, Align::Top))
      y = r.y + r.height - fe.ascent;
    else if (has(a, Align::Bottom))
      y = r.y + fe.descent;
    // The clip to the rectangle is confined to this text by the save and restore around it.
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
    cairo_clip(cr_);
    glyphs(x, y, 0, text);
    cairo_restore(cr_);
  }
  void drawTextRotated(double x, double y, double degrees, const std::string& text) override {
    if (cr_) glyphs(x, y, degrees, text);
  }

  void drawImage(const Image& img, double x, double y) override {
    if (!cr_ || skip() || img.isNull()) return;
    const int w = img.width(), h = img.height();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int row = 0; row < h; ++row) {
      auto* line = reinterpret_cast<uint32_t*>(data + row * stride);
      for (int col = 0; col < w; ++col) {
        // Image rows count from the bottom; cairo's from the top.
        Color c = img.pixel(col, h - 1 - row);
        // cairo's ARGB32 holds colours already multiplied by alpha: red 200 at alpha 128 is stored
        // as 100. A masked-out pixel gets alpha 0, and so zero colours too.
        uint32_t a = img.opaque(col, h - 1 - row) ? c.a : 0;
        line[col] = (a << 24) | ((c.r * a / 255) << 16) | ((c.g * a / 255) << 8) | (c.b * a / 255);
      }
    }
    // cairo has to be told about pixels written directly into its buffer before it uses the
    // surface.
    cairo_surface_mark_dirty(s);
    cairo_save(cr_);
    // (x, y) is the lower-left corner of the image. Moving to its top edge and flipping back to
    // y-down puts row 0 at the top, with one pixel per user unit.
    cairo_translate(cr_, x, y + h);
    cairo_scale(cr_, 1, -1);
    cairo_set_source_surface(cr_, s, 0, 0);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(s);
  }

  // A long curve is merged per column of the page's resolution: the first, lowest, highest
  // and last point of each column are kept in their order, which leaves the printed pixels
  // of a line as they were and a page of millions of points small.
  void polyline(const PointF* pts, std::size_t n) override {
    if (!cr_) return;
    cairo_new_path(cr_);
    if (n == 0 || skip()) return;
    if (!st_.dash.solid() || n <= 64) {
      // Dashes depend on every segment: those keep every point.
      plainRuns(pts, n);
    } else {
      mergedRuns(pts, n);
    }
    cairo_stroke(cr_);
    // The stroke cleared the current point, so it is set to the last finite point. If there is
    // none, no current point remains.
    for (std::size_t k = n; k-- > 0;)
      if (std::isfinite(pts[k].x) && std::isfinite(pts[k].y)) {
        cairo_move_to(cr_, pts[k].x, pts[k].y);
        break;
      }
  }

  Rect bounds() const override {
    Size s = pageSize();
    return Rect{0, 0, s.width, s.height};
  }

  // Shared by the merging and postScriptMergeResolution(). One column is 72 / 600 = 0.12 user
  // units wide.
  static constexpr double kMergeDpi = 600;

 private:
  using St = PortStyle;

  bool skip() const { return st_.function == DrawFunction::Xor; }

  void applyColor() {
    cairo_set_source_rgba(cr_, st_.color.r / 255.0, st_.color.g / 255.0, st_.color.b / 255.0, st_.color.a / 255.0);
  }

  // The size that measures as the screen measures the font (kit units are points on
  // paper), so a label laid out with the font's metrics fits where it was laid out.
  void applyFont() {
    // Qt's font lookup needs an application object, and a print job may run in a program that has
    // started none.
    ensureGui();
    QFont q = toQFont(st_.font);
    QRawFont raw = QRawFont::fromFont(q);
    double px = raw.isValid() ? raw.pixelSize() : q.pointSizeF();
    std::string family = ss(raw.isValid() ? raw.familyName() : q.family());
    cairo_select_font_face(cr_, family.c_str(), q.italic() ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           q.bold() ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    // A font without a usable raw font or point size gives zero or less here; 9 is used then.
    cairo_set_font_size(cr_, px > 0 ? px : 9);
  }

  // Draws text as glyphs with its base line at (x, y), turned by degrees; answers the
  // advance in user units.
  double glyphs(double x, double y, double degrees, const std::string& text) {
    cairo_text_extents_t te;
    cairo_text_extents(cr_, text.c_str(), &te);
    // The advance is answered even when nothing is drawn, because showText moves the pen by it.
    if (skip() || text.empty()) return te.x_advance;
    cairo_save(cr_);
    cairo_new_path(cr_);
    // The order matters: move to the base point, turn in the kit's y-up sense, then flip. Flipping
    // before the turn would reverse its direction.
    cairo_translate(cr_, x, y);
    if (degrees != 0) cairo_rotate(cr_, degrees * kPi / 180.0);
    cairo_scale(cr_, 1, -1);  // glyphs are drawn y-down
    cairo_move_to(cr_, 0, 0);
    cairo_show_text(cr_, text.c_str());
    cairo_restore(cr_);
    return te.x_advance;
  }

  // Runs between non-finite points are drawn apart: a NaN lifts the pen.
  void plainRuns(const PointF* p, std::size_t n) {
    bool pen = false;
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (!(std::isfinite(p[i].x) && std::isfinite(p[i].y))) {
        // A run of one point has had only a move so far; this adds a segment of zero length to it.
        // With finite point 3 between two NaNs, runStart is 3 when i is 4.
        if (pen && runStart + 1 == i) cairo_line_to(cr_, p[runStart].x, p[runStart].y);
        pen = false;
        continue;
      }
      if (!pen) {
        cairo_move_to(cr_, p[i].x, p[i].y);
        pen = true;
        runStart = i;
      } else {
        cairo_line_to(cr_, p[i].x, p[i].y);
      }
    }
    if (pen && runStart + 1 == n) cairo_line_to(cr_, p[runStart].x, p[runStart].y);
  }

  // One pass: per column, the first, lowest, highest and last point in their order.
  void mergedRuns(const PointF* p, std::size_t n) {
    const double inv = kMergeDpi / 72.0;
    // Rounds down, where the cast alone rounds toward zero: 2.7 gives 2, but -0.5 must give -1 or
    // the columns on both sides of zero would merge. At 600 / 72 columns per unit, x 1.0 and 1.05
    // share column 8 and 1.1 falls in 9.
    auto column = [inv](double x) {
      double f = x * inv;
      auto c = static_cast<long long>(f);
      return f < static_cast<double>(c) ? c - 1 : c;
    };
    bool pen = false;
    long long col = 0;
    std::size_t first = 0, lo = 0, hi = 0, last = 0, emitted = 0, runLength = 0;
    double loY = 0, hiY = 0;
    // Writes the pending column in index order, skipping repeats. Points 10 to 15 with y 5, 9, 7,
    // 1, 3, 4 give first 10, highest 11, lowest 13 and last 15, so 12 and 14 are dropped.
    // Comparing with the last index written is enough because the four never decrease.
    auto flush = [&] {
      std::size_t a = std::min(lo, hi), b = std::max(lo, hi);
      for (std::size_t k : {first, a, b, last}) {
        if (k == emitted) continue;
        cairo_line_to(cr_, p[k].x, p[k].y);
        emitted = k;
      }
    };
    for (std::size_t i = 0; i < n; ++i) {
      const double x = p[i].x, y = p[i].y;
      if (!(std::isfinite(x) && std::isfinite(y))) {
        if (pen) {
          flush();
          // The move that began the run already counted as emitted, so flush added nothing for a
          // lone point.
          if (runLength == 1) cairo_line_to(cr_, p[first].x, p[first].y);
        }
        pen = false;
        continue;
      }
      const long long c = column(x);
      if (!pen) {
        cairo_move_to(cr_, x, y);
        pen = true;
        col = c;
        // The move has placed this point, so it is marked as emitted and flush will not draw it
        // again.
        first = lo = hi = last = emitted = i;
        loY = hiY = y;
        runLength = 1;
        continue;
      }
      // Counts input points of the whole run, not of the column.
      ++runLength;
      if (c == col) {
        // The extremes' values stay in registers: no load depends on the last comparison.
        if (y < loY) {
          loY = y;
          lo = i;
        }
        if (y > hiY) {
          hiY = y;
          hi = i;
        }
        last = i;
      } else {
        // A change of column in either direction closes the old one, so a curve that turns back
        // opens a new column and keeps its order. emitted stays on the old column's last point,
        // which makes the next flush write the new first point.
        flush();
        col = c;
        first = lo = hi = last = i;
        loY = hiY = y;
      }
    }
    // The last column is still pending when the input ends.
    if (pen) {
      flush();
      if (runLength == 1) cairo_line_to(cr_, p[first].x, p[first].y);
    }
  }

  // cairo calls this from C code, so a failure is not thrown here: it is stored in writeErr_ and
  // reported as a status, and checkStatus or endJob raises it later.
  static cairo_status_t writeOut(void* closure, const unsigned char* data, unsigned int length) {
    auto* self = static_cast<PostScriptJob*>(closure);
    // Refusing further data keeps the first error as the reported reason and stops writing after a
    // gap.
    if (self->writeErr_) return CAIRO_STATUS_WRITE_ERROR;
    while (length > 0) {
      ssize_t n = ::write(self->fd_, data, length);
      if (n < 0 && errno == EINTR) continue;
      // A write may take part of the data, so the loop goes on with the rest. A result of zero
      // counts as an I/O error, since retrying it could loop forever.
      if (n <= 0) {
        self->writeErr_ = n < 0 ? errno : EIO;
        return CAIRO_STATUS_WRITE_ERROR;
      }
      data += n;
      length -= static_cast<unsigned>(n);
    }
    return CAIRO_STATUS_SUCCESS;
  }

  void checkStatus() {
    // The write error is tested first because it names the system's reason, while cairo's status
    // would just say that writing failed.
    if (writeErr_) fail("Couldn't write the print file: " + errnoText(writeErr_));
    if (cr_ && cairo_status(cr_) != CAIRO_STATUS_SUCCESS)
      fail(std::string("The PostScript output failed: ") + cairo_status_to_string(cairo_status(cr_)));
  }

  // Hands the finished file to the spooler on its standard input; the command is an
  // argument vector (no shell), so no title or name can change what runs.
  std::string spool() {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child opens the closed file by name as its descriptor 0, so this process does not have
    // to feed a pipe.
    posix_spawn_file_actions_addopen(&fa, 0, temp_.c_str(), O_RDONLY, 0);
    std::vector<char*> argv;
    // The pointers refer to the strings in spooler_, which must stay unchanged until the spawn;
    // the null pointer ends the list.
    for (std::string& a : spooler_) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The command is looked up in PATH. The error comes back as the result and not in errno, hence
    // errnoText(rc).
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return "Couldn't run the print spooler " + spooler_[0] + ": " + errnoText(rc);
    int status = 0;
    // A signal can interrupt the wait, which is then repeated. Waiting also keeps the file in
    // place until the command has ended.
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return "Couldn't wait for the print spooler " + spooler_[0] + ": " + errnoText(errno);
    }
    // An empty string means success to endJob.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    if (WIFEXITED(status))
      return "The print spooler " + spooler_[0] + " failed with status " + std::to_string(WEXITSTATUS(status)) + ".";
    return "The print spooler " + spooler_[0] + " was stopped by signal " + std::to_string(WTERMSIG(status)) + ".";
  }

  std::string path_;
  bool eps_ = false;
  std::vector<std::string> spooler_;
  // Empty when there is no temporary file to delete.
  std::string temp_;
  int fd_ = -1;
  int writeErr_ = 0;
  cairo_surface_t* surface_ = nullptr;
  // Set from beginJob until endJob or abort. Drawing methods test this pointer and not the page
  // state, so without a job they do nothing.
  cairo_t* cr_ = nullptr;
  St st_;
  std::vector<St> stack_;
};

}  // namespace

// Nothing is created on disk until beginJob, so a bad path shows up there and not here.
std::unique_ptr<PrintJob> openPostScript(const std::string& path, bool eps) {
  return std::make_unique<PostScriptJob>(path, eps, std::vector<std::string>{});
}

std::unique_ptr<PrintJob> openSpooler(std::vector<std::string> argv) {
  // The error messages in spool use the first argument, and an empty list would make the job write
  // to a file instead, so both cases are refused here.
  if (argv.empty() || argv[0].empty()) throw Return("No print spooler command is set.");
  return std::make_unique<PostScriptJob>(std::string(), false, std::move(argv));
}

double postScriptMergeResolution() { return PostScriptJob::kMergeDpi; }

}  // namespace kit
