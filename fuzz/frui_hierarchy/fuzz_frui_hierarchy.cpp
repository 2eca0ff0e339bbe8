// The circuit-hierarchy readers on any bytes, as a listing and as a .pa0 table; the tree is then
// copied, expanded, filtered against and freed.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "frui/hierarchy.h"

namespace {

void exercise(FruiHierarchy* h) {
  if (!h) return;
  auto g = h->toGdm();
  h->rebuildRows();
  for (size_t i = 0; i < h->rows().size() && i < 64; ++i) h->toggleRow(i);
  h->setSelectedRows({0, 1, 2});
  for (const char* name : {"x1.a", "v(x1.x2.b)", "12:out", "out", "(", "1:"}) h->checkPath(name);
  for (size_t i = 0; i < h->rows().size() && i < 64; ++i) FruiHierarchy::rowText(*h->rows()[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  {
    std::istringstream in(text);
    auto h = FruiHierarchy::readListing(in);
    exercise(h.get());
  }
  {
    std::istringstream in(text);
    auto h = FruiHierarchy::readTable(in);
    exercise(h.get());
  }
  return 0;
}
