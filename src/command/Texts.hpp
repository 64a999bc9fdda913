#pragma once

// Every fixed text that the encryption command prints, byte for byte.

#include <array>
#include <string_view>

#include "platform/ByteString.hpp"

namespace mgvl {

// Build identity, shown only in the banner.
inline constexpr std::string_view CONTROL_CODE = "VL6";
inline constexpr std::string_view MODIFIED_STAMP = "930305";
inline constexpr std::string_view BUILD_STAMP = "930818";
inline constexpr std::string_view CUSTOMER_NAME = "Orrin Traders";

inline constexpr std::string_view BANNER_GREETING = "Magister Vell at your service. Control = ";
inline constexpr std::string_view BANNER_MODIFIED = ", modified ";
inline constexpr std::string_view BANNER_LICENSED = "Licensed to ";
inline constexpr std::string_view BANNER_BUILT = ", built ";

// The double blanks are part of the texts.
inline constexpr std::array<std::string_view, 10> USAGE_LINES = {
    "You have given me impropper information. Try again.",
    "I will encrypt (or decrypt) and OVERWRITE your original file. Backup accordingly",
    "Note that DOS does not really destroy a deleted file until it is overwritten",
    "Useage;->  MGVL filename.ext pen1 [pen2 [pen3 [etc]]]",
    "where pen1 pen2 etc are one to ten personal encryption numbers each",
    "between  0.000000000000000000000000000000000000000000001401299 (1.401298E-45)",
    "and  340282356234567890123456789012345678901 (3.402823E+38)",
    "Quirks: encrypt and decrypt are exactly the same!  No commas allowed",
    "no embedded spaces allowed in exponential notation.  More info in MGVL.DOX",
    "Questions and more: man mgvl",
};

inline constexpr std::array<std::string_view, 18> NOTICE_LINES = {
    "Please read before you rely on this program.",
    "",
    "Your file is rewritten in place: each byte is combined with a keystream. It",
    "keeps its length, and it is never copied, renamed or deleted.",
    "The same command with the same pens restores the file. The order in which",
    "the pens are given does not matter, and a pen given twice cancels out.",
    "Keep your pens safe: without every one of them the file cannot be restored.",
    "A lost pen can often be found again from the file itself with mgvl-recover.",
    "Keep a backup of the file until you have seen that it restores.",
    "Signals wait until the file is done. SIGKILL (kill -9) and a power cut cannot:",
    "each block then holds every pen or none; the same command does not restore it.",
    "",
    "A plain warning: this scrambling exists so that files of the old program",
    "can still be read and written. It is not strong encryption. Its generator",
    "has only 16,777,216 keystreams, which a modern computer tries in seconds.",
    "Do not rely on it to keep a secret from anyone who wants to read the file.",
    "",
    "Working on your file now.",
};

// The last notice line when the pens cancel each other: the passes run all
// the same, and leave the file as it was.
inline constexpr std::string_view CANCELLING_PENS_LINE =
    "Your pens cancel each other out: the file will not change. Working on it now.";

inline constexpr std::string_view PROGRESS_HEAD = "Busy flipping bits in file ";
inline constexpr Byte START_MARK[] = {224};
inline constexpr Byte END_MARK[] = {234, 234};

// The two rejections of the pen list.
inline constexpr std::string_view TOO_MANY_PENS_TEXT = "Too many pens. Encryption aborted.";
inline constexpr std::string_view ILLEGAL_PEN_TEXT = "Illegal personal encryption number of ";

}  // namespace mgvl
