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

namespace {

using escape::Escaped;

// Protocol numbers, as the tests write the streams.
constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, GA = 249,
              NOP = 241, SE = 240, EOR = 239;
constexpr int ECHO = 1, TTYPE = 24, TEOR = 25, SEND = 1, IS = 0;

std::string B(std::initializer_list<int> Bytes) {
  std::string S;
  for (int Byte : Bytes) S += static_cast<char>(Byte);
  return S;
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
    std::string Text;
    for (std::string_view Chunk : Chunks) Text += Parser.ProcessReceived(Chunk);
    return Text;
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
  // The subnegotiation's parameter bytes count only in the chunk that ends it, so a cut before
  // its end can take the terminal-type answer away; the text stays the same, and TwoChunkTest
  // covers those cuts.
  bool CutChangesAnswer = false;
  bool WithHandler = true;
  std::string Terminal = "VT100";
  std::string TerminalAfter = "VT100";
};

const std::string kVt100Reply = B({IAC, SB, TTYPE, IS, 'V', 'T', '1', '0', '0', IAC, SE});

const std::vector<TStreamCase> kStreams = {
    {"Empty", "", "", {}},
    {"PlainText", "login: \r\n", "login: \r\n", {}},
    {"HighBytesButNoIac", B({0x80, 0xC0, 0xFE, 0}), B({0x80, 0xC0, 0xFE, 0}), {}},
    {"CommandsOnly",
     B({IAC, DO, TTYPE, IAC, WILL, ECHO}),
     "",
     {Write(B({IAC, WILL, TTYPE})), Notify(TTelnetCommand::tncNoLocalEcho),
      Write(B({IAC, DO, ECHO}))}},
    {"IacIacAmongData", B({'a', IAC, IAC, 'b'}), B({'a', 255, 'b'}), {}},
    {"IacIacFirst", B({IAC, IAC, 'x'}), B({255, 'x'}), {}},
    {"IacIacLastAndTwice", B({'x', IAC, IAC, IAC, IAC}), B({'x', 255, 255}), {}},
    {"IacIacBetweenCommands",
     B({IAC, WILL, 3, IAC, IAC, IAC, DO, 31}),
     B({255}),
     {Write(B({IAC, DONT, 3})), Write(B({IAC, WONT, 31}))}},

    // Every row of the reply rules.
    {"WillEcho", B({IAC, WILL, ECHO}), "",
     {Notify(TTelnetCommand::tncNoLocalEcho), Write(B({IAC, DO, ECHO}))}},
    {"WillEchoNoHandler", B({IAC, WILL, ECHO}), "", {Write(B({IAC, DO, ECHO}))}, false, false},
    {"WillEndOfRecord", B({IAC, WILL, TEOR}), "", {Write(B({IAC, DO, TEOR}))}},
    {"WillOther", B({IAC, WILL, 3}), "", {Write(B({IAC, DONT, 3}))}},
    {"WontEcho", B({IAC, WONT, ECHO}), "",
     {Notify(TTelnetCommand::tncLocalEcho), Write(B({IAC, DONT, ECHO}))}},
    {"WontOther", B({IAC, WONT, 3}), "", {Write(B({IAC, DONT, 3}))}},
    {"DoEcho", B({IAC, DO, ECHO}), "",
     {Notify(TTelnetCommand::tncLocalEcho), Write(B({IAC, WILL, ECHO}))}},
    {"DoTerminalType", B({IAC, DO, TTYPE}), "", {Write(B({IAC, WILL, TTYPE}))}},
    {"DoOther", B({IAC, DO, 31}), "", {Write(B({IAC, WONT, 31}))}},
    {"DontEcho", B({IAC, DONT, ECHO}), "",
     {Notify(TTelnetCommand::tncEcho), Write(B({IAC, WONT, ECHO}))}},
    {"DontOther", B({IAC, DONT, TTYPE}), "", {Write(B({IAC, WONT, TTYPE}))}},
    {"SameCommandTwiceAnsweredTwice", B({IAC, DO, TTYPE, 'a', IAC, DO, TTYPE}), "a",
     {Write(B({IAC, WILL, TTYPE})), Write(B({IAC, WILL, TTYPE}))}},
    // Option 255 is an option like any other, sent back undoubled.
    {"DoOption255", B({IAC, DO, IAC, 'x'}), "x", {Write(B({IAC, WONT, IAC}))}},
    {"WillOption255", B({IAC, WILL, IAC, 'x'}), "x", {Write(B({IAC, DONT, IAC}))}},

    // The terminal-type request and the other subnegotiations.
    {"TerminalTypeRequest", B({'>', IAC, SB, TTYPE, SEND, IAC, SE, '<'}), "><",
     {Write(kVt100Reply)}, true},
    {"TerminalTypeRequestEmptyTerminal", B({IAC, SB, TTYPE, SEND, IAC, SE}), "",
     {Write(B({IAC, SB, TTYPE, IS, 'd', 'u', 'm', 'b', IAC, SE}))}, true, true, "", "dumb"},
    // Sent as it stands: no change of case, a 255 not doubled.
    {"TerminalTypeSentAsItStands", B({IAC, SB, TTYPE, SEND, IAC, SE}), "",
     {Write(B({IAC, SB, TTYPE, IS, 'v', 'T', 255, IAC, SE}))}, true, true, B({'v', 'T', 255}),
     B({'v', 'T', 255})},
    {"SubnegotiationWithoutParameter", B({IAC, SB, TTYPE, IAC, SE}), "", {}},
    // The count starts again at each option byte: the second request has no parameter.
    {"CountStartsAgainAtEachOption",
     B({IAC, SB, TTYPE, SEND, IAC, SE, IAC, SB, TTYPE, IAC, SE}), "", {Write(kVt100Reply)}, true},
    // The option byte is never consulted.
    {"OtherOptionAskingSend", B({IAC, SB, 32, SEND, IAC, SE}), "", {Write(kVt100Reply)}, true},
    {"LastParameterIsSend", B({IAC, SB, TTYPE, 5, SEND, IAC, SE}), "", {Write(kVt100Reply)}, true},
    {"LastParameterIsNotSend", B({IAC, SB, TTYPE, SEND, 5, IAC, SE}), "", {}},
    {"LastParameterIsDoubled255", B({IAC, SB, TTYPE, SEND, IAC, IAC, IAC, SE}), "", {}},
    {"Doubled255ThenSend", B({IAC, SB, TTYPE, IAC, IAC, SEND, IAC, SE}), "", {Write(kVt100Reply)},
     true},
    {"ParameterBytesAreNotText", B({IAC, SB, TTYPE, 'a', 'b', IAC, SE, 'c'}), "c", {}},
    {"SbInsideSbAnsweredTwice", B({IAC, SB, TTYPE, SEND, IAC, SB, TTYPE, SEND, IAC, SE}), "",
     {Write(kVt100Reply), Write(kVt100Reply)}, true},
    {"SubnegotiationAbandonedByIacX", B({IAC, SB, TTYPE, SEND, IAC, 65, 'o', 'k'}), "ok", {}},
    {"IacAfterSbDropsNextByte", B({IAC, SB, IAC, 65, 'o', 'k'}), "ok", {}},

    // Command bytes without effect are removed and answered by nothing.
    {"IgnoredCommandBytes",
     B({'a', IAC, NOP, 'b', IAC, GA, 'c', IAC, SE, 'd', IAC, 65, 'e', IAC, EOR, 'f', IAC, 0, 'g'}),
     "abcdefg",
     {}},
};

void PrintTo(const TStreamCase& Case, std::ostream* Out) { *Out << Case.Name; }

class StreamTest : public testing::TestWithParam<TStreamCase> {};

TEST_P(StreamTest, Whole) {
  const TStreamCase& Case = GetParam();
  TParserRig Rig(Case.WithHandler, Case.Terminal);
  EXPECT_EQ(Rig.Feed({Case.Input}), Case.Text);
  EXPECT_EQ(Rig.Log, Case.Log);
  EXPECT_EQ(Rig.Parser.Terminal, Case.TerminalAfter);
  EXPECT_EQ(Rig.Parser.ParseState, TTelnetParseState::tpsData);
}

TEST_P(StreamTest, CutInTwoAtEveryOffset) {
  const TStreamCase& Case = GetParam();
  const std::string_view Input = Case.Input;
  for (std::size_t Cut = 0; Cut <= Input.size(); ++Cut) {
    SCOPED_TRACE(Escaped(Input.substr(0, Cut)) + " | " + Escaped(Input.substr(Cut)));
    TParserRig Rig(Case.WithHandler, Case.Terminal);
    EXPECT_EQ(Rig.Feed({Input.substr(0, Cut), Input.substr(Cut)}), Case.Text);
    if (!Case.CutChangesAnswer) {
      EXPECT_EQ(Rig.Log, Case.Log);
    }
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
    {"IacIacAcrossChunks", B({'a', IAC}), B({IAC, 'b'}), "a", B({255, 'b'}), {}, {}},
    {"NegotiationCutAfterIac", B({IAC}), B({DO, TTYPE}), "", "", {},
     {Write(B({IAC, WILL, TTYPE}))}},
    {"NegotiationCutBeforeOption", B({IAC, DO}), B({TTYPE}), "", "", {},
     {Write(B({IAC, WILL, TTYPE}))}},
    // Answered in the chunk that holds both the parameter byte and the end.
    {"TerminalTypeCutAfterOption", B({IAC, SB, TTYPE}), B({SEND, IAC, SE}), "", "", {},
     {Write(kVt100Reply)}},
    // The parameter byte arrived in the earlier chunk, so the end finds no parameter.
    {"TerminalTypeCutBeforeEnd", B({IAC, SB, TTYPE, SEND}), B({IAC, SE}), "", "", {}, {}},
    {"TerminalTypeCutInsideEnd", B({IAC, SB, TTYPE, SEND, IAC}), B({SE}), "", "", {}, {}},
    // A connection that ended right after a 255 leaves the next one's first byte a command byte.
    {"NextChunkStartsAfterIac", B({'a', 'b', 'c', IAC}), "xy", "abc", "y", {}, {}},
};

void PrintTo(const TTwoChunkCase& Case, std::ostream* Out) { *Out << Case.Name; }

class TwoChunkTest : public testing::TestWithParam<TTwoChunkCase> {};

TEST_P(TwoChunkTest, EachChunk) {
  const TTwoChunkCase& Case = GetParam();
  TParserRig Rig;
  EXPECT_EQ(Rig.Parser.ProcessReceived(Case.First), Case.FirstText);
  EXPECT_EQ(Rig.Log, Case.FirstLog);
  Rig.Log.clear();
  EXPECT_EQ(Rig.Parser.ProcessReceived(Case.Second), Case.SecondText);
  EXPECT_EQ(Rig.Log, Case.SecondLog);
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
    {"WriteOfWillReply", B({IAC, WILL, 3}), false, TTelnetParseState::tpsWill,
     {Write(B({IAC, DONT, 3}))}},
    {"WriteOfDoReply", B({IAC, DO, TTYPE}), false, TTelnetParseState::tpsDo,
     {Write(B({IAC, WILL, TTYPE}))}},
    {"WriteOfWontReply", B({IAC, WONT, 3}), false, TTelnetParseState::tpsWont,
     {Write(B({IAC, DONT, 3}))}},
    {"WriteOfDontReply", B({IAC, DONT, 3}), false, TTelnetParseState::tpsDont,
     {Write(B({IAC, WONT, 3}))}},
    {"WriteOfTerminalTypeAtSe", B({IAC, SB, TTYPE, SEND, IAC, SE}), false,
     TTelnetParseState::tpsSubDataIac, {Write(kVt100Reply)}},
    {"WriteOfTerminalTypeAtSb", B({IAC, SB, TTYPE, SEND, IAC, SB}), false,
     TTelnetParseState::tpsSubDataIac, {Write(kVt100Reply)}},
    // The handler runs before the reply, so nothing is written.
    {"HandlerOnWillEcho", B({IAC, WILL, ECHO}), true, TTelnetParseState::tpsWill,
     {Notify(TTelnetCommand::tncNoLocalEcho)}},
    {"HandlerOnWontEcho", B({IAC, WONT, ECHO}), true, TTelnetParseState::tpsWont,
     {Notify(TTelnetCommand::tncLocalEcho)}},
    {"HandlerOnDoEcho", B({IAC, DO, ECHO}), true, TTelnetParseState::tpsDo,
     {Notify(TTelnetCommand::tncLocalEcho)}},
    {"HandlerOnDontEcho", B({IAC, DONT, ECHO}), true, TTelnetParseState::tpsDont,
     {Notify(TTelnetCommand::tncEcho)}},
};

void PrintTo(const TThrowCase& Case, std::ostream* Out) { *Out << Case.Name; }

class ThrowTest : public testing::TestWithParam<TThrowCase> {};

TEST_P(ThrowTest, LeavesAtOnce) {
  const TThrowCase& Case = GetParam();
  TParserRig Rig;
  Rig.ThrowFromWrite = !Case.FromHandler;
  Rig.ThrowFromHandler = Case.FromHandler;
  const std::string Chunk = "text" + Case.Command + "more" + B({IAC, DO, ECHO, IAC, DO, 31});
  if (Case.FromHandler) {
    EXPECT_THROW(Rig.Parser.ProcessReceived(Chunk), THandlerFailed);
  } else {
    EXPECT_THROW(Rig.Parser.ProcessReceived(Chunk), TWriteFailed);
  }
  EXPECT_EQ(Rig.Parser.ParseState, Case.StateAfter);
  EXPECT_EQ(Rig.Log, Case.Log);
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
