// The choice of the window's fonts: the layout's face where this system has it in a form usable
// at the window's dpi, else the best stand-in, at the largest height, up to the layout's, at
// which the captions fit their controls and the log's lines fit the log view and are drawn
// whole. Main thread.
#pragma once

#include <windows.h>

#include <cstddef>
#include <span>

// The window's controls as they stand placed at a dpi: what the fonts are measured in.
struct TPlacedForm {
  HWND Window;                     // the top-level window, whose client area holds the top controls
  std::span<const HWND> Controls;  // one per layout control, in the layout's order
  std::span<const RECT> Placed;    // each one's layout rectangle at Dpi, in its parent's client area
  int Dpi;
};

struct TFormFonts {
  HFONT Captions = nullptr;  // every control's but the log view's
  HFONT Log = nullptr;       // the log view's, in the layout's character set for it
};

// For the captions and for the log, the first face this system has for both character sets in
// which the texts fit at a legible height, as large as they fit, among those an edit control
// draws on their lines; failing that, the best face at the smallest legible height. The caller
// owns both fonts.
TFormFonts ChooseFonts(const TPlacedForm& Form);

// The label of layout index Index sized to its text in Font, in its parent's client area.
RECT LabelRect(const TPlacedForm& Form, std::size_t Index, HFONT Font);
