// SPDX-License-Identifier: MIT
#include "about_box.h"

#include "window_layout.h"

#include <algorithm>

#include "address_opener.h"
#include "designed_fonts.h"
#include "frame_centring.h"
#include "maker.h"
#include "ui_tform2.h"
#include "window_frame.h"

namespace morvane {

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui_(new Ui::TForm2) {
  ui_->setupUi(this);
  ui_->Label3->setText(morvane::HomePageText());
  ui_->Label4->setText(QString::fromLatin1(morvane::maker::kMailAddress));
  // The links follow the designed OK in Tab order; a tooltip tells where
  // each one leads.
  ClickableLabel::FollowDesignedTabOrder(this, ui_->Button1);
  // The box opens on OK, first in the Tab order: Return closes it.
  ui_->Button1->setFocus();
  ui_->Image1->setToolTip(morvane::HomePageAddress());
  ui_->Label3->setToolTip(morvane::HomePageAddress());
  ui_->Label4->setToolTip(morvane::MailAddressLink());
  morvane::UseDesignedFaces(this);
  for (QLabel* label : {ui_->Label1, ui_->Label2, ui_->Label8, static_cast<QLabel*>(ui_->Label3),
                        static_cast<QLabel*>(ui_->Label4)}) {
    label->adjustSize();  // labels grow with their text
  }
  // The designed size, widened where the addresses need more room.
  const QSize designed = morvane::WindowSizeForOuterSize(property("outerSize").toSize());
  // Resizable by its border, never smaller than designed; the controls keep
  // their designed places whatever its size.
  const QSize smallest(std::max(designed.width(), childrenRect().right() + 1 + morvane::kDesignedBorder),
                       designed.height());
  setMinimumSize(smallest);
  resize(smallest);
  // Opens at the centre of the main window.
  if (parent != nullptr) new FrameCentring(this, [parent] { return parent->frameGeometry().center(); });
  connect(ui_->Image1, &ClickableLabel::clicked, this, &TForm2::Image1Click);
  connect(ui_->Label3, &ClickableLabel::clicked, this, &TForm2::Label3Click);
  connect(ui_->Label4, &ClickableLabel::clicked, this, &TForm2::Label4Click);
  connect(ui_->Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
}

TForm2::~TForm2() = default;

void TForm2::Image1Click() { morvane::OpenAddress(this, morvane::HomePageAddress()); }

void TForm2::Label3Click() { morvane::OpenAddress(this, morvane::HomePageAddress()); }

void TForm2::Label4Click() { morvane::OpenAddress(this, morvane::MailAddressLink()); }

void TForm2::Button1Click() { close(); }

void TForm2::ShowModal() {
  setModal(true);
  exec();
}

// Owned there, not by `owner`.
void ShowAboutBox(QWidget* owner) { ShowAboutBoxModally(Form2, owner); }

}  // namespace morvane
