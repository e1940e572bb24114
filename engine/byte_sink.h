// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace morvane {

// Receives converted bytes as they are produced. A sink may go on using the
// bytes after Write returns, until its next Write or until it is finished
// (committed or stopped): the bytes must stay untouched until then.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Write(std::string_view bytes) = 0;
};

}  // namespace morvane
