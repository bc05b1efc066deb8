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
  const std::string Insmod = "/sbin/insmod ";
  if (Command.starts_with(Insmod)) return {Command.substr(Insmod.size())};
  if (Command != dialogue::kScript[dialogue::kListModulesIndex]) return {};
  std::vector<std::string> Lines;
  const std::string& List = dialogue::kModuleList;
  // Each line after the header: the player's header may differ, its module lines may not.
  for (std::size_t At = List.find("\r\n", 2); At != std::string::npos;) {
    const std::size_t End = List.find("\r\n", At + 2);
    Lines.push_back(List.substr(At + 2, End == std::string::npos ? End : End - At - 2));
    At = End;
  }
  return Lines;
}

TEST(BusyBoxPeerTest, CompletesTheDialogue) {
  const char* Address = std::getenv("NDAS_BUSYBOX_ADDRESS");
  ASSERT_NE(Address, nullptr) << "run under tests/peers/with-busybox.sh";
  const char* Password = std::getenv("PLAYER_PASSWORD");
  TRawClient Client(Address, 23);

  ASSERT_EQ(Client.ReadUntil("login: ", kLimit), TReadEnd::Data) << Escaped(Client.Text());
  Client.TakeText();
  Client.Send(dialogue::kUserName + "\r\n");
  ASSERT_EQ(Client.ReadUntil("Password: ", kLimit), TReadEnd::Data) << Escaped(Client.Text());
  Client.TakeText();
  Client.Send(std::string(Password ? Password : "qxv") + "\r\n");

  const std::string& Prompt = dialogue::kShellPrompt;
  std::vector<std::string> Before;  // what the previous command is expected to have printed
  for (const std::string& Command : dialogue::kScript) {
    SCOPED_TRACE(Command);
    ASSERT_EQ(Client.ReadUntil(Prompt, kLimit), TReadEnd::Data) << Escaped(Client.Text());
    const std::string Text = Client.TakeText();
    for (const std::string& Piece : Before) EXPECT_NE(Text.find(Piece), std::string::npos) << Escaped(Text);
    if (Command == dialogue::kScript.back()) break;
    Client.Send(Command + "\r\n");
    Before = OutputOf(Command);
  }
  Client.Send(dialogue::kScript.back() + "\r\n");
  EXPECT_EQ(Client.ReadToEnd(kLimit), TReadEnd::Closed);
  // The pty may echo the line before the close, or part of it, or nothing: the shell's exit can
  // win that race. Whatever came must be that echo and nothing else.
  const std::string Echo = dialogue::kScript.back() + "\r\n";
  EXPECT_TRUE(Echo.starts_with(Client.Text())) << Escaped(Client.Text());
}

}  // namespace
