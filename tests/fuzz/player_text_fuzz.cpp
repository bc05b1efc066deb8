// The password's mask under libFuzzer: any text, the mask's promises kept. Runs on libFuzzer's
// thread.
//
// Input layout: byte 0 holds the password's length (0-15, its low bits) and whether the text may
// end inside an echo (bit 4); then the password's bytes, then the text. Bytes 1-2 after it give
// where the halving cuts, as a fraction of the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/player_text.h"

namespace {

constexpr std::string_view kMask = "*****";

unsigned char Folded(unsigned char b) {
  if (b >= 'A' && b <= 'Z') return static_cast<unsigned char>(b + 0x20);
  if (b >= 0xC0 && b <= 0xDF) return static_cast<unsigned char>(b + 0x20);
  if (b == 0xA8) return 0xB8;
  return b;
}

// The password as it stands, byte by byte in any letter case.
bool HoldsAsItStands(std::string_view text, std::string_view password) {
  for (std::size_t at = 0; at + password.size() <= text.size(); ++at) {
    std::size_t k = 0;
    while (k < password.size() && Folded(static_cast<unsigned char>(text[at + k])) ==
                                      Folded(static_cast<unsigned char>(password[k])))
      ++k;
    if (k == password.size()) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t length = data[0] & 0x0F;
  const bool cutShort = data[0] & 0x10;
  const std::size_t fraction = data[1] | (data[2] << 8);
  if (size < 3 + length) return 0;
  const std::string password(reinterpret_cast<const char*>(data + 3), length);
  const std::string text(reinterpret_cast<const char*>(data + 3 + length), size - 3 - length);
  // A password as the settings take it: no control character, no byte CP1251 lacks; and the
  // mask itself must not spell it.
  if (password.empty() || password.find('*') != std::string::npos) return 0;
  for (char c : password) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || b == 0x98) return 0;
  }

  // A password as it stands is never left standing, everywhere or in its echo alone.
  const std::string everywhere = PasswordMasked(text, password, kMask, false, cutShort);
  if (password.size() >= kShortestMaskedEverywhere && HoldsAsItStands(everywhere, password)) std::abort();
  const std::string masked = Masked(text, password, kMask, cutShort);
  if (HoldsAsItStands(masked, password)) std::abort();

  // The halving keeps the text from its cut on, and before it at most a bounded head.
  const std::size_t at = text.size() * fraction / 0x10000;
  const std::string kept = HalvedOutsideSecret(text, at, password);
  if (!std::string_view(kept).ends_with(std::string_view(text).substr(at))) std::abort();
  if (kept.size() > text.size() - at + 16 * 1024 + 8) std::abort();
  (void)PasswordMasked(kept, password, kMask, true, true);
  return 0;
}
