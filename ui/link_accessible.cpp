// SPDX-License-Identifier: MIT
#include "link_accessible.h"

#include "accessible_factory.h"
#include "clickable_label.h"

namespace morvane {

LinkAccessible::LinkAccessible(ClickableLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

void LinkAccessible::Install() { InstallAccessibleFactory<ClickableLabel, LinkAccessible>(); }

QAccessible::State LinkAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.linked = true;
  return state;
}

QStringList LinkAccessible::actionNames() const { return {pressAction()}; }

void LinkAccessible::doAction(const QString& action_name) {
  if (action_name == pressAction() && widget()->isEnabled()) static_cast<ClickableLabel*>(widget())->Activate();
}

}  // namespace morvane
