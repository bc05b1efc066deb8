// The program's own pictures, drawn by code: the blue wordmark shown in Image1 and the grey gear
// used as the application icon, and their encoding as .ico files. Pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace art {

inline constexpr int kLogoWidth = 80;
inline constexpr int kLogoHeight = 45;
inline constexpr int kIconSize = 32;

// 0xAARRGGBB, straight (not premultiplied) alpha, rows top to bottom.
struct TArgbImage {
  int Width = 0, Height = 0;
  std::vector<std::uint32_t> Pixels;
};

// 16-colour image: palette indices, rows top to bottom; a pixel is transparent where its mask
// entry is true.
struct TIndexedImage {
  int Width = 0, Height = 0;
  std::array<std::uint32_t, 16> Palette{};  // 0x00RRGGBB
  std::vector<std::uint8_t> Index;
  std::vector<bool> Transparent;
};

TArgbImage DrawLogo();
TIndexedImage DrawGearIcon();

// One-image .ico files: 32 bits per pixel with alpha, and 4 bits per pixel with a palette.
std::string IcoFile(const TArgbImage& image);
std::string IcoFile(const TIndexedImage& image);

}  // namespace art
