// Binary record framing: plain records in both byte orders and the byte-marked "K"
// framing give the same byte stream, whatever the record boundaries.
#include <gtest/gtest.h>

#include "gdl/gdl.h"
#include "gdl/gdlreader.h"
#include "support/gdlframing.h"

using namespace gdltest;

namespace {

// A GdlObject set up by hand for the block reader, without gdlOpen, so a test exercises the
// framing alone and not the recognition of formats.
struct Framed {
  GdlObject obj;
  explicit Framed(const std::string& path) {
    // EXPECT and not ASSERT, because a fatal assertion returns from its function and can't be used
    // in a constructor.
    EXPECT_TRUE(obj.stream.open(path));
    obj.path = path;
    obj.format = GDL_FMT_POST;
    obj.mode = GDL_BINARY;
    obj.framing = -1;  // the first header decides
  }
};

// Printable bytes from '!' (33) to 'z' (122) without a blank, so trimming can't alter them. Byte 0
// is '!' and byte 1 is '(' (33 + 7). The pattern repeats after 90 bytes, so a piece read from a
// slightly wrong position shows up as a difference.
std::string payload(size_t n) {
  std::string s;
  for (size_t k = 0; k < n; ++k) s += static_cast<char>('!' + (k * 7) % 90);
  return s;
}

TEST(GdlFraming, SameBytesAcrossRecords) {
  std::string data = payload(300);
  TempDir dir;
  struct Variant {
    const char* name;
    Framing framing;
    size_t chunk;
    bool zeroTail;
  } variants[] = {
      {"leWhole", Framing::PlainLE, 0, false},
      {"le7", Framing::PlainLE, 7, false},
      {"beWhole", Framing::PlainBE, 0, false},
      {"be13", Framing::PlainBE, 13, false},
      {"kWhole", Framing::K, 0, false},
      {"k256", Framing::K, 256, true},
      {"k5", Framing::K, 5, false},
  };
  for (const Variant& v : variants) {
    RecordWriter w(v.framing);
    // The 256-byte record needs the writer's extra flag, so this variant splits the 300 bytes by
    // hand into 256 and 44; its chunk value isn't used.
    if (v.zeroTail) {
      w.record(data.substr(0, 256), true).record(data.substr(256));
    } else {
      w.records(data, v.chunk);
    }
    w.end();
    // The sizes fall below, between and above the record lengths, so a read may end inside a
    // record or run over several of them.
    for (int64_t size : {1, 4, 13, 128, 300}) {
      // Each size needs a new object, since position, framing and byte order are kept in it from
      // one read to the next.
      Framed f(dir.write(v.name, w.bytes()));
      std::string got;
      for (int64_t at = 0; at < 300; at += size) {
        // The last piece may be shorter: size 13 leaves 1 byte after 23 reads, size 128 leaves 44
        // after two.
        int64_t n = std::min<int64_t>(size, 300 - at);
        std::string piece(static_cast<size_t>(n), '\0');
        ASSERT_NE(gdlReadBlock(&f.obj, piece.data(), n, false, false), nullptr)
            << v.name << " size " << size << " at " << at << ": " << gdlGetErrorMessage();
        got += piece;
      }
      EXPECT_EQ(got, data) << v.name << " size " << size;
      // The reader sets this flag itself when it meets a big-endian header; Framed starts without
      // it. The expectation holds on a little-endian host.
      EXPECT_EQ((f.obj.mode & GDL_SWAPPED) != 0, v.framing == Framing::PlainBE) << v.name;
      // Nothing is left: the next read fails with the framing message.
      EXPECT_EQ(gdlReadBlock(&f.obj, nullptr, 1, false, true), nullptr);
      EXPECT_NE(std::string(gdlGetErrorMessage()).find("Malformed data file"), std::string::npos);
    }
  }
}

TEST(GdlFraming, ByteOrderOfValues) {
  TempDir dir;
  for (Framing fr : {Framing::PlainLE, Framing::PlainBE, Framing::K}) {
    RecordWriter w(fr);
    // The buffer comes from the writer, so that the values have the same byte order as the record
    // headers around them.
    Bytes b = w.bytesFor();
    b.i32(-5).f32(1.5f).f64(-2.25);
    // The 16 bytes are cut into records of 6, 6 and 4. The float (bytes 4 to 7) and the double
    // (bytes 8 to 15) each lie across a boundary, so they have to be joined before any byte swap.
    w.records(b.data, 6).end();
    Framed f(dir.write("v", w.bytes()));
    int32_t i;
    float x;
    double d;
    ASSERT_TRUE(gdlReadInt32(&f.obj, i));
    ASSERT_TRUE(gdlReadFloat32(&f.obj, x));
    ASSERT_TRUE(gdlReadFloat64(&f.obj, d));
    EXPECT_EQ(i, -5) << framingName(fr);
    EXPECT_EQ(x, 1.5f);
    EXPECT_EQ(d, -2.25);
  }
}

TEST(GdlFraming, EndMarkTrimAndRestart) {
  TempDir dir;
  RecordWriter w(Framing::K);
  w.record("                ").record("  ab \t").end();
  Framed f(dir.write("k", w.bytes()));
  // One byte more than the 16 read, for the closing zero. A field of blanks alone is trimmed to an
  // empty string.
  char field[17];
  ASSERT_NE(gdlReadBlock(&f.obj, field, 16, true, false), nullptr);
  EXPECT_STREQ(field, "");
  // Keep the position, read on, restart and read the same again.
  f.obj.dataStart = f.obj.stream.tell();
  gdlSaveDataStart(&f.obj);
  std::string first;
  // All 6 bytes are consumed although 2 remain after trimming blanks and the tab.
  ASSERT_TRUE(gdlReadText(&f.obj, 6, first));
  EXPECT_EQ(first, "ab");
  ASSERT_TRUE(gdlRestartData(&f.obj));
  std::string again;
  ASSERT_TRUE(gdlReadText(&f.obj, 6, again));
  EXPECT_EQ(again, first);
  // Behind the last trailer, the 130 byte: the next header is the end.
  ASSERT_EQ(gdlReadRecordTrailer(&f.obj), 1);
  EXPECT_EQ(gdlReadRecordLength(&f.obj), 0);
}

// Records longer than 8192 bytes are read like any other (some writers use them).
TEST(GdlFraming, LongRecords) {
  std::string data = payload(20000);
  TempDir dir;
  for (Framing fr : {Framing::PlainLE, Framing::PlainBE}) {
    RecordWriter w(fr);
    // No end mark is written: a read of exactly the record's length doesn't need one.
    w.record(data);
    Framed f(dir.write("long", w.bytes()));
    std::string got(data.size(), '\0');
    ASSERT_NE(gdlReadBlock(&f.obj, got.data(), static_cast<int64_t>(got.size()), false, false), nullptr);
    EXPECT_EQ(got, data);
  }
}

TEST(GdlFraming, RefusedHeaders) {
  TempDir dir;
  RecordWriter good(Framing::PlainLE);
  good.record("abcd");
  std::string bytes = good.bytes();
  // The first, third and fourth case are a good record with one byte changed or its end cut off,
  // so each is refused for a single reason.
  struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"markerOnce", std::string(bytes).replace(8, 1, "\x09")},
      {"tabText", "\t\t\t\tsome text that is no record"},
      {"longBody", std::string(bytes).replace(12, 1, "\x40")},
      {"cutBody", bytes.substr(0, 18)},
      {"kBadStart", "K\x05xxxx\x04\x10"},
      {"kBadLength", std::string("K\x04xxxx\x04\xf0", 8)},
  };
  for (auto& c : cases) {
    Framed f(dir.write(c.name, c.file));
    // Four bytes is the length of the good record's body, so the unchanged file would satisfy this
    // read.
    EXPECT_EQ(gdlReadBlock(&f.obj, nullptr, 4, false, true), nullptr) << c.name;
  }
}

}  // namespace
