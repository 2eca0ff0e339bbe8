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
#include "support/gdlframing.h"
#include "support/gdlpostwriter.h"
#include "support/param_names.h"
#include "support/psfwriter.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GDL_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define GDL_TEST_ASAN 1
#endif

namespace {
[[maybe_unused]] std::atomic<long> gFailAt{-1};  // allocations left before the one that fails; -1 none
}  // namespace

// The sanitizers keep their own allocator.
#ifndef GDL_TEST_ASAN
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(size_t n) {
  if (gFailAt.load(std::memory_order_relaxed) >= 0 && gFailAt.fetch_sub(1) == 0) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return operator new(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#endif

using namespace gdltest;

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
#ifdef GDL_TEST_ASAN
  GTEST_SKIP() << "allocation failures are injected only without the sanitizers";
#else
  const OpenCase& c = GetParam();
  TempDir dir;
  std::string path = dir.write("a.f", c.bytes());
  std::set<std::string> texts;
  bool opened = false;
  for (long k = 0; k < 100000 && !opened; ++k) {
    int status = 0;
    gFailAt = k;
    GdlObject* obj = gdlOpen(path.c_str(), -1, 0, &status);
    bool injected = gFailAt.load() < 0;
    gFailAt = -1;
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
#endif
}

INSTANTIATE_TEST_SUITE_P(Formats, GdlOpenAlloc,
                         ::testing::Values(OpenCase{"post_binary", postBin, true},
                                           OpenCase{"post_text", postTxt, false}, OpenCase{"psf", psf, false}),
                         sondrx::test::ByName{});

}  // namespace
