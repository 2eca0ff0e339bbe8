// The post window's utilities entry "postOpenExpressions" shows and closes the builder, with its
// check mark following the window.
#include <gtest/gtest.h>

#include "drag/dndkit.h"
#include "exprui/exprui.h"
#include "general/pref.h"
#include "kit/app.h"
#include "kit/testing.h"
#include "panel/printpanes.h"
#include "post/postwin.h"
#include "post/toplevel.h"
#include "support.h"

namespace {

class ExprFromPost : public exprui_test::DemoDesign {
 protected:
  // The base fixture goes first because it resets the interpreter and registers the built-ins. The
  // post window is opened only after the post services are installed and the drag manager exists.
  void SetUp() override {
    kit::test::app();
    DemoDesign::SetUp();
    prefLoadDefaults("prefs.vr");
    prefLoadDefaults("panel.vr");
    exprUIInstallPostServices();
    dnd = drag::dndCreateManager();
    top = topLevelCreate();
    ASSERT_EQ(top->openPost(), 1);
    top->showPost();
    kit::App::instance().processEvents();
  }
  // The builder and the windows go before the drag manager, and the base teardown comes last
  // because it closes the designs. The two hooks live in postServices(), outside the fixture, so
  // they are set to null by hand.
  void TearDown() override {
    exprUIDestroy();
    topLevelDestroy();
    dnd.reset();
    pnlPrintShutdown();
    postServices().expressionsToggle = nullptr;
    postServices().recomputeExpressions = nullptr;
    DemoDesign::TearDown();
  }
  // Takes the first match over the menus in bar order, and null when no menu has the entry.
  kit::MenuEntry* entry() {
    for (const auto& m : top->post()->dialog().menuBar()->menus())
      if (kit::MenuEntry* e = m->findEntry("postOpenExpressions")) return e;
    return nullptr;
  }
  std::unique_ptr<drag::DndManager> dnd;
  TopLevel* top = nullptr;
};

TEST_F(ExprFromPost, UtilitiesEntryTogglesTheBuilder) {
  kit::MenuEntry* e = entry();
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->enabled());
  e->choose();
  kit::App::instance().processEvents();
  ASSERT_NE(exprUI(), nullptr);
  EXPECT_TRUE(exprUI()->dialog().isOpen());
  EXPECT_TRUE(e->checked());
  EXPECT_EQ(exprUI()->dialog().title(), "Expression Builder");
  e->choose();
  kit::App::instance().processEvents();
  EXPECT_FALSE(exprUI()->dialog().isOpen());
  EXPECT_FALSE(e->checked());
  // The window's own Close unchecks the entry too.
  e->choose();
  // No events are processed after this, so the check mark must already be off when issue()
  // returns.
  exprUI()->dialog().issue("ExprUIClose");
  EXPECT_FALSE(e->checked());
}

}  // namespace
