// Helpers shared by the Qt front end's suites: what the log view shows, and byte strings
// printed escaped in failure messages. GUI thread.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/ui/cp1251.h"

namespace qttest {

// Every text block of the view, first to last.
inline QStringList Blocks(const QPlainTextEdit& memo) {
  QStringList out;
  for (QTextBlock b = memo.document()->firstBlock(); b.isValid(); b = b.next()) out << b.text();
  return out;
}

inline QString Decoded(std::string_view bytes) { return QString::fromStdU16String(cp1251::Decode(bytes)); }

// Bytes as a C literal body: printable ASCII as is, everything else escaped.
inline std::string Escaped(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c >= 0x20 && c < 0x7F) out += char(c);
    else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

inline std::string Escaped(const char* bytes) { return Escaped(std::string_view(bytes)); }

// Characters outside printable ASCII as \uXXXX, so that a wrong code point is visible.
inline std::string Escaped(const QString& text) {
  std::string out;
  for (QChar ch : text) {
    const char16_t c = ch.unicode();
    if (c >= 0x20 && c < 0x7F && c != '\\') out += char(c);
    else {
      char buf[12];
      std::snprintf(buf, sizeof buf, "\\u%04X", unsigned(c));
      out += buf;
    }
  }
  return out;
}

inline std::string Escaped(const QStringList& lines) {
  std::string out = "[";
  for (qsizetype i = 0; i < lines.size(); ++i) out += (i ? ", \"" : "\"") + Escaped(lines[i]) + "\"";
  return out + "]";
}

}  // namespace qttest
