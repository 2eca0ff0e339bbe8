// A subscriber that records the broadcasts it receives (header only: the tests that use it
// link brdcast already).
#pragma once

#include <vector>

#include "brdcast/subscriber.h"

namespace sondrx::test {

struct BroadcastLog : Subscriber {
  std::vector<int> bits;  // each broadcast's bits, in order
  void notify(Subscriber*, int b) override { bits.push_back(b); }
  // Broadcasts that carried `bit`.
  int count(int bit) const {
    int n = 0;
    for (int b : bits)
      if (b & bit) ++n;
    return n;
  }
};

}  // namespace sondrx::test
