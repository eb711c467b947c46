// Masking the password of addresses such as rtsp://user:pass@host/...
#include <string>
#include <string_view>

#include "kxSystem.h"

namespace {

// The authority ends where the path, query or fragment starts, or where the
// address ends inside a longer text (blank, quote, bracket).
template <class Char>
bool EndsAuthority(Char c) {
  switch (c) {
    case '/': case '?': case '#': case ' ': case '\t': case '\r': case '\n':
    case '"': case '\'': case '<': case '>': case '[': case ']':
      return true;
    default:
      return false;
  }
}

template <class Char>
std::basic_string<Char> Mask(std::basic_string_view<Char> text) {
  static constexpr Char kSchemeEnd[] = {':', '/', '/'};
  static constexpr Char kStars[] = {'*', '*', '*'};
  const std::basic_string_view<Char> schemeEnd(kSchemeEnd, 3);
  std::basic_string<Char> out;
  out.reserve(text.size());
  size_t copied = 0;  // text[0..copied) is in out
  size_t pos = 0;
  while ((pos = text.find(schemeEnd, pos)) != std::basic_string_view<Char>::npos) {
    const size_t start = pos + 3;
    size_t end = start;
    while (end < text.size() && !EndsAuthority(text[end])) ++end;
    pos = end;
    // The user part runs to the last '@' of the authority, so a raw '@' in a
    // password is masked too; the password starts after its first ':'.
    const size_t at = text.substr(start, end - start).rfind(Char('@'));
    if (at == std::basic_string_view<Char>::npos) continue;
    const size_t colon = text.substr(start, at).find(Char(':'));
    if (colon == std::basic_string_view<Char>::npos || colon + 1 == at) continue;
    out.append(text.substr(copied, start + colon + 1 - copied));
    out.append(kStars, 3);
    copied = start + at;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace

std::string kxMaskUrlPassword(std::string_view text) { return Mask(text); }
std::u16string kxMaskUrlPassword(std::u16string_view text) { return Mask(text); }
