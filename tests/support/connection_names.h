// The connection's enums by their names in the code, for expected strings and failure messages:
// a test reads "Refused", never a number that a reordered enum would silently change. Every
// switch names every value, so a new one is flagged by the compiler here first.
#pragma once

#include <ostream>

#include "platform/net/tcp_client.h"

inline const char* NameOf(TConnectFailureKind Kind) {
  switch (Kind) {
    case TConnectFailureKind::None: return "None";
    case TConnectFailureKind::HostNotFound: return "HostNotFound";
    case TConnectFailureKind::LookupTimeout: return "LookupTimeout";
    case TConnectFailureKind::TimedOut: return "TimedOut";
    case TConnectFailureKind::Refused: return "Refused";
    case TConnectFailureKind::NetworkUnreachable: return "NetworkUnreachable";
    case TConnectFailureKind::HostUnreachable: return "HostUnreachable";
    case TConnectFailureKind::AccessDenied: return "AccessDenied";
    case TConnectFailureKind::NoResources: return "NoResources";
    case TConnectFailureKind::Closed: return "Closed";
    case TConnectFailureKind::Other: return "Other";
  }
  return "(not a TConnectFailureKind)";
}

inline const char* NameOf(TConnectionEnd End) {
  switch (End) {
    case TConnectionEnd::None: return "None";
    case TConnectionEnd::ConnectFailed: return "ConnectFailed";
    case TConnectionEnd::ClosedByPeer: return "ClosedByPeer";
    case TConnectionEnd::ClosedByUs: return "ClosedByUs";
    case TConnectionEnd::Reset: return "Reset";
    case TConnectionEnd::Failed: return "Failed";
    case TConnectionEnd::Silence: return "Silence";
    case TConnectionEnd::SendStalled: return "SendStalled";
    case TConnectionEnd::TimeLimit: return "TimeLimit";
  }
  return "(not a TConnectionEnd)";
}

// GoogleTest's printers, found by argument-dependent lookup in the enums' (global) namespace.
inline void PrintTo(TConnectFailureKind Kind, std::ostream* Out) { *Out << NameOf(Kind); }
inline void PrintTo(TConnectionEnd End, std::ostream* Out) { *Out << NameOf(End); }
