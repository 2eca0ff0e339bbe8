// Measurement files: header, rows, damaged files and the real files of the corpus.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "gdl/gdl.h"
#include "support/corpus.h"
#include "support/gdlframing.h"
#include "support/gdlmeaswriter.h"

using namespace gdltest;

namespace {

// Tests of reading measurement text files, most of them written into a temporary directory and the
// last ones taken from the corpus. A path goes to readRows, which opens it and walks the iterator
// to its end, leaving the status, the last message and one vector per row in a Rows. The tests
// then compare those rows and look at the still open object, so the Rows must outlive the checks;
// its destructor closes the object. Expected values carry an f suffix where a decimal has no exact
// 4-byte form.
struct Rows {
  int status = 0;
  std::string error;
  GdlObject* obj = nullptr;
  std::vector<std::vector<double>> rows;  // sweep value, then the signals
  ~Rows() { gdlClose(obj); }
};

// Fills a Rows given by reference, because a copy would share the raw pointer and close the object
// twice. The format is named, so recognition plays no part here.
void readRows(Rows& r, const std::string& path) {
  r.obj = gdlOpen(path.c_str(), GDL_FMT_MEAS, GDL_TEXT, &r.status);
  // Taken right after the open, since a later call may replace the text; if the open failed, this
  // is the message the tests see.
  r.error = gdlGetErrorMessage();
  if (!r.obj) return;
  std::vector<int64_t> idx;
  std::vector<double> sweeps, sigs;
  // Any result but 1 ends the loop, a normal end as well as an error. The message saved behind the
  // loop is what tells the two apart.
  while (gdlGetData(r.obj, idx, sweeps, sigs) == 1) {
    // The sweep value goes first, so column 0 is the first column of the file and signal k stands
    // at k + 1.
    std::vector<double> row = sweeps;
    row.insert(row.end(), sigs.begin(), sigs.end());
    r.rows.push_back(row);
    // Stops at row 1001, so an iterator that failed to end would make a test fail on its row count
    // and not hang. The largest file here has 61 rows.
    if (r.rows.size() > 1000) break;
  }
  r.error = gdlGetErrorMessage();
}

const char* kDemo =
    "$MEAS SOURCE='x' VERSION='9.1'\n"
    ".TITLE 'demo'\n"
    " index  delay  rise  alter#\n"
    " 1  1.0e-9  2.0e-10  1\n"
    " 2  1.1e-9  2.1e-10  2\n";

// The first column becomes the sweep, so the four columns give one sweep item and three signals,
// and item 3 is the last column. The Rows lives inside the loop, so its object is closed before
// the same path is written again with the other line ends.
TEST(GdlMeasure, DemoFile) {
  TempDir dir;
  for (bool crlf : {false, true}) {
    Rows r;
    readRows(r, dir.write("demo.mt0", crlf ? withCrlf(kDemo) : kDemo));
    ASSERT_NE(r.obj, nullptr) << r.error;
    EXPECT_EQ(r.obj->version, "9.1");
    EXPECT_EQ(r.obj->analysis, GDL_ANAL_MEAS);
    EXPECT_EQ(r.obj->signalCount, 3);
    EXPECT_EQ(r.obj->outerCount, 2);
    EXPECT_STREQ(gdlItemName(r.obj, 3), "alter#");
    ASSERT_EQ(r.rows.size(), 2u);
    // The cells are kept as 4-byte reals and handed out as doubles, so the expected value is the
    // widened float 1.0e-9f and not the double 1.0e-9.
    EXPECT_EQ(r.rows[0], (std::vector<double>{1, 1.0e-9f, 2.0e-10f, 1}));
    EXPECT_EQ(r.rows[1], (std::vector<double>{2, 1.1e-9f, 2.1e-10f, 2}));
    // Two rows per item plus the end entry.
    EXPECT_EQ(r.obj->items[1].count, 3);
    EXPECT_EQ(r.obj->items[1].offsets.back(), -1);
    // The same rows as a sweep over the first column and loads of the others.
    GdlSweepTable t;
    // The iterator has already run to the end of this object; the table must still hold both rows.
    ASSERT_EQ(gdlGetSweepTable(r.obj, t), 1) << gdlGetErrorMessage();
    EXPECT_EQ(t.data, (std::vector<std::vector<double>>{{1, 2}}));
    // Asked for in reverse file order: answers follow the request, so v[0] is the rise column and
    // v[1] the delay column.
    int items[] = {2, 1};
    GdlSignalValues v[2];
    ASSERT_EQ(gdlLoadSignalsByIndex(r.obj, items, v, 2), 1) << gdlGetErrorMessage();
    EXPECT_EQ(v[0].values[0], (std::vector<float>{2.0e-10f, 2.1e-10f}));
    EXPECT_EQ(v[1].values[0], (std::vector<float>{1.0e-9f, 1.1e-9f}));
  }
}

// One damaged or unusual header per case. The message is searched for a fragment only, and a null
// version marks a file that is not expected to open, whose object is then not looked at.
TEST(GdlMeasure, HeaderTable) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string text;
    int status;
    const char* error;
    const char* version;
  } cases[] = {
      {"short", "$DATA1 VERSION='12.34'\n.TITLE ''\n x a b c alter#\n 1 2 3 4 5\n", GDL_STATUS_OK, "", "12.34"},
      // Real files carry versions longer than five characters.
      {"long", "$DATA1 VERSION='A-2008.03 32-BIT'\n.TITLE ''\n x alter#\n 1 2\n", GDL_STATUS_OK, "",
       "A-2008.03 32-BIT"},
      {"noVersion", "$DATA1 SOURCE='x'\n.TITLE ''\n x alter#\n 1 2\n", GDL_STATUS_BAD_DATA,
       "Incorrect header near line 1 in file", nullptr},
      {"openQuote", "$DATA1 VERSION='9.1\n.TITLE ''\n x alter#\n 1 2\n", GDL_STATUS_BAD_DATA,
       "Incorrect header near line 1 in file", nullptr},
      {"oneLine", "$DATA1 VERSION='9.1'", GDL_STATUS_BAD_DATA, "Incorrect header at line 2 of", nullptr},
      {"noData", "$DATA1 VERSION='9.1'\n.TITLE ''\n x a alter#\n", GDL_STATUS_BAD_DATA, "No data found in", nullptr},
      {"noEnd", "$DATA1 VERSION='9.1'\n.TITLE ''\n x a b\n", GDL_STATUS_BAD_DATA, "No data found in", nullptr},
      {"hashEnd", "$DATA1 VERSION='9.1'\n.TITLE ''\n x run#\n 1 2\n", GDL_STATUS_OK, "", "9.1"},
  };
  for (const Case& c : cases) {
    Rows r;
    readRows(r, dir.write(c.name, c.text));
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.error;
    EXPECT_NE(r.error.find(c.error), std::string::npos) << c.name << ": " << r.error;
    if (c.version) {
      ASSERT_NE(r.obj, nullptr);
      EXPECT_EQ(r.obj->version, c.version);
    }
  }
}

