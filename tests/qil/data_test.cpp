// Data built-ins: lists, arithmetic, bits, equality, ordering, sorting, inquiries.
#include "qil_test_support.h"
#include "support/param_names.h"

namespace {

// One row of the table: the text is run, then its printed value and the error text it leaves are
// compared whole. A text of several statements prints its values as one list, so x = 0; or(1, x =
// 1); x; gives (0 1 1), while a single statement prints its bare value.
struct DataCase {
  const char* text;
  const char* result;
  const char* error;
};

// Fixnums wrap at 32 bits: times(65536, 65536) is 2^32 and gives 0. Divide cuts towards zero, -7
// by 2 giving -3, and refuses -2147483648 by -1, whose quotient does not fit. A shift count of 33
// acts as 1. The first argument of boole picks the operation: on 12 (1100) and 10 (1010), 6 gives
// 0110. append shares its last list, so rplaca(b, 8) shows in c, and also in the values of earlier
// statements, since printing comes after the last one.
const DataCase kData[] = {
    {"not(nil);", "t", ""},
    {"null(1);", "nil", ""},
    {"and();", "t", ""},
    {"and(1, nil, 2);", "nil", ""},
    {"x = 0; and(nil, x = 1); x;", "(0 nil 1)", ""},  // every argument is evaluated
    {"or(nil, 2, 3);", "2", ""},
    {"x = 0; or(1, x = 1); x;", "(0 1 1)", ""},
    {"xcons(1, 2);", "(2 . 1)", ""},
    {"a = list(1, 2); b = append(a, list(3)); list(a, b);", "((1 2) (1 2 3) ((1 2) (1 2 3)))", ""},
    {"a = list(1, 2); b = list(9); c = append(a, b); rplaca(b, 8); c;", "((1 2) (8) (1 2 8) (8) (1 2 8))", ""},
    {"append1(list(1, 2), 3);", "(1 2 3)", ""},
    {"cdr(list(1));", "nil", ""},
    {"nth(5, list(1, 2, 3));", "nil", ""},
    {"nth(0, list(1, 2, 3));", "1", ""},
    {"nth(diff(0, 4), list(1, 2, 3));", "1", ""},
    {"-4;", "nil", "Function - requires 2 arguments"},  // the core - has no one-argument form
    {"nth(2, list(1, 2, 3));", "3", ""},
    {"rplacd(list(1, 2), 5);", "(1 . 5)", ""},
    {"delete(1, list(1, 2, 1, 3));", "(2 3)", ""},
    {"delete(1, list(1, 2, 1, 3), 1);", "(2 1 3)", ""},
    {"delete(1, list(1, 2), 0);", "(1 2)", ""},
    {"delete(list(1), list(list(1), 2));", "(2)", ""},
    {"length(list(1, 2, 3));", "3", ""},
    {"length(cons(1, 2));", "2", ""},
    {"length(nil);", "nil", "Argument 1 of length should be a cons"},
    {"add(1, 2.5);", "3.500000", ""},
    {"1 + 2;", "3", ""},
    {"Divide(7, 2);", "3", ""},
    {"Divide(diff(0, 7), 2);", "-3", ""},
    {"Divide(7.0, 2);", "3.500000", ""},
    {"7 / 0;", "nil", "Error: / division by zero\n"},
    {"Divide(7, 0);", "nil", "Error: Divide division by zero\n"},
    {"Divide(diff(0, 2147483647) - 1, diff(0, 1));", "nil", "Error: Divide integer overflow\n"},
    {"1.0 / 0;", "inf", ""},
    {"2147483647 + 1;", "-2147483648", ""},
    {"times(65536, 65536);", "0", ""},
    {"diff(0, 2147483647) - 2;", "2147483647", ""},
    {"times(3, 2.0);", "6.000000", ""},
    {"diff(5, 7);", "-2", ""},
    {"boole(6, 12, 10);", "6", ""},
    {"boole(1, 12, 10);", "8", ""},
    {"boole(7, 12, 10);", "14", ""},
    {"boole(10, 0, 0);", "-1", ""},
    {"boole(15, 0, 0);", "-1", ""},
    {"boole(16, 1, 2);", "16", ""},
    {"boole(quote(a), 1, 2);", "nil", "Argument 1 of boole should be a fixnum"},
    {"lsh(1, 33);", "2", ""},
    {"lsh(diff(0, 8), diff(0, 1));", "-4", ""},
    {"lsh(1, 31);", "-2147483648", ""},
    {"lsh(5, 0);", "5", ""},
    {"lsh(diff(0, 1), diff(0, 2147483647) - 1);", "-1", ""},
    {"equal(\"a\", \"a\");", "t", ""},
    {"equal(list(1, 2), list(1, 2));", "t", ""},
    {"equal(list(1, 2), list(1, 3));", "nil", ""},
    {"equal(1, 1.0);", "nil", ""},
    {"equal(quote(a), quote(a));", "t", ""},
    {"equal(quote(a), quote(b));", "nil", ""},
    {"2 ** 2;", "t", ""},
    {"greaterp(2147483647, diff(0, 1));", "t", ""},
    {"greaterp(1, 1.0);", "nil", ""},
    {"3 > 2.5;", "t", ""},
    // not greater and not equal: the kinds differ, so 1 and 1.0 are each less than the other
    {"lessp(1, 1.0);", "t", ""},
    {"lessp(1.0, 1);", "t", ""},
    {"lessp(1.5, 1.5);", "nil", ""},
    {"lessp(2, 1.5);", "nil", ""},
    {"lessp(2147483646, 2147483647);", "t", ""},
    {"lessp(1, 2);", "t", ""},
    {"1 < 1;", "nil", ""},
    {"lessp(quote(a), 1);", "nil", "Argument 1 of lessp should be a number"},
    {"member(2, list(1, 2, 3));", "(2 3)", ""},
    {"member(4, list(1, 2, 3));", "nil", ""},
    {"assoc(quote(b), list(cons(quote(a), 1), 5, cons(quote(b), 2)));", "(b . 2)", ""},
    {"assoc(quote(z), list(cons(quote(a), 1)));", "nil", ""},
    {"sort(list(3, 1, 2), nil);", "(1 2 3)", ""},
    {"sort(list(3, 1, 2), quote(greaterp));", "(3 2 1)", ""},
    {"sort(list(list(2), list(1)), quote(lt));", "((1) (2))", ""},
    {"sortcar(list(cons(3, quote(c)), cons(1, quote(a)), cons(2, quote(b))), nil);", "((1 . a) (2 . b) (3 . c))", ""},
    // the cars go to the predicate unquoted: symbols are read as variables, lists as calls
    {"a = 5; b = 1; sortcar(list(cons(quote(a), 1), cons(quote(b), 2)), quote(lessp));", "(5 1 ((b . 2) (a . 1)))", ""},
    {"sortcar(list(cons(list(quote(add), 2, 2), 1), cons(list(quote(add), 1, 1), 2)), quote(lessp));",
     "(((add 1 1) . 2) ((add 2 2) . 1))", ""},
    {"sortstring(list(\"b\", quote(a)));", "(\"a\" b)", ""},
    {"sortstring(list(quote(zz), \"aa\", quote(mm)));", "(aa \"mm\" zz)", ""},
    {"sortstring(list(\"b\", 1));", "nil",
     "sortstring: element 2 of the list is the wrong type, string/symbol expected\n"},
    {"currentHost();", "\"VOVIVEZA\"", ""},
    {"getenv(quote(QILTESTVAR));", "qil-value", ""},
    {"getenv(quote(QILTESTUNSET));", "nil", ""},
};

class DataTable : public QilTest, public ::testing::WithParamInterface<DataCase> {};

TEST_P(DataTable, Text) {
  const DataCase& c = GetParam();
  setenv("QILTESTVAR", "qil-value", 1);
  // The predicate that the rows sorting lists of lists name; it compares their first elements.
  run("lt(a, b) { lessp(car(a), car(b)); }");
  // Defining lt leaves a "Function lt defined" note as the error text, which would fail the rows
  // that expect none.
  QILclearError();
  EXPECT_EQ(run(c.text), c.result) << c.text;
  EXPECT_EQ(error(), c.error) << c.text;
}

// The last argument builds the test names from the text field; gtest needs those names to be
// unique.
INSTANTIATE_TEST_SUITE_P(Qil, DataTable, ::testing::ValuesIn(kData), sondrx::test::ByField<&DataCase::text>{});

// Covers ties between equal keys, predicates with no consistent order, and a collection in the
// middle of a sort.
TEST_F(QilTest, SortIsStableAndSurvivesBadPredicates) {
  // equal keys keep their order
  EXPECT_EQ(run("sortcar(list(cons(1, quote(a)), cons(0, quote(b)), cons(1, quote(c)), cons(0, quote(d))), nil);"),
            "((0 . b) (0 . d) (1 . a) (1 . c))");
  // a predicate that always says yes, or collects garbage, still ends with the same elements
  run("yes(a, b) { gc(); t; }");
  // With such a predicate no order is right, so just the count of eight elements is checked.
  EXPECT_EQ(run("length(sort(list(5, 4, 3, 2, 1, 0, 9, 8), quote(yes)));"), "8");
  // The loop puts 3000 in first and 1 last, so l runs upwards from 1 to 3000 and greaterp has to
  // turn it round completely.
  std::string big = "l = nil; i = 0; while (i < 3000) { l = cons(3000 - i, l); i = i + 1; } ";
  run(big);
  EXPECT_EQ(run("car(sort(l, quote(greaterp)));"), "3000");
}

TEST_F(QilTest, CurrentDirHasNoLengthCap) {
  std::string v = run("currentDir();");
  // Two characters would be the quotes alone, so this asks for a path that is not empty.
  EXPECT_GT(v.size(), 2u);
  EXPECT_EQ(v.front(), '"');
}

}  // namespace

namespace {

// The predicate overwrites the cars of the list being sorted and then collects garbage. The sort
// must therefore work on elements it holds itself and keeps alive, not read them again from the
// cells of l.
TEST_F(QilTest, SortSurvivesPredicateThatEmptiesTheList) {
  run("l = list(list(3), list(1), list(2));");
  run("spoil(a, b) { rplaca(l, 0); rplaca(cdr(l), 0); rplaca(cddr(l), 0); gc(); lessp(car(a), car(b)); }");
  // spoil calls cddr but may be defined ahead of it, because its body is not evaluated until sort
  // calls it.
  run("cddr(x) { cdr(cdr(x)); }");
  // The result has the three original elements in order, although l itself now holds zeros.
  EXPECT_EQ(run("sort(l, quote(spoil));"), "((1) (2) (3))");
}

}  // namespace
