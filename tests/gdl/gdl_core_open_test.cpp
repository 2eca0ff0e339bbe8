// Opening, recognition and status codes.
#include <gtest/gtest.h>

#include "gdl/gdl.h"
#include "gdl/gdlreader.h"
#include "support/gdlframing.h"
#include "support/param_names.h"

using namespace gdltest;

namespace {

// A format of -1 means that the content isn't recognised.
struct GuessCase {
  const char* name;
  std::string bytes;
  int format;
};

// Four bytes in the chosen order: word(5, false) starts with the 5, word(5, true) ends with it.
std::string word(uint32_t v, bool be) {
  Bytes b{be, {}};
  b.u32(v);
  return b.data;
}

// The three numbers and the blanks fill 16 bytes, so the version stands at offset 16. It decides
// between the two formats: 9007 gives POST and 9601 gives POST96.
std::string postTextHeader(const char* version) {
  return right("2", 4) + right("1", 4) + right("0", 4) + "    " + version + "    " + left("demo", 64) +
         left("2024-01-01 00:00", 24) + std::string(72, ' ') + right("1", 4) + std::string(76, ' ') + "\n";
}

class GuessTest : public ::testing::TestWithParam<GuessCase> {};

TEST_P(GuessTest, RecognisesFormat) {
  TempDir dir;
  std::string p = dir.write("f", GetParam().bytes);
  GdlStream s;
  ASSERT_TRUE(s.open(p));
  // Guessing reads from the stream but has to leave it at the start, so the reader chosen next
  // sees the file from its first byte.
  EXPECT_EQ(gdlGuessFormat(s), GetParam().format);
  EXPECT_EQ(s.tell(), 0);
}

// The zero bytes before two of the headers take the room of a record header: 16 for plain framing,
// which moves the version to offset 32, and 8 for the K framing, which moves it to 24. Where VCD
// keywords and "radix" both occur, VCD wins.
INSTANTIATE_TEST_SUITE_P(
    Formats, GuessTest,
    ::testing::Values(
        GuessCase{"psf", "HEADER\n\"PSFversion\" \"1.00\"\n", GDL_FMT_PSF},
        GuessCase{"wavLE", word(5, false) + word(0, false) + word(5, false) + word(213, false) + "xxxx", GDL_FMT_WAV},
        GuessCase{"wavBE", word(5, true) + word(0, true) + word(5, true) + word(213, true) + "xxxx", GDL_FMT_WAV},
        GuessCase{"cmpct", word(7, false) + word(0, false) + word(7, false) + word(9, false) + "xxxx", GDL_FMT_CMPCT},
        GuessCase{"nw", word(9, false) + word(100, false) + "xxxxxxxx", GDL_FMT_NW},
        GuessCase{"nwBE", word(9, true) + word(100, true) + "xxxxxxxx", GDL_FMT_NW},
        GuessCase{"postText", postTextHeader("9007"), GDL_FMT_POST},
        GuessCase{"post96Text", postTextHeader("9601"), GDL_FMT_POST96},
        GuessCase{"postPlain", std::string(16, '\0') + postTextHeader("9007"), GDL_FMT_POST},
        GuessCase{"postK", std::string(8, '\0') + postTextHeader("9601"), GDL_FMT_POST96},
        GuessCase{"vcdAndRadix", "$date today $end\nradix 1 1\n", GDL_FMT_VCD},
        GuessCase{"vcdEND", "END radix", GDL_FMT_VCD}, GuessCase{"vec", "; demo\nradix 1 4 3\n", GDL_FMT_VEC},
        // A tab in the first bytes of a text file is no binary marker.
        GuessCase{"tabText", "\t\t\t\tradix 1\n", GDL_FMT_VEC}, GuessCase{"tab3", "ab\t\tEND\n", GDL_FMT_VCD},
        GuessCase{"unknown", "hello world\n", -1}),
    sondrx::test::ByName{});

TEST(GdlOpen, StatusTable) {
  TempDir dir;
  // The text is looked for as a part of the message, since the full message may say more. A format
  // of -1 asks for recognition; any other value is taken as given. An empty file has a status of
  // its own but shares the text of a failed open, and a directory counts as a file that can't be
  // opened.
  struct Case {
    std::string path;
    int format, mode, status;
    const char* text;
  } cases[] = {
      {dir.path() + "/missing", -1, 0, GDL_STATUS_OPEN_ERROR, "Error:  Open file"},
      {dir.write("empty", ""), -1, 0, GDL_STATUS_EMPTY_FILE, "Error:  Open file"},
      {dir.write("three", "abc"), GDL_FMT_POST, 0, GDL_STATUS_UNKNOWN, "Error:  Unknown file type 255!!"},
      {dir.write("junk", "hello world\n"), -1, 0, GDL_STATUS_UNKNOWN, "Error:  Unknown file format!!"},
      {dir.write("badmode", "hello world\n"), GDL_FMT_MEAS, 3, GDL_STATUS_UNKNOWN, "Error:  Unknown file type 3!!"},
      {dir.write("nocode", "hello world\n"), 42, 1, GDL_STATUS_UNKNOWN, "Error: Unknown data format 42 !!"},
      {"", -1, 0, GDL_STATUS_OPEN_ERROR, "Error:  Open file"},
      {dir.path(), -1, 0, GDL_STATUS_OPEN_ERROR, "Error:  Open file"},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so a status left over from the one before can't pass.
    int status = 0;
    GdlObject* obj = gdlOpen(c.path.c_str(), c.format, c.mode, &status);
    EXPECT_EQ(obj, nullptr) << c.path;
    EXPECT_EQ(status, c.status) << c.path;
    EXPECT_NE(std::string(gdlGetErrorMessage()).find(c.text), std::string::npos)
        << c.path << ": " << gdlGetErrorMessage();
  }
  int status = 0;
  // Null is tried apart from the table, because a std::string path can't hold it.
  EXPECT_EQ(gdlOpen(nullptr, -1, 0, &status), nullptr);
  EXPECT_EQ(status, GDL_STATUS_OPEN_ERROR);
}

// A null object is answered with a message and a failure value instead of a crash. That value is 0
// for these calls except gdlReadData, which returns -1.
TEST(GdlOpen, NullObjectCalls) {
  EXPECT_EQ(gdlClose(nullptr), 0);
  EXPECT_STREQ(gdlGetErrorMessage(), "Error: Null GDL object !!");
  EXPECT_EQ(gdlCloseFile(nullptr), 0);
  EXPECT_EQ(gdlReopen(nullptr), 0);
  EXPECT_EQ(gdlReadData(nullptr), -1);
  GdlSweepTable t;
  EXPECT_EQ(gdlGetSweepTable(nullptr, t), 0);
  GdlSignalValues v;
  EXPECT_EQ(gdlLoadSignalByIndex(nullptr, 1, v), 0);
}

}  // namespace

