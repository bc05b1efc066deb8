// Helpers shared by the Qt front end's suites: what the log view shows, and byte strings
// printed escaped in failure messages. GUI thread.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/local_address.h"
#include "platform/ui/cp1251.h"
#include "tools/escape/escaped.h"

namespace qttest {

// A resolver that answers without touching the network: "test-host" is 10.1.2.3, the address of
// this computer's one network beside loopback; or every lookup fails and there is no network.
inline TResolverCalls TestResolver(bool found) {
  TResolverCalls calls;
  calls.Startup = [] { return true; };
  calls.HostName = [](char* buffer, int size) {
    std::snprintf(buffer, std::size_t(size), "test-host");
    return true;
  };
  calls.FirstIPv4 = [found](const char*) -> std::optional<std::array<std::uint8_t, 4>> {
    if (!found) return std::nullopt;
    return std::array<std::uint8_t, 4>{10, 1, 2, 3};
  };
  calls.ToText = [](std::array<std::uint8_t, 4> a) {
    return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
           std::to_string(a[3]);
  };
  calls.Cleanup = [] {};
  calls.Interfaces = [found] {
    std::vector<TIPv4Interface> list{{0x7F000001, 0xFF000000, true, true}};
    if (found) list.push_back({0x0A010203, 0xFF000000, true, false});
    return list;
  };
  return calls;
}

// Every text block of the view, first to last.
inline QStringList Blocks(const QPlainTextEdit& memo) {
  QStringList out;
  for (QTextBlock b = memo.document()->firstBlock(); b.isValid(); b = b.next()) out << b.text();
  return out;
}

inline QString Decoded(std::string_view bytes) { return QString::fromStdU16String(cp1251::Decode(bytes)); }

// Failure messages through the one escaping helper: bytes as they stand, the view's text by its
// UTF-16 units, so that a wrong byte or code point is visible.
inline std::string Escaped(std::string_view bytes) { return escape::Quoted(bytes); }
inline std::string Escaped(const char* bytes) { return escape::Quoted(bytes); }
inline std::string Escaped(const QString& text) {
  return escape::Quoted(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())));
}

inline std::string Escaped(const QStringList& lines) {
  std::string out = "[";
  for (qsizetype i = 0; i < lines.size(); ++i) out += (i ? ", " : "") + Escaped(lines[i]);
  return out + "]";
}

}  // namespace qttest
