// Gated built-ins: the gate runs once, before the first call of any built-in it guards, and
// never for the others.
#include <string>
#include <vector>

#include "qil_test_support.h"

namespace {

std::vector<std::string> gEvents;

QILobject* record(const char* what) {
  gEvents.emplace_back(what);
  return QILt();
}

QILobject* biPlain(QILobject*) { return record("plain"); }
QILobject* biFirst(QILobject*) { return record("first"); }
QILobject* biSecond(QILobject*) { return record("second"); }
QILobject* biOther(QILobject*) { return record("other"); }
QILobject* biFree(QILobject*) { return record("free"); }

void gateA() { gEvents.emplace_back("gate A"); }
void gateB() { gEvents.emplace_back("gate B"); }
// A gate that itself uses what it guards (the windows' start-up runs gated built-ins).
void gateCallingGated() {
  gEvents.emplace_back("gate A");
  QILevalString("second();");
}

class QilGate : public QilTest {
 protected:
  void define(QILgateFn a, QILgateFn b = nullptr) {
    gEvents.clear();
    QILdefBuiltin("plain", biPlain, "g", 0, 1, 1);
    QILbeginGatedBuiltins(a);
    QILdefBuiltin("first", biFirst, "g", 0, 1, 1);
    QILdefBuiltin("second", biSecond, "", 0, 0, 1);
    QILdefBuiltin("free", biFree, "", 0, 0, 1);
    QILendGatedBuiltins();
    QILbeginGatedBuiltins(b);
    QILdefBuiltin("other", biOther, "", 0, 0, 1);
    QILendGatedBuiltins();
    QILdefBuiltin("after", biPlain, "", 0, 0, 1);
  }
  using Events = std::vector<std::string>;
};

TEST_F(QilGate, RunsOnceBeforeTheFirstGatedCallAndNeverForOthers) {
  define(gateA);
  run("plain(); after(); car(list(1));");
  EXPECT_EQ(gEvents, (Events{"plain", "plain"}));
  run("first(); second(); first();");
  EXPECT_EQ(gEvents, (Events{"plain", "plain", "gate A", "first", "second", "first"}));
  EXPECT_EQ(takeErr(), "");
}

TEST_F(QilGate, RunsBeforeTheArgumentsAreEvaluated) {
  define(gateA);
  run("first(plain());");
  EXPECT_EQ(gEvents, (Events{"gate A", "plain", "first"}));
}

TEST_F(QilGate, GatedCallsInsideTheGateRunOnce) {
  define(gateCallingGated);
  run("first(); second();");
  EXPECT_EQ(gEvents, (Events{"gate A", "second", "first", "second"}));
}

TEST_F(QilGate, EachGroupHasItsOwnGate) {
  define(gateA, gateB);
  run("other(); other(); first(); other();");
  EXPECT_EQ(gEvents, (Events{"gate B", "other", "other", "gate A", "first", "other"}));
}

TEST_F(QilGate, NullGateAndUngatedBuiltinsCallNothing) {
  define(nullptr);
  run("first(); other();");
  EXPECT_EQ(gEvents, (Events{"first", "other"}));

  define(gateA);
  EXPECT_TRUE(QILungateBuiltin("free"));
  EXPECT_FALSE(QILungateBuiltin("noSuchBuiltin"));
  run("free(); first();");
  EXPECT_EQ(gEvents, (Events{"free", "gate A", "first"}));
}

// A built-in copied to another name, or kept in a variable and put back after the gate ran,
// still passes the gate exactly once.
TEST_F(QilGate, CopiesOfAGatedBuiltinShareTheGate) {
  define(gateA);
  run("putd(quote(alias), getd(quote(first))); kept = getd(quote(second));");
  EXPECT_TRUE(gEvents.empty());
  run("alias(); first();");
  EXPECT_EQ(gEvents, (Events{"gate A", "first", "first"}));
  run("putd(quote(again), kept); again();");
  EXPECT_EQ(gEvents, (Events{"gate A", "first", "first", "second"}));
}

// Redefining a gated built-in inside the group keeps the gate; the reset interpreter forgets it.
TEST_F(QilGate, RedefinitionKeepsTheGateAndResetForgetsIt) {
  gEvents.clear();
  QILbeginGatedBuiltins(gateA);
  QILdefBuiltin("first", biPlain, "", 0, 0, 1);
  QILdefBuiltin("first", biFirst, "", 0, 0, 1);
  QILendGatedBuiltins();
  run("first();");
  EXPECT_EQ(gEvents, (Events{"gate A", "first"}));

  QILresetMachine();
  gEvents.clear();
  QILdefBuiltin("first", biFirst, "", 0, 0, 1);
  run("first();");
  EXPECT_EQ(gEvents, (Events{"first"}));
}

}  // namespace
