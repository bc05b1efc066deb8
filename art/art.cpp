// Draws the wordmark and the gear from geometry (strokes, arcs, polar teeth) and writes them as
// .ico files. Everything here is our own drawing; no artwork is read from anywhere. Any thread.
#include "art/art.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace art {
namespace {

struct TPoint { double X, Y; };

// One stroke of a letter in design units: a segment, an arc (degrees, counter-clockwise from
// the right, y pointing down), or a filled dot.
struct TStroke {
  enum { Segment, Arc, Dot } Kind;
  double A, B, C, D, E;  // segment x0 y0 x1 y1; arc cx cy r from to; dot cx cy r
};

struct TGlyph {
  double Advance;
  std::vector<TStroke> Strokes;
};

constexpr double kStrokeHalfWidth = 1.55;  // design units

double SegmentDistance(TPoint p, TPoint a, TPoint b) {
  const double dx = b.X - a.X, dy = b.Y - a.Y;
  double t = ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / (dx * dx + dy * dy);
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.X - (a.X + t * dx), p.Y - (a.Y + t * dy));
}

double ArcDistance(TPoint p, const TStroke& s) {
  const double cx = s.A, cy = s.B, r = s.C;
  double angle = std::atan2(cy - p.Y, p.X - cx) * 180 / std::numbers::pi;
  if (angle < 0) angle += 360;
  const bool full = s.E - s.D >= 360;
  const bool within = full || (angle >= s.D && angle <= s.E) || (angle + 360 >= s.D && angle + 360 <= s.E);
  if (within) return std::abs(std::hypot(p.X - cx, p.Y - cy) - r);
  auto end = [&](double deg) {
    const double rad = deg * std::numbers::pi / 180;
    return TPoint{cx + r * std::cos(rad), cy - r * std::sin(rad)};
  };
  const TPoint e0 = end(s.D), e1 = end(s.E);
  return std::min(std::hypot(p.X - e0.X, p.Y - e0.Y), std::hypot(p.X - e1.X, p.Y - e1.Y));
}

bool Covers(const TStroke& s, TPoint p) {
  switch (s.Kind) {
    case TStroke::Segment: return SegmentDistance(p, {s.A, s.B}, {s.C, s.D}) <= kStrokeHalfWidth;
    case TStroke::Arc: return ArcDistance(p, s) <= kStrokeHalfWidth;
    case TStroke::Dot: return std::hypot(p.X - s.A, p.Y - s.B) <= s.C;
  }
  return false;
}

// Lower-case letters on a baseline at y = 31 with the x-height at 17 and ascenders at 9.
std::vector<TGlyph> Wordmark() {
  const TGlyph i{6, {{TStroke::Segment, 2, 18, 2, 31, 0}, {TStroke::Dot, 2, 12.6, 2, 0, 0}}};
  const TGlyph c{14, {{TStroke::Arc, 6.6, 24, 5.6, 45, 315}}};
  const TGlyph o{15, {{TStroke::Arc, 6.6, 24, 5.6, 0, 360}}};
  const TGlyph n{15, {{TStroke::Segment, 1.6, 17.6, 1.6, 31, 0},
                      {TStroke::Arc, 6.4, 22.4, 4.8, 0, 180},
                      {TStroke::Segment, 11.2, 22.4, 11.2, 31, 0}}};
  const TGlyph b{15.5, {{TStroke::Segment, 1.6, 9, 1.6, 31, 0}, {TStroke::Arc, 7.2, 24, 5.6, 0, 360}}};
  const TGlyph t{7.5, {{TStroke::Segment, 3.2, 11.5, 3.2, 27.5, 0},
                     {TStroke::Arc, 6.6, 27.5, 3.4, 180, 290},
                     {TStroke::Segment, 0, 17.6, 7, 17.6, 0}}};
  return {i, c, o, n, b, i, t};
}

constexpr std::uint32_t Rgb(int r, int g, int b) {
  return std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
}

