// What a child process's failure text may show of itself: no secret, and
// nothing a terminal would act on.
#pragma once

#include <string>
#include <string_view>

namespace bw {

// `text` (decoded UTF-8) as a failure shows it: terminal escape sequences
// dropped, and each line what a terminal would leave of it after its
// carriage returns; NUL and every other control character dropped but the
// line break and the tab; the user part (name and password) of every
// "SCHEME://USER@HOST" dropped; the secret part of each GitHub token
// ("ghp_", "gho_", "ghu_", "ghs_", "ghr_", "github_pat_") and the value of
// every "Authorization:" header (its scheme word kept) shown as "***".
//
// The user part ends at the last "@" of its line before another "://": a
// password may hold "/", ":", "@", quotes and spaces unencoded, so more than
// the user part may go, never less.
std::string masked_failure_text(std::string_view text);

}  // namespace bw
