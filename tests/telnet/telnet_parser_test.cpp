// The receive parser against golden transcripts: each byte stream with the text it gives and the
// writes and echo reports it makes, fed whole and cut at every offset. Runs on the test's thread.
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "telnet/telnet_parser.h"
#include "tools/escape/escaped.h"

// A failed expectation names the state, found by GoogleTest beside the enum.
void PrintTo(TTelnetParseState State, std::ostream* Out) {
  switch (State) {
    case TTelnetParseState::tpsData: *Out << "tpsData"; return;
    case TTelnetParseState::tpsCommand: *Out << "tpsCommand"; return;
    case TTelnetParseState::tpsSubOption: *Out << "tpsSubOption"; return;
    case TTelnetParseState::tpsWill: *Out << "tpsWill"; return;
    case TTelnetParseState::tpsDo: *Out << "tpsDo"; return;
    case TTelnetParseState::tpsWont: *Out << "tpsWont"; return;
    case TTelnetParseState::tpsDont: *Out << "tpsDont"; return;
    case TTelnetParseState::tpsSkipByte: *Out << "tpsSkipByte"; return;
    case TTelnetParseState::tpsSubData: *Out << "tpsSubData"; return;
    case TTelnetParseState::tpsSubDataIac: *Out << "tpsSubDataIac"; return;
  }
  *Out << "(not a TTelnetParseState)";
}

namespace {

using escape::Escaped;

// Protocol numbers, as the tests write the streams.
constexpr int kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kGa = 249,
              kNop = 241, kSe = 240, kEor = 239;
constexpr int kEcho = 1, kTtype = 24, kTeor = 25, kSend = 1, kIs = 0;

std::string B(std::initializer_list<int> Bytes) {
  std::string s;
  for (int byte : Bytes) s += static_cast<char>(byte);
  return s;
}

const char* StatusName(TTelnetCommand Status) {
  switch (Status) {
    case TTelnetCommand::tncNoLocalEcho: return "tncNoLocalEcho";
    case TTelnetCommand::tncLocalEcho: return "tncLocalEcho";
    case TTelnetCommand::tncEcho: return "tncEcho";
  }
  return "?";
}

// Transcript entries: what the parser wrote and what it reported, in order.
std::string Write(const std::string& Bytes) { return "write " + Bytes; }
std::string Notify(TTelnetCommand Status) {
  return std::string("OnTelnetCommand ") + StatusName(Status);
}

using TTranscript = std::vector<std::string>;

struct TWriteFailed : std::runtime_error {
  TWriteFailed() : std::runtime_error("write failed") {}
};
struct THandlerFailed : std::runtime_error {
  THandlerFailed() : std::runtime_error("handler failed") {}
};

// A parser wired to a recording byte sink and, when asked, a recording OnTelnetCommand handler.
struct TParserRig {
  explicit TParserRig(bool WithHandler = true, std::string TerminalType = "VT100") {
    Parser.Terminal = std::move(TerminalType);
    if (WithHandler) {
      Parser.OnTelnetCommand = [this](TComponent& Sender, TTelnetCommand Status) {
        EXPECT_EQ(&Sender, &Owner);
        Log.push_back(Notify(Status));
        if (ThrowFromHandler) throw THandlerFailed();
      };
    }
  }

  std::string Feed(std::initializer_list<std::string_view> Chunks) {
    std::string text;
    for (std::string_view chunk : Chunks) text += Parser.ProcessReceived(chunk);
    return text;
  }

