// The pane title: the text its drag shows.
#include "panel/title.h"

#include <gtest/gtest.h>

namespace {

TEST(PaneTitle, DragShowsTheFirstNineteenCharacters) {
  pnlTitle t;
  t.setText("A title of thirty characters..");
  EXPECT_EQ(t.dragImageText(), "A title of thirty c");
  t.setText("\u00b5V \u00b5V \u00b5V \u00b5V \u00b5V \u00b5V \u00b5V");  // two-byte characters are not cut
  EXPECT_EQ(t.dragImageText(), "\u00b5V \u00b5V \u00b5V \u00b5V \u00b5V \u00b5V \u00b5");
  t.setText("short");
  EXPECT_EQ(t.dragImageText(), "short");
}

}  // namespace
