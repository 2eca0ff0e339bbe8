/*
 * Checks where a line style gets its dash pattern, offset and colour, and how it reaches a drawing
 * port. Names of the form "dash-N" select a built-in pattern; other names are read from the
 * preferences called after the style with Pattern, Offset and Color added, in that order. Loading
 * stops at the first problem, queues one message and keeps what it has read so far. Preferences
 * and the error queue are global, so the fixture cleans up both.
 */
#include "general/linestyle.h"

#include <gtest/gtest.h>

#include "error/error.h"
#include "kit/prefs.h"
#include "kit/recording_port.h"

namespace {

class GeneralLineStyle : public ::testing::Test {
 protected:
  std::vector<std::string> touched;
  void SetUp() override {
    errSetBackgroundMode(false);
    errDiscardMessages();
  }
  void TearDown() override {
    for (const auto& n : touched) kit::Prefs::global().remove(n);
    errDiscardMessages();
  }
  void set(const std::string& name, const kit::Value& v) {
    touched.push_back(name);
    kit::Prefs::global().set(name, v);
  }
  // The one message queued (ErrSeverity::Loading), or "" when none.
  std::string message() {
    // The queue must be empty after this one message, which proves that a failed load does not go
    // on to complain about the later preferences too.
    auto m = errPopMessage();
    if (!m) return "";
    EXPECT_EQ(m->severity, ErrSeverity::Loading);
    EXPECT_EQ(errQueuedCount(), 0u);
    return m->text;
  }
};

TEST_F(GeneralLineStyle, BuiltinPatternsByIndex) {
  // The table repeats every five entries: 7 gives the pattern of 2, 10 that of 0, and -3 that of 2
  // again.
  const struct {
    int n;
    std::vector<float> pattern;
  } cases[] = {{0, {}},      {1, {2, 2}}, {2, {10, 2}},  {3, {6, 2, 2, 2}}, {4, {6, 2, 2, 2, 2, 2}},
               {7, {10, 2}}, {10, {}},    {-3, {10, 2}},  // wraps into the table instead of reading before it
               {-5, {}}};
  for (const auto& c : cases) {
    LineStyle s = lineStyleByIndex(c.n);
    EXPECT_EQ(s.pattern(), c.pattern) << c.n;
    EXPECT_EQ(s.count(), static_cast<int>(c.pattern.size()));
    EXPECT_EQ(s.offset(), 0);
    EXPECT_EQ(s.second(), 0);
    EXPECT_FALSE(s.color().has_value());
    // The name keeps the number as it was asked for, so 7 stays "dash-7" even though it shares the
    // pattern of 2.
    EXPECT_EQ(s.name(), "dash-" + std::to_string(c.n));
  }
  // A missing or unreadable number gives an empty pattern and queues no message.
  EXPECT_EQ(lineStyleByName("dash-").count(), 0);
  EXPECT_EQ(lineStyleByName("dash-x").count(), 0);
  EXPECT_EQ(message(), "");
}

TEST_F(GeneralLineStyle, NamedStyleFromThePreferences) {
  set("gridPattern", kit::Value(kit::Array{4, 1.5}));
  set("gridOffset", kit::Value(2));
  set("gridColor", kit::Value(kit::Color::rgb(10, 20, 30)));
  LineStyle s = lineStyleByName("grid");
  // Whole and fractional numbers may be mixed in the pattern array.
  EXPECT_EQ(s.pattern(), (std::vector<float>{4, 1.5f}));
  EXPECT_EQ(s.offset(), 2);
  EXPECT_EQ(s.color(), kit::Color::rgb(10, 20, 30));
  EXPECT_EQ(s.name(), "grid");
  EXPECT_EQ(message(), "");
}

TEST_F(GeneralLineStyle, NamedStyleFailuresKeepWhatWasRead) {
  // Nothing at all.
  LineStyle s = lineStyleByName("nostyle");
  EXPECT_EQ(message(), "Couldn't load nostylePattern line style preference.");
  EXPECT_EQ(s.count(), 0);

  set("badPattern", kit::Value("4 2"));
  s = lineStyleByName("bad");
  EXPECT_EQ(message(), "Couldn't find line dash pattern preference.");

  set("halfPattern", kit::Value(kit::Array{3, 1, "x", 5}));
  s = lineStyleByName("half");
  EXPECT_EQ(message(), "Error loading elements of dash pattern.");
  // Reading stops at the text element: 3 and 1 are kept, and the 5 after it is not taken.
  EXPECT_EQ(s.pattern(), (std::vector<float>{3, 1}));

  set("offPattern", kit::Value(kit::Array{3, 1}));
  s = lineStyleByName("off");
  EXPECT_EQ(message(), "Couldn't load offOffset line style preference.");
  EXPECT_EQ(s.pattern(), (std::vector<float>{3, 1}));
  set("offOffset", kit::Value("one"));
  // A preference of the wrong type gets a different message from a missing one.
  s = lineStyleByName("off");
  EXPECT_EQ(message(), "Couldn't find line dash offset preference.");

  set("offOffset", kit::Value(1.25));
  s = lineStyleByName("off");
  EXPECT_EQ(message(), "Couldn't load offColor line style color preference.");
  EXPECT_EQ(s.offset(), 1.25f);
  EXPECT_FALSE(s.color().has_value());
}

TEST_F(GeneralLineStyle, CopyIsIndependentAndUnnamed) {
  auto* source = new LineStyle(lineStyleByIndex(3));
  LineStyle copy = lineStyleCopy(*source);
  EXPECT_FALSE(copy.name().has_value());
  EXPECT_EQ(copy.pattern(), source->pattern());
  // Loading another style into the copy must not reach the source, so the two cannot share one
  // pattern.
  copy.lineStyleLoad("dash-1");
  EXPECT_EQ(source->pattern(), (std::vector<float>{6, 2, 2, 2}));
  LineStyle second = *source;
  delete source;
  // The source is already deleted here, so the copy must hold a pattern of its own.
  EXPECT_EQ(second.pattern(), (std::vector<float>{6, 2, 2, 2}));
  LineStyle made({1, 2, 3}, 0.5f, 0, kit::colors::red);
  EXPECT_EQ(made.count(), 3);
  EXPECT_FALSE(made.name().has_value());
}

TEST_F(GeneralLineStyle, ApplyAndSolidSetThePortsDash) {
  kit::RecordingPort port;
  lineStyleByIndex(2).lineStyleApply(port);
  EXPECT_EQ(port.dash(), (kit::Dash{{10, 2}, 0}));
  // The style's offset has to arrive at the port together with the pattern, here as 3.
  LineStyle({4, 1}, 3, 0, std::nullopt).lineStyleApply(port);
  EXPECT_EQ(port.dash(), (kit::Dash{{4, 1}, 3}));
  LineStyle::lineStyleSolid(port);
  EXPECT_TRUE(port.dash().solid());
  lineStyleByIndex(0).lineStyleApply(port);
  EXPECT_TRUE(port.dash().solid());
}

}  // namespace
