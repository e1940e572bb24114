// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <string_view>

#include "reader_phrases.h"

namespace morvane {

// How a screen reader learns what the window does while the user's focus
// is elsewhere (the listing's result, each file of a run, the run's end):
// an unseen notification of the window (no size, no focus), shown anew
// with each phrase, as ReaderPhrases paces them. Orca queues a
// notification's phrase after what it is saying, and keeps it in its list
// of notifications.
class ReaderNotice : public QWidget {
  Q_OBJECT

 public:
  explicit ReaderNotice(QWidget* window);

  // The notice of the window `widget` lies in, made there the first time.
  static ReaderNotice* Of(QWidget* widget);

  void Tell(std::string_view text);

 private:
  void ShowPending();

  ReaderPhrases phrases_;
  QTimer next_;
  QElapsedTimer clock_;
};

}  // namespace morvane
