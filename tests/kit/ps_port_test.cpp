// The PostScript and EPS jobs: DSC structure, pages, geometry, text as glyphs, clipping,
// dashes, merged curves, exclusive-or left out, failures that leave no file, and the spooler.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "kit/exception.h"
#include "kit/font.h"
#include "kit/print.h"
#include "kit/testing.h"
#include "print/ghostscript.h"

namespace fs = std::filesystem;

namespace {

// Drives the kit's print jobs through whole documents and judges what comes out. A test takes a
// job from openPostScript, whose flag picks EPS, or from openSpooler, then calls beginJob,
// beginPage, the drawing calls, endPage and endJob in that order. The result is read back two
// ways: as raw text for its structure, and through the gstest helpers for page count, printed text
// and ink. Every test gets its own empty folder, so counting its entries reveals a leftover
// temporary or partial file.
class KitPostScript : public testing::Test {
 protected:
  // The process id and the test name keep parallel runs apart; clearing first removes what a
  // killed run with the same id may have left.
  void SetUp() override {
    kit::test::app();
    dir = fs::temp_directory_path() / ("ps_port_" + std::to_string(::getpid()) + "_" +
                                       testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    // Removal needs write and search permission on the folder, so the owner's rights are restored
    // first.
    fs::permissions(dir, fs::perms::owner_all);
    fs::remove_all(dir);
  }
  std::string file(const std::string& name) const { return (dir / name).string(); }
  // Counts direct children only; a default-constructed iterator marks the end.
  std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {})); }

  // A page with a frame, a label, a rotated label and a dashed line inside a clip.
  static void drawSample(kit::PrintJob& job, const std::string& label) {
    job.setColor(kit::colors::black);
    job.setLineWidth(1);
    job.strokeRect(72, 72, 200, 100);
    job.setFont(kit::Font("DejaVu Sans", 10));
    job.drawText(80, 150, label);
    job.drawTextRotated(60, 80, 90, "Volts");
    // The clip and the dash sit between save and restore so that neither reaches what the caller
    // draws next.
    job.save();
    job.clipRect(72, 72, 200, 100);
    job.setDash(kit::Dash{{4, 2}, 0});
    // The clip spans x 72 to 272, so this line from 50 to 400 is cut at both ends.
    job.moveTo(50, 100);
    job.lineTo(400, 100);  // clipped at the frame
    job.stroke();
    job.restore();
  }

  fs::path dir;
};

TEST_F(KitPostScript, PagesAreCountedAndGhostscriptAcceptsThem) {
  std::string path = file("three.ps");
  auto job = kit::openPostScript(path, false);
  job->setTitle("three pages");
  job->beginJob();
  for (int i = 0; i < 3; ++i) {
    job->beginPage();
    drawSample(*job, "page " + std::to_string(i + 1));
    job->endPage();
  }
  job->endJob();
  EXPECT_EQ(job->pagesDone(), 3);
  std::string text = gstest::slurp(path);
  // rfind with position 0 can match only at the very start, which makes it a prefix test.
  EXPECT_EQ(text.rfind("%!PS-Adobe-3.0", 0), 0u);
  EXPECT_NE(text.find("%%LanguageLevel: 2"), std::string::npos);
  EXPECT_NE(text.find("%%Title: three pages"), std::string::npos);
  EXPECT_NE(text.find("%%Page: 3 3"), std::string::npos);
  EXPECT_NE(text.find("%%EOF"), std::string::npos);
  // An empty string means no complaint; otherwise the mismatch prints the message.
  EXPECT_EQ(gstest::check(path, 3), "");
  EXPECT_NE(gstest::pageText(path).find("page 2"), std::string::npos);
  EXPECT_EQ(entries(), 1u);  // no temporary file left beside it
}

TEST_F(KitPostScript, EpsBoundingBoxIsTheInk) {
  std::string path = file("one.eps");
  auto job = kit::openPostScript(path, true);
  job->beginJob();
  job->beginPage();
  job->setLineWidth(2);
  job->strokeRect(100, 200, 300, 150);
  job->endPage();
  job->endJob();
  std::string text = gstest::slurp(path);
  EXPECT_EQ(text.rfind("%!PS-Adobe-3.0 EPSF-3.0", 0), 0u);
  // An EPS file is placed inside other documents, where setpagedevice would reset the host's page.
  EXPECT_EQ(text.find("setpagedevice"), std::string::npos);
  EXPECT_EQ(gstest::check(path, 1), "");
  auto d = gstest::declaredBox(text);
  auto ink = gstest::inkBox(path);
  ASSERT_TRUE(d && ink);
  // A stroke of width 2 around (100, 200, 300, 150): 99 199 401 351.
  EXPECT_NEAR(ink->llx, 99, 1);
  EXPECT_NEAR(ink->lly, 199, 1);
  EXPECT_NEAR(ink->urx, 401, 1);
  EXPECT_NEAR(ink->ury, 351, 1);
  EXPECT_NEAR(d->llx, ink->llx, 2);
  EXPECT_NEAR(d->ury, ink->ury, 2);
}

