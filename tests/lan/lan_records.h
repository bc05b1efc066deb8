// What the hosts of the test's LAN received, as lan.sh records it: the test's one check that no
// user name, password or command ever reached a host, only Telnet negotiation. Test thread.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace lan {

inline std::string Env(const char* Name) {
  const char* v = std::getenv(Name);
  return v ? v : "";
}

inline std::string FileText(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether Bytes is nothing but whole Telnet commands: IAC WILL/WONT/DO/DONT option, and
// IAC SB ... IAC SE. Any other byte is data a host should never have got.
inline bool OnlyNegotiation(std::string_view Bytes) {
  auto at = [&](std::size_t i) { return i < Bytes.size() ? static_cast<unsigned char>(Bytes[i]) : -1; };
  for (std::size_t i = 0; i < Bytes.size();) {
    if (at(i) != 255) return false;
    const int command = at(i + 1);
    if (command >= 251 && command <= 254 && at(i + 2) >= 0) {
      i += 3;
    } else if (command == 250) {
      const std::size_t end = Bytes.find("\xFF\xF0", i + 2);
      if (end == std::string_view::npos) return false;
      i = end + 2;
    } else {
      return false;
    }
  }
  return true;
}

// The lines an emulator printed for what its clients sent (its own start-up line aside) are
// escaped units: a Telnet command prints as \xFF..., a data line as its text. Returns the first
// data line, or nothing when there was none.
inline std::string FirstDataLine(const std::string& EmulatorLog) {
  std::istringstream lines(EmulatorLog);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("player-emulator: listening") || line.starts_with("\\xFF")) continue;
    return line.empty() ? "(an empty line)" : line;
  }
  return {};
}

}  // namespace lan
