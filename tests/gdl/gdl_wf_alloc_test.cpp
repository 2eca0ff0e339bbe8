// The binary readers (GDL_FMT_SDIF, GDL_FMT_WAV, GDL_FMT_CMPCT and GDL_FMT_NW) never size an allocation by a count they
// have not checked against the file: every word of a small file is replaced in turn by a
// huge or negative count, and no single allocation may then outgrow the file by more than
// a small factor (beside the fixed read buffers).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "gdl/gdl.h"
#include "support/alloc_hooks.h"
#include "support/gdlframing.h"
#include "support/gdlwalk.h"
#include "support/keywriter.h"
#include "support/swwriter.h"
#include "support/wfwriter.h"

using namespace gdltest;
namespace alloc = sondrx::test::alloc;

namespace {

struct Fixture {
  const char* name;
  std::string bytes;
  int format, mode;
};

std::vector<Fixture> fixtures() {
  std::vector<Fixture> out;
  for (bool big : {false, true}) {
    WfHeader h;
    h.signals = {{1, 0, "out"}, {-1, 2, "in"}};
    h.grouped = 1;
    h.properties = {"prop"};
    WfBytes w(big);
    wfHeader(w, h);
    w.event(1, 0.5f, 0).group({1}, 0).end();
    out.push_back({"wav", wfFile(11, w, 64), 11, 0});
    h.format = 12;
    WfBytes c(big);
    wfHeader(c, h);
    c.snapshot(0, {1, 2}).timeMark(1).change(1, 3).end();
    out.push_back({"cmpct", wfFile(12, c), 12, 0});
    SwHeader s;
    s.outer = 2;
    s.params = {"a", "b"};
    s.signals = {{1, 1, "out"}, {1, 2, "in"}};
    s.paths = {{3, "x1"}};
    SwBytes n(big);
    swHeader(n, s);
    for (int k = 0; k < 2; ++k) n.f32(1).f32(2).stepAll(0, 2, {1, 2}).change(1, 1, 3).endSweep();
    out.push_back({"nw", swFrame(n, 40), 13, 0});
  }
  KeyFile k;
  k.names = {{"TIME", 0}, {"VOUT", 0}, {"X", 1}};
  k.tuples = {{0, 1}, {1, 2}};
  k.textChunk = 4;
  k.intChunk = 2;
  k.valueChunk = 1;
  out.push_back({"key", keyFile(k), 5, 2});
  k.padding = 4;
  out.push_back({"key4", keyFile(k), 5, 2});
  return out;
}

TEST(WfSwKeyAllocations, HugeCountsAnywhereStayWithinTheFile) {
  if (!alloc::hooked()) GTEST_SKIP() << "allocations are counted in the plain build";
  const uint32_t hostile[] = {0x7fffffffu, 0x40000000u, 0x10000000u, 0x00100000u, 0xffffffffu, 0x80000000u};
  size_t worst = 0;
  for (const Fixture& f : fixtures()) {
    TempDir dir;
    std::string path = dir.write("f", f.bytes);
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    for (size_t at = 0; at + 4 <= f.bytes.size(); ++at) {
      for (uint32_t v : hostile) {
        char word[4];
        for (int i = 0; i < 4; ++i) word[i] = static_cast<char>(v >> (8 * i));
        ASSERT_EQ(pwrite(fd, word, 4, static_cast<off_t>(at)), 4);
        alloc::resetLargest();
        gdlReadEverything(path.c_str(), f.format, f.mode);
        // Tables may take some bytes per byte of file; read buffers have fixed sizes.
        size_t bound = 16 * f.bytes.size() + (1u << 20);
        ASSERT_LE(alloc::largest(), bound) << f.name << ": " << std::hex << v << " at " << std::dec << at;
        worst = std::max(worst, alloc::largest());
      }
      ASSERT_EQ(pwrite(fd, f.bytes.data() + at, 4, static_cast<off_t>(at)), 4);
    }
    close(fd);
  }
  std::printf("largest single allocation: %zu bytes\n", worst);
}

}  // namespace
