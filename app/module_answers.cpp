// The module tools' answers: which one says a failure. Any thread.
#include "app/module_answers.h"

#include <algorithm>

#include "app/player_text.h"
#include "base/text.h"
#include "telnet/player_prompts.h"

namespace {

// The words each tool says a module was not loaded with, on a line that names it:
//   old BusyBox      rmmod: ndas_emu: No such file or directory
//   newer BusyBox    rmmod: can't unload module 'ndas_emu': No such file or directory
//   BusyBox between  rmmod: cannot unload 'ndas_emu': unknown symbol in module, or unknown parameter
//   kmod             rmmod: ERROR: Module ndas_emu is not currently loaded
//   older kmod       rmmod: ERROR: Module ndas_emu does not exist in /proc/modules
//   modutils 2.4     rmmod: module ndas_emu is not loaded
constexpr std::string_view kAbsentWords[] = {
    "no such file or directory", "unknown symbol in module, or unknown parameter", "not currently loaded",
    "does not exist in /proc/modules", "not loaded",
};
// A shell's line about the command itself ("-sh: /sbin/rmmod: not found") names its path; the
// tools name themselves without one.
constexpr std::string_view kUnloadPath = "/sbin/rmmod";

// insmod's notes of a load that worked: where it found the module (modutils, old BusyBox), and
// the taint warning with its "See ..." line and its last word.
constexpr std::string_view kLoadNoteStart = "Using ";
constexpr std::string_view kLoadNotes[] = {"taint", "loaded, with warnings"};
// The failure words of the four tools and of a shell without insmod:
//   BusyBox      insmod: can't insert 'ndas_sal.o': File exists / cannot insert ...,
//                insmod: can't read 'ndas_sal.o': No such file or directory,
//                init_module: Device or resource busy, insmod: unresolved symbol foo
//   kmod         insmod: ERROR: could not insert module ndas_sal.o: File exists, could not load
//   modutils     ndas_sal.o: unresolved symbol foo, ndas_sal.o: init_module: ...,
//                insmod: a module named ndas_sal already exists, insmod ndas_sal.o failed,
//                insmod: ndas_sal.o: no module by that name found
//   the shell    -sh: /sbin/insmod: not found
constexpr std::string_view kLoadFailureWords[] = {
    "can't insert", "cannot insert", "could not insert", "could not load", "can't read", "cannot read",
    "can't open",   "cannot open",   "init_module",      "unresolved symbol", "unknown symbol", "exist",
    "fail",         "error",         "no such file",     "not found",       "no module by that name",
};

bool HoldsIgnoringCase(std::string_view text, std::string_view pattern) {
  for (std::size_t at = 0; at + pattern.size() <= text.size(); ++at)
    if (EqualsIgnoringAsciiCase(text.substr(at, pattern.size()), pattern)) return true;
  return false;
}

bool WordByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_';
}

// Whether Word stands in Line as a whole word ("ndas_emu" in "'ndas_emu':", not in "ndas_emu_old").
bool NamesWord(std::string_view line, std::string_view word) {
  for (std::size_t at = line.find(word); at != std::string_view::npos; at = line.find(word, at + 1)) {
    const bool before = at > 0 && WordByte(line[at - 1]);
    const bool after = at + word.size() < line.size() && WordByte(line[at + word.size()]);
    if (!before && !after) return true;
  }
  return false;
}

bool SaysAbsent(std::string_view line, std::span<const std::string_view> modules) {
  if (line.find(kUnloadPath) != std::string_view::npos) return false;
  const bool named = std::ranges::any_of(modules, [&](std::string_view m) { return NamesWord(line, m); });
  return named && std::ranges::any_of(kAbsentWords, [&](std::string_view w) { return HoldsIgnoringCase(line, w); });
}

bool LoadNote(std::string_view line) {
  return line.starts_with(kLoadNoteStart) ||
         std::ranges::any_of(kLoadNotes, [&](std::string_view w) { return HoldsIgnoringCase(line, w); });
}

// How many bytes from At make one character of valid UTF-8; 0 where none starts.
std::size_t Utf8CharAt(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  const std::size_t size = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (size == 0 || at + size > text.size() || (size == 2 && b < 0xC2)) return 0;
  for (std::size_t i = 1; i < size; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  return size;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t size = Utf8CharAt(text, at);
    if (size == 0) return false;
    at += size;
  }
  return true;
}

}  // namespace

std::string_view CommandAnswer(std::string_view text, std::string_view command, std::string_view shellPrompt) {
  std::string_view head = text.substr(0, text.find(shellPrompt));
  const std::size_t promptLine = head.rfind('\n');
  head = promptLine == std::string_view::npos ? std::string_view() : head.substr(0, promptLine);
  const std::size_t firstEnd = head.find('\n');
  if (TrimmedAsShown(head.substr(0, firstEnd)) == command)
    head = firstEnd == std::string_view::npos ? std::string_view() : head.substr(firstEnd + 1);
  return TrimmedAsShown(head);
}

bool UnloadFailed(std::string_view answer, std::span<const std::string_view> modules) {
  for (std::string_view line : NonBlankLines(answer))
    if (!SaysAbsent(line, modules)) return true;
  return false;
}

bool LoadFailed(std::string_view answer) {
  for (std::string_view line : NonBlankLines(answer)) {
    if (LoadNote(line)) continue;
    if (std::ranges::any_of(kLoadFailureWords, [&](std::string_view w) { return HoldsIgnoringCase(line, w); }))
      return true;
  }
  return false;
}

bool ListsModule(std::string_view listing, std::string_view module) {
  while (!listing.empty()) {
    const std::size_t end = listing.find('\n');
    const std::string_view line = listing.substr(0, end);
    listing = end == std::string_view::npos ? std::string_view() : listing.substr(end + 1);
    if (line.starts_with(module) &&
        (line.size() == module.size() || static_cast<unsigned char>(line[module.size()]) <= 0x20))
      return true;
  }
  return false;
}

std::vector<std::string_view> NonBlankLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = TrimmedAsShown(text.substr(0, end));
    if (!line.empty()) lines.push_back(line);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

std::string OneLine(std::string_view text) {
  std::string out;
  for (std::string_view line : NonBlankLines(text)) {
    if (!out.empty()) out += ' ';
    out += line;
  }
  return out;
}

std::string Shortened(std::string_view words, std::size_t limit, std::string_view mark, std::string_view mask) {
  const bool utf8 = IsUtf8(words);
  std::size_t shown = 0;
  for (std::size_t at = 0; at < words.size();) {
    std::size_t bytes = 1, width = 1;
    if (!mask.empty() && words.substr(at).starts_with(mask)) {
      bytes = width = mask.size();
    } else if (const std::size_t sequence = EscapeSequenceAt(words, at)) {
      bytes = sequence;
      width = 0;
    } else if (utf8) {
      bytes = Utf8CharAt(words, at);
    }
    if (shown + width > limit) return std::string(words.substr(0, at)).append(mark);
    shown += width;
    at += bytes;
  }
  return std::string(words);
}