// The header names five columns, so five values make a row wherever the lines break. "wrapped"
// holds ten values on four lines and gives two rows; "shortLast" holds eight, which is one row and
// three values left over, reported as malformed after the whole row was delivered.
TEST(GdlMeasure, RowsTable) {
  TempDir dir;
  const std::string head = "$DATA1 VERSION='9.1'\n.TITLE ''\n x a b c alter#\n";
  struct Case {
    const char* name;
    std::string rows;
    size_t count;
    const char* error;
  } cases[] = {
      {"three", " 1 2 3 4 5\n 2 3 4 5 6\n 3 4 5 6 7\n", 3, ""},
      // Rows written without leading blanks do not run into each other.
      {"noBlanks", "1 2 3 4 5\n2 3 4 5 6\n", 2, ""},
      {"wrapped", " 1 2 3\n 4 5\n 2 3 4\n 5 6\n", 2, ""},
      {"shortLast", " 1 2 3 4 5\n 2 3 4\n", 1, "Malformed file"},
  };
  for (const Case& c : cases) {
    Rows r;
    readRows(r, dir.write(c.name, head + c.rows));
    ASSERT_NE(r.obj, nullptr) << c.name << ": " << r.error;
    EXPECT_EQ(r.rows.size(), c.count) << c.name;
    EXPECT_EQ(r.obj->outerCount, static_cast<int>(c.count)) << c.name;
    if (*c.error) {
      EXPECT_NE(r.error.find(c.error), std::string::npos) << c.name << ": " << r.error;
    }
    // The first column of these cases counts 1, 2, 3, so a row boundary that slipped by even one
    // value shows up here.
    for (size_t k = 0; k < r.rows.size(); ++k) EXPECT_EQ(r.rows[k][0], 1.0 + k) << c.name;
  }
}

// Names and rows wrapped over lines, in either line-end style, read alike.
TEST(GdlMeasure, WrappedRowsTable) {
  // The cells are given as text, so a row can hold the word "failed". Rows 0 and 1 have it in the
  // second column, rows 2 to 5 a number.
  MeasSpec s;
  s.names = {"vin", "period", "poslength", "temper", "alter#"};
  for (int k = 0; k < 6; ++k)
    s.rows.push_back({std::to_string(k), k < 2 ? "failed" : "1.5e-09", "2.5e-09", "25.0000", "1.0000"});
  TempDir dir;
  // Neither 2 nor 3 divides the five columns, so a reader that took a line for a row would get out
  // of step.
  for (size_t perLine : {0u, 2u, 3u}) {
    for (bool crlf : {false, true}) {
      s.perLine = perLine;
      s.crlf = crlf;
      Rows r;
      readRows(r, dir.write("w.mt0", measFile(s)));
      ASSERT_NE(r.obj, nullptr) << r.error;
      ASSERT_EQ(r.rows.size(), 6u) << perLine << " " << crlf;
      // NaN is unequal to itself, so a row with a failed cell cannot be compared as a vector. Row
      // 5 has no such cell and is compared whole.
      EXPECT_TRUE(std::isnan(r.rows[1][1]));
      EXPECT_EQ(r.rows[5], (std::vector<double>{5, 1.5e-09f, 2.5e-09f, 25, 1}));
    }
  }
}

