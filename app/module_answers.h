// What the player's answers to the script's module commands say, worded as the module tools of
// players word them (BusyBox old and new, kmod, modutils 2.4): which answer is a failure, the
// text that answers one command, the module listing, and the player's words as an outcome line
// quotes them. Pure functions on byte strings; any thread.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the player printed for Command: the text before the line of ShellPrompt that ends it,
// trimmed, without the copy of the command line an echoing player puts first.
std::string_view CommandAnswer(std::string_view Text, std::string_view Command, std::string_view ShellPrompt);

// Whether rmmod's Answer says it left a module loaded. It prints nothing when it unloads, and a
// line that says the module is absent (each tool words it its own way) is no failure either:
// what counts is the three loaded at the end. Such a line must name one of Modules, the modules
// unloaded so far in this session (a late answer, after a line that looked like the prompt, may
// stand after the next command's). A line of the shell that names the command (/sbin/rmmod not
// found) and every other word (busy, in use, not permitted) is a failure.
bool UnloadFailed(std::string_view Answer, std::span<const std::string_view> Modules);

// Whether insmod's Answer says it did not load the module: the failure words of each tool (the
// module there already, an init_module error, an unresolved symbol, a file it cannot read, a
// shell without insmod). The notes of a load that worked (where it looked, the taint warnings
// and their "See ..." line, "loaded, with warnings") are no failure; other words are left to
// the module listing, which tells whether the module is in.
bool LoadFailed(std::string_view Answer);

// Whether a line of Listing starts with Module as a whole word, as lsmod and /proc/modules list
// each loaded module.
bool ListsModule(std::string_view Listing, std::string_view Module);

// The lines of Text that hold something but blanks, each trimmed.
std::vector<std::string_view> NonBlankLines(std::string_view Text);

// The player's words on one line: its lines, trimmed, one space between them.
std::string OneLine(std::string_view Text);

// How many characters of the player's words an outcome line quotes.
inline constexpr std::size_t kQuotedWordsLimit = 200;

// Words cut to Limit characters with Mark after them, or Words whole when they are no longer.
// UTF-8 words count by characters and are never cut inside one; other bytes (CP1251) count one
// each. An escape sequence counts as nothing and is never cut; nor is Mask, what hides the
// password: it stays whole or goes whole.
std::string Shortened(std::string_view Words, std::size_t Limit, std::string_view Mark, std::string_view Mask);
