// SPDX-License-Identifier: MIT
#include "link_accessible.h"

#include "clickable_label.h"

namespace {

QAccessibleInterface* LinkFactory(const QString& class_name, QObject* object) {
  if (class_name == QLatin1String("ClickableLabel") && object != nullptr && object->isWidgetType()) {
    return new LinkAccessible(static_cast<ClickableLabel*>(object));
  }
  return nullptr;
}

}  // namespace

LinkAccessible::LinkAccessible(ClickableLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

void LinkAccessible::Install() {
  static const bool installed = [] {
    QAccessible::installFactory(LinkFactory);
    return true;
  }();
  (void)installed;
}

QAccessible::State LinkAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.linked = true;
  return state;
}

QStringList LinkAccessible::actionNames() const { return {pressAction()}; }

void LinkAccessible::doAction(const QString& action_name) {
  if (action_name == pressAction() && widget()->isEnabled()) static_cast<ClickableLabel*>(widget())->Activate();
}