void Put16(std::string& out, unsigned v) {
  out += char(v & 0xFF);
  out += char(v >> 8 & 0xFF);
}
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// ICONDIR, one ICONDIRENTRY, and the BITMAPINFOHEADER of the image that follows at offset 22.
// `bodyBytes` is everything after the header: palette, colour bitmap and mask.
std::string IcoHeaders(int width, int height, int colours, int bits, std::size_t bodyBytes) {
  constexpr int kDirSize = 6 + 16, kInfoSize = 40;
  std::string out;
  Put16(out, 0);  // reserved
  Put16(out, 1);  // icon
  Put16(out, 1);  // one image
  out += char(width);
  out += char(height);
  out += char(colours);
  out += char(0);
  Put16(out, 1);     // planes
  Put16(out, bits);
  Put32(out, std::uint32_t(kInfoSize + bodyBytes));
  Put32(out, kDirSize);
  Put32(out, kInfoSize);
  Put32(out, std::uint32_t(width));
  Put32(out, std::uint32_t(2 * height));  // colour bitmap and mask stacked
  Put16(out, 1);
  Put16(out, bits);
  Put32(out, 0);  // uncompressed
  Put32(out, std::uint32_t(bodyBytes - 4 * colours));  // the two bitmaps without the palette
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, std::uint32_t(colours));
  Put32(out, 0);
  return out;
}

int RowBytes(int width, int bits) { return (width * bits + 31) / 32 * 4; }

// The 1-bit AND mask, bottom row first: set where the pixel is transparent.
std::string AndMask(int width, int height, auto transparent) {
  std::string out;
  for (int y = height - 1; y >= 0; --y) {
    std::string row(RowBytes(width, 1), '\0');
    for (int x = 0; x < width; ++x)
      if (transparent(x, y)) row[x / 8] = char(row[x / 8] | 0x80 >> (x % 8));
    out += row;
  }
  return out;
}

}  // namespace

TArgbImage DrawLogo() {
  TArgbImage image{kLogoWidth, kLogoHeight, std::vector<std::uint32_t>(kLogoWidth * kLogoHeight)};
  const std::vector<TGlyph> glyphs = Wordmark();
  double total = 0;
  for (const TGlyph& g : glyphs) total += g.Advance;
  constexpr double kInkWidth = 74, kTop = 9, kBaseline = 31;
  const double scale = kInkWidth / total;
  const double originX = (kLogoWidth - kInkWidth) / 2;
  const double originY = 8 - kTop * scale;  // ascenders start eight pixels down
  constexpr int kSub = 4;                   // 4 x 4 samples per pixel for smooth edges
  const double swooshY = originY + (kBaseline + 7) * scale;

  for (int y = 0; y < kLogoHeight; ++y) {
    for (int x = 0; x < kLogoWidth; ++x) {
      int hits = 0;
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          const double px = x + (sx + 0.5) / kSub, py = y + (sy + 0.5) / kSub;
          const TPoint p{(px - originX) / scale, (py - originY) / scale};
          double pen = 0;
          bool inked = false;
          for (const TGlyph& g : glyphs) {
            for (const TStroke& s : g.Strokes)
              if (Covers(s, {p.X - pen, p.Y})) inked = true;
            pen += g.Advance;
          }
          // A swoosh under the letters, thickest in the middle.
          const double u = (px - originX) / kInkWidth;
          if (u >= 0 && u <= 1) {
            const double half = 0.4 + 1.4 * std::sin(u * std::numbers::pi);
            const double centre = swooshY - 2.0 * std::sin(u * std::numbers::pi);
            if (std::abs(py - centre) <= half) inked = true;
          }
          hits += inked;
        }
      }
      if (!hits) continue;
      // Lighter blue at the top, deeper at the bottom.
      const double f = double(y) / (kLogoHeight - 1);
      const int r = int(std::lround(40 - 20 * f)), g = int(std::lround(120 - 50 * f)),
                b = int(std::lround(225 - 45 * f));
      const auto alpha = std::uint32_t(std::lround(255.0 * hits / (kSub * kSub)));
      image.Pixels[y * kLogoWidth + x] = alpha << 24 | Rgb(r, g, b);
    }
  }
  return image;
}

