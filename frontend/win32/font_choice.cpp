// The window's fonts: which face this system has that stands in best for the layout's, and at
// which height, measured in the controls as they stand placed at the window's dpi. Main thread.
#include "frontend/win32/font_choice.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/layout.h"
#include "app/texts.h"
#include "frontend/win32/win32_system.h"

namespace {

// The faces that may stand in for the layout's, best first: scalable faces of about its widths
// with Cyrillic glyphs, and the wider DejaVu Sans only last.
constexpr std::array<std::wstring_view, 5> kStandInFaces{L"Microsoft Sans Serif", L"Tahoma", L"Liberation Sans",
                                                         L"Arial", L"DejaVu Sans"};
// However little room a face leaves the texts, none is drawn smaller than this.
constexpr int kLegiblePoints = 7;
constexpr int kPointsPerInch = 72;
// Panel1's raised bevel is one pixel at every dpi; what the panel holds stays inside it.
constexpr int kPanelBevel = 1;

struct TFaceQuery {
  bool Found = false;
  bool Scalable = false;
};

int CALLBACK NoteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD Type, LPARAM Query) {
  auto* q = reinterpret_cast<TFaceQuery*>(Query);
  q->Found = true;
  if (!(Type & RASTER_FONTTYPE)) q->Scalable = true;
  return 1;
}

// Whether this system has the face for `Charset` in a form usable at `Dpi`: a bitmap face has
// only its design sizes, so away from 96 dpi only a scalable one keeps the layout's proportions.
bool HasFace(HDC Screen, std::wstring_view Face, BYTE Charset, int Dpi) {
  LOGFONTW query{};
  query.lfCharSet = Charset;
  Face.copy(query.lfFaceName, LF_FACESIZE - 1);
  TFaceQuery found;
  EnumFontFamiliesExW(Screen, &query, NoteFace, reinterpret_cast<LPARAM>(&found), 0);
  return found.Found && (Dpi == kDesignDpi || found.Scalable);
}

// The layout's face and its stand-ins that this system has for both character sets, best first.
std::vector<std::wstring> FacesFor(std::wstring_view Wanted, BYTE CaptionCharset, BYTE LogCharset, int Dpi) {
  std::vector<std::wstring_view> candidates{Wanted};
  candidates.insert(candidates.end(), kStandInFaces.begin(), kStandInFaces.end());
  const HDC screen = GetDC(nullptr);
  std::vector<std::wstring> faces;
  for (std::wstring_view face : candidates)
    if (HasFace(screen, face, CaptionCharset, Dpi) && HasFace(screen, face, LogCharset, Dpi)) faces.emplace_back(face);
  ReleaseDC(nullptr, screen);
  return faces;
}

HFONT MakeFont(std::wstring_view Face, BYTE Charset, int Height) {
  LOGFONTW font{};
  font.lfHeight = -Height;  // negative: the character height
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = Charset;
  Face.copy(font.lfFaceName, LF_FACESIZE - 1);
  return CreateFontIndirectW(&font);
}

// The font of `Face` at the largest height from `From` down to `To` for which `Fits` holds, or
// nullptr when it holds at none.
template <typename Pred>
HFONT LargestFitting(std::wstring_view Face, BYTE Charset, int From, int To, Pred Fits) {
  for (int height = From; height >= To; --height) {
    const HFONT font = MakeFont(Face, Charset, height);
    if (font && Fits(font)) return font;
    if (font) DeleteObject(font);
  }
  return nullptr;
}

// The text on one line in `Font`.
SIZE TextExtent(HFONT Font, std::wstring_view Text) {
  const HDC screen = GetDC(nullptr);
  const HGDIOBJ old = SelectObject(screen, Font);
  SIZE size{};
  GetTextExtentPoint32W(screen, Text.data(), int(Text.size()), &size);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  return size;
}

bool Fits(SIZE Text, const RECT& Room) { return Text.cx <= Room.right - Room.left && Text.cy <= Room.bottom - Room.top; }

// The edit control's formatting rectangle in `Font`: its margins follow the font.
RECT EditRoom(HWND Edit, HFONT Font) {
  SendMessageW(Edit, WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);
  RECT room{};
  SendMessageW(Edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&room));
  return room;
}

