// The Telnet receive parser: one switch over TTelnetParseState, the reply rules as one table beside
// it. Runs on the reader thread; it writes only through the write operation it was given.
#include "telnet/telnet_parser.h"

#include <array>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

// Command codes (RFC 854, 855).
constexpr std::uint8_t kIac = 255;
constexpr std::uint8_t kDont = 254;
constexpr std::uint8_t kDo = 253;
constexpr std::uint8_t kWont = 252;
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kSb = 250;
constexpr std::uint8_t kSe = 240;

// Option codes.
constexpr int kOptEcho = 1;           // RFC 857
constexpr int kOptTerminalType = 24;  // RFC 1091
constexpr int kOptEndOfRecord = 25;   // RFC 885
constexpr int kAnyOtherOption = -1;

// Terminal-type subnegotiation codes (RFC 1091).
constexpr std::uint8_t kTerminalTypeIs = 0;
constexpr std::uint8_t kTerminalTypeSend = 1;

// One row of the reply rules: the first row whose command and option match answers.
struct TReplyRule {
  std::uint8_t Received;
  int Option;  // kAnyOtherOption matches every option the rows above it did not name
  std::optional<TTelnetCommand> Status;  // reported before the reply is written
  std::uint8_t Reply;
};

// Accept the server's ECHO and END-OF-RECORD, agree to our own ECHO and TERMINAL-TYPE, refuse
// everything else; every command is answered each time it arrives.
constexpr TReplyRule kReplyRules[] = {
    {kWill, kOptEcho, TTelnetCommand::tncNoLocalEcho, kDo},
    {kWill, kOptEndOfRecord, std::nullopt, kDo},
    {kWill, kAnyOtherOption, std::nullopt, kDont},
    {kWont, kOptEcho, TTelnetCommand::tncLocalEcho, kDont},
    {kWont, kAnyOtherOption, std::nullopt, kDont},
    {kDo, kOptEcho, TTelnetCommand::tncLocalEcho, kWill},
    {kDo, kOptTerminalType, std::nullopt, kWill},
    {kDo, kAnyOtherOption, std::nullopt, kWont},
    {kDont, kOptEcho, TTelnetCommand::tncEcho, kWont},
    {kDont, kAnyOtherOption, std::nullopt, kWont},
};

constexpr const TReplyRule& FindReplyRule(std::uint8_t Received, int Option) {
  for (const TReplyRule& Rule : kReplyRules) {
    if (Rule.Received == Received && (Rule.Option == Option || Rule.Option == kAnyOtherOption)) {
      return Rule;
    }
  }
  return kReplyRules[0];  // not reached: every command ends in an any-other row
}

// The negotiation states in their order, each with the command it received.
constexpr std::uint8_t kNegotiationCommand[] = {kWill, kDo, kWont, kDont};
static_assert(static_cast<int>(TTelnetParseState::tpsDo) ==
                  static_cast<int>(TTelnetParseState::tpsWill) + 1 &&
              static_cast<int>(TTelnetParseState::tpsWont) ==
                  static_cast<int>(TTelnetParseState::tpsWill) + 2 &&
              static_cast<int>(TTelnetParseState::tpsDont) ==
                  static_cast<int>(TTelnetParseState::tpsWill) + 3);

// The rules spread out over every negotiation state and option byte, so a reply costs one look-up.
constexpr int kOptionValues = 256;
constexpr auto kReplies = [] {
  std::array<std::array<const TReplyRule*, kOptionValues>, std::size(kNegotiationCommand)> Table{};
  for (std::size_t State = 0; State < Table.size(); ++State) {
    for (int Option = 0; Option < kOptionValues; ++Option) {
      Table[State][Option] = &FindReplyRule(kNegotiationCommand[State], Option);
    }
  }
  return Table;
}();

const TReplyRule& ReplyTo(TTelnetParseState State, std::uint8_t Option) {
  return *kReplies[static_cast<int>(State) - static_cast<int>(TTelnetParseState::tpsWill)][Option];
}

}  // namespace

