// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <string_view>

namespace morvane {

// How a screen reader learns what the window does while the user's focus
// is elsewhere (the listing's result, each file of a run, the run's end):
// an unseen notification of the window (no size, no focus), shown anew
// with each phrase. Orca queues a notification's phrase after what it is
// saying, and keeps it in its list of notifications. Phrases come at most
// one notification per settling time (the memos'): a reader reads the
// notification's name after it is shown, which must not change before;
// phrases told meanwhile are told together, the last of them whole.
class ReaderNotice : public QWidget {
  Q_OBJECT

 public:
  explicit ReaderNotice(QWidget* window);

  void Tell(std::string_view text);

 private:
  void ShowPending();

  QStringList pending_;
  QTimer next_;
  QElapsedTimer since_shown_;
};

}  // namespace morvane
