// The Telnet receive parser: splits each received chunk into text and commands, and answers
// every negotiation at once through the write operation it was given. Runs on the reader thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/component.h"
#include "telnet/telnet_defaults.h"

// Echo-mode changes reported to OnTelnetCommand.
enum class TTelnetCommand : std::uint8_t { tncNoLocalEcho = 0, tncLocalEcho = 1, tncEcho = 2 };

using TTelnetCommandEvent = std::function<void(TComponent& Sender, TTelnetCommand Status)>;

// Where the parser stands in the received byte stream.
enum class TTelnetParseState : std::uint8_t {
  tpsData,        // plain data
  tpsCommand,     // IAC received
  tpsSubOption,   // IAC SB received; the next byte is the subnegotiation's option
  tpsWill,        // IAC WILL received; the next byte is the option
  tpsDo,          // IAC DO received
  tpsWont,        // IAC WONT received
  tpsDont,        // IAC DONT received
  tpsSkipByte,    // IAC SB IAC received; the next byte is dropped
  tpsSubData,     // inside a subnegotiation, reading parameter bytes
  tpsSubDataIac,  // IAC received inside a subnegotiation
};

// Text as Telnet data: each 0xFF doubled, since a single one would start a command (RFC 854).
std::string TelnetData(std::string_view Text);

class TTelnetParser {
 public:
  // The plain write of the connection: the bytes as they stand, in one write.
  using TWriteBytes = std::function<void(std::string_view Bytes)>;

  // `Sender` is the component reported to OnTelnetCommand.
  TTelnetParser(TComponent& Sender, TWriteBytes Write);

  // Returns the chunk's data bytes with every command removed and IAC IAC reduced to one 255;
  // writes each reply the moment the command's last byte is taken. An exception from the write
  // or from OnTelnetCommand leaves at once, returns no text, and leaves ParseState at the
  // command being answered.
  std::string ProcessReceived(std::string_view Data);

  TTelnetParseState ParseState = TTelnetParseState::tpsData;
  std::string Terminal{kDefaultTerminalType};
  TTelnetCommandEvent OnTelnetCommand;

 protected:
  // Writes Bytes with the plain write, then empties it; an empty string writes nothing.
  void SendBytes(std::string& Bytes);
  // The end of a subnegotiation: the terminal-type reply when its last parameter byte is SEND.
  void HandleSubnegotiation();
  void NotifyTelnetCommand(TTelnetCommand Status);

 private:
  TComponent& Sender_;
  TWriteBytes Write_;
  // The open subnegotiation's last parameter byte, none before its first: kept across calls, since
  // a read may end anywhere inside it; one byte, however long the subnegotiation runs.
  std::optional<std::uint8_t> SubLast_;
};
