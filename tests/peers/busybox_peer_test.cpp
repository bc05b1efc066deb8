// Checks the BusyBox telnetd peer that with-busybox.sh starts: a bare client completes the
// player's dialogue against it, so a failing end-to-end suite points at the program, not the
// peer. Runs only under with-busybox.sh (NDAS_BUSYBOX_ADDRESS). Test thread only.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/peers/raw_client.h"
#include "tests/support/dialogue.h"
#include "tools/player-emulator/player_emulator.h"

namespace {

using namespace std::chrono_literals;
using emu::Escaped;
using peers::TRawClient;
using peers::TReadEnd;

constexpr auto kLimit = 10s;

// A piece of what the shell prints for a command before the next prompt: the module file for
// insmod, each module's line for lsmod, nothing for the rest.
std::vector<std::string> OutputOf(const std::string& Command) {
  const std::string insmod = "/sbin/insmod ";
  if (Command.starts_with(insmod)) return {Command.substr(insmod.size())};
  if (Command != dialogue::kScript[dialogue::kListModulesIndex]) return {};
  std::vector<std::string> lines;
  const std::string& list = dialogue::kModuleList;
  // Each line after the header: the player's header may differ, its module lines may not.
  for (std::size_t at = list.find("\r\n", 2); at != std::string::npos;) {
    const std::size_t end = list.find("\r\n", at + 2);
    lines.push_back(list.substr(at + 2, end == std::string::npos ? end : end - at - 2));
    at = end;
  }
  return lines;
}

TEST(BusyBoxPeerTest, CompletesTheDialogue) {
  const char* address = std::getenv("NDAS_BUSYBOX_ADDRESS");
  ASSERT_NE(address, nullptr) << "run under tests/peers/with-busybox.sh";
  const char* password = std::getenv("PLAYER_PASSWORD");
  TRawClient client(address, 23);

  ASSERT_EQ(client.ReadUntil("login: ", kLimit), TReadEnd::Data) << Escaped(client.Text());
  client.TakeText();
  client.Send(dialogue::kUserName + "\r\n");
  ASSERT_EQ(client.ReadUntil("Password: ", kLimit), TReadEnd::Data) << Escaped(client.Text());
  client.TakeText();
  client.Send(std::string(password ? password : "qxv") + "\r\n");

  const std::string& prompt = dialogue::kShellPrompt;
  std::vector<std::string> before;  // what the previous command is expected to have printed
  for (const std::string& command : dialogue::kScript) {
    SCOPED_TRACE(command);
    ASSERT_EQ(client.ReadUntil(prompt, kLimit), TReadEnd::Data) << Escaped(client.Text());
    const std::string text = client.TakeText();
    for (const std::string& piece : before) EXPECT_NE(text.find(piece), std::string::npos) << Escaped(text);
    if (command == dialogue::kScript.back()) break;
    client.Send(command + "\r\n");
    before = OutputOf(command);
  }
  client.Send(dialogue::kScript.back() + "\r\n");
  EXPECT_EQ(client.ReadToEnd(kLimit), TReadEnd::Closed);
  // The pty may echo the line before the close, or part of it, or nothing: the shell's exit can
  // win that race. Whatever came must be that echo and nothing else.
  const std::string echo = dialogue::kScript.back() + "\r\n";
  EXPECT_TRUE(echo.starts_with(client.Text())) << Escaped(client.Text());
}

}  // namespace
