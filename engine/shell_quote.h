// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace morvane {

// A name as a shell would read it back, in the style of `ls`: as it is when
// it holds only safe characters, else in single quotes, with control bytes,
// invalid UTF-8, C1 controls and the characters that would disguise the
// text after them on screen (Unicode blanks, bidirectional controls, line
// and paragraph separators) as $'\ooo' (or $'\n' and the like) escapes of
// their bytes. The result is always one line of text that shows as it reads.
std::string ShellQuoted(std::string_view name);

// A name as cmd and PowerShell read it: as it is when it holds only safe
// characters, else in double quotes (which no Windows name holds). A control
// character or a character that would disguise the text after it is shown
// as <U+XXXX>, a byte of invalid UTF-8 as <XX>: the angle brackets cannot
// be part of a Windows name, so the form is never mistaken for the name's
// own characters. The result is always one line of text that shows as it
// reads.
std::string DoubleQuoted(std::string_view name);

// Text with each control byte, each byte of invalid UTF-8 and each byte of
// a disguising character shown as \ooo, so that a message cannot act on
// the terminal or rearrange it.
std::string PrintableText(std::string_view text);

}  // namespace morvane
