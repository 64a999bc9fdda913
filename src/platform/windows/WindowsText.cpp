#include "platform/windows/WindowsText.hpp"

#include <windows.h>

#include <array>
#include <cstring>
#include <unordered_map>

#include "platform/host/Host.hpp"

namespace mgvl::platform::windows_host {

namespace {

constexpr UINT CODE_PAGE_437 = 437;

// The characters of the 256 bytes, as Windows converts them with or
// without the glyph forms of the control bytes.
std::array<wchar_t, 256> charactersOfCodePage(DWORD flags) {
  std::array<char, 256> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i);
  std::array<wchar_t, 256> characters{};
  ::MultiByteToWideChar(CODE_PAGE_437, flags, bytes.data(), static_cast<int>(bytes.size()),
                        characters.data(), static_cast<int>(characters.size()));
  return characters;
}

const std::array<wchar_t, 256>& glyphCharacters() {
  static const std::array<wchar_t, 256> characters = charactersOfCodePage(MB_USEGLYPHCHARS);
  return characters;
}

const std::array<wchar_t, 256>& textCharacters() {
  static const std::array<wchar_t, 256> characters = charactersOfCodePage(0);
  return characters;
}

const std::unordered_map<wchar_t, Byte>& bytesOfCharacters() {
  static const std::unordered_map<wchar_t, Byte> bytes = [] {
    std::unordered_map<wchar_t, Byte> table;
    const auto& characters = textCharacters();
    for (std::size_t i = 0; i < characters.size(); ++i) {
      table.emplace(characters[i], static_cast<Byte>(i));
    }
    return table;
  }();
  return bytes;
}

}  // namespace

wchar_t wideGlyph(Byte glyph) { return glyphCharacters()[glyph]; }

ByteString codePage437Of(std::wstring_view text) {
  const auto& table = bytesOfCharacters();
  ByteString bytes;
  bytes.reserve(text.size());
  for (wchar_t character : text) {
    const auto found = table.find(character);
    bytes.push_back(found == table.end() ? host::UNREPRESENTABLE : found->second);
  }
  return bytes;
}

std::wstring wideOf(ByteView text) {
  const auto& characters = textCharacters();
  std::wstring wide;
  wide.reserve(text.size());
  for (Byte byte : text) wide.push_back(characters[byte]);
  return wide;
}

ByteString bytesOfWide(std::wstring_view text) {
  ByteString bytes(text.size() * sizeof(wchar_t));
  std::memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}

std::wstring wideOfBytes(ByteView bytes) {
  std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
  return text;
}

}  // namespace mgvl::platform::windows_host
