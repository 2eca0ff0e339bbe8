// Out of memory while a file opens: every allocation of gdlOpen is failed in turn, and
// each failure must leave no object, status 8 and the text of the step that failed
// (the object itself and everything else: "Error: Out of memory !!"; the read buffers
// of record-framed binary files: "Error: out of memory!!").
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <set>
#include <string>

#include "gdl/gdl.h"
#include "support/alloc_hooks.h"
#include "support/gdlframing.h"
#include "support/gdlpostwriter.h"
#include "support/param_names.h"
#include "support/psfwriter.h"

using namespace gdltest;
namespace alloc = sondrx::test::alloc;

namespace {

struct OpenCase {
  const char* name;
  std::string (*bytes)();
  bool buffered;  // the format reads through the record window buffers
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

PostSpec small() {
  PostSpec s;
  s.a = 2;
  s.b = 0;
  s.codes = {1, 1};
  s.names = {"TIME", "v(out"};
  s.params.resize(1);
  s.sweeps = {{{0.0, 1.0}, {1e-9, 2.0}}};
  return s;
}

std::string postBin() { return postBinary(small(), Framing::PlainLE); }
std::string postTxt() { return postText(small()); }
std::string psf() {
  PsfDoc d;
  d.points = {0, 1};
  d.traces = {{"out", "V", {1, 2}, {}}};
  return writePsf(d);
}

class GdlOpenAlloc : public ::testing::TestWithParam<OpenCase> {};

TEST_P(GdlOpenAlloc, EachFailureHasItsStepsText) {
  if (!alloc::hooked()) GTEST_SKIP() << "allocation failures are injected only without the sanitizers";
  const OpenCase& c = GetParam();
  TempDir dir;
  std::string path = dir.write("a.f", c.bytes());
  std::set<std::string> texts;
  bool opened = false;
  for (long k = 0; k < 100000 && !opened; ++k) {
    int status = 0;
    alloc::failAfter(k);
    GdlObject* obj = gdlOpen(path.c_str(), -1, 0, &status);
    bool injected = alloc::failed();
    alloc::failAfter(-1);
    if (obj) {
      opened = !injected;
      gdlClose(obj);
      continue;
    }
    ASSERT_TRUE(injected) << k << ": " << gdlGetErrorMessage();
    EXPECT_EQ(status, GDL_STATUS_NO_MEMORY) << k << ": " << gdlGetErrorMessage();
    texts.insert(gdlGetErrorMessage());
  }
  ASSERT_TRUE(opened);
  // The first allocation is the object's.
  EXPECT_TRUE(texts.count("Error: Out of memory !!"));
  EXPECT_EQ(texts.count("Error: out of memory!!") == 1, c.buffered);
}

INSTANTIATE_TEST_SUITE_P(Formats, GdlOpenAlloc,
                         ::testing::Values(OpenCase{"post_binary", postBin, true},
                                           OpenCase{"post_text", postTxt, false}, OpenCase{"psf", psf, false}),
                         sondrx::test::ByName{});

}  // namespace