// The refusal comes from the second beginPage, not from endJob, and by then the first page's
// output must be gone too.
TEST_F(KitPostScript, EpsRefusesASecondPageAndLeavesNoFile) {
  std::string path = file("two.eps");
  auto job = kit::openPostScript(path, true);
  job->beginJob();
  job->beginPage();
  job->fillRect(10, 10, 10, 10);
  job->endPage();
  EXPECT_THROW(job->beginPage(), kit::Return);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(entries(), 0u);
  // The next job starts clean.
  job->beginJob();
  job->beginPage();
  job->fillRect(10, 10, 10, 10);
  // No endPage here: endJob has to finish the open page itself for the check to find one page.
  job->endJob();
  EXPECT_EQ(gstest::check(path, 1), "");
}

TEST_F(KitPostScript, TitleTextPrintsLiterally) {
  // Unescaped, the first parenthesis would end a PostScript string, showpage would run as an
  // operator, and the last one would open a new string.
  const std::string evil = ") showpage (";
  // The leading backslash catches escaping that handles parentheses alone: the added backslash
  // would pair with this one and leave the parenthesis bare.
  const std::string evil2 = "\\) erasepage (\n%%EOF";
  std::string path = file("evil.ps");
  auto job = kit::openPostScript(path, false);
  job->setTitle(evil2);  // the DSC title stays one comment line
  job->beginJob();
  job->beginPage();
  job->setFont(kit::Font("DejaVu Sans", 12));
  job->drawText(100, 500, evil);
  job->drawTextInRect(kit::Rect{100, 400, 300, 20}, evil2, kit::Align::Center);
  job->endPage();
  job->endJob();
  EXPECT_EQ(gstest::check(path, 1), "");
  std::string onPage = gstest::pageText(path);
  EXPECT_NE(onPage.find(evil), std::string::npos) << onPage;
  std::string text = gstest::slurp(path);
  EXPECT_EQ(text.find("showpage ("), std::string::npos);
  EXPECT_EQ(text.find("\n%%EOF\n", 0), text.rfind("\n%%EOF"));  // one end of file, at the end
}

TEST_F(KitPostScript, ExclusiveOrDrawsNothing) {
  std::string path = file("xor.eps");
  auto job = kit::openPostScript(path, true);
  job->beginJob();
  job->beginPage();
  job->fillRect(100, 100, 10, 10);
  job->setFunction(kit::DrawFunction::Xor);
  job->fillRect(300, 300, 100, 100);
  job->strokeRect(300, 300, 100, 100);
  job->drawText(300, 300, "ghost");
  std::vector<kit::PointF> band = {{300, 300}, {500, 500}};
  job->polyline(band);
  job->setFunction(kit::DrawFunction::Copy);
  job->endPage();
  job->endJob();
  auto ink = gstest::inkBox(path);
  ASSERT_TRUE(ink);
  // The copied square ends at 110, and one point is allowed for rounding. The exclusive-or shapes
  // start at 300, so a trace of them would break the limit.
  EXPECT_LE(ink->urx, 111);
  EXPECT_LE(ink->ury, 111);
}

TEST_F(KitPostScript, TextMeasuresAsTheScreenFont) {
  // Layout measures with the kit's font metrics; the printed glyphs must take that room.
  kit::Font f("DejaVu Sans", 10);
  const std::string label = "Transient response of v(out) 1.25e-3";
  double w = f.textWidth(label);
  std::string path = file("width.eps");
  auto job = kit::openPostScript(path, true);
  job->beginJob();
  job->beginPage();
  job->setFont(f);
  job->drawText(100, 300, label);
  job->endPage();
  job->endJob();
  auto ink = gstest::inkBox(path);
  ASSERT_TRUE(ink);
  EXPECT_NEAR(ink->urx - ink->llx, w, w * 0.04);
}

