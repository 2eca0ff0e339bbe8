// Journalled numbers with the expression engine's arithmetic in place of the core's.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "expr/builtins.h"
#include "qil/journal/journal.h"
#include "qil/qil.h"

namespace {

// intFn leaves its result here for the test, which checks both the type that arrived and the
// value.
int lastInt = 0;
bool gotFixnum = false;

QILobject* intFn(QILobject* args) {
  gotFixnum = QILtypeOf(QILarg(args, 0)) == QIL_FIXNUM;
  lastInt = QILintValue(QILarg(args, 0));
  return QILt();
}

const QILbuiltinDef kTestBuiltins[] = {{"jInt", intFn, "i", 1, 1, 1}};

TEST(JournalWithExpressions, NegativeIntegersReadBackAsFixnums) {
  QILresetMachine();
  exprDefineBuiltins();
  QILdefBuiltins(kTestBuiltins);
  QILcommand().clear();
  // INT_MIN is the hard case: its magnitude, 2147483648, is one more than an int can hold, so it
  // cannot be written as a minus before an integer literal that fits.
  for (int value : {-1, INT_MIN, INT_MIN + 1, -7, 0, INT_MAX}) {
    // Cleared so that a call that never reaches intFn cannot pass on the flag of the previous
    // value.
    gotFixnum = false;
    QILclearError();
    QILobject* v = QILcmdApply(QILcmdInt(QILcmdString(QILcommand(), "jInt"), value), QILcmdEnd);
    EXPECT_EQ(v, QILt()) << value << ": " << (QILerrorText() ? QILerrorText() : "");
    EXPECT_TRUE(gotFixnum) << value;
    EXPECT_EQ(lastInt, value);
  }
  QILresetMachine();
}

}  // namespace
