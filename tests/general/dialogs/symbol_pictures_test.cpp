// Plot symbols' pictures, drawn through the kit once it runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "general/plotsym.h"
#include "general/pref.h"
#include "kit/app.h"
#include "kit/prefs.h"

namespace {

// The preferences are global, so each test notes the names it touches and they are removed
// afterwards. The symbol cache is reset first, or symbols kept from an earlier test could hide the
// new settings.
class GeneralSymbolPictures : public ::testing::Test {
 protected:
  std::vector<std::string> touched;
  void SetUp() override {
    kit::App::ensureStarted();
    prefResetSymbolCache();
  }
  void TearDown() override {
    for (const auto& n : touched) kit::Prefs::global().remove(n);
  }
  void set(const std::string& name, const kit::Value& v) {
    touched.push_back(name);
    kit::Prefs::global().set(name, v);
  }
  void forget(const std::string& name) {
    // The name is noted even though it is being removed, because the test may write it again
    // through prefSetCurveSymbol.
    touched.push_back(name);
    kit::Prefs::global().remove(name);
  }
};

TEST_F(GeneralSymbolPictures, CurveSymbolIsStoredByItsPicture) {
  forget("SymbolArray");
  // Curve numbers wrap after eight: 10 is stored in the place read back as 2.
  prefSetCurveSymbol(10, prefBuiltinSymbolImage(6));
  EXPECT_EQ(prefCurveSymbolIndex(2), 6);
  EXPECT_EQ(prefCurveSymbol(2).plotSymbolKind(), 6);
  EXPECT_TRUE(prefCurveSymbolImage(2).sameAs(prefBuiltinSymbolImage(6)));

  // A picture that matches no built-in symbol, like a null one, leaves the curve with symbol 0.
  kit::Image stranger(3, 3, false);
  stranger.fill(kit::colors::red);
  prefSetCurveSymbol(2, stranger);
  EXPECT_EQ(prefCurveSymbolIndex(2), 0);
  prefSetCurveSymbol(2, kit::Image());
  EXPECT_EQ(prefCurveSymbolIndex(2), 0);

  // An index beyond the nine symbols still names one of them.
  set("SymbolArray", kit::Value(kit::Array{13, -1, 0, 0, 0, 0, 0, 0}));
  // Kinds wrap by nine in both directions: 13 becomes 4 and -1 becomes 8.
  EXPECT_EQ(prefCurveSymbol(0).plotSymbolKind(), 4);
  EXPECT_EQ(prefCurveSymbol(1).plotSymbolKind(), 8);
}

TEST_F(GeneralSymbolPictures, BuiltinSymbolsHaveDistinctPictures) {
  const auto& table = prefBuiltinSymbols();
  ASSERT_EQ(table.size(), 9u);
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(table[k]->plotSymbolKind(), k);
    EXPECT_EQ(&prefBuiltinSymbol(k + 9), table[k]);
    EXPECT_FALSE(prefBuiltinSymbolImage(k).isNull());
    for (int j = 0; j < k; ++j) EXPECT_FALSE(prefSymbol(j).sameAs(prefSymbol(k))) << j << " " << k;
  }
}

}  // namespace
