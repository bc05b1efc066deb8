// Checks the BusyBox telnetd peer that with-busybox.sh starts: a bare client completes the
// player's dialogue against it, so a failing end-to-end suite points at the program, not the
// peer. Runs only under with-busybox.sh (NDAS_BUSYBOX_ADDRESS). Test thread only.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/peers/raw_client.h"
#include "tools/player-emulator/player_emulator.h"

namespace {

using namespace std::chrono_literals;
using emu::Escaped;
using peers::TRawClient;
using peers::TReadEnd;

constexpr auto kLimit = 10s;

struct TStep {
  const char* Command;
  const char* Output;  // a piece of what the shell prints for it before the next prompt
};

TEST(BusyBoxPeerTest, CompletesTheDialogue) {
  const char* Address = std::getenv("NDAS_BUSYBOX_ADDRESS");
  ASSERT_NE(Address, nullptr) << "run under tests/peers/with-busybox.sh";
  const char* Password = std::getenv("PLAYER_PASSWORD");
  TRawClient Client(Address, 23);

  ASSERT_EQ(Client.ReadUntil("login: ", kLimit), TReadEnd::Data) << Escaped(Client.Text());
  Client.TakeText();
  Client.Send("root\r\n");
  ASSERT_EQ(Client.ReadUntil("Password: ", kLimit), TReadEnd::Data) << Escaped(Client.Text());
  Client.TakeText();
  Client.Send(std::string(Password ? Password : "qxv") + "\r\n");

  const TStep Steps[] = {
      {"/sbin/rmmod ndas_emu", ""},
      {"/sbin/rmmod ndas_core", ""},
      {"/sbin/rmmod ndas_sal", ""},
      {"/sbin/insmod ndas_sal.o", "ndas_sal.o"},
      {"/sbin/insmod ndas_core.o", "ndas_core.o"},
      {"/sbin/insmod ndas_emu.o", "ndas_emu.o"},
      {"lsmod", "ndas_sal               42784"},
  };
  std::string Before;  // what the previous command is expected to have printed
  for (const TStep& Step : Steps) {
    SCOPED_TRACE(Step.Command);
    ASSERT_EQ(Client.ReadUntil("\r\n[root]:~# ", kLimit), TReadEnd::Data) << Escaped(Client.Text());
    const std::string Text = Client.TakeText();
    EXPECT_NE(Text.find(Before), std::string::npos) << Escaped(Text);
    Client.Send(std::string(Step.Command) + "\r\n");
    Before = Step.Output;
  }
  ASSERT_EQ(Client.ReadUntil("\r\n[root]:~# ", kLimit), TReadEnd::Data) << Escaped(Client.Text());
  EXPECT_NE(Client.TakeText().find(Before), std::string::npos);
  Client.Send("exit\r\n");
  EXPECT_EQ(Client.ReadToEnd(kLimit), TReadEnd::Closed);
  // The pty may echo the line before the close, or part of it, or nothing: the shell's exit can
  // win that race. Whatever came must be that echo and nothing else.
  const std::string Echo = "exit\r\n";
  EXPECT_TRUE(Echo.starts_with(Client.Text())) << Escaped(Client.Text());
}

}  // namespace
