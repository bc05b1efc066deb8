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
  for (const TReplyRule& rule : kReplyRules) {
    if (rule.Received == Received && (rule.Option == Option || rule.Option == kAnyOtherOption)) {
      return rule;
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
  std::array<std::array<const TReplyRule*, kOptionValues>, std::size(kNegotiationCommand)> table{};
  for (std::size_t state = 0; state < table.size(); ++state) {
    for (int option = 0; option < kOptionValues; ++option) {
      table[state][option] = &FindReplyRule(kNegotiationCommand[state], option);
    }
  }
  return table;
}();

const TReplyRule& ReplyTo(TTelnetParseState State, std::uint8_t Option) {
  return *kReplies[static_cast<int>(State) - static_cast<int>(TTelnetParseState::tpsWill)][Option];
}

}  // namespace

std::string TelnetData(std::string_view Text) {
  std::string data;
  data.reserve(Text.size());
  for (char c : Text) {
    data += c;
    if (static_cast<std::uint8_t>(c) == kIac) data += c;
  }
  return data;
}

TTelnetParser::TTelnetParser(TComponent& Sender, TWriteBytes Write)
    : Sender_(Sender), Write_(std::move(Write)) {}

std::string TTelnetParser::ProcessReceived(std::string_view Data) {
  using S = TTelnetParseState;
  std::string text;
  text.reserve(Data.size());

  const char* at = Data.data();
  const char* const end = at + Data.size();
  while (at != end) {
    if (ParseState == S::tpsData) {
      // Plain data up to the next IAC leaves as one run.
      if (static_cast<std::uint8_t>(*at) != kIac) {
        const void* iac = std::memchr(at, kIac, static_cast<std::size_t>(end - at));
        const char* runEnd = iac ? static_cast<const char*>(iac) : end;
        text.append(at, runEnd);
        at = runEnd;
        if (at == end) break;
      }
      ++at;
      ParseState = S::tpsCommand;
      continue;
    }

    const std::uint8_t byte = static_cast<std::uint8_t>(*at++);
    S next = S::tpsData;
    switch (ParseState) {
      case S::tpsData:
        break;  // handled above
      case S::tpsCommand:
        switch (byte) {
          case kIac: text.push_back(static_cast<char>(kIac)); break;
          case kSb: next = S::tpsSubOption; break;
          case kWill: next = S::tpsWill; break;
          case kWont: next = S::tpsWont; break;
          case kDo: next = S::tpsDo; break;
          case kDont: next = S::tpsDont; break;
          default: break;  // 0 to 249 end the command without effect
        }
        break;
      case S::tpsWill:
      case S::tpsWont:
      case S::tpsDo:
      case S::tpsDont: {
        const TReplyRule& rule = ReplyTo(ParseState, byte);
        if (rule.Status) NotifyTelnetCommand(*rule.Status);
        std::string reply{static_cast<char>(kIac), static_cast<char>(rule.Reply),
                          static_cast<char>(byte)};
        SendBytes(reply);
        break;
      }
      case S::tpsSubOption:
        if (byte == kIac) {
          next = S::tpsSkipByte;
        } else {
          SubLast_.reset();  // the option byte itself is never consulted
          next = S::tpsSubData;
        }
        break;
      case S::tpsSkipByte:
        break;  // dropped
      case S::tpsSubData:
        if (byte == kIac) {
          next = S::tpsSubDataIac;
        } else {
          SubLast_ = byte;
          next = S::tpsSubData;
        }
        break;
      case S::tpsSubDataIac:
        switch (byte) {
          case kSe: HandleSubnegotiation(); break;
          case kSb:
            HandleSubnegotiation();
            next = S::tpsSubOption;
            break;
          case kIac:
            SubLast_ = kIac;
            next = S::tpsSubData;
            break;
          default: break;  // abandoned without an answer; the byte is dropped
        }
        break;
    }
    ParseState = next;  // only after the row's action, so a throw leaves the state as it was
  }
  return text;
}

void TTelnetParser::SendBytes(std::string& Bytes) {
  if (!Bytes.empty()) Write_(Bytes);
  Bytes.clear();
}

void TTelnetParser::HandleSubnegotiation() {
  if (SubLast_ != kTerminalTypeSend) return;
  if (Terminal.empty()) Terminal = kDefaultTerminalType;
  std::string reply{static_cast<char>(kIac), static_cast<char>(kSb),
                    static_cast<char>(kOptTerminalType), static_cast<char>(kTerminalTypeIs)};
  reply += Terminal;
  reply += static_cast<char>(kIac);
  reply += static_cast<char>(kSe);
  SendBytes(reply);
}

void TTelnetParser::NotifyTelnetCommand(TTelnetCommand Status) {
  if (OnTelnetCommand) OnTelnetCommand(Sender_, Status);
}
