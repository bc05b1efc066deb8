// The player's dialogue as the tests expect it, in one place: the eight commands the program
// must send, the shell prompt, a module list that shows all three modules, what the client
// answers, and what the log view shows of a whole session. The program's own copy of the script
// (app/unit1.cpp) and the emulator's live apart from this one on purpose: this is the golden
// value they are checked against. Any thread.
#pragma once

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/user_texts.h"

namespace dialogue {

inline const std::vector<std::string> kScript = {
    "/sbin/rmmod ndas_emu",    "/sbin/rmmod ndas_core",    "/sbin/rmmod ndas_sal",
    "/sbin/insmod ndas_sal.o", "/sbin/insmod ndas_core.o", "/sbin/insmod ndas_emu.o",
    "lsmod",                   "exit",
};
inline constexpr std::size_t kListModulesIndex = 6;  // "lsmod"

inline const std::string kUserName = "root";
inline const std::string kShellPrompt = "\r\n[root]:~# ";

// What a client must find within one chunk to take it for each prompt ("Login:" and "login:"
// alike); a prompt cut inside its pattern is no prompt.
inline constexpr std::string_view kLoginPattern = "ogin:";
inline constexpr std::string_view kPasswordPattern = "ssword:";
inline constexpr std::string_view kShellPattern = "root]:~#";

// What lsmod prints on a player whose three modules are loaded again.
inline const std::string kModuleList =
    "\r\nModule                  Size  Used by\r\n"
    "ndas_emu               51488   0  (unused)\r\n"
    "ndas_core             296032   0  [ndas_emu]\r\n"
    "ndas_sal               42784   0  [ndas_emu ndas_core]";

// The chunk a player sends after command `index` went out: its output, then the next prompt.
inline std::string ReplyTo(std::size_t index) {
  return index == kListModulesIndex ? kModuleList + kShellPrompt : kShellPrompt;
}

// What the player of a whole dialogue writes, as text: the greeting with the login prompt, the
// password prompt, then the shell prompt and each command's reply up to "exit".
inline std::vector<std::string> FullChunks(const std::string& greeting) {
  std::vector<std::string> chunks = {greeting + "login: ", "Password: ", kShellPrompt};
  for (std::size_t i = 0; i + 1 < kScript.size(); ++i) chunks.push_back(ReplyTo(i));
  return chunks;
}

// The client's answers to the negotiation a player's telnetd sends (DO ECHO, DO NAWS, WILL ECHO,
// WILL SGA, DO TTYPE, then SB TTYPE SEND): its own echo and terminal type agreed, the player's
// echo accepted, the rest refused, and the terminal type the start button sets.
inline const std::string kNegotiationReplies = std::string(
    "\xFF\xFB\x01"                 // DO ECHO: WILL ECHO
    "\xFF\xFC\x1F"                 // DO NAWS: WONT NAWS
    "\xFF\xFD\x01"                 // WILL ECHO: DO ECHO
    "\xFF\xFE\x03"                 // WILL SGA: DONT SGA
    "\xFF\xFB\x18"                 // DO TTYPE: WILL TTYPE
    "\xFF\xFA\x18\x00VT100\xFF\xF0",  // SB TTYPE SEND: SB TTYPE IS "VT100"
    26);

// The lines a client sends in a whole session: the user name, the password, the eight commands.
inline std::vector<std::string> ClientLines(const std::string& password) {
  std::vector<std::string> lines = {kUserName, password};
  lines.insert(lines.end(), kScript.begin(), kScript.end());
  return lines;
}

// The same lines as they go on the wire, each ended by CR LF.
inline std::string ClientWire(const std::string& password) {
  std::string wire;
  for (const std::string& line : ClientLines(password)) wire += line + "\r\n";
  return wire;
}

// A chunk as the log view shows it: without the bytes up to the space (0x00-0x20) at either end.
// Written out here, apart from the program's TrimmedAsShown, so that a fault there cannot agree with itself.
inline std::string Trimmed(std::string_view chunk) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!chunk.empty() && blank(chunk.front())) chunk.remove_prefix(1);
  while (!chunk.empty() && blank(chunk.back())) chunk.remove_suffix(1);
  return std::string(chunk);
}

// The last two entries of a session that restarted the player, or was cut short.
inline std::vector<std::string> RestartedEnd() {
  return {usertexts::Cp1251("Restarted"), usertexts::Cp1251("Separator")};
}
inline std::vector<std::string> InterruptedEnd() {
  return {usertexts::Cp1251("Interrupted"), usertexts::Cp1251("Separator")};
}

// The log entries of a whole session whose player wrote `chunks` as text (Telnet commands
// aside), one per prompt: [0] up to the login prompt, [1] the password prompt, [2 + i] up to the
// prompt that command i answers. Each prompt's entry is its trimmed chunk with the line sent
// after it, the password's without the password; then the restarted end.
inline std::vector<std::string> FullSessionLog(const std::vector<std::string>& chunks) {
  std::vector<std::string> log = {Trimmed(chunks.at(0)) + kUserName, Trimmed(chunks.at(1))};
  for (std::size_t i = 0; i < kScript.size(); ++i) log.push_back(Trimmed(chunks.at(2 + i)) + kScript[i]);
  for (std::string& line : RestartedEnd()) log.push_back(std::move(line));
  return log;
}

// Where a stream of Size bytes is cut into reads: every offset alone, every offset at once
// (a byte per read), and a few random sets of cuts; each a sorted list of offsets inside it.
inline std::vector<std::vector<std::size_t>> Cuts(std::size_t size) {
  std::vector<std::vector<std::size_t>> cuts = {{}};
  for (std::size_t at = 1; at < size; ++at) cuts.push_back({at});
  std::vector<std::size_t> everywhere;
  for (std::size_t at = 1; at < size; ++at) everywhere.push_back(at);
  cuts.push_back(everywhere);
  std::minstd_rand random(20261217);
  for (int i = 0; i < 16 && size > 1; ++i) {
    std::vector<std::size_t> some;
    for (std::size_t at = 1; at < size; ++at)
      if (random() % 8 == 0) some.push_back(at);
    cuts.push_back(some);
  }
  return cuts;
}

}  // namespace dialogue
