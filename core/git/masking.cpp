#include "core/git/masking.hpp"

#include <array>

#include "core/git/text.hpp"

namespace bw {

namespace {

constexpr std::string_view kMask = "***";

// The prefixes GitHub gives its tokens; what follows them is the secret.
constexpr std::array<std::string_view, 6> kTokenPrefixes{"github_pat_", "ghp_", "gho_", "ghu_", "ghs_", "ghr_"};

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// NUL and the other C0 controls but line break and tab, DEL, and the C1
// controls (U+0080 to U+009F: a lone CSI among them) go.
std::string without_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        ++i;
        continue;
      }
    }
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) continue;
    out.push_back(text[i]);
  }
  return out;
}

// Every "SCHEME://USER@HOST" becomes "SCHEME://HOST": the user part reaches
// the last "@" of the line before the next "://".
std::string without_url_users(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t scheme = text.find("://", pos);
    if (scheme == std::string_view::npos) break;
    const std::size_t start = scheme + 3;
    const std::size_t end = std::min(text.find('\n', start), text.find("://", start));
    const std::size_t at = text.substr(start, end == std::string_view::npos ? end : end - start).rfind('@');
    out.append(text.substr(pos, start - pos));
    pos = at == std::string_view::npos ? start : start + at + 1;
  }
  out.append(text.substr(pos));
  return out;
}

// "ghp_SECRET" becomes "ghp_***"; the prefix must begin a word.
std::string without_tokens(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    bool masked = false;
    if (i == 0 || !is_word_char(text[i - 1])) {
      for (std::string_view prefix : kTokenPrefixes) {
        if (!text.substr(i).starts_with(prefix)) continue;
        std::size_t end = i + prefix.size();
        while (end < text.size() && is_word_char(text[end])) ++end;
        if (end == i + prefix.size()) break;
        out.append(prefix).append(kMask);
        i = end;
        masked = true;
        break;
      }
    }
    if (!masked) out.push_back(text[i++]);
  }
  return out;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The schemes of an Authorization header, which name no secret.
bool is_scheme(std::string_view word) {
  static constexpr std::array<std::string_view, 6> kSchemes{"bearer", "token", "basic", "digest", "negotiate", "ntlm"};
  for (std::string_view scheme : kSchemes) {
    if (scheme.size() != word.size()) continue;
    std::size_t k = 0;
    while (k < word.size() && ascii_lower(word[k]) == scheme[k]) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

// Where the next "authorization:" begins, in any letter case.
std::size_t find_header(std::string_view text, std::size_t from) {
  constexpr std::string_view kHeader = "authorization:";
  for (std::size_t i = from; i + kHeader.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < kHeader.size() && ascii_lower(text[i + k]) == kHeader[k]) ++k;
    if (k == kHeader.size()) return i;
  }
  return std::string_view::npos;
}

// "Authorization: Bearer SECRET" becomes "Authorization: Bearer ***", to the
// end of its line, whatever the letter case ("Proxy-Authorization:" too).
std::string without_authorization(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (std::size_t found; (found = find_header(text, pos)) != std::string_view::npos;) {
    std::size_t value = found + std::string_view("authorization:").size();
    while (value < text.size() && (text[value] == ' ' || text[value] == '\t')) ++value;
    const std::size_t line_end = std::min(text.find('\n', value), text.size());
    // The scheme word ("Bearer", "token", "Basic") says what was sent
    // without being the secret.
    std::size_t word = value;
    while (word < line_end && is_letter(text[word])) ++word;
    const bool scheme =
        word < line_end && (text[word] == ' ' || text[word] == '\t') && is_scheme(text.substr(value, word - value));
    out.append(text.substr(pos, (scheme ? word + 1 : value) - pos));
    if (line_end > value) out.append(kMask);
    pos = line_end;
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

std::string masked_failure_text(std::string_view text) {
  // Escapes and controls go first: one inside a secret must not hide it
  // from the masks.
  const std::string plain = without_controls(terminal_text(text));
  return without_authorization(without_tokens(without_url_users(plain)));
}

}  // namespace bw