  TComponent Owner;
  TTranscript Log;
  bool ThrowFromWrite = false;
  bool ThrowFromHandler = false;
  TTelnetParser Parser{Owner, [this](std::string_view Bytes) {
                         Log.push_back(Write(std::string(Bytes)));
                         if (ThrowFromWrite) throw TWriteFailed();
                       }};
};

struct TStreamCase {
  const char* Name;
  std::string Input;
  std::string Text;
  TTranscript Log;
  bool WithHandler = true;
  std::string Terminal = "VT100";
  std::string TerminalAfter = "VT100";
};

const std::string kVt100Reply = B({kIac, kSb, kTtype, kIs, 'V', 'T', '1', '0', '0', kIac, kSe});

const std::vector<TStreamCase> kStreams = {
    {"Empty", "", "", {}},
    {"PlainText", "login: \r\n", "login: \r\n", {}},
    {"HighBytesButNoIac", B({0x80, 0xC0, 0xFE, 0}), B({0x80, 0xC0, 0xFE, 0}), {}},
    {"CommandsOnly",
     B({kIac, kDo, kTtype, kIac, kWill, kEcho}),
     "",
     {Write(B({kIac, kWill, kTtype})), Notify(TTelnetCommand::tncNoLocalEcho),
      Write(B({kIac, kDo, kEcho}))}},
    {"IacIacAmongData", B({'a', kIac, kIac, 'b'}), B({'a', 255, 'b'}), {}},
    {"IacIacFirst", B({kIac, kIac, 'x'}), B({255, 'x'}), {}},
    {"IacIacLastAndTwice", B({'x', kIac, kIac, kIac, kIac}), B({'x', 255, 255}), {}},
    {"IacIacBetweenCommands",
     B({kIac, kWill, 3, kIac, kIac, kIac, kDo, 31}),
     B({255}),
     {Write(B({kIac, kDont, 3})), Write(B({kIac, kWont, 31}))}},

    // Every row of the reply rules.
    {"WillEcho", B({kIac, kWill, kEcho}), "",
     {Notify(TTelnetCommand::tncNoLocalEcho), Write(B({kIac, kDo, kEcho}))}},
    {"WillEchoNoHandler", B({kIac, kWill, kEcho}), "", {Write(B({kIac, kDo, kEcho}))}, false},
    {"WillEndOfRecord", B({kIac, kWill, kTeor}), "", {Write(B({kIac, kDo, kTeor}))}},
    {"WillOther", B({kIac, kWill, 3}), "", {Write(B({kIac, kDont, 3}))}},
    {"WontEcho", B({kIac, kWont, kEcho}), "",
     {Notify(TTelnetCommand::tncLocalEcho), Write(B({kIac, kDont, kEcho}))}},
    {"WontOther", B({kIac, kWont, 3}), "", {Write(B({kIac, kDont, 3}))}},
    {"DoEcho", B({kIac, kDo, kEcho}), "",
     {Notify(TTelnetCommand::tncLocalEcho), Write(B({kIac, kWill, kEcho}))}},
    {"DoTerminalType", B({kIac, kDo, kTtype}), "", {Write(B({kIac, kWill, kTtype}))}},
    {"DoOther", B({kIac, kDo, 31}), "", {Write(B({kIac, kWont, 31}))}},
    {"DontEcho", B({kIac, kDont, kEcho}), "",
     {Notify(TTelnetCommand::tncEcho), Write(B({kIac, kWont, kEcho}))}},
    {"DontOther", B({kIac, kDont, kTtype}), "", {Write(B({kIac, kWont, kTtype}))}},
    {"SameCommandTwiceAnsweredTwice", B({kIac, kDo, kTtype, 'a', kIac, kDo, kTtype}), "a",
     {Write(B({kIac, kWill, kTtype})), Write(B({kIac, kWill, kTtype}))}},
    // Option 255 is an option like any other, sent back undoubled.
    {"DoOption255", B({kIac, kDo, kIac, 'x'}), "x", {Write(B({kIac, kWont, kIac}))}},
    {"WillOption255", B({kIac, kWill, kIac, 'x'}), "x", {Write(B({kIac, kDont, kIac}))}},

    // The terminal-type request and the other subnegotiations.
    {"TerminalTypeRequest", B({'>', kIac, kSb, kTtype, kSend, kIac, kSe, '<'}), "><",
     {Write(kVt100Reply)}},
    {"TerminalTypeRequestEmptyTerminal", B({kIac, kSb, kTtype, kSend, kIac, kSe}), "",
     {Write(B({kIac, kSb, kTtype, kIs, 'd', 'u', 'm', 'b', kIac, kSe}))}, true, "", "dumb"},
    // Sent as it stands: no change of case, a 255 not doubled.
    {"TerminalTypeSentAsItStands", B({kIac, kSb, kTtype, kSend, kIac, kSe}), "",
     {Write(B({kIac, kSb, kTtype, kIs, 'v', 'T', 255, kIac, kSe}))}, true, B({'v', 'T', 255}),
     B({'v', 'T', 255})},
    {"SubnegotiationWithoutParameter", B({kIac, kSb, kTtype, kIac, kSe}), "", {}},
    // The count starts again at each option byte: the second request has no parameter.
    {"CountStartsAgainAtEachOption",
     B({kIac, kSb, kTtype, kSend, kIac, kSe, kIac, kSb, kTtype, kIac, kSe}), "", {Write(kVt100Reply)}},
    // The option byte is never consulted.
    {"OtherOptionAskingSend", B({kIac, kSb, 32, kSend, kIac, kSe}), "", {Write(kVt100Reply)}},
    {"LastParameterIsSend", B({kIac, kSb, kTtype, 5, kSend, kIac, kSe}), "", {Write(kVt100Reply)}},
    {"LastParameterIsNotSend", B({kIac, kSb, kTtype, kSend, 5, kIac, kSe}), "", {}},
    {"LastParameterIsDoubled255", B({kIac, kSb, kTtype, kSend, kIac, kIac, kIac, kSe}), "", {}},
    {"Doubled255ThenSend", B({kIac, kSb, kTtype, kIac, kIac, kSend, kIac, kSe}), "", {Write(kVt100Reply)}},
    {"ParameterBytesAreNotText", B({kIac, kSb, kTtype, 'a', 'b', kIac, kSe, 'c'}), "c", {}},
    {"SbInsideSbAnsweredTwice", B({kIac, kSb, kTtype, kSend, kIac, kSb, kTtype, kSend, kIac, kSe}), "",
     {Write(kVt100Reply), Write(kVt100Reply)}},
    {"SubnegotiationAbandonedByIacX", B({kIac, kSb, kTtype, kSend, kIac, 65, 'o', 'k'}), "ok", {}},
    {"IacAfterSbDropsNextByte", B({kIac, kSb, kIac, 65, 'o', 'k'}), "ok", {}},

    // Command bytes without effect are removed and answered by nothing.
    {"IgnoredCommandBytes",
     B({'a', kIac, kNop, 'b', kIac, kGa, 'c', kIac, kSe, 'd', kIac, 65, 'e', kIac, kEor, 'f', kIac, 0, 'g'}),
     "abcdefg",
     {}},
};

void PrintTo(const TStreamCase& Case, std::ostream* Out) { *Out << Case.Name; }

class StreamTest : public testing::TestWithParam<TStreamCase> {};

TEST_P(StreamTest, Whole) {
  const TStreamCase& row = GetParam();
  TParserRig rig(row.WithHandler, row.Terminal);
  EXPECT_EQ(rig.Feed({row.Input}), row.Text);
  EXPECT_EQ(rig.Log, row.Log);
  EXPECT_EQ(rig.Parser.Terminal, row.TerminalAfter);
  EXPECT_EQ(rig.Parser.ParseState, TTelnetParseState::tpsData);
}

TEST_P(StreamTest, CutInTwoAtEveryOffset) {
  const TStreamCase& row = GetParam();
  const std::string_view input = row.Input;
  for (std::size_t cut = 0; cut <= input.size(); ++cut) {
    SCOPED_TRACE(Escaped(input.substr(0, cut)) + " | " + Escaped(input.substr(cut)));
    TParserRig rig(row.WithHandler, row.Terminal);
    EXPECT_EQ(rig.Feed({input.substr(0, cut), input.substr(cut)}), row.Text);
    EXPECT_EQ(rig.Log, row.Log);
    EXPECT_EQ(rig.Parser.Terminal, row.TerminalAfter);
    EXPECT_EQ(rig.Parser.ParseState, TTelnetParseState::tpsData);
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamTest, testing::ValuesIn(kStreams),
                         [](const testing::TestParamInfo<TStreamCase>& Info) {
                           return std::string(Info.param.Name);
                         });

// Streams read in two chunks, with the text and transcript of each chunk.
struct TTwoChunkCase {
  const char* Name;
  std::string First, Second;
  std::string FirstText, SecondText;
  TTranscript FirstLog, SecondLog;
};

const std::vector<TTwoChunkCase> kTwoChunks = {
    {"IacIacAcrossChunks", B({'a', kIac}), B({kIac, 'b'}), "a", B({255, 'b'}), {}, {}},
    {"NegotiationCutAfterIac", B({kIac}), B({kDo, kTtype}), "", "", {},
     {Write(B({kIac, kWill, kTtype}))}},
    {"NegotiationCutBeforeOption", B({kIac, kDo}), B({kTtype}), "", "", {},
     {Write(B({kIac, kWill, kTtype}))}},
    // The request is answered in the chunk that ends it, whichever chunk held its parameter.
    {"TerminalTypeCutAfterOption", B({kIac, kSb, kTtype}), B({kSend, kIac, kSe}), "", "", {},
     {Write(kVt100Reply)}},
    {"TerminalTypeCutBeforeEnd", B({kIac, kSb, kTtype, kSend}), B({kIac, kSe}), "", "", {},
     {Write(kVt100Reply)}},
    {"TerminalTypeCutInsideEnd", B({kIac, kSb, kTtype, kSend, kIac}), B({kSe}), "", "", {},
     {Write(kVt100Reply)}},
    // A parameter that is not SEND, in an earlier chunk, still keeps the request unanswered.
    {"NotSendCutBeforeEnd", B({kIac, kSb, kTtype, kSend, 5}), B({kIac, kSe}), "", "", {}, {}},
    // A connection that ended right after a 255 leaves the next one's first byte a command byte.
    {"NextChunkStartsAfterIac", B({'a', 'b', 'c', kIac}), "xy", "abc", "y", {}, {}},
};

void PrintTo(const TTwoChunkCase& row, std::ostream* Out) { *Out << row.Name; }

class TwoChunkTest : public testing::TestWithParam<TTwoChunkCase> {};

TEST_P(TwoChunkTest, EachChunk) {
  const TTwoChunkCase& row = GetParam();
  TParserRig rig;
  EXPECT_EQ(rig.Parser.ProcessReceived(row.First), row.FirstText);
  EXPECT_EQ(rig.Log, row.FirstLog);
  rig.Log.clear();
  EXPECT_EQ(rig.Parser.ProcessReceived(row.Second), row.SecondText);
  EXPECT_EQ(rig.Log, row.SecondLog);
}

// The terminal-type request amid text, cut into two at every offset and fed a byte per read: one
// answer, written by the call that takes its IAC SE, with the same bytes as uncut.
TEST(TerminalTypeRequest, AnsweredOnceWhenItsEndArrives) {
  const std::string input = B({'>', kIac, kSb, kTtype, kSend, kIac, kSe, '<'});
  const std::size_t endAt = 6;  // the SE
  for (std::size_t cut = 0; cut <= input.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    TParserRig rig;
    const std::string first = rig.Parser.ProcessReceived(std::string_view(input).substr(0, cut));
    EXPECT_EQ(rig.Log, cut > endAt ? TTranscript{Write(kVt100Reply)} : TTranscript{});
    const std::string second = rig.Parser.ProcessReceived(std::string_view(input).substr(cut));
    EXPECT_EQ(first + second, "><");
    EXPECT_EQ(rig.Log, TTranscript{Write(kVt100Reply)});
  }
  TParserRig rig;
  std::string text;
  for (std::size_t at = 0; at < input.size(); ++at) {
    SCOPED_TRACE("byte " + std::to_string(at));
    text += rig.Parser.ProcessReceived(std::string_view(input).substr(at, 1));
    EXPECT_EQ(rig.Log, at >= endAt ? TTranscript{Write(kVt100Reply)} : TTranscript{});
  }
  EXPECT_EQ(text, "><");
}

INSTANTIATE_TEST_SUITE_P(Streams, TwoChunkTest, testing::ValuesIn(kTwoChunks),
                         [](const testing::TestParamInfo<TTwoChunkCase>& Info) {
                           return std::string(Info.param.Name);
                         });

// A throw from the write or from OnTelnetCommand leaves at once: no text, the rest of the chunk
// unparsed, and the state still at the command that was being answered.
struct TThrowCase {
  const char* Name;
  std::string Command;
  bool FromHandler;
  TTelnetParseState StateAfter;
  TTranscript Log;  // up to the throw
};

const std::vector<TThrowCase> kThrows = {
    {"WriteOfWillReply", B({kIac, kWill, 3}), false, TTelnetParseState::tpsWill,
     {Write(B({kIac, kDont, 3}))}},
    {"WriteOfDoReply", B({kIac, kDo, kTtype}), false, TTelnetParseState::tpsDo,
     {Write(B({kIac, kWill, kTtype}))}},
    {"WriteOfWontReply", B({kIac, kWont, 3}), false, TTelnetParseState::tpsWont,
     {Write(B({kIac, kDont, 3}))}},
    {"WriteOfDontReply", B({kIac, kDont, 3}), false, TTelnetParseState::tpsDont,
     {Write(B({kIac, kWont, 3}))}},
    {"WriteOfTerminalTypeAtSe", B({kIac, kSb, kTtype, kSend, kIac, kSe}), false,
     TTelnetParseState::tpsSubDataIac, {Write(kVt100Reply)}},
    {"WriteOfTerminalTypeAtSb", B({kIac, kSb, kTtype, kSend, kIac, kSb}), false,
     TTelnetParseState::tpsSubDataIac, {Write(kVt100Reply)}},
    // The handler runs before the reply, so nothing is written.
    {"HandlerOnWillEcho", B({kIac, kWill, kEcho}), true, TTelnetParseState::tpsWill,
     {Notify(TTelnetCommand::tncNoLocalEcho)}},
    {"HandlerOnWontEcho", B({kIac, kWont, kEcho}), true, TTelnetParseState::tpsWont,
     {Notify(TTelnetCommand::tncLocalEcho)}},
    {"HandlerOnDoEcho", B({kIac, kDo, kEcho}), true, TTelnetParseState::tpsDo,
     {Notify(TTelnetCommand::tncLocalEcho)}},
    {"HandlerOnDontEcho", B({kIac, kDont, kEcho}), true, TTelnetParseState::tpsDont,
     {Notify(TTelnetCommand::tncEcho)}},
};

void PrintTo(const TThrowCase& row, std::ostream* Out) { *Out << row.Name; }

class ThrowTest : public testing::TestWithParam<TThrowCase> {};

TEST_P(ThrowTest, LeavesAtOnce) {
  const TThrowCase& row = GetParam();
  TParserRig rig;
  rig.ThrowFromWrite = !row.FromHandler;
  rig.ThrowFromHandler = row.FromHandler;
  const std::string chunk = "text" + row.Command + "more" + B({kIac, kDo, kEcho, kIac, kDo, 31});
  if (row.FromHandler) {
    EXPECT_THROW(rig.Parser.ProcessReceived(chunk), THandlerFailed);
  } else {
    EXPECT_THROW(rig.Parser.ProcessReceived(chunk), TWriteFailed);
  }
  EXPECT_EQ(rig.Parser.ParseState, row.StateAfter);
  EXPECT_EQ(rig.Log, row.Log);
}

INSTANTIATE_TEST_SUITE_P(Throws, ThrowTest, testing::ValuesIn(kThrows),
                         [](const testing::TestParamInfo<TThrowCase>& Info) {
                           return std::string(Info.param.Name);
                         });

static_assert(static_cast<int>(TTelnetParseState::tpsData) == 0);
static_assert(static_cast<int>(TTelnetParseState::tpsSkipByte) == 7);
static_assert(static_cast<int>(TTelnetParseState::tpsSubDataIac) == 9);
static_assert(sizeof(TTelnetParseState) == 1);

}  // namespace
