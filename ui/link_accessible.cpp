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

// An address link is named by the address it shows (its designed name,
// its purpose, becomes the description); the logo keeps its name.
QString LinkAccessible::text(QAccessible::Text kind) const {
  const auto* label = static_cast<const ClickableLabel*>(widget());
  if (!label->text().isEmpty()) {
    if (kind == QAccessible::Name) return label->text();
    if (kind == QAccessible::Description) return label->accessibleName();
  }
  return QAccessibleWidget::text(kind);
}

QStringList LinkAccessible::actionNames() const { return {pressAction(), setFocusAction()}; }

void LinkAccessible::doAction(const QString& action_name) {
  if (!widget()->isEnabled()) return;
  if (action_name == pressAction()) {
    // After the reader's call, which returns at once.
    QMetaObject::invokeMethod(widget(), [link = static_cast<ClickableLabel*>(widget())] { link->Activate(); },
                              Qt::QueuedConnection);
  } else if (action_name == setFocusAction()) {
    widget()->setFocus(Qt::OtherFocusReason);
  }
}

}  // namespace morvane
