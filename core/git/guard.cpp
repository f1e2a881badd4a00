/*
 * Vets caller text with string tests alone, before it can become a git argument. Both entry points
 * answer an empty result for a good value and a parse error naming the value otherwise. The branch
 * check starts with the option check, then tests the name as part of a full ref.
 */
#include "core/git/guard.hpp"

#include <string>

namespace bw {

GitResult<void> refuse_option_like(std::string_view value, std::string_view what) {
  // An empty value passes here, so a caller that needs one must check for it.
  if (!value.empty() && value.front() == '-') {
    return fail(GitError::parse(std::string(what) + " must not begin with \"-\": " + std::string(value)));
  }
  return {};
}

namespace {

// git's rules for a full ref name (check_refname_format without flags).
bool is_valid_ref_name(std::string_view ref) {
  if (ref.empty() || ref == "@" || ref.back() == '/' || ref.back() == '.') return false;
  // In "refs/heads/a//b" the part between the two slashes is empty, so the name is refused.
  std::size_t start = 0;
  while (start <= ref.size()) {
    std::size_t end = ref.find('/', start);
    if (end == std::string_view::npos) end = ref.size();
    std::string_view part = ref.substr(start, end - start);
    if (part.empty() || part.front() == '.' || part.ends_with(".lock")) return false;
    start = end + 1;
  }
  char previous = 0;
  for (char c : ref) {
    // Unsigned, so that UTF-8 bytes from 0x80 up are not negative and taken for control
    // characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
    switch (c) {
      case ' ':
      case '~':
      case '^':
      case ':':
      case '?':
      case '*':
      case '[':
      case '\\':
        return false;
      case '.':
        if (previous == '.') return false;
        break;
      case '{':
        if (previous == '@') return false;
        break;
      default:
        break;
    }
    previous = c;
  }
  return true;
}

}  // namespace

GitResult<void> refuse_bad_branch_name(std::string_view name, std::string_view what) {
  if (auto ok = refuse_option_like(name, what); !ok) return ok;
  std::string ref = "refs/heads/";
  ref.append(name);
  // HEAD needs its own test, since "refs/heads/HEAD" is well formed.
  if (name.empty() || name == "HEAD" || !is_valid_ref_name(ref))
    return fail(GitError::parse("not a valid " + std::string(what) + ": " + std::string(name)));
  return {};
}

}  // namespace bw
