/*
 * Checks that one statement prints its value bare and several print as a list.
 */
#include "qil_test_support.h"
TEST_F(QilTest, Smoke) {
  EXPECT_EQ(run("1+2;"), "3");
  EXPECT_EQ(run("x = 3 * 4; x;"), "(12 12)");
}
