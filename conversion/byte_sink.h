#pragma once

#include <string_view>

namespace morvane {

// Receives converted bytes as they are produced.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Write(std::string_view bytes) = 0;
};

}  // namespace morvane
