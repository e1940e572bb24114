// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

namespace morvane {

// Loads the window's designed faces: "MS Sans Serif" (the bitmap face; Wine's
// version has its 13 pixel size only) and "Tahoma" from Wine's fonts, regular
// and bold;
// "Arial" is Liberation Sans through fontconfig. Where Wine's fonts are
// missing, a metric-compatible sans stands in.
void LoadDesignedFonts();

// On a scaled screen the bitmap face cannot grow with the scale: its texts
// are drawn in Tahoma, the scalable dialog face of the same family, at the
// same size. At exactly 1x nothing changes.
void UseScalableFacesWhenScaled(QWidget* window);

}  // namespace morvane