TTelnetParser::TTelnetParser(TComponent& Sender, TWriteBytes Write)
    : Sender_(Sender), Write_(std::move(Write)) {}

std::string TTelnetParser::ProcessReceived(std::string_view Data) {
  using S = TTelnetParseState;
  std::string Text;
  Text.reserve(Data.size());
  std::optional<std::uint8_t> Last;
  int Count = 0;

  const char* At = Data.data();
  const char* const End = At + Data.size();
  while (At != End) {
    if (ParseState == S::tpsData) {
      // Plain data up to the next IAC leaves as one run.
      if (static_cast<std::uint8_t>(*At) != kIac) {
        const void* Iac = std::memchr(At, kIac, static_cast<std::size_t>(End - At));
        const char* RunEnd = Iac ? static_cast<const char*>(Iac) : End;
        Text.append(At, RunEnd);
        At = RunEnd;
        if (At == End) break;
      }
      ++At;
      ParseState = S::tpsCommand;
      continue;
    }

    const std::uint8_t Byte = static_cast<std::uint8_t>(*At++);
    S Next = S::tpsData;
    switch (ParseState) {
      case S::tpsData:
        break;  // handled above
      case S::tpsCommand:
        switch (Byte) {
          case kIac: Text.push_back(static_cast<char>(kIac)); break;
          case kSb: Next = S::tpsSubOption; break;
          case kWill: Next = S::tpsWill; break;
          case kWont: Next = S::tpsWont; break;
          case kDo: Next = S::tpsDo; break;
          case kDont: Next = S::tpsDont; break;
          default: break;  // 0 to 249 end the command without effect
        }
        break;
      case S::tpsWill:
      case S::tpsWont:
      case S::tpsDo:
      case S::tpsDont: {
        const TReplyRule& Rule = ReplyTo(ParseState, Byte);
        if (Rule.Status) NotifyTelnetCommand(*Rule.Status);
        std::string Reply{static_cast<char>(kIac), static_cast<char>(Rule.Reply),
                          static_cast<char>(Byte)};
        SendBytes(Reply);
        break;
      }
      case S::tpsSubOption:
        if (Byte == kIac) {
          Next = S::tpsSkipByte;
        } else {
          Count = 0;  // the option byte itself is never consulted
          Next = S::tpsSubData;
        }
        break;
      case S::tpsSkipByte:
        break;  // dropped
      case S::tpsSubData:
        if (Byte == kIac) {
          Next = S::tpsSubDataIac;
        } else {
          Last = Byte;
          ++Count;
          Next = S::tpsSubData;
        }
        break;
      case S::tpsSubDataIac:
        switch (Byte) {
          case kSe: HandleSubnegotiation(Last, Count); break;
          case kSb:
            HandleSubnegotiation(Last, Count);
            Next = S::tpsSubOption;
            break;
          case kIac:
            Last = kIac;
            ++Count;
            Next = S::tpsSubData;
            break;
          default: break;  // abandoned without an answer; the byte is dropped
        }
        break;
    }
    ParseState = Next;  // only after the row's action, so a throw leaves the state as it was
  }
  return Text;
}

void TTelnetParser::SendBytes(std::string& Bytes) {
  if (!Bytes.empty()) Write_(Bytes);
  Bytes.clear();
}

void TTelnetParser::HandleSubnegotiation(std::optional<std::uint8_t> Last, int Count) {
  if (Count <= 0 || Last != kTerminalTypeSend) return;
  if (Terminal.empty()) Terminal = kDefaultTerminalType;
  std::string Reply{static_cast<char>(kIac), static_cast<char>(kSb),
                    static_cast<char>(kOptTerminalType), static_cast<char>(kTerminalTypeIs)};
  Reply += Terminal;
  Reply += static_cast<char>(kIac);
  Reply += static_cast<char>(kSe);
  SendBytes(Reply);
}

void TTelnetParser::NotifyTelnetCommand(TTelnetCommand Status) {
  if (OnTelnetCommand) OnTelnetCommand(Sender_, Status);
}
