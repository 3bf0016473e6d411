// text_diff.cpp - the line diff behind `tavrelh diff`: the longest common
// subsequence of the lines between a common head and tail, by dynamic
// programming while the table stays small (help texts are at most 32,767
// bytes); past that the middle is shown as removed and added whole.
#include "tool/diff/text_diff.h"

#include <algorithm>
#include <cstdint>

namespace tool {

namespace {

enum class Op { kSame, kRemove, kAdd };

struct Edit {
  Op op;
  std::size_t old_at;  // index into the old lines (kSame, kRemove)
  std::size_t new_at;  // index into the new lines (kSame, kAdd)
};

constexpr std::size_t kMaxTableCells = 4'000'000;
constexpr std::size_t kContext = 3;

// The edits of old[a, a + n) against new[b, b + m).
void middle_edits(const std::vector<std::string>& o, const std::vector<std::string>& w, std::size_t a, std::size_t n,
                  std::size_t b, std::size_t m, std::vector<Edit>& edits) {
  if (n == 0 || m == 0 || (n + 1) * (m + 1) > kMaxTableCells) {
    for (std::size_t i = 0; i < n; ++i) edits.push_back({Op::kRemove, a + i, b});
    for (std::size_t j = 0; j < m; ++j) edits.push_back({Op::kAdd, a + n, b + j});
    return;
  }
  // lcs[i][j]: the common subsequence of old[a + i ..] and new[b + j ..].
  std::vector<std::uint32_t> lcs((n + 1) * (m + 1), 0);
  const auto at = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      lcs[at(i, j)] = o[a + i] == w[b + j] ? lcs[at(i + 1, j + 1)] + 1 : std::max(lcs[at(i + 1, j)], lcs[at(i, j + 1)]);
    }
  }
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && o[a + i] == w[b + j]) {
      edits.push_back({Op::kSame, a + i++, b + j++});
    } else if (i < n && (j == m || lcs[at(i + 1, j)] >= lcs[at(i, j + 1)])) {
      edits.push_back({Op::kRemove, a + i++, b + j});  // removals first, as diff -u shows them
    } else {
      edits.push_back({Op::kAdd, a + i, b + j++});
    }
  }
}

std::vector<Edit> edits_of(const std::vector<std::string>& o, const std::vector<std::string>& w) {
  std::size_t head = 0;
  while (head < o.size() && head < w.size() && o[head] == w[head]) ++head;
  std::size_t tail = 0;
  while (tail < o.size() - head && tail < w.size() - head && o[o.size() - 1 - tail] == w[w.size() - 1 - tail]) ++tail;
  std::vector<Edit> edits;
  for (std::size_t i = 0; i < head; ++i) edits.push_back({Op::kSame, i, i});
  middle_edits(o, w, head, o.size() - head - tail, head, w.size() - head - tail, edits);
  for (std::size_t k = tail; k > 0; --k) edits.push_back({Op::kSame, o.size() - k, w.size() - k});
  return edits;
}

// "3" for one line, "3,4" for several; an empty range names the line
// before it.
std::string range(std::size_t first, std::size_t count) {
  if (count == 1) return std::to_string(first + 1);
  return std::to_string(count == 0 ? first : first + 1) + "," + std::to_string(count);
}

}  // namespace

std::string unified_hunks(const std::vector<std::string>& o, const std::vector<std::string>& w) {
  const std::vector<Edit> edits = edits_of(o, w);
  std::string out;
  std::size_t k = 0;
  while (k < edits.size()) {
    while (k < edits.size() && edits[k].op == Op::kSame) ++k;
    if (k == edits.size()) break;
    // A hunk: from kContext lines before this change to kContext after the
    // last change that lies within 2 * kContext same lines of the one before.
    const std::size_t start = k >= kContext ? k - kContext : 0;
    std::size_t end = k;
    for (std::size_t same = 0; end < edits.size(); ++end) {
      same = edits[end].op == Op::kSame ? same + 1 : 0;
      if (same > 2 * kContext) break;
    }
    // Keep kContext same lines after the last change.
    std::size_t last_change = end;
    while (edits[last_change - 1].op == Op::kSame) --last_change;
    end = std::min(edits.size(), last_change + kContext);
    std::size_t old_count = 0;
    std::size_t new_count = 0;
    std::string body;
    for (std::size_t e = start; e < end; ++e) {
      switch (edits[e].op) {
        case Op::kSame:
          body += " " + o[edits[e].old_at] + "\n";
          ++old_count;
          ++new_count;
          break;
        case Op::kRemove:
          body += "-" + o[edits[e].old_at] + "\n";
          ++old_count;
          break;
        case Op::kAdd:
          body += "+" + w[edits[e].new_at] + "\n";
          ++new_count;
          break;
      }
    }
    out +=
        "@@ -" + range(edits[start].old_at, old_count) + " +" + range(edits[start].new_at, new_count) + " @@\n" + body;
    k = end;
  }
  return out;
}

}  // namespace tool
