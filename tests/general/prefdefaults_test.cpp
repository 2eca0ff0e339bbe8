// Loading the shipped defaults changes the process-wide store, so it has its own executable.
#include <gtest/gtest.h>

#include "error/error.h"
#include "general/pref.h"

namespace {

// First a file that does not exist, which must answer false with one message, then the shipped
// file, which must load without any.
TEST(GeneralPrefShipped, DefaultsGiveEverySlotItsStyle) {
  errDiscardMessages();
  EXPECT_FALSE(prefLoadDefaults(SONDRX_SOURCE_DIR "/resources/no-such-file.vr"));
  auto m = errPopMessage();
  ASSERT_TRUE(m);
  // rfind from position 0 tests for a prefix, so the rest of the message is free to vary.
  EXPECT_EQ(m->text.rfind("Couldn't load the preference defaults ", 0), 0u) << m->text;
  EXPECT_EQ(m->severity, ErrSeverity::Refusal);

  ASSERT_TRUE(prefLoadDefaults(SONDRX_SOURCE_DIR "/resources/prefs.vr"));
  EXPECT_EQ(errQueuedCount(), 0u);
  for (int n = 0; n < 16; ++n) {
    ASSERT_TRUE(prefCurveColor(n).has_value()) << n;
    EXPECT_EQ(prefCurveColor(n), prefCurveColor(n + 8));
    EXPECT_EQ(prefCurveSymbolIndex(n), n % 8);
    EXPECT_EQ(prefCurveCont(n), 1);
    EXPECT_EQ(prefCurveDash(n), 0);
  }
  // Compares each pair of the eight colours once, so two curves cannot look alike.
  for (int a = 0; a < 8; ++a)
    for (int b = 0; b < a; ++b) EXPECT_NE(prefCurveColor(a), prefCurveColor(b)) << a << " " << b;
  EXPECT_EQ(prefGetString("PostprocessorEdge"), "LEFT 12");
}

}  // namespace
