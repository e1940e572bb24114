// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TForm2;
}

namespace morvane {

// The About box: the logo, the copyright and authors lines, and the links to
// the maker's home page and mail address.
class TForm2 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent = nullptr);
  ~TForm2() override;

  // Shows the box; the owner takes no input until it is closed.
  void ShowModal();

 public slots:
  void Image1Click();
  void Label3Click();
  void Label4Click();
  void Button1Click();

 private:
  std::unique_ptr<Ui::TForm2> ui_;
};

// The box being shown, while ShowAboutBox shows it; otherwise nullptr.
extern TForm2* Form2;

// Shows a new About box modally over `owner`, centred on it, and disposes of
// it once it is closed, also when showing it fails.
void ShowAboutBox(QWidget* owner);

}  // namespace morvane