TIndexedImage DrawGearIcon() {
  // The standard 16-colour palette; the gear uses black, the two greys and white.
  enum : std::uint8_t { kBlack = 0, kSilver = 7, kGrey = 8, kWhite = 15 };
  TIndexedImage image;
  image.Width = image.Height = kIconSize;
  image.Palette = {Rgb(0, 0, 0),       Rgb(128, 0, 0),   Rgb(0, 128, 0),   Rgb(128, 128, 0),
                   Rgb(0, 0, 128),     Rgb(128, 0, 128), Rgb(0, 128, 128), Rgb(192, 192, 192),
                   Rgb(128, 128, 128), Rgb(255, 0, 0),   Rgb(0, 255, 0),   Rgb(255, 255, 0),
                   Rgb(0, 0, 255),     Rgb(255, 0, 255), Rgb(0, 255, 255), Rgb(255, 255, 255)};
  image.Index.assign(kIconSize * kIconSize, kBlack);
  image.Transparent.assign(kIconSize * kIconSize, true);

  constexpr double kCentre = 15.5, kBody = 10.5, kTip = 14.8, kHole = 4.2, kGroove = 7.2;
  constexpr int kTeeth = 8;
  auto solid = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= kIconSize || y >= kIconSize) return false;
    const double dx = x + 0.5 - kCentre, dy = y + 0.5 - kCentre, r = std::hypot(dx, dy);
    if (r <= kHole) return false;
    if (r <= kBody) return true;
    if (r > kTip) return false;
    // Teeth taper from 15 degrees either side at the body to 10 at the tip.
    const double step = 360.0 / kTeeth;
    double a = std::atan2(dy, dx) * 180 / std::numbers::pi + 90 + step / 2;
    a = std::fmod(a + 720, step) - step / 2;
    const double half = 15 - 5 * (r - kBody) / (kTip - kBody);
    return std::abs(a) <= half;
  };
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      if (!solid(x, y)) continue;
      // Outward normal from the empty neighbours; light falls from the upper left.
      double nx = 0, ny = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if ((dx || dy) && !solid(x + dx, y + dy)) { nx += dx; ny += dy; }
      std::uint8_t colour = kSilver;
      if (nx || ny) {
        const double lit = -(nx + ny) / std::hypot(nx, ny) / std::numbers::sqrt2;
        colour = lit > 0.3 ? kWhite : lit < -0.3 ? kBlack : kGrey;
      } else {
        const double dx = x + 0.5 - kCentre, dy = y + 0.5 - kCentre, r = std::hypot(dx, dy);
        if (std::abs(r - kGroove) < 0.75) colour = (dx + dy < 0) ? kGrey : kWhite;  // a pressed ring
      }
      image.Index[y * kIconSize + x] = colour;
      image.Transparent[y * kIconSize + x] = false;
    }
  }
  return image;
}

std::string IcoFile(const TArgbImage& image) {
  const int w = image.Width, h = image.Height;
  std::string pixels;
  for (int y = h - 1; y >= 0; --y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = image.Pixels[y * w + x];
      Put32(pixels, p);  // little-endian 0xAARRGGBB is B, G, R, A
    }
  pixels += AndMask(w, h, [&](int x, int y) { return (image.Pixels[y * w + x] >> 24) == 0; });
  return IcoHeaders(w, h, 0, 32, pixels.size()) + pixels;
}

std::string IcoFile(const TIndexedImage& image) {
  const int w = image.Width, h = image.Height;
  std::string body;
  for (std::uint32_t c : image.Palette) Put32(body, c);  // B, G, R, 0
  for (int y = h - 1; y >= 0; --y) {
    std::string row(RowBytes(w, 4), '\0');
    for (int x = 0; x < w; ++x) {
      const auto v = image.Index[y * w + x];
      row[x / 2] = char(row[x / 2] | (x % 2 ? v : v << 4));
    }
    body += row;
  }
  body += AndMask(w, h, [&](int x, int y) { return bool(image.Transparent[y * w + x]); });
  return IcoHeaders(w, h, 16, 4, body.size()) + body;
}

}  // namespace art
