// The receive parser under libFuzzer: one stream is fed whole and cut into chunks, and both runs
// must keep the parser's promises. Runs on libFuzzer's thread.
//
// Input layout: byte 0 holds bit 0 "OnTelnetCommand assigned", bits 1-3 the number of cuts and
// bits 4-7 the length of Terminal; then two bytes per cut (where it falls, as a fraction of the
// stream), then the Terminal bytes, then the stream itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "telnet/telnet_parser.h"

namespace {

constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                        kSe = 240;
constexpr unsigned char kOptEcho = 1, kOptTerminalType = 24, kOptEndOfRecord = 25;
constexpr unsigned char kTerminalTypeIs = 0;

// Reports are logged as one byte that no write can start with: 0 plus the status.
constexpr char kReportMark = 0;

struct TRun {
  std::string Text;
  std::vector<std::string> Log;  // writes and reports, in order
  TTelnetParseState StateAfter;
};

void Check(bool Holds) {
  if (!Holds) std::abort();
}

bool IsNegotiationReply(std::string_view Entry) {
  return Entry.size() == 3 && static_cast<unsigned char>(Entry[0]) == kIac &&
         static_cast<unsigned char>(Entry[1]) >= kWill;
}

// The reply codes that may follow each echo report.
bool ReplyFitsReport(TTelnetCommand Status, unsigned char Code) {
  switch (Status) {
    case TTelnetCommand::tncNoLocalEcho: return Code == kDo;
    case TTelnetCommand::tncLocalEcho: return Code == kDont || Code == kWill;
    case TTelnetCommand::tncEcho: return Code == kWont;
  }
  return false;
}

// Each write is a negotiation reply the rules allow or the terminal-type reply; with a handler,
// every reply about ECHO comes right after its report, and every report is followed by one.
void CheckShapes(const TRun& Run, bool WithHandler, const std::string& Terminal) {
  const std::string TerminalReply =
      std::string{static_cast<char>(kIac), static_cast<char>(kSb),
                  static_cast<char>(kOptTerminalType), static_cast<char>(kTerminalTypeIs)} +
      (Terminal.empty() ? std::string("dumb") : Terminal) +
      std::string{static_cast<char>(kIac), static_cast<char>(kSe)};
  for (std::size_t I = 0; I < Run.Log.size(); ++I) {
    const std::string& Entry = Run.Log[I];
    if (Entry[0] == kReportMark) {
      Check(WithHandler && Entry.size() == 2 && I + 1 < Run.Log.size());
      const std::string& Reply = Run.Log[I + 1];
      Check(IsNegotiationReply(Reply) && static_cast<unsigned char>(Reply[2]) == kOptEcho);
      Check(ReplyFitsReport(static_cast<TTelnetCommand>(Entry[1]),
                            static_cast<unsigned char>(Reply[1])));
    } else if (IsNegotiationReply(Entry)) {
      const unsigned char Code = static_cast<unsigned char>(Entry[1]);
      const unsigned char Option = static_cast<unsigned char>(Entry[2]);
      if (Code == kDo) Check(Option == kOptEcho || Option == kOptEndOfRecord);
      if (Code == kWill) Check(Option == kOptEcho || Option == kOptTerminalType);
      if (WithHandler && Option == kOptEcho) Check(I > 0 && Run.Log[I - 1][0] == kReportMark);
    } else {
      Check(Entry == TerminalReply);
    }
  }
}

TRun Feed(const std::vector<std::string_view>& Chunks, bool WithHandler,
          const std::string& Terminal) {
  TComponent Owner;
  TRun Run;
  TTelnetParser Parser(Owner, [&Run](std::string_view Bytes) {
    Check(!Bytes.empty());
    Run.Log.emplace_back(Bytes);
  });
  Parser.Terminal = Terminal;
  if (WithHandler) {
    Parser.OnTelnetCommand = [&Run, &Owner](TComponent& Sender, TTelnetCommand Status) {
      Check(&Sender == &Owner);
      Run.Log.push_back(std::string{kReportMark, static_cast<char>(Status)});
    };
  }
  for (std::string_view Chunk : Chunks) {
    const std::string Text = Parser.ProcessReceived(Chunk);
    Check(Text.size() <= Chunk.size());
    Run.Text += Text;
  }
  Run.StateAfter = Parser.ParseState;
  return Run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::string_view In(reinterpret_cast<const char*>(Data), Size);
  const unsigned Head = In.empty() ? 0 : static_cast<unsigned char>(In[0]);
  In.remove_prefix(std::min<std::size_t>(1, In.size()));
  const bool WithHandler = Head & 1;
  const unsigned CutCount = (Head >> 1) & 7;
  std::vector<unsigned> CutFractions;
  for (unsigned I = 0; I < CutCount && In.size() >= 2; ++I) {
    CutFractions.push_back(static_cast<unsigned char>(In[0]) |
                           static_cast<unsigned char>(In[1]) << 8);
    In.remove_prefix(2);
  }
  const std::size_t TerminalLength = std::min<std::size_t>(Head >> 4, In.size());
  const std::string Terminal(In.substr(0, TerminalLength));
  In.remove_prefix(TerminalLength);
  const std::string_view Stream = In;

  std::vector<std::size_t> Cuts;
  for (unsigned Fraction : CutFractions) Cuts.push_back(Stream.size() * Fraction / 65536);
  std::sort(Cuts.begin(), Cuts.end());
  std::vector<std::string_view> Chunks;
  std::size_t From = 0;
  for (std::size_t Cut : Cuts) {
    Chunks.push_back(Stream.substr(From, Cut - From));
    From = Cut;
  }
  Chunks.push_back(Stream.substr(From));

  const TRun Whole = Feed({Stream}, WithHandler, Terminal);
  const TRun Cut = Feed(Chunks, WithHandler, Terminal);
  CheckShapes(Whole, WithHandler, Terminal);
  CheckShapes(Cut, WithHandler, Terminal);
  Check(Cut.Text == Whole.Text);
  Check(Cut.StateAfter == Whole.StateAfter);
  // Where the stream was cut changes nothing: every reply and report, terminal type included.
  Check(Cut.Log == Whole.Log);
  return 0;
}
