// SPDX-License-Identifier: MIT
#pragma once

// The program's resources (morvane.rc), shared with the code that loads them.
#define MORVANE_PROGRAM_ICON 1
#define MORVANE_LOGO_BITMAP 2
