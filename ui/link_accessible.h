// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleWidget>

namespace morvane {

class ClickableLabel;

// What a screen reader is told of a clickable label (the logo, the About
// box's addresses): a link, named by the address it shows (the logo as
// designed), whose press action does what a click does, after the reader's
// call has returned.
class LinkAccessible : public QAccessibleWidget {
 public:
  explicit LinkAccessible(ClickableLabel* label);

  // Makes Qt use this for every clickable label; done once.
  static void Install();

  QAccessible::State state() const override;
  QString text(QAccessible::Text kind) const override;
  QStringList actionNames() const override;
  void doAction(const QString& action_name) override;
};

}  // namespace morvane
