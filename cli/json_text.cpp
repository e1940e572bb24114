// SPDX-License-Identifier: MIT
#include "json_text.h"

#include <array>

namespace morvane {

namespace {

// Turns bytes into JSON strings and puts one-line JSON objects together from them. JsonString goes
// through its input once: ASCII is copied or escaped, a valid longer sequence is copied whole, and
// a byte that fits neither becomes an escape. JsonObject only appends to one text, so the caller
// must follow each Key with one value.
constexpr std::array<char, 16> kHexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

void AppendUnicodeEscape(std::string& out, unsigned value) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(value >> shift) & 0xF];
}

// The length of the valid UTF-8 sequence at the start of `bytes`, or 0:
// no overlong forms, no surrogates, nothing past U+10FFFF.
size_t ValidSequenceLength(std::string_view bytes) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned lead = byte(0);
  size_t length = 0;
  unsigned low = 0x80;
  unsigned high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0 a second byte below A0 would be an overlong form; after ED one above 9F would be a
    // surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The size is tested first: a sequence cut short by the end of the input must not be read past
  // it.
  if (bytes.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string JsonString(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 2);
  out += '"';
  for (size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x80) {
      if (byte == '"' || byte == '\\') {
        out += '\\';
        out += static_cast<char>(byte);
      } else if (byte < 0x20) {
        AppendUnicodeEscape(out, byte);
      } else {
        out += static_cast<char>(byte);
      }
      ++at;
      continue;
    }
    const size_t length = ValidSequenceLength(bytes.substr(at));
    if (length == 0) {
      AppendUnicodeEscape(out, 0xDC00 + byte);
      ++at;
    } else {
      out.append(bytes.substr(at, length));
      at += length;
    }
  }
  out += '"';
  return out;
}

JsonObject& JsonObject::Key(std::string_view name) {
  // The text starts as "{", so more than one character means a field is already there.
  if (text_.size() > 1) text_ += ", ";
  text_ += JsonString(name);
  text_ += ": ";
  return *this;
}

JsonObject& JsonObject::Text(std::string_view bytes) {
  text_ += JsonString(bytes);
  return *this;
}

JsonObject& JsonObject::Number(uint64_t value) {
  text_ += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::Flag(bool value) {
  text_ += value ? "true" : "false";
  return *this;
}

}  // namespace morvane
