// The small pieces of the Windows API the window and its font choice share: scaling from the
// layout's 96 dpi, CP1251 text as the W API takes it, and user32 calls looked up at run time.
// Any thread.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/encoding/cp1251.h"

inline constexpr int kDesignDpi = 96;

inline int Scale(int Value, int Dpi) { return MulDiv(Value, Dpi, kDesignDpi); }

inline std::wstring Wide(std::string_view Bytes) {
  const std::u16string text = cp1251::Decode(Bytes);
  return std::wstring(text.begin(), text.end());
}

// The per-monitor dpi calls are looked up at run time: Windows 7 and 8 lack them.
template <typename Fn>
Fn User32Call(const char* Name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), Name)));
}
