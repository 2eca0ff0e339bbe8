/*
 * Connects the dialog's items to a CommandWindowModel: the model evaluates texts and follows the
 * log, and the code here copies its results into the text items. Enter and the apply button both
 * lead to apply(), which runs the text, appends the new history entry and then calls showLog() for
 * the log's new tail. Item pointers may be null after construction, so they are tested before use.
 */
#include "qilui/cmdwin.h"

#include "kit/console.h"
#include "kit/resource.h"
#include "kit/window.h"

namespace {

template <class T>
T* findOrReport(kit::Dialog& d, const char* name, const char* missing) {
  // The cast gives null for a missing name and for an item of another type alike, so both get the
  // same message.
  T* item = dynamic_cast<T*>(kit::findItemByName(&d, name));
  if (!item) kit::consoleWrite(missing);
  return item;
}

}  // namespace

QILCommandWindow::QILCommandWindow(const kit::ResourceFile* res, std::string logPath,
                                   qilui::CommandWindowModel::Evaluator eval)
    : model_(std::move(logPath), std::move(eval)) {
  if (res) {
    dialog_ = kit::Dialog::load(*res, "QILUI_MainDialog");
  } else {
    const kit::ResourceFile own = kit::ResourceFile::open("qilui.vr");
    dialog_ = kit::Dialog::load(own, "QILUI_MainDialog");
  }
  kit::Dialog& d = *dialog_;
  command_ = findOrReport<kit::Container>(d, "Command", "Command Container item not found \n");
  text_ = findOrReport<kit::TextItem>(d, "Command_TxtItem", "Command_TxtItem item not found \n");
  apply_ = findOrReport<kit::Button>(d, "Command_ApplyBtn", "Command_ApplyBtn item not found.\n");
  cancel_ = findOrReport<kit::Button>(d, "Cancel", "Command_CancelBtn item not found.\n");
  history_ = findOrReport<kit::Container>(d, "Command_History", "Command_History container not found. \n");
  commands_ = findOrReport<kit::TextItem>(d, "CommandHist_Commands", "CommandHist_Commands textitem not found. \n");
  results_ = findOrReport<kit::TextItem>(d, "CommandHist_Results", "CommandHist_Results textitem not found. \n");

  if (apply_) {
    // The handlers keep a bare this, so the window must stay at one address; the deleted copy
    // operations see to that.
    apply_->setData(this);
    apply_->setHandler([this](kit::Button&) { apply(); });
  }
  if (cancel_) {
    cancel_->setData(this);
    cancel_->setHandler([this](kit::Button&) { close(); });
    d.setCancelButton(cancel_);
  }
  if (text_) {
    text_->onEnter([this](kit::TextItem&) { apply(); });
    // Up and Down bring back the texts run before, as in a shell.
    text_->setEventFilter([this](const kit::Event& ev) {
      // Up and Down answer true even when nothing is left to recall, and the entry then keeps its
      // text. After running a and then b, Up gives b, then a; Down then gives b, then an empty
      // line.
      if (!ev.isKey() || (ev.keyCode != kit::key::Up && ev.keyCode != kit::key::Down)) return false;
      const std::optional<std::string> t = ev.keyCode == kit::key::Up ? model_.recallPrevious() : model_.recallNext();
      if (t) {
        text_->setText(*t);
        text_->setCaret(static_cast<int>(t->size()));
      }
      return true;
    });
  }
  for (kit::TextItem* t : {commands_, results_}) {
    if (t) t->setReadOnly(true);
  }
  d.setCloseHandler([this](kit::Window&) { close(); });
}

// Defaulted here because the header only declares kit::Dialog, and unique_ptr needs the full type
// to delete it.
QILCommandWindow::~QILCommandWindow() = default;

void QILCommandWindow::open() {
  dialog_->open();
  // The model keeps its place in the log between openings, so reopening normally adds just what
  // was written meanwhile.
  showLog();
  if (text_) dialog_->setCurrent(text_);
}

void QILCommandWindow::close() { dialog_->close(); }

bool QILCommandWindow::isOpen() const { return dialog_->isOpen(); }

void QILCommandWindow::apply() {
  if (!text_) return;
  const std::string typed = text_->text();
  // A blank text stops here and stays in the entry line.
  if (!model_.apply(typed)) return;
  if (commands_) {
    commands_->append(model_.lastHistoryEntry());
    commands_->moveSelection(18);
  }
  text_->clear();
  // This must come before the errors are appended: a Replaced answer sets the whole results text
  // and would wipe them.
  showLog();
  // Why it failed, below the text in the results, as the log shows a result there.
  if (results_ && !model_.lastErrors().empty()) {
    results_->append(model_.lastErrors());
    results_->moveSelection(18);
  }
}

void QILCommandWindow::showLog() {
  const qilui::LogTail::Result r = model_.showLog();
  if (r == qilui::LogTail::Result::Failed) {
    kit::consoleWrite("Could not open the log file. \n");
    return;
  }
  if (!results_) return;
  // Unchanged matches neither branch, so only the caret moves.
  if (r == qilui::LogTail::Result::Replaced)
    results_->setText(model_.log().text());
  else if (r == qilui::LogTail::Result::Appended)
    results_->append(model_.log().appended());
  // Caret to the end, scrolled there: the newest result is in view.
  results_->moveSelection(18);
}

void QILcommandWindowOpen(QILCommandWindow* w) {
  if (w) w->open();
}
void QILcommandWindowClose(QILCommandWindow* w) {
  if (w) w->close();
}
bool QILcommandWindowIsOpen(const QILCommandWindow* w) { return w && w->isOpen(); }
void QILcommandWindowDestroy(QILCommandWindow* w) { delete w; }
void QILcommandWindowApply(QILCommandWindow* w) {
  if (w) w->apply();
}
void QILcommandWindowShowLog(QILCommandWindow* w) {
  if (w) w->showLog();
}
