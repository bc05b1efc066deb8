// Where the console program's lines go: standard output as UTF-8, or, on Windows, the console
// itself through its wide API so that Cyrillic reads right whatever the console's code page.
// Main thread.
#pragma once

#include <string>
#include <string_view>

class TCliOutput {
 public:
  virtual ~TCliOutput() = default;
  // One line of text, without its line end.
  virtual void Line(std::u16string_view Text) = 0;
};

// Standard output (ToErrors: standard error): WriteConsoleW when it is a Windows console, else
// UTF-8 bytes with the platform's line end.
class TStdOutput : public TCliOutput {
 public:
  explicit TStdOutput(bool ToErrors = false);
  void Line(std::u16string_view Text) override;

 private:
  bool ToErrors_;
};

std::string Utf8(std::u16string_view Text);
