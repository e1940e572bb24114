// SPDX-License-Identifier: MIT
#include "reader_notice.h"

#include <QAccessibleWidget>

#include <algorithm>

#include "accessible_factory.h"
#include "memo_reader_text.h"
#include "screen_text.h"

namespace morvane {

namespace {

// More phrases than this waiting at once are told as their count and the
// last one.
constexpr qsizetype kPhrasesTogether = 3;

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
}

void ReaderNotice::Tell(std::string_view text) {
  pending_ << ToScreenText(text);
  if (next_.isActive()) return;
  // Shown when the window next handles its events (during a run: the pause
  // after a written file, or the run's end).
  const qint64 waited = since_shown_.isValid() ? since_shown_.elapsed() : kReaderTextSettlesMilliseconds;
  next_.start(static_cast<int>(std::max<qint64>(0, kReaderTextSettlesMilliseconds - waited)));
}

void ReaderNotice::ShowPending() {
  QString phrase;
  if (pending_.size() > kPhrasesTogether) {
    phrase = QStringLiteral("%1 more files, then %2").arg(pending_.size() - 1).arg(pending_.back());
  } else {
    phrase = pending_.join(QStringLiteral(". "));
  }
  pending_.clear();
  // Hidden first, so that showing it again tells readers again.
  hide();
  setAccessibleName(phrase);
  show();
  since_shown_.start();
}

}  // namespace morvane
