// SPDX-License-Identifier: MIT
#include "tform1.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCloseEvent>
#include <QMenuBar>
#include <QScreen>

#include <algorithm>
#include <utility>

#include "about_box.h"
#include "address_opener.h"
#include "busy_cursor.h"
#include "window_layout.h"
#include "window_run.h"
#include "designed_fonts.h"
#include "error_box.h"
#include "fixed_size.h"
#include "frame_centring.h"
#include "maker.h"
#include "ui_tform1.h"
#include "window_frame.h"

// The logo lives in this library's resources, which a static library must
// register itself (Q_INIT_RESOURCE is not allowed inside a namespace).
static void InitResources() { Q_INIT_RESOURCE(morvane); }

namespace morvane {

namespace {

// Builds the window from its layout before the displays take hold of its
// widgets.
Ui::TForm1* SetUpForm(QMainWindow* window) {
  InitResources();
  auto* form = new Ui::TForm1;
  form->setupUi(window);
  return form;
}

}  // namespace

TForm1::TForm1(morvane::Folder folder, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      folder_(std::move(folder)),
      ui_(SetUpForm(this)),
      list_box1_(ui_->ListBox1),
      label1_(ui_->Label1),
      label2_(ui_->Label2),
      button1_(ui_->Button1),
      displays_{list_box1_, *ui_->Memo1, *ui_->Memo2, *ui_->Memo3, *ui_->Memo4, label1_, label2_, button1_},
      controller_(displays_, folder_, {&ui_->Memo1->store(), &ui_->Memo2->store(), &ui_->Memo3->store(), &ui_->Memo4->store()},
                  {[this](int milliseconds) { return pause_.PauseWithEvents(milliseconds); },
                   [this] { pause_.Stop(); },
                   [this](const std::string& message) { morvane::ShowErrorBox(this, message); },
                   [this](bool busy) { busy ? setCursor(morvane::BusyCursor()) : unsetCursor(); },
                   [this] { close(); },
                   [this](const std::string& text) { reader_notice_->Tell(text); }}) {
  // Toggled, not clicked: a screen reader's toggle action changes the box
  // without a click, and the layout must follow it all the same.
  connect(ui_->CheckBox1, &QCheckBox::toggled, this, &TForm1::FormCreate);
  connect(ui_->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(ui_->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(ui_->Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  // Queued: a screen reader's press of the menu item returns at once, and
  // the modal box runs after its call, never inside it.
  connect(ui_->About1, &QAction::triggered, this, &TForm1::About1Click, Qt::QueuedConnection);
  connect(ui_->Image1, &ClickableLabel::clicked, this, &TForm1::Image1Click);
  for (QAbstractButton* button : {static_cast<QAbstractButton*>(ui_->Button1), static_cast<QAbstractButton*>(ui_->Button2),
                                  static_cast<QAbstractButton*>(ui_->Button3), static_cast<QAbstractButton*>(ui_->CheckBox1)}) {
    enter_presses_buttons_.Watch(button);
  }
  reader_notice_ = new morvane::ReaderNotice(centralWidget());
  // The task bar's button says the application's title, not the caption
  // (X11's icon name).
  setWindowIconText(QString::fromLatin1(morvane::maker::kApplicationTitle));
  ui_->Image1->setToolTip(morvane::HomePageAddress());
  ClickableLabel::FollowDesignedTabOrder(this, ui_->Button3);
  morvane::UseDesignedFaces(this);
  new FixedSize(this);
  // Placed at the centre of the desktop when first shown.
  new FrameCentring(this, [this] {
    return screen() != nullptr ? screen()->availableGeometry().center() : geometry().center();
  });
  FormCreate();
}

TForm1::~TForm1() = default;

QSize TForm1::LayoutSize(bool wide) const {
  // The outer sizes as designed, frame included, from the layout.
  const QSize outer = property("outerSize").toSize();
  const QSize window =
      morvane::WindowSizeForOuterSize({wide ? outer.width() : property("narrowOuterWidth").toInt(), outer.height()});
  return {window.width(), window.height() - morvane::kDesignedMenuBarHeight + menuBar()->sizeHint().height()};
}

void TForm1::FormCreate() {
  const bool wide = ui_->CheckBox1->isChecked();
  setFixedSize(LayoutSize(wide));  // the top-left corner stays where it is
  for (QWidget* control : findChildren<QWidget*>()) {
    if (control->property("wideLayoutOnly").toBool()) control->setVisible(wide);
  }
}

void TForm1::showEvent(QShowEvent* event) {
  if (!first_shown_) {
    first_shown_ = true;
    // The first focus follows the designed tab order: the first control in
    // it that can take focus (Convert, the first, is disabled at start).
    QWidget* const first = morvane::FirstFocus(
        static_cast<QWidget*>(ui_->Button1), [](QWidget* control) { return control->nextInFocusChain(); },
        [this](QWidget* control) {
          return control->isEnabled() && control->isVisibleTo(this) && (control->focusPolicy() & Qt::TabFocus) != 0;
        });
    if (first != nullptr) first->setFocus(Qt::TabFocusReason);
  }
  QMainWindow::showEvent(event);
}

void TForm1::Button3Click() { controller_.Choose(Command::kShowFiles); }

void TForm1::Button1Click() { controller_.Choose(Command::kConvert); }

void TForm1::Button2Click() { morvane::MainWindowController::Exit(); }

void TForm1::About1Click() {
  QWidget* const had_focus = focusWidget();
  morvane::RunGuarded(this, [this] { ShowAboutBox(this); });
  // The focus comes back to the control that had it, and a screen reader
  // is told so (the window's own return of the focus tells it nothing).
  if (had_focus != nullptr && had_focus->isVisibleTo(this) && had_focus->isEnabled()) {
    had_focus->setFocus(Qt::OtherFocusReason);
    QAccessibleEvent focused(had_focus, QAccessible::Focus);
    QAccessible::updateAccessibility(&focused);
  }
}

void TForm1::Image1Click() { morvane::OpenAddress(this, morvane::HomePageAddress()); }

void TForm1::closeEvent(QCloseEvent* event) {
  if (!controller_.CloseRequested()) {
    event->ignore();  // the run stops between two files; the window closes after it
    return;
  }
  QMainWindow::closeEvent(event);
}

}  // namespace morvane