namespace {

// A format without a block reader refuses gdlReadData and stays usable.
TEST(GdlOpen, ReadDataOnFormat11) {
  // The smallest file of this format that opens: the header texts, the counts, two signals and a
  // few values. Each name follows its own length, 3 for "out" and 2 for "in", so changing a name
  // means changing the number before it.
  Bytes b;
  b.zeros(16).padded("2024-01-01", 16).padded("demo", 100);
  b.i32(2).i32(0).i32(0);
  b.i32(1).i32(0).i32(3).text("out");
  b.i32(2).i32(0).i32(2).text("in");
  b.i32(1).f32(0.5f).f32(0).i32(2).f32(1.0f).f32(0).i32(1).f32(0.7f).f32(1e-9f);
  b.u32(0x20000000u);
  // The 5 is the marker in the record header, the same one as in the wavLE case above, and lets
  // gdlOpen recognise the format.
  RecordWriter w(Framing::PlainLE, 5);
  w.record(b.data);
  TempDir dir;
  int status = 0;
  GdlObject* obj = gdlOpen(dir.write("wav", w.bytes()).c_str(), -1, 0, &status);
  ASSERT_NE(obj, nullptr) << gdlGetErrorMessage();
  EXPECT_EQ(obj->format, GDL_FMT_WAV);
  EXPECT_EQ(gdlReadData(obj), -1);
  EXPECT_STREQ(gdlGetErrorMessage(), "Error: Unknown data format 11 !!");
  // Loads by index fail without a text of their own but leave the reason in lastError;
  // the load by name reports.
  GdlSignalValues v;
  EXPECT_EQ(gdlLoadSignalByIndex(obj, 1, v), 0);
  EXPECT_EQ(obj->lastError, GDL_ERR_UNSUPPORTED);
  // Still the message of gdlReadData: the load by index returned 0 without replacing it, so
  // callers have to look at lastError for the reason.
  EXPECT_STREQ(gdlGetErrorMessage(), "Error: Unknown data format 11 !!");
  int items[] = {1, 2};
  GdlSignalValues vs[2];
  EXPECT_EQ(gdlLoadSignalsByIndex(obj, items, vs, 2), 0);
  EXPECT_STREQ(gdlGetErrorMessage(), "Error: Unknown data format 11 !!");
  // The signal "out" exists in the file, so the failure comes from the format and not from an
  // unknown name.
  EXPECT_EQ(gdlLoadSignal(obj, "out", v), 0);
  EXPECT_STREQ(gdlGetErrorMessage(), "Error: gdlLoadSignal is not supported");
  // After all the refusals the object still closes normally, and the caller still has to close it.
  EXPECT_EQ(gdlClose(obj), 1);
}

}  // namespace
