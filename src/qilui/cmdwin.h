// The command window: the user types QIL text, it runs directly (never journalled or recorded), and the window
// shows every text run so far and the tail of the script log, where each outermost text and its result appear.
#pragma once

#include <memory>
#include <string>

#include "qilui/cmdmodel.h"

namespace kit {
class Button;
class Container;
class Dialog;
class ResourceFile;
class TextItem;
}  // namespace kit

class QILCommandWindow {
 public:
  // The dialog "QILUI_MainDialog" of the resource (none: "qilui.vr" beside the program). Missing items are
  // reported on the console and the window goes on without them.
  explicit QILCommandWindow(const kit::ResourceFile* res = nullptr, std::string logPath = qilui::defaultLogPath(),
                            qilui::CommandWindowModel::Evaluator eval = {});
  ~QILCommandWindow();
  QILCommandWindow(const QILCommandWindow&) = delete;
  QILCommandWindow& operator=(const QILCommandWindow&) = delete;

  void open();
  void close();
  bool isOpen() const;
  // Runs the typed text.
  void apply();
  // Reads the script log again into the results.
  void showLog();

  kit::Dialog* dialog() const { return dialog_.get(); }
  qilui::CommandWindowModel& model() { return model_; }

 private:
  qilui::CommandWindowModel model_;
  std::unique_ptr<kit::Dialog> dialog_;
  kit::Container* command_ = nullptr;
  kit::TextItem* text_ = nullptr;
  kit::Button* apply_ = nullptr;
  kit::Button* cancel_ = nullptr;
  kit::Container* history_ = nullptr;
  kit::TextItem* commands_ = nullptr;
  kit::TextItem* results_ = nullptr;
};

void QILcommandWindowOpen(QILCommandWindow* w);
void QILcommandWindowClose(QILCommandWindow* w);
bool QILcommandWindowIsOpen(const QILCommandWindow* w);
void QILcommandWindowDestroy(QILCommandWindow* w);  // deletes it
void QILcommandWindowApply(QILCommandWindow* w);
void QILcommandWindowShowLog(QILCommandWindow* w);
