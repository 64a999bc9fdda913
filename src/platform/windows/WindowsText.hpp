#pragma once

// Code page 437 and the UTF-16 of Windows' own calls. Windows holds both
// directions of the code page; the conversions here only choose how each
// kind of text crosses: cells show every glyph (the symbols of 1 to 31
// too), and text coming in from Windows keeps only what the code page
// holds exactly, never a look-alike.

#include <string>
#include <string_view>

#include "platform/ByteString.hpp"

namespace mgvl::platform::windows_host {

// The Unicode character a cell shows for the glyph. The old machine hands
// over glyphs as shown: 0 and 255, which show as blanks, come as blanks.
wchar_t wideGlyph(Byte glyph);

// Text from Windows (the command line, the environment, folder names) in
// code page 437; a character the code page does not hold, and half of a
// surrogate pair, become host::UNREPRESENTABLE.
ByteString codePage437Of(std::wstring_view text);

// Names for Windows' calls: every byte its character of code page 437.
std::wstring wideOf(ByteView text);

// A wide string carried in bytes, and back (the host's own spelling of a
// path inside an entry).
ByteString bytesOfWide(std::wstring_view text);
std::wstring wideOfBytes(ByteView bytes);

}  // namespace mgvl::platform::windows_host
