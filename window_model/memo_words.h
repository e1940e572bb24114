// SPDX-License-Identifier: MIT
#pragma once

#include "memo_caret.h"
#include "memo_text_units.h"

namespace morvane {

// How a memo's Ctrl+Left and Ctrl+Right find words, as each window's users
// know them from its toolkit's own text views:
// - kQtText: as Qt's: a run of punctuation (".,;:-+=/" and the like) is a
//   word of its own beside a run of letters and digits, and the blanks
//   after a word go with it;
// - kEditControl: as a Windows EDIT control's: words are what blanks
//   separate, punctuation included.
enum class WordRule { kQtText, kEditControl };

// Where Ctrl+Right goes from `from`: the start of the next word (past the
// blanks after this one), or at a line's end the next line's start. Long
// lines are read in pieces of bounded size.
MemoCaret::Position NextWordStart(const MemoTextUnits& units, MemoCaret::Position from, WordRule rule);
// Where Ctrl+Left goes: the start of this word or of the one before it
// (blanks before the caret passed over), or at a line's start the end of
// the line before.
MemoCaret::Position PreviousWordStart(const MemoTextUnits& units, MemoCaret::Position from, WordRule rule);

}  // namespace morvane
