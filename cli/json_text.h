// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvane {

// A JSON string of `bytes`, quotes included. Valid UTF-8 is carried as it
// is (quotes, backslashes and control characters escaped); a byte that is
// not part of valid UTF-8 becomes the escape \udcXX, XX its value (80 to
// FF), as Python's "surrogateescape" reads such bytes, so that a name of
// any bytes survives: Python's os.fsencode() of the parsed string gives the
// name's bytes back.
std::string JsonString(std::string_view bytes);

// One JSON object on a line, built field by field in order: each field's
// name, then its value (object.Key("files").Number(12)).
class JsonObject {
 public:
  JsonObject& Key(std::string_view name);
  JsonObject& Text(std::string_view bytes);
  JsonObject& Number(uint64_t value);
  JsonObject& Flag(bool value);
  // The object's text, without a line end.
  std::string Finish() const { return text_ + "}"; }

 private:
  std::string text_ = "{";
};

}  // namespace morvane
