// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleWidget>

namespace morvane {

class ClickableLabel;

// What a screen reader is told of a clickable label (the logo, the About
// box's addresses): a link, named as designed, whose press action does what
// a click does. It keeps its designed place out of the Tab order: a reader
// reaches it by its own navigation and follows it with the action.
class LinkAccessible : public QAccessibleWidget {
 public:
  explicit LinkAccessible(ClickableLabel* label);

  // Makes Qt use this for every clickable label; done once.
  static void Install();

  QAccessible::State state() const override;
  QStringList actionNames() const override;
  void doAction(const QString& action_name) override;
};

}  // namespace morvane
