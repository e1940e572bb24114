// SPDX-License-Identifier: MIT
#include "reader_notice.h"

#include <QAccessibleWidget>

#include "accessible_factory.h"
#include "screen_text.h"

namespace morvane {

namespace {

class NoticeAccessible : public QAccessibleWidget {
 public:
  explicit NoticeAccessible(ReaderNotice* notice) : QAccessibleWidget(notice, QAccessible::Notification) {}
};

}  // namespace

ReaderNotice::ReaderNotice(QWidget* window) : QWidget(window) {
  InstallAccessibleFactory<ReaderNotice, NoticeAccessible>();
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setGeometry(0, 0, 0, 0);
  hide();
  next_.setSingleShot(true);
  next_.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire before the settling time
  connect(&next_, &QTimer::timeout, this, &ReaderNotice::ShowPending);
  clock_.start();
}

ReaderNotice* ReaderNotice::Of(QWidget* widget) {
  QWidget* const window = widget->window();
  if (auto* notice = window->findChild<ReaderNotice*>()) return notice;
  return new ReaderNotice(window);
}

void ReaderNotice::Tell(std::string_view text) {
  // Shown when the window next handles its events (during a run: the pause
  // after a written file, or the run's end).
  if (const std::optional<int64_t> due = phrases_.Tell(std::string(text), clock_.elapsed())) {
    next_.start(static_cast<int>(*due));
  }
}

void ReaderNotice::ShowPending() {
  const QString phrase = ToScreenText(phrases_.TakeDue(clock_.elapsed()));
  // Hidden first, so that showing it again tells readers again.
  hide();
  setAccessibleName(phrase);
  show();
}

}  // namespace morvane