// The pixels `Draw` leaves on a bitmap of `Size` in the window colour.
std::vector<std::uint32_t> Pixels(SIZE Size, const std::function<void(HDC)>& Draw) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), Size.cx, -Size.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const HDC screen = GetDC(nullptr);
  const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  std::vector<std::uint32_t> pixels;
  if (bitmap && dc) {
    const HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT all{0, 0, Size.cx, Size.cy};
    FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
    Draw(dc);
    GdiFlush();
    const auto* first = static_cast<const std::uint32_t*>(bits);
    pixels.assign(first, first + std::size_t(Size.cx) * std::size_t(Size.cy));
    SelectObject(dc, old);
  }
  if (dc) DeleteDC(dc);
  if (bitmap) DeleteObject(bitmap);
  return pixels;
}

// How many pixels of each row of `Pixels` (`Width` wide) are not the window colour.
std::vector<int> InkPerRow(const std::vector<std::uint32_t>& Pixels, int Width) {
  // A colour reference is 0x00BBGGRR, a pixel of the bitmap 0x00RRGGBB.
  const std::uint32_t paper = GetSysColor(COLOR_WINDOW);
  const std::uint32_t paperPixel = (paper & 0xFF) << 16 | (paper & 0xFF00) | (paper >> 16 & 0xFF);
  std::vector<int> ink(Pixels.size() / std::size_t(Width), 0);
  for (std::size_t i = 0; i < Pixels.size(); ++i)
    if ((Pixels[i] & 0xFFFFFF) != paperPixel) ++ink[i / std::size_t(Width)];
  return ink;
}

// Whether an edit control of this system draws `Text` in `Font` on the lines GDI draws it on.
// Wine's lays a line out with the face's glyph positioning applied to character codes in place of
// glyphs, which lifts letters of some faces off the baseline (Cyrillic ones of Liberation Sans);
// such a face is no use in an edit. Its spacing may differ: letters drawn closer may share a
// pixel or two of a row, so only a row that gains or loses more than that tells.
bool EditKeepsLines(HFONT Font, std::wstring_view Text) {
  constexpr int kSharedInk = 2;
  const SIZE text = TextExtent(Font, Text);
  const SIZE size{text.cx + 2 * text.cy, 2 * text.cy};  // room for the edit's margins
  const std::wstring line(Text);
  // Not read-only, so that it asks for the window colour like the log view does.
  const HWND edit = CreateWindowExW(0, L"EDIT", line.c_str(), WS_POPUP | ES_MULTILINE, 0, 0, size.cx, size.cy,
                                    nullptr, nullptr, nullptr, nullptr);
  if (!edit) return true;  // nothing to compare with: the edit is taken at its word
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);
  RECT room{};
  SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&room));
  const auto byEdit = Pixels(size, [edit](HDC dc) {
    SendMessageW(edit, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
  });
  DestroyWindow(edit);
  const auto byGdi = Pixels(size, [&](HDC dc) {
    const HGDIOBJ old = SelectObject(dc, Font);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkMode(dc, TRANSPARENT);
    ExtTextOutW(dc, room.left, room.top, 0, nullptr, line.c_str(), UINT(line.size()), nullptr);
    SelectObject(dc, old);
  });
  const std::vector<int> a = InkPerRow(byEdit, size.cx), b = InkPerRow(byGdi, size.cx);
  for (std::size_t row = 0; row < a.size() && row < b.size(); ++row)
    if (std::abs(a[row] - b[row]) > kSharedInk) return false;
  return true;
}

int MetricFor(int Index, int Dpi) {
  static const auto forDpi = User32Call<int(WINAPI*)(int, UINT)>("GetSystemMetricsForDpi");
  return forDpi ? forDpi(Index, UINT(Dpi)) : GetSystemMetrics(Index);
}

// The window's font takes the system's default character set. The captions are Cyrillic,
// though, and where the default set is another one a bitmap face draws them as boxes, so there
// the Cyrillic set is asked for by name.
BYTE CaptionCharset() {
  constexpr UINT kCyrillicCodePage = 1251;
  return GetACP() == kCyrillicCodePage ? BYTE(DEFAULT_CHARSET) : BYTE(RUSSIAN_CHARSET);
}

