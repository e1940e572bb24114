// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

namespace morvane {

// Loads the window's designed faces: "MS Sans Serif" (the bitmap face, each
// of its strikes) and "Tahoma" from Wine's fonts, regular and bold;
// "Arial" is Liberation Sans through fontconfig. Where Wine's fonts are
// missing, a metric-compatible sans stands in.
void LoadDesignedFonts();

// The bitmap face's texts as Windows draws them: at exactly 1x, each
// designed size in the strike that Windows draws it in (10 points, 13
// pixels, in the 16-pixel strike); on a scaled screen, where the bitmap face
// cannot grow with the scale, in Tahoma, the scalable dialog face of the
// same family, at the same size.
void UseDesignedFaces(QWidget* window);

}  // namespace morvane
