// Splitting a pull request's diff per file.
#include "core/git/prs.hpp"

namespace bw {

namespace {

int octal_digit(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

// Reads one C-quoted token at the start of `text` (which begins with '"');
// `used` is how many bytes it took, 0 when it never closes.
std::string read_quoted(std::string_view text, std::size_t& used) {
  std::string out;
  used = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      used = i + 1;
      return out;
    }
    if (c != '\\' || i + 1 == text.size()) {
      out.push_back(c);
      continue;
    }
    const char e = text[++i];
    switch (e) {
      case 'a':
        out.push_back('\a');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'v':
        out.push_back('\v');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'r':
        out.push_back('\r');
        break;
      default:
        if (octal_digit(e) >= 0 && i + 2 < text.size() && octal_digit(text[i + 1]) >= 0 &&
            octal_digit(text[i + 2]) >= 0) {
          out.push_back(
              static_cast<char>((octal_digit(e) << 6) | (octal_digit(text[i + 1]) << 3) | octal_digit(text[i + 2])));
          i += 2;
        } else {
          out.push_back(e);  // \" and \\ and anything else: the character itself
        }
    }
  }
  return out;
}

// The path of a "--- a/X" or "+++ b/X" line's name part (after "--- " or
// "+++ "), without its prefix; empty when it names no such side.
std::string side_path(std::string_view name, char side) {
  // git ends a name holding a space with a TAB.
  if (name.ends_with('\t')) name.remove_suffix(1);
  std::string path;
  if (name.starts_with('"')) {
    std::size_t used = 0;
    path = read_quoted(name, used);
    if (used == 0) return {};
  } else {
    path = std::string(name);
  }
  if (path.size() < 2 || path[0] != side || path[1] != '/') return {};
  return path.substr(2);
}

// The new path named by a "diff --git " line's rest: "a/P b/P", either side
// possibly quoted. Where an unquoted name holds " b/", the two equal halves
// tell where it splits; a renamed file's header lines correct the rest.
std::string header_path(std::string_view rest) {
  if (rest.starts_with('"')) {
    std::size_t used = 0;
    read_quoted(rest, used);
    if (used == 0 || used >= rest.size()) return {};
    return side_path(rest.substr(used + 1), 'b');
  }
  if (rest.ends_with('"')) {
    const std::size_t at = rest.rfind(" \"b/");
    if (at != std::string_view::npos) return side_path(rest.substr(at + 1), 'b');
  }
  if (rest.size() >= 5 && (rest.size() - 1) % 2 == 0 && rest.starts_with("a/")) {
    const std::size_t half = (rest.size() - 1) / 2;
    std::string_view left = rest.substr(0, half);
    std::string_view right = rest.substr(half + 1);
    if (rest[half] == ' ' && right.starts_with("b/") && left.substr(2) == right.substr(2))
      return std::string(left.substr(2));
  }
  const std::size_t at = rest.rfind(" b/");
  return at == std::string_view::npos ? std::string() : std::string(rest.substr(at + 3));
}

}  // namespace

std::string unquote_c_path(std::string_view text) {
  if (!text.starts_with('"')) return std::string(text);
  std::size_t used = 0;
  std::string out = read_quoted(text, used);
  return used == 0 ? std::string(text) : out;
}

std::vector<PrFile> read_pr_files(std::string_view diff) {
  std::vector<PrFile> files;
  PrFile* current = nullptr;
  bool in_hunk = false;
  std::size_t start = 0;
  while (start < diff.size()) {
    std::size_t end = diff.find('\n', start);
    if (end == std::string_view::npos) end = diff.size();
    std::string_view line = diff.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with("diff --git ")) {
      files.push_back({header_path(line.substr(11)), 0, 0, {}});
      current = &files.back();
      in_hunk = false;
    } else if (current == nullptr) {
      continue;
    } else if (line.starts_with("@@")) {
      in_hunk = true;
    } else if (in_hunk) {
      if (line.starts_with('+'))
        ++current->additions;
      else if (line.starts_with('-'))
        ++current->deletions;
    } else if (line.starts_with("rename to ")) {
      current->path = unquote_c_path(line.substr(10));
    } else if (line.starts_with("--- ")) {
      if (auto path = side_path(line.substr(4), 'a'); !path.empty()) current->path = std::move(path);
    } else if (line.starts_with("+++ ")) {
      if (auto path = side_path(line.substr(4), 'b'); !path.empty()) current->path = std::move(path);
    }
    current->patch.append(line);
    current->patch.push_back('\n');
  }
  return files;
}

}  // namespace bw