TEST_F(KitPostScript, MillionPointCurveIsMergedPerColumn) {
  // x runs from 72 to just under 522, while the sine makes about 32 swings whose height decays
  // from 200 to about 10.
  std::vector<kit::PointF> pts(1000000);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    double t = static_cast<double>(i) / pts.size();
    pts[i] = {72 + 450 * t, 400 + 200 * std::sin(t * 200) * std::exp(-t * 3)};
  }
  pts[500000].y = NAN;  // a gap
  std::string path = file("curve.ps");
  auto job = kit::openPostScript(path, false);
  job->beginJob();
  job->beginPage();
  job->polyline(pts);
  job->endPage();
  job->endJob();
  // 400 KiB for a million points is about 0.4 bytes each, which cannot be met by writing them all.
  EXPECT_LT(fs::file_size(path), 400u * 1024);
  EXPECT_EQ(gstest::check(path, 1), "");
  auto ink = gstest::inkBox(path);
  ASSERT_TRUE(ink);
  EXPECT_NEAR(ink->llx, 72, 1.5);
  EXPECT_NEAR(ink->urx, 522, 1.5);
  EXPECT_NEAR(ink->ury, 595.6, 1.5);  // the first peak: 400 + 200 e^(-3 pi / 400)
}

TEST_F(KitPostScript, LandscapeJobHasTheTurnedPageSize) {
  std::string path = file("land.ps");
  auto job = kit::openPostScript(path, false);
  job->setPaper(kit::Paper::A4);
  job->setLandscape(true);
  EXPECT_EQ(job->pageSize(), (kit::Size{842, 595}));
  job->beginJob();
  job->beginPage();
  // Reaches x 800, beyond the 595 of upright A4 but within the turned 842.
  job->fillRect(700, 500, 100, 50);  // only on a landscape page
  job->endPage();
  job->endJob();
  EXPECT_EQ(gstest::check(path, 1), "");
  std::string text = gstest::slurp(path);
  EXPECT_NE(text.find("842 595"), std::string::npos);
}

TEST_F(KitPostScript, UnwritableTargetIsReportedAndLeavesNothing) {
  std::string path = file("missing/dir/out.ps");
  auto job = kit::openPostScript(path, false);
  // Opening the job succeeds even though the folders do not exist; beginJob is where the target is
  // first needed.
  EXPECT_THROW(job->beginJob(), kit::Return);
  EXPECT_EQ(entries(), 0u);
}

// TMPDIR changes only after SetUp has used the system's temporary folder, and is unset at the end
// because later tests in this process would inherit it.
TEST_F(KitPostScript, SpoolerWithoutATemporaryFolderIsReported) {
  ::setenv("TMPDIR", file("no-such-folder").c_str(), 1);
  auto job = kit::openSpooler({"true"});
  EXPECT_THROW(job->beginJob(), kit::Return);
  ::unsetenv("TMPDIR");
}

TEST_F(KitPostScript, SpoolerGetsTheDocumentOnItsStandardInput) {
  std::string script = file("spool.sh");
  std::string got = file("job.ps");
  std::string args = file("args.txt");
  {
    std::ofstream s(script);
    // The script writes one argument per line, then copies its standard input to a file.
    s << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << args << "'\ncat > '" << got << "'\n";
  }
  ::chmod(script.c_str(), 0755);
  // A shell would expand or split this title; it arrives whole only as a single element of an
  // argument list.
  const std::string title = "a `title` $(rm -rf /) ; |";
  auto job = kit::openSpooler({script, "-t", title});
  job->beginJob();
  job->beginPage();
  drawSample(*job, "spooled");
  job->endPage();
  job->endJob();
  // Reading the copy right away relies on endJob returning only after the spooler has finished.
  EXPECT_EQ(gstest::check(got, 1), "");
  EXPECT_EQ(gstest::slurp(args), "-t\n" + title + "\n");  // one argument, untouched
}

// A spooler's failure surfaces in endJob, with its exit status in the message. A program that does
// not exist also passes beginJob and fails there, whereas an empty command is refused by
// openSpooler itself.
TEST_F(KitPostScript, FailingSpoolerIsReported) {
  auto job = kit::openSpooler({"false"});
  job->beginJob();
  job->beginPage();
  job->endPage();
  try {
    job->endJob();
    FAIL() << "no exception";
  } catch (const kit::Return& e) {
    EXPECT_NE(std::string(e.what()).find("status 1"), std::string::npos) << e.what();
  }
  auto missing = kit::openSpooler({file("no-such-spooler")});
  missing->beginJob();
  EXPECT_THROW(missing->endJob(), kit::Return);
  EXPECT_THROW(kit::openSpooler({}), kit::Return);
}

}  // namespace
