// Writes a C++ header holding the wordmark and the gear as tables of 0xAARRGGBB pixels (straight
// alpha, rows top to bottom), drawn by art.cpp, so that the Qt window shows them without
// decoding an image file at start. Run by the build:  make_pixels OUTPUT_HEADER
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "art/art.h"

namespace {

// The gear as it is shown: its palette colour, opaque, or nothing where the mask is set.
art::TArgbImage Flattened(const art::TIndexedImage& image) {
  art::TArgbImage out{image.Width, image.Height, std::vector<std::uint32_t>(image.Index.size())};
  for (std::size_t i = 0; i < image.Index.size(); ++i)
    out.Pixels[i] = image.Transparent[i] ? 0 : 0xFF000000u | image.Palette[image.Index[i]];
  return out;
}

void Table(std::ostringstream& out, const char* name, const art::TArgbImage& image) {
  out << "inline constexpr std::uint32_t " << name << "[" << image.Width << " * " << image.Height << "] = {";
  char hex[16];
  for (std::size_t i = 0; i < image.Pixels.size(); ++i) {
    std::snprintf(hex, sizeof hex, "0x%08X,", unsigned(image.Pixels[i]));
    out << (i % 8 ? " " : "\n    ") << hex;
  }
  out << "\n};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pixels OUTPUT_HEADER\n");
    return 64;
  }
  std::ostringstream out;
  out << "// Made by art/make_pixels.cpp from the drawing code in art/art.cpp; not to be edited.\n"
         "#pragma once\n\n#include <cstdint>\n\nnamespace art {\n\n";
  Table(out, "kLogoPixels", art::DrawLogo());
  out << "\n";
  Table(out, "kIconPixels", Flattened(art::DrawGearIcon()));
  out << "\n}  // namespace art\n";
  std::ofstream file(argv[1], std::ios::binary);
  file << out.str();
  if (!file) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
