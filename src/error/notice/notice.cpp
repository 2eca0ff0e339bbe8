/*
 * Puts a thin layer over the kit for notices, quitting and commands. The blocking notice goes
 * straight to the kit, while the non-modal one is a single dialog kept in a function-local static
 * and reused with new text. The command helpers build command spaces from tables or pass a state
 * change to the application by name.
 */
#include "error/notice/notice.h"

#include "kit/app.h"

int noticeBlock(const std::string& text, bool withCancel, bool withThird) {
  return kit::noticeBlock(text, withCancel ? "Cancel" : "", withThird ? "Other" : "");
}

namespace {

// The non-modal notice: a small dialog made from a built-in description. It lives until the
// process ends and is never destroyed: static destruction runs after the kit is gone.
struct ShownNotice {
  kit::Dialog* dialog = nullptr;
};

ShownNotice& shownNotice() {
  static ShownNotice n;
  return n;
}

}  // namespace

// The first call builds the dialog and later calls only replace the text of its label, so a notice
// still open changes in place.
void noticeShow(const std::string& text) {
  ShownNotice& n = shownNotice();
  if (!n.dialog) {
    kit::DialogSpec spec;
    spec.name = "Notice";
    spec.title = "Notice";
    spec.layout = "vbox";
    kit::ItemSpec label;
    label.kind = "label";
    label.name = "Text";
    kit::ItemSpec ok;
    ok.kind = "button";
    ok.name = "OK";
    ok.title = "OK";
    spec.items = {label, ok};
    n.dialog = kit::Dialog::fromSpec(spec).release();
    if (auto* b = n.dialog->find<kit::Button>("OK")) {
      kit::Dialog* d = n.dialog;
      // The handler keeps a bare pointer, which stays valid because the dialog is never destroyed.
      b->setHandler([d](kit::Button&) { d->close(); });
    }
  }
  if (auto* l = n.dialog->find<kit::Label>("Text")) l->setText(text);
  // In background mode the dialog exists and holds the text, but is not opened.
  if (kit::App::instance().background()) return;
  n.dialog->center();
  n.dialog->open();
  n.dialog->raise();
}

kit::Dialog* noticeShowWindow() { return shownNotice().dialog; }

bool catchQuitEvent(kit::Window&, const kit::Event& event) {
  // started() is tested before instance() is used, since a window can also go away while the kit
  // is not running.
  if (event.kind == kit::event::WindowGone && event.detail == 1 && kit::App::started()) kit::App::instance().quit();
  return false;
}

std::shared_ptr<kit::CommandSpace> cmdDictFromTable(const std::vector<kit::CommandEntry>* table) {
  if (table == nullptr) return nullptr;
  return kit::CommandSpace::fromTable(*table);
}

std::shared_ptr<kit::CommandSpace> cmdDictFromTable(const std::vector<kit::CommandEntry>& table) {
  return kit::CommandSpace::fromTable(table);
}

std::shared_ptr<kit::CommandSpace> cmdDictFromTables(const std::vector<std::vector<kit::CommandEntry>>& tables) {
  return kit::CommandSpace::fromTables(tables);
}

void cmdSetEnabled(const std::string& command, bool enabled) {
  kit::App::instance().issue(command, enabled ? kit::Context::enabled() : kit::Context::disabled());
}

bool cmdEnabled(const std::string& command) { return kit::App::instance().commandEnabled(command); }

void cmdIssuePrepExit() { kit::App::instance().issue("prepExit", kit::Context::enabled()); }
