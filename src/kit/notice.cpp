// Blocking notices and the colour and font choosers, each answerable by a test.
#include <QCloseEvent>
#include <QColorDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include "kit/app.h"
#include "kit/app_private.h"
#include "kit/window.h"
#include "kit/window_private.h"

namespace kit {

// ---------------------------------------------------------------- notices

namespace test {
// Returned by reference so that a test can assign it. While it is empty, noticeBlock() goes on to
// the real box.
std::function<int(const std::string&)>& noticeAnswerer() {
  static std::function<int(const std::string&)> f;
  return f;
}
std::vector<std::string>& noticeLog() {
  static std::vector<std::string> v;
  return v;
}
}  // namespace test

namespace {
class NoticeBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  // The frame's close box (and Escape) do not dismiss a blocking notice.
  void closeEvent(QCloseEvent* e) override { e->ignore(); }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape) return;
    QMessageBox::keyPressEvent(e);
  }
};
}  // namespace

// Returns 0 for OK, 1 for the cancel button and 2 for the third. The text is logged first, so
// notices that are answered by a test or skipped in the background are recorded too.
int noticeBlock(const std::string& text, const std::string& cancel, const std::string& third) {
  test::noticeLog().push_back(text);
  if (auto& f = test::noticeAnswerer()) {
    // The copy keeps the function alive if the answerer replaces itself during the call.
    auto copy = f;
    return copy(text);
  }
  App& app = App::instance();
  if (app.background()) return 0;
  auto* box = new NoticeBox();
  box->setIcon(QMessageBox::NoIcon);
  box->setWindowTitle(QStringLiteral("Notice"));
  box->setText(qs(text));
  box->setWindowFlags((box->windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                      ~Qt::WindowCloseButtonHint);
  QPushButton* ok = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  // An empty label means no button. The null pointer then matches no click in the handler below.
  QPushButton* cb = cancel.empty() ? nullptr : box->addButton(qs(cancel), QMessageBox::RejectRole);
  QPushButton* tb = third.empty() ? nullptr : box->addButton(qs(third), QMessageBox::ActionRole);
  box->setDefaultButton(ok);
  QObject::connect(box, &QMessageBox::buttonClicked, [&app, ok, cb, tb](QAbstractButton* b) {
    app.exitLoop(b == ok ? 0 : b == cb ? 1 : b == tb ? 2 : 0);
  });
  box->adjustSize();
  QScreen* scr = QGuiApplication::primaryScreen();
  if (scr) {
    QRect g = scr->geometry();
    box->move(g.x() + (g.width() - box->width()) / 2, g.y() + (g.height() - box->height()) / 2);
  }
  box->show();
  pushModal(box);
  // show() returns at once, so this loop is what blocks the caller until a button passes its
  // number to exitLoop(). pushModal() and popModal() have to stay paired around it.
  int answer = app.runLoop();
  popModal(box);
  box->hide();
  // Becomes null if the box is destroyed before the posted event runs, and deleting null does
  // nothing.
  QPointer<NoticeBox> guard(box);
  // Destroyed later from a posted event, after the caller has carried on.
  app.postDeferred([guard]() { delete guard.data(); });
  // A loop that ends with a negative value counts as OK.
  return answer < 0 ? 0 : answer;
}

// ---------------------------------------------------------------- choosers

namespace test {
std::function<std::optional<Color>(const Color&)>& colorAnswerer() {
  static std::function<std::optional<Color>(const Color&)> f;
  return f;
}
std::function<std::optional<Font>(const Font&)>& fontAnswerer() {
  static std::function<std::optional<Font>(const Font&)> f;
  return f;
}
}  // namespace test

std::optional<Color> chooseColor(const Color& initial, const std::string& title) {
  // Asked before the background check, so a test gets its answer there too. An empty optional
  // stands for a cancelled chooser.
  if (auto f = test::colorAnswerer()) return f(initial);
  if (App::instance().background()) return std::nullopt;
  QColorDialog dlg(qc(initial));
  dlg.setWindowTitle(qs(title.empty() ? std::string("Color") : title));
  pushModal(&dlg);
  int r = dlg.exec();
  // Runs before the result is examined, so the accepted and the cancelled path both undo
  // pushModal().
  popModal(&dlg);
  if (r != QDialog::Accepted || !dlg.selectedColor().isValid()) return std::nullopt;
  return kc(dlg.selectedColor());
}

std::optional<Font> chooseFont(const Font& initial, const std::string& title) {
  // Follows the same order as chooseColor(): the test's answer, then the background check, then
  // the dialog.
  if (auto f = test::fontAnswerer()) return f(initial);
  if (App::instance().background()) return std::nullopt;
  QFontDialog dlg(toQFont(initial));
  dlg.setWindowTitle(qs(title.empty() ? std::string("Font") : title));
  pushModal(&dlg);
  int r = dlg.exec();
  popModal(&dlg);
  if (r != QDialog::Accepted) return std::nullopt;
  return fromQFont(dlg.selectedFont());
}

}  // namespace kit
