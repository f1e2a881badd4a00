// The pull-request list read straight from gh's text in one pass, with no
// JSON value built first: the list is the largest answer gh gives us, and
// building the value costs more than the rest of the command. It reads what
// read_pull_requests reads from the parsed value, by the same rules, and
// hands every text it is not sure of back to that reader.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/git/prs.hpp"

namespace bw {

namespace {

// Thrown at anything the scan does not take: the caller reads the text the
// slow way, which fails or reads it as the JSON rules say.
struct NotPlain {};

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::vector<PullRequest> list() {
    space();
    if (peek() != '[') throw NotPlain{};
    ++at_;
    std::vector<PullRequest> out;
    out.reserve(64);
    space();
    if (peek() == ']') {
      ++at_;
    } else {
      for (;;) {
        out.push_back(entry());
        if (!next_in('[')) break;
      }
    }
    space();
    if (at_ != text_.size()) throw NotPlain{};
    return out;
  }

 private:
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

  void space() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
      ++at_;
    }
  }

  void expect(char c) {
    space();
    if (peek() != c) throw NotPlain{};
    ++at_;
  }

  // After a member or an element: true on ",", false on the closing bracket.
  bool next_in(char open) {
    space();
    const char c = peek();
    ++at_;
    if (c == ',') return true;
    if (c == (open == '[' ? ']' : '}')) return false;
    throw NotPlain{};
  }

  void literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) throw NotPlain{};
    at_ += word.size();
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw NotPlain{};
  }

  unsigned unit() {
    if (at_ + 4 > text_.size()) throw NotPlain{};
    unsigned u = 0;
    for (int i = 0; i < 4; ++i) u = u * 16 + static_cast<unsigned>(hex(text_[at_++]));
    return u;
  }

  static void put_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // A string at the cursor (its opening quote next); its text goes to `out`
  // when given. The text is valid UTF-8 already (the runner decodes it).
  void string(std::string* out) {
    if (peek() != '"') throw NotPlain{};
    ++at_;
    if (out != nullptr) out->clear();
    for (;;) {
      const std::size_t from = at_;
      while (at_ < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[at_]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++at_;
      }
      if (out != nullptr) out->append(text_.substr(from, at_ - from));
      const char c = peek();
      ++at_;
      if (c == '"') return;
      if (c != '\\') throw NotPlain{};
      const char e = peek();
      ++at_;
      char plain = 0;
      switch (e) {
        case '"':
        case '\\':
        case '/':
          plain = e;
          break;
        case 'b':
          plain = '\b';
          break;
        case 'f':
          plain = '\f';
          break;
        case 'n':
          plain = '\n';
          break;
        case 'r':
          plain = '\r';
          break;
        case 't':
          plain = '\t';
          break;
        case 'u': {
          unsigned cp = unit();
          if (cp >= 0xDC00 && cp <= 0xDFFF) throw NotPlain{};
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            literal("\\u");
            const unsigned low = unit();
            if (low < 0xDC00 || low > 0xDFFF) throw NotPlain{};
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          if (out != nullptr) put_utf8(*out, cp);
          continue;
        }
        default:
          throw NotPlain{};
      }
      if (out != nullptr) out->push_back(plain);
    }
  }

  // A number at the cursor, by JSON's grammar; true with `value` set when it
  // is an integer within the signed 64-bit range (what integer_of takes).
  bool number(std::int64_t& value) {
    const std::size_t from = at_;
    const bool negative = peek() == '-';
    if (negative) ++at_;
    auto digit = [&] { return peek() >= '0' && peek() <= '9'; };
    if (!digit()) throw NotPlain{};
    std::uint64_t n = 0;
    bool overflow = false;
    if (peek() == '0') {
      ++at_;
    } else {
      while (digit()) {
        const auto d = static_cast<std::uint64_t>(peek() - '0');
        if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) overflow = true;
        n = n * 10 + d;
        ++at_;
      }
    }
    bool integer = true;
    if (peek() == '.') {
      ++at_;
      if (!digit()) throw NotPlain{};
      while (digit()) ++at_;
      integer = false;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      if (!digit()) throw NotPlain{};
      while (digit()) ++at_;
      integer = false;
    }
    if (!integer || overflow) {
      // The value reader refuses a number past the double range; one that
      // does not convert cleanly here is left to it.
      double d = 0;
      const char* end = text_.data() + at_;
      const auto read = std::from_chars(text_.data() + from, end, d);
      if (read.ec != std::errc{} || read.ptr != end || !std::isfinite(d)) throw NotPlain{};
      return false;
    }
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
      if (n > max + 1) return false;
      value = n == max + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(n);
      return true;
    }
    if (n > max) return false;
    value = static_cast<std::int64_t>(n);
    return true;
  }

  // Any value, read and dropped. Nesting is kept as a count per kind of
  // bracket in one string, so no depth overflows the stack.
  void skip() {
    std::string open;
    for (;;) {
      space();
      const char c = peek();
      if (c == '{' || c == '[') {
        ++at_;
        space();
        const char close = c == '{' ? '}' : ']';
        if (peek() == close) {
          ++at_;
        } else {
          open.push_back(c);
          if (c == '{') {
            string(nullptr);
            expect(':');
          }
          continue;
        }
      } else {
        scalar();
      }
      // After a value: close what ends here, or go on to the next member.
      for (;;) {
        if (open.empty()) return;
        const char kind = open.back();
        if (next_in(kind)) {
          if (kind == '{') {
            space();
            string(nullptr);
            expect(':');
          }
          break;
        }
        open.pop_back();
      }
    }
  }

  void scalar() {
    std::int64_t ignored = 0;
    switch (peek()) {
      case '"':
        string(nullptr);
        return;
      case 't':
        literal("true");
        return;
      case 'f':
        literal("false");
        return;
      case 'n':
        literal("null");
        return;
      default:
        (void)number(ignored);
    }
  }

  // A text field: the string's text, or empty for any other value.
  void text(std::string& out) {
    space();
    if (peek() == '"') {
      string(&out);
    } else {
      out.clear();
      skip();
    }
  }

  // Calls `member(key)` for each member of the object at the cursor, with the
  // cursor on its value; `member` reads the value or skips it. false when the
  // value there is not an object (it is skipped).
  template <class F>
  bool object(F&& member) {
    space();
    if (peek() != '{') {
      skip();
      return false;
    }
    ++at_;
    space();
    if (peek() == '}') {
      ++at_;
      return true;
    }
    std::string key;
    for (;;) {
      space();
      string(&key);
      expect(':');
      space();
      member(std::string_view(key));
      if (!next_in('{')) return true;
    }
  }

  std::string login() {
    std::string login;
    object([&](std::string_view key) {
      if (key == "login")
        text(login);
      else
        skip();
    });
    return login;
  }

  // One check's status, by check_from_json's rules.
  std::string check() {
    bool context = false;
    std::string state;
    std::string status;
    std::string conclusion;
    object([&](std::string_view key) {
      if (key == "context") {
        context = true;
        skip();
      } else if (key == "state") {
        text(state);
      } else if (key == "status") {
        text(status);
      } else if (key == "conclusion") {
        text(conclusion);
      } else {
        skip();
      }
    });
    if (context) return state == "SUCCESS" ? "pass" : (state == "PENDING" || state == "EXPECTED") ? "pending" : "fail";
    if (status != "COMPLETED") return "pending";
    if (conclusion == "SUCCESS" || conclusion == "NEUTRAL") return "pass";
    return conclusion == "SKIPPED" ? "skip" : "fail";
  }

  // The rollup's summary, as checks_summary gives it.
  std::optional<std::string> rollup() {
    space();
    if (peek() != '[') {
      skip();
      return std::nullopt;
    }
    ++at_;
    space();
    if (peek() == ']') {
      ++at_;
      return std::nullopt;
    }
    bool fail = false;
    bool pending = false;
    for (;;) {
      const std::string status = check();
      fail = fail || status == "fail";
      pending = pending || status == "pending";
      if (!next_in('[')) break;
    }
    return fail ? "fail" : pending ? "pending" : "pass";
  }

  PullRequest entry() {
    PullRequest pr;
    std::string decision;
    object([&](std::string_view key) {
      if (key == "number") {
        space();
        std::int64_t n = 0;
        const char c = peek();
        if (c == '-' || (c >= '0' && c <= '9'))
          pr.number = number(n) ? n : 0;
        else {
          pr.number = 0;
          skip();
        }
      } else if (key == "title") {
        text(pr.title);
      } else if (key == "author") {
        pr.author = login();
      } else if (key == "headRefName") {
        text(pr.head);
      } else if (key == "baseRefName") {
        text(pr.base);
      } else if (key == "state") {
        text(pr.state);
      } else if (key == "isDraft") {
        space();
        if (peek() == 't') {
          literal("true");
          pr.is_draft = true;
        } else {
          pr.is_draft = false;
          skip();
        }
      } else if (key == "reviewDecision") {
        text(decision);
        pr.review_decision = decision.empty() ? std::nullopt : std::optional<std::string>(decision);
      } else if (key == "statusCheckRollup") {
        pr.checks = rollup();
      } else {
        skip();
      }
    });
    return pr;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<std::vector<PullRequest>> scan_pull_requests(std::string_view text) {
  try {
    return Scanner(text).list();
  } catch (const NotPlain&) {
    return std::nullopt;
  }
}

}  // namespace bw
