// SPDX-License-Identifier: MIT
#include "run_end_notice.h"

#include <QAccessibleWidget>

#include "accessible_factory.h"
#include "screen_text.h"

namespace morvane {

namespace {

class NoticeAccessible : public QAccessibleWidget {
 public:
  explicit NoticeAccessible(RunEndNotice* notice) : QAccessibleWidget(notice, QAccessible::Notification) {}
};

}  // namespace

RunEndNotice::RunEndNotice(QWidget* window) : QWidget(window) {
  InstallAccessibleFactory<RunEndNotice, NoticeAccessible>();
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setGeometry(0, 0, 0, 0);
  hide();
}

void RunEndNotice::Tell(std::string_view text) {
  // Hidden first, so that showing it again tells readers again.
  hide();
  setAccessibleName(ToScreenText(text));
  show();
}

}  // namespace morvane
