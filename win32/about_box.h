// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <memory>

#include "built_form.h"
#include "tform2_layout.h"

// The About box: the logo, the copyright line, the authors, and the links to
// the maker's home page and e-mail address.
class TForm2 {
 public:
  // Made hidden, at the centre of `owner`.
  explicit TForm2(HWND owner);
  TForm2(const TForm2&) = delete;
  TForm2& operator=(const TForm2&) = delete;
  ~TForm2();

  HWND hwnd() const { return hwnd_; }
  const morvane::DesignedForm<morvane::layout::TForm2Control>& form() const { return *form_; }
  // Shows the box; the owner takes no input until it is closed.
  void ShowModal();

  void Image1Click();
  void Label3Click();
  void Label4Click();
  void Button1Click();

  // Its window's messages (see RouteToWindowObject).
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);

 private:
  void Place();

  HWND owner_;
  HWND hwnd_ = nullptr;
  std::unique_ptr<morvane::DesignedForm<morvane::layout::TForm2Control>> form_;
  bool closed_ = false;
  SIZE smallest_{};  // the designed size, as placed
};

// The box being shown, if any: a new one at each showing.
extern TForm2* Form2;

// Makes a new box, shows it modally and disposes of it, whichever way it
// was closed.
void ShowAboutBox(HWND owner);
