// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <string_view>

namespace morvane {

// How a screen reader learns that a run has ended, whichever control has the
// focus: an unseen notification of the window (no size, no focus), shown
// anew with the run's end text each time. Orca speaks a notification as it
// appears and keeps it in its list of notifications.
class RunEndNotice : public QWidget {
  Q_OBJECT

 public:
  explicit RunEndNotice(QWidget* window);

  void Tell(std::string_view text);
};

}  // namespace morvane