bool CaptionsFit(const TPlacedForm& Form, HFONT Font) {
  const auto& defs = kForm1Layout.Controls;
  for (std::size_t i = 0; i < defs.size(); ++i) {
    const TControlDef& def = defs[i];
    if (def.Text.empty()) continue;
    if (SizedToText(def)) {
      // It may grow as far as its parent's inside and its siblings let it.
      const RECT r = LabelRect(Form, i, Font);
      const std::size_t parent = ControlIndex(def.Parent);
      RECT inside;
      if (parent < defs.size()) {
        const RECT& room = Form.Placed[parent];
        inside = {0, 0, room.right - room.left, room.bottom - room.top};
        if (defs[parent].Kind == TControlKind::Panel) InflateRect(&inside, -kPanelBevel, -kPanelBevel);
      } else {
        GetClientRect(Form.Window, &inside);
      }
      RECT common;
      if (!IntersectRect(&common, &r, &inside) || !EqualRect(&common, &r)) return false;
      for (std::size_t j = 0; j < defs.size(); ++j)
        if (j != i && defs[j].Parent == def.Parent && IntersectRect(&common, &r, &Form.Placed[j])) return false;
      continue;
    }
    const RECT& placed = Form.Placed[i];
    switch (def.Kind) {
      case TControlKind::Button: {
        // Inside the 3-D edge and the gap the focus rectangle takes.
        RECT room{0, 0, placed.right - placed.left, placed.bottom - placed.top};
        InflateRect(&room, -2 * MetricFor(SM_CXEDGE, Form.Dpi), -2 * MetricFor(SM_CYEDGE, Form.Dpi));
        if (!Fits(TextExtent(Font, Wide(def.Text)), room)) return false;
        break;
      }
      case TControlKind::Edit:
        if (!Fits(TextExtent(Font, Wide(def.Text)), EditRoom(Form.Controls[i], Font))) return false;
        break;
      default: break;  // the log view holds the log, fitted by LogFits
    }
  }
  return true;
}

bool LogFits(const TPlacedForm& Form, HFONT Font) {
  // The widest line the log has of its own, the separator, stays one line.
  const auto& defs = kForm1Layout.Controls;
  const auto memo = std::find_if(defs.begin(), defs.end(), [](const TControlDef& c) { return c.Kind == TControlKind::Memo; });
  const std::size_t i = std::size_t(memo - defs.begin());
  if (i >= Form.Controls.size() || !Form.Controls[i]) return true;
  const RECT room = EditRoom(Form.Controls[i], Font);
  return TextExtent(Font, Wide(texts::kSeparator)).cx <= room.right - room.left;
}

}  // namespace

RECT LabelRect(const TPlacedForm& Form, std::size_t Index, HFONT Font) {
  // A label without a border draws its text from its top-left corner and needs nothing around it.
  const SIZE text = TextExtent(Font, Wide(kForm1Layout.Controls[Index].Text));
  RECT r = Form.Placed[Index];
  r.right = r.left + text.cx;
  r.bottom = std::max(r.bottom, r.top + text.cy);
  return r;
}

TFormFonts ChooseFonts(const TPlacedForm& Form) {
  const BYTE captionCharset = CaptionCharset(), logCharset = BYTE(kForm1Layout.MemoCharset);
  const int full = Scale(kForm1Layout.FontHeight, Form.Dpi);
  const int legible = std::min(full, MulDiv(kLegiblePoints, Form.Dpi, kPointsPerInch));
  const std::vector<std::wstring> faces = FacesFor(Wide(kForm1Layout.FontName), captionCharset, logCharset, Form.Dpi);

  // The first face in which `Fits` holds at a legible height, as large as it holds up to the
  // layout's height, among the faces an edit control keeps `Sample` on its lines in; where it
  // keeps it so in none, the first that fits all the same; where none fits, the best face as
  // small as is still legible, which clips least.
  const auto choose = [&](BYTE Charset, const std::function<bool(HFONT)>& Fits, std::wstring_view Sample) {
    HFONT firstFitting = nullptr;
    for (const std::wstring& face : faces) {
      const HFONT font = LargestFitting(face, Charset, full, legible, Fits);
      if (!font) continue;
      if (EditKeepsLines(font, Sample)) {
        if (firstFitting) DeleteObject(firstFitting);
        return font;
      }
      if (firstFitting) DeleteObject(font);
      else firstFitting = font;
    }
    return firstFitting ? firstFitting : MakeFont(faces.empty() ? Wide(kForm1Layout.FontName) : faces.front(), Charset, legible);
  };
  std::wstring edited;  // what the address field shows
  for (const TControlDef& def : kForm1Layout.Controls)
    if (def.Kind == TControlKind::Edit) edited += Wide(def.Text);
  TFormFonts fonts;
  fonts.Captions = choose(captionCharset, [&](HFONT f) { return CaptionsFit(Form, f); }, edited);
  // One of the log's own lines, with letters that some faces' positioning moves.
  fonts.Log = choose(logCharset, [&](HFONT f) { return LogFits(Form, f); }, Wide(texts::kBannerStep1));
  return fonts;
}
