// The server side of Telnet as the player speaks it (RFC 854, 855, 857, 858, 1073, 1091): the
// codes, the escaping of data, and the reading of what the client sends. No socket here: what
// it reads comes in as bytes, what it finds goes out to a sink. One connection's thread only.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace emu {

constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                        kSe = 240;
constexpr unsigned char kOptEcho = 1, kOptSga = 3, kOptTtype = 24, kOptNaws = 31;
constexpr unsigned char kTtypeIs = 0, kTtypeSend = 1;

std::string Bytes(std::initializer_list<unsigned char> List);
// Data bytes as they go on the wire: each 0xFF doubled.
std::string TelnetEscaped(std::string_view Text);

// What the reading of the client's stream finds, in the order it finds it.
class TClientSink {
 public:
  // A data line, Telnet escaping undone, without its line end.
  virtual void Line(std::string Text) = 0;
  // A unit of the stream, raw: every Telnet command alone, every data line with its line end.
  virtual void Unit(std::string_view Raw) = 0;
  // A line or a subnegotiation ("line", "subnegotiation") grew past kClientUnitLimit; does not
  // return.
  [[noreturn]] virtual void TooLong(std::string_view What) = 0;
  // Bytes to send to the client at once, in answer to what it sent.
  virtual void Answer(std::string_view Raw) = 0;

 protected:
  ~TClientSink() = default;
};

// Reads the client's stream: commands apart, data into lines. A command or a line end cut
// between two reads continues in the next. It also keeps the score of the negotiation the
// player opened (NegotiationBytes): which requests the client has not answered yet.
class TClientStream {
 public:
  TClientStream(TClientSink& Sink, bool AskTerminalType) : Sink_(Sink), AskTerminalType_(AskTerminalType) {}

  // The player has sent NegotiationBytes: from now on it waits for the answers.
  void NegotiationSent();
  // Whether a request of ours, or the terminal type we asked for, is still unanswered.
  bool Negotiating() const { return !Asked_.empty() || AwaitingTtype_; }

  void Take(std::string_view Raw);

 private:
  enum class TParse { Data, Iac, Option, Sub, SubIac };

  void DataByte(char C, std::string_view Raw);
  void AddSubByte(char C);
  void FlushCrUnit();
  void Negotiated(unsigned char Verb, unsigned char Option);

  TClientSink& Sink_;
  const bool AskTerminalType_;
  TParse State_ = TParse::Data;
  // Line_ and Sub_ are held to kClientUnitLimit; the raw bytes of each (Command_, UnitRaw_) are
  // at most twice as many (IAC IAC) and a few of framing.
  std::string Command_;  // the raw bytes of the Telnet command being read
  std::string Sub_;      // the subnegotiation's option and parameters
  std::string Line_;     // the data line being read
  std::string UnitRaw_;  // its raw bytes, for Unit
  bool AfterCr_ = false;
  std::vector<std::pair<unsigned char, unsigned char>> Asked_;  // {our DO or WILL, option}
  bool TtypeAsked_ = false;
  bool AwaitingTtype_ = false;
};

}  // namespace emu