TEST(GdlMeasure, FailedCellsAreNaN) {
  TempDir dir;
  Rows r;
  readRows(r, dir.write("f", "$DATA1 VERSION='9.1'\n.TITLE ''\n x a alter#\n 1 failed 1\n 2 0.5 1\n"));
  // Also covers a failed open, which leaves the rows empty.
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_TRUE(std::isnan(r.rows[0][1]));
  EXPECT_EQ(r.rows[1][1], 0.5);
}

// With a single column the sweep takes it and no signal is left. The iterator refuses such a file,
// while the block reader still delivers its two rows.
TEST(GdlMeasure, OneColumnAndReadSize) {
  TempDir dir;
  Rows r;
  readRows(r, dir.write("one", "$DATA1 VERSION='9.1'\n.TITLE ''\n alter#\n 1\n 2\n"));
  ASSERT_NE(r.obj, nullptr) << r.error;
  EXPECT_EQ(r.obj->signalCount, 0);
  EXPECT_TRUE(r.rows.empty());
  EXPECT_NE(r.error.find("Signal not found"), std::string::npos) << r.error;
  // The size asked for is not taken over: readSize stays 0 and the reads below return all rows at
  // once.
  gdlSetReadSize(r.obj, 100);
  EXPECT_EQ(r.obj->readSize, 0);
  // Reading the rows again gives the same rows.
  EXPECT_EQ(gdlReadData(r.obj), 2);
  EXPECT_EQ(gdlReadData(r.obj), 2);
  // Two rows and the end entry. A second read that appended to the first would have left more than
  // three.
  EXPECT_EQ(r.obj->items[0].count, 3);
}

// ---- the real files -----------------------------------------------------------------

std::string corpus(const std::string& name) { return sondrx::test::corpusPath("measure/" + name); }

TEST(GdlMeasureCorpus, EveryFile) {
  SONDRX_NEED_CORPUS("measure");
  struct Case {
    const char* file;
    const char* version;
    std::vector<const char*> names;
    size_t rows;
    std::vector<double> first;  // NaN where the file says "failed"
    // Left empty for files of one row, where the first row is also the last.
    std::vector<double> last;
  } cases[] = {
      {"test.mt0",
       "L-2016.06 linux64",
       {"rchg", "tmech", "trl", "tmechbb", "trlbb", "temper", "alter#"},
       1,
       {1.623e-08f, 1.559e-08f, 5.675e-10f, 1.434e-08f, 1.067e-09f, 25, 1},
       {}},
      {"vco.mt0",
       "B-2008.09 32-BIT",
       {"vin", "period", "poslength", "temper", "alter#"},
       61,
       {0.2f, NAN, NAN, 25, 1},
       {0.8f, 8.355e-09f, 4.545e-09f, 25, 1}},
      {"tsa.ma0", "B-2008.09 32-BIT", {"gb", "temper", "alter#"}, 1, {4.69e+08f, 25, 1}, {}},
      {"ring_oscillator.mt4",
       "A-2008.03 32-BIT",
       {"pmax", "prid", "f", "temper", "alter#"},
       1,
       {0.1499f, NAN, NAN, 25, 5},
       {}},
  };
  // Compares column by column because a vector comparison fails on NaN. The ASSERT leaves only
  // this lambda, so the remaining files are still checked.
  auto same = [](const std::vector<double>& got, const std::vector<double>& want, const char* file) {
    ASSERT_EQ(got.size(), want.size()) << file;
    for (size_t k = 0; k < want.size(); ++k) {
      if (std::isnan(want[k]))
        EXPECT_TRUE(std::isnan(got[k])) << file << " column " << k;
      else
        EXPECT_EQ(got[k], want[k]) << file << " column " << k;
    }
  };
  for (const Case& c : cases) {
    Rows r;
    readRows(r, corpus(c.file));
    ASSERT_NE(r.obj, nullptr) << c.file << ": " << r.error;
    EXPECT_EQ(r.obj->version, c.version) << c.file;
    // The items are the sweep and the signals together, one for each column name. Checked as an
    // ASSERT because the next line indexes by it.
    ASSERT_EQ(r.obj->items.size(), c.names.size()) << c.file;
    for (size_t k = 0; k < c.names.size(); ++k) EXPECT_STREQ(gdlItemName(r.obj, static_cast<int>(k)), c.names[k]);
    ASSERT_EQ(r.rows.size(), c.rows) << c.file << ": " << r.error;
    same(r.rows.front(), c.first, c.file);
    if (!c.last.empty()) same(r.rows.back(), c.last, c.file);
  }
}

}  // namespace
