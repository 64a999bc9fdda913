#pragma once

// Every text that a run-time error report uses, kept in the byte layout of
// the old program's message table: a signature, keyed records each ended by
// a 0 byte, and the key 0xFFFF at the end.

#include <optional>

#include "platform/ByteString.hpp"
#include "runtime/RunTimeError.hpp"

namespace mgvl {

extern const ByteView MESSAGE_TABLE;

// The 8-byte module name field that reports show whole.
inline constexpr std::string_view MODULE_NAME = "MGVL    ";

// The message bytes of the record with this key, or nothing.
std::optional<ByteView> lookUpMessage(RunTimeErrorCode code);

}  // namespace mgvl
