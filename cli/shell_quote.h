// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace morvane {

// A name as a shell would read it back, in the style of `ls`: as it is when
// it holds only safe characters, else in single quotes, with control bytes,
// invalid UTF-8 and C1 controls as $'\ooo' (or $'\n' and the like) escapes.
// The result is always one line of printable text.
std::string ShellQuoted(std::string_view name);

// Text with each control byte and each byte of invalid UTF-8 shown as \ooo,
// so that a message cannot act on the terminal.
std::string PrintableText(std::string_view text);

}  // namespace morvane
