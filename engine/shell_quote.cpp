// SPDX-License-Identifier: MIT
#include "shell_quote.h"

#include <cstdint>
#include <cstdio>
#include <utility>

namespace morvane {

namespace {

// Characters that print nothing of their own but change how the text after
// them is shown: blanks other than the ASCII space (which quoting shows),
// the bidirectional marks, embeddings, overrides and isolates, and the line
// and paragraph separators. A name holding one could hide or reverse what
// follows it on the terminal.
bool DisguisesText(uint32_t code) {
  return code == 0x00a0 || code == 0x1680 || (code >= 0x2000 && code <= 0x200a) || code == 0x202f ||
         code == 0x205f || code == 0x3000 ||                                  // blanks
         code == 0x061c || code == 0x200e || code == 0x200f ||                // bidirectional marks
         (code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069) ||  // embeddings, isolates
         code == 0x2028 || code == 0x2029;                                    // line and paragraph separators
}

// The code point of the UTF-8 character at the start of `text` and its
// length, or length 0 for a byte that starts none.
std::pair<uint32_t, size_t> DecodeCharacter(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1};
  size_t length = lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3 : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
  if (length == 0 || text.size() < length) return {0, 0};
  uint32_t code = lead & (length == 2 ? 0x1fu : length == 3 ? 0x0fu : 0x07u);
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xc0u) != 0x80u) return {0, 0};
    code = (code << 6) | (next & 0x3fu);
  }
  const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return {0, 0};
  return {code, length};
}

// The length of the valid, printable UTF-8 character at the start of `text`
// (ASCII included), or 0 when its first byte is a control, a C1 control, a
// character that disguises the text after it, or not valid UTF-8.
size_t PrintableCharacterLength(std::string_view text) {
  const auto [code, length] = DecodeCharacter(text);
  if (length == 0 || code < 0x20 || code == 0x7f) return 0;
  if (code >= 0x80 && code <= 0x9f) return 0;  // C1 controls
  if (DisguisesText(code)) return 0;
  return length;
}

bool IsSafeUnquoted(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("%+,-./:=@_^").find(c) != std::string_view::npos;
}

void AppendEscape(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\v': out += "\\v"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default:
      out += '\\';
      out += static_cast<char>('0' + ((byte >> 6) & 7));
      out += static_cast<char>('0' + ((byte >> 3) & 7));
      out += static_cast<char>('0' + (byte & 7));
  }
}

// Characters cmd and PowerShell take as they are, outside quotes.
bool IsSafeUnquotedOnWindows(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("._-:\\/").find(c) != std::string_view::npos;
}

// Whether a name is shown as it is: not empty, and only printable
// characters, those of ASCII among them `safe`.
bool ShowsAsItIs(std::string_view name, bool (*safe)(char)) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size();) {
    const size_t length = PrintableCharacterLength(name.substr(i));
    if (length == 0 || (length == 1 && !safe(name[i]))) return false;
    i += length;
  }
  return true;
}

}  // namespace

std::string DoubleQuoted(std::string_view name) {
  if (ShowsAsItIs(name, IsSafeUnquotedOnWindows)) return std::string(name);
  std::string out = "\"";
  for (size_t i = 0; i < name.size();) {
    const size_t printable = PrintableCharacterLength(name.substr(i));
    if (printable > 0) {
      out.append(name.substr(i, printable));
      i += printable;
      continue;
    }
    char shown[16];
    const auto [code, length] = DecodeCharacter(name.substr(i));
    if (length == 0) {
      std::snprintf(shown, sizeof shown, "<%02X>", static_cast<unsigned>(static_cast<unsigned char>(name[i])));
      ++i;
    } else {
      std::snprintf(shown, sizeof shown, "<U+%04X>", static_cast<unsigned>(code));
      i += length;
    }
    out += shown;
  }
  return out + "\"";
}

std::string ShellQuoted(std::string_view name) {
  if (ShowsAsItIs(name, IsSafeUnquoted)) return std::string(name);
  std::string out;
  bool quoted = false;  // inside '...'
  bool escaped = false;  // inside $'...'
  for (size_t i = 0; i < name.size();) {
    const size_t length = PrintableCharacterLength(name.substr(i));
    if (length == 0) {
      if (quoted) out += '\'';
      quoted = false;
      if (!escaped) out += "$'";
      escaped = true;
      AppendEscape(out, static_cast<unsigned char>(name[i]));
      ++i;
      continue;
    }
    if (escaped) out += '\'';
    escaped = false;
    if (name[i] == '\'') {
      if (quoted) out += '\'';
      quoted = false;
      out += "\\'";
    } else {
      if (!quoted) out += '\'';
      quoted = true;
      out.append(name.substr(i, length));
    }
    i += length;
  }
  if (quoted || escaped) out += '\'';
  if (out.empty()) out = "''";
  return out;
}

std::string PrintableText(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const size_t length = PrintableCharacterLength(text.substr(i));
    if (length == 0) {
      AppendEscape(out, static_cast<unsigned char>(text[i]));
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace morvane
