// The colour chooser window: Qt's colour dialog (its own widgets, never the
// desktop's, so it looks the same everywhere and can be placed) with an
// Apply button added beside OK and Cancel.
#include "kit/colorchooser.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include "kit/app_private.h"
#include "kit/window_private.h"

namespace kit {

namespace {

class ChooserWidget : public QColorDialog {
 public:
  explicit ChooserWidget(Window* w) : win(w) {
    setOption(QColorDialog::DontUseNativeDialog, true);
    setProperty(kWindowProp, QVariant::fromValue(reinterpret_cast<quintptr>(w)));
    if (auto* box = findChild<QDialogButtonBox*>()) {
      apply = box->addButton(QDialogButtonBox::Apply);
      QObject::connect(apply, &QPushButton::clicked, [this] {
        if (onApply) onApply(kc(currentColor()));
      });
    }
  }
  Window* win;
  QPushButton* apply = nullptr;
  std::function<void(const Color&)> onApply;
  std::function<void()> onCancel;

  QPushButton* button(QDialogButtonBox::StandardButton which) const {
    auto* box = findChild<QDialogButtonBox*>();
    return box ? box->button(which) : nullptr;
  }

 protected:
  void done(int result) override {
    bool ok = result == QDialog::Accepted;
    // Read the callbacks before closing: a callback may destroy the window.
    auto applied = onApply;
    auto cancelled = onCancel;
    Color c = kc(currentColor());
    Window* self = win;
    if (ok && applied) {
      applied(c);
      if (!liveWindows().count(self)) return;
    }
    QColorDialog::done(result);
    if (!ok && cancelled) cancelled();
  }
};

ChooserWidget* widgetOf(const Window* w) { return static_cast<ChooserWidget*>(topWidgetOf(w)); }

}  // namespace

ColorChooserWindow::ColorChooserWindow(const std::string& title)
    : Window("ColorChooser", (ensureGui(), std::make_unique<Window::Impl>())) {
  auto* w = new ChooserWidget(this);
  impl()->w = w;
  w->setWindowTitle(qs(title));
  w->adjustSize();
}

ColorChooserWindow::~ColorChooserWindow() {
  // The widget may call back while Qt takes it down: nothing is left to call.
  if (auto* w = widgetOf(this)) {
    w->onApply = nullptr;
    w->onCancel = nullptr;
  }
}

Color ColorChooserWindow::color() const {
  auto* w = widgetOf(this);
  return w ? kc(w->currentColor()) : Color{};
}

void ColorChooserWindow::setColor(const Color& c) {
  if (auto* w = widgetOf(this)) w->setCurrentColor(qc(c));
}

void ColorChooserWindow::onApply(std::function<void(const Color&)> f) {
  if (auto* w = widgetOf(this)) w->onApply = std::move(f);
}

void ColorChooserWindow::onCancel(std::function<void()> f) {
  if (auto* w = widgetOf(this)) w->onCancel = std::move(f);
}

void ColorChooserWindow::press(Choice c) {
  auto* w = widgetOf(this);
  if (!w) return;
  QPushButton* b = c == Choice::Apply ? w->apply
                   : c == Choice::Ok  ? w->button(QDialogButtonBox::Ok)
                                      : w->button(QDialogButtonBox::Cancel);
  if (b) {
    b->click();
  } else if (c == Choice::Ok) {
    w->accept();
  } else if (c == Choice::Cancel) {
    w->reject();
  }
}

}  // namespace kit
