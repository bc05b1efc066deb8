// Writes art/logo.ico (the 80 x 45 wordmark, 32 bits per pixel) and art/icon.ico (the 32 x 32
// gear, 16 colours) from the drawing code in art.cpp. Run by hand after changing the drawing:
//   g++ -std=c++20 -O2 -I. art/art.cpp art/make_art.cpp -o /tmp/make_art && /tmp/make_art art
#include <cstdio>
#include <fstream>
#include <string>

#include "art/art.h"

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "art";
  const std::pair<const char*, std::string> files[] = {
      {"logo.ico", art::IcoFile(art::DrawLogo())},
      {"icon.ico", art::IcoFile(art::DrawGearIcon())},
  };
  for (const auto& [name, bytes] : files) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), name);
      return 1;
    }
  }
  return 0;
}
