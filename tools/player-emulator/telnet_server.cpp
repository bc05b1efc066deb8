// The server side of Telnet: the reading of the client's stream as one switch over its states,
// and the score of the player's own negotiation. A connection's own thread only.
#include "tools/player-emulator/telnet_server.h"

#include <algorithm>

#include "tools/player-emulator/player_emulator.h"

namespace emu {

std::string Bytes(std::initializer_list<unsigned char> List) {
  return std::string(List.begin(), List.end());
}

std::string TelnetEscaped(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (char c : Text) {
    out += c;
    if (static_cast<unsigned char>(c) == kIac) out += c;
  }
  return out;
}

std::string NegotiationBytes(bool AskTerminalType) {
  std::string out = Bytes({kIac, kDo, kOptEcho, kIac, kDo, kOptNaws, kIac, kWill, kOptEcho, kIac,
                           kWill, kOptSga});
  if (AskTerminalType) out += Bytes({kIac, kDo, kOptTtype});
  return out;
}

void TClientStream::NegotiationSent() {
  Asked_ = {{kDo, kOptEcho}, {kDo, kOptNaws}, {kWill, kOptEcho}, {kWill, kOptSga}};
  if (AskTerminalType_) Asked_.push_back({kDo, kOptTtype});
}

void TClientStream::Take(std::string_view Raw) {
  for (char c : Raw) {
    const auto b = static_cast<unsigned char>(c);
    switch (State_) {
      case TParse::Data:
        if (b == kIac) {
          FlushCrUnit();
          Command_.assign(1, c);
          State_ = TParse::Iac;
        } else {
          DataByte(c, std::string_view(&c, 1));
        }
        break;
      case TParse::Iac:
        Command_ += c;
        if (b == kIac) {
          State_ = TParse::Data;
          DataByte(c, Command_);
        } else if (b >= kWill && b <= kDont) {
          State_ = TParse::Option;
        } else if (b == kSb) {
          Sub_.clear();
          State_ = TParse::Sub;
        } else {
          Sink_.Unit(Command_);
          State_ = TParse::Data;
        }
        break;
      case TParse::Option:
        Command_ += c;
        Negotiated(static_cast<unsigned char>(Command_[1]), b);
        Sink_.Unit(Command_);
        State_ = TParse::Data;
        break;
      case TParse::Sub:
        Command_ += c;
        if (b == kIac) {
          State_ = TParse::SubIac;
        } else {
          AddSubByte(c);
        }
        break;
      case TParse::SubIac:
        Command_ += c;
        if (b == kIac) {
          AddSubByte(c);
          State_ = TParse::Sub;
        } else {
          if (b == kSe && Sub_.size() >= 2 && static_cast<unsigned char>(Sub_[0]) == kOptTtype &&
              static_cast<unsigned char>(Sub_[1]) == kTtypeIs) {
            AwaitingTtype_ = false;
          }
          Sink_.Unit(Command_);
          State_ = TParse::Data;
        }
        break;
    }
  }
  FlushCrUnit();
}

// One data byte; Raw is how it came on the wire. A line ends at CR or LF; a LF or NUL right
// after a CR belongs to that line end.
void TClientStream::DataByte(char C, std::string_view Raw) {
  if (AfterCr_) {
    AfterCr_ = false;
    if (C == '\n' || C == '\0') {
      UnitRaw_ += Raw;
      Sink_.Unit(UnitRaw_);
      UnitRaw_.clear();
      return;
    }
    Sink_.Unit(UnitRaw_);
    UnitRaw_.clear();
  }
  UnitRaw_ += Raw;
  if (C == '\r' || C == '\n') {
    Sink_.Line(std::exchange(Line_, std::string()));
    if (C == '\r') {
      AfterCr_ = true;  // the unit waits for a LF or NUL that may follow
    } else {
      Sink_.Unit(UnitRaw_);
      UnitRaw_.clear();
    }
    return;
  }
  if (Line_.size() == kClientUnitLimit) Sink_.TooLong("line");
  Line_ += C;
}

void TClientStream::AddSubByte(char C) {
  if (Sub_.size() == kClientUnitLimit) Sink_.TooLong("subnegotiation");
  Sub_ += C;
}

// A line that ended at CR goes out as a unit before anything else does.
void TClientStream::FlushCrUnit() {
  if (AfterCr_ && !UnitRaw_.empty()) {
    Sink_.Unit(UnitRaw_);
    UnitRaw_.clear();
  }
}

// The client's WILL/WONT/DO/DONT: answers our own requests; WILL TTYPE earns one SEND.
void TClientStream::Negotiated(unsigned char Verb, unsigned char Option) {
  const unsigned char asked = (Verb == kWill || Verb == kWont) ? kDo : kWill;
  std::erase(Asked_, std::pair<unsigned char, unsigned char>{asked, Option});
  if (Verb == kWill && Option == kOptTtype && AskTerminalType_ && !TtypeAsked_) {
    TtypeAsked_ = true;
    AwaitingTtype_ = true;
    Sink_.Answer(Bytes({kIac, kSb, kOptTtype, kTtypeSend, kIac, kSe}));
  }
}

}  // namespace emu
