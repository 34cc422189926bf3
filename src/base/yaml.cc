/*
 * Builds and inspects YAML node trees and supplies the natural order of mapping keys. The builders
 * set a tag and scalar text, or make an empty mapping or sequence; Add and Append grow content in
 * place and return the node so calls chain. Mappings store keys and values alternately, which Get
 * and DuplicateKeys both walk in steps of two. NaturalLess decodes both strings to code points and
 * compares at the first difference, letters by code point and digit runs by value, using the C
 * library's C.UTF-8 locale for non-ASCII letters.
 */
#include "base/yaml.h"

#include <locale.h>
#include <wctype.h>

#include <string>
#include <utility>

#include "base/number_format.h"
#include "base/text.h"
#include "base/utf8.h"

namespace cuecard::base::yaml {

const Node* Node::Get(std::string_view key) const {
  if (!IsMapping()) return nullptr;
  // A trailing key without a value is skipped, and non-scalar keys never match.
  for (std::size_t i = 0; i + 1 < content.size(); i += 2) {
    if (content[i].IsScalar() && content[i].value == key) return &content[i + 1];
  }
  return nullptr;
}

namespace {

Node scalar(std::string_view tag, std::string text) {
  Node n;
  n.tag = std::string(tag);
  n.value = std::move(text);
  return n;
}

}  // namespace

Node Node::String(std::string text) { return scalar(kStrTag, std::move(text)); }

Node Node::Int(std::int64_t number) { return scalar(kIntTag, std::to_string(number)); }

Node Node::Float(double number) {
  // The formatter's spellings of infinity and NaN are replaced by the YAML forms so the text
  // resolves back as !!float.
  std::string text = FormatFloatG(number);
  if (text == "+Inf") text = ".inf";
  if (text == "-Inf") text = "-.inf";
  if (text == "NaN") text = ".nan";
  return scalar(kFloatTag, std::move(text));
}

Node Node::Bool(bool flag) { return scalar(kBoolTag, flag ? "true" : "false"); }

Node Node::Null() { return scalar(kNullTag, "null"); }

Node Node::Timestamp(std::string text) { return scalar(kTimestampTag, std::move(text)); }

Node Node::Mapping() {
  Node n;
  n.kind = NodeKind::kMapping;
  n.tag = std::string(kMapTag);
  return n;
}

Node Node::Sequence() {
  Node n;
  n.kind = NodeKind::kSequence;
  n.tag = std::string(kSeqTag);
  return n;
}

Node& Node::Add(std::string key, Node item) {
  // Keys are always built as !!str scalars, so a key such as "1" carries the string tag.
  content.push_back(String(std::move(key)));
  content.push_back(std::move(item));
  return *this;
}

Node& Node::Append(Node item) {
  content.push_back(std::move(item));
  return *this;
}

std::vector<std::string> DuplicateKeys(const Node& mapping) {
  std::vector<std::string> problems;
  const auto& c = mapping.content;
  // Every pair of keys is compared, so a key written three times yields three problems (first with
  // second, first with third, second with third), each reported at the later line.
  for (std::size_t i = 0; i + 1 < c.size(); i += 2) {
    for (std::size_t j = i + 2; j + 1 < c.size(); j += 2) {
      // Keys are compared by kind and text, whatever their tags.
      if (c[i].kind == c[j].kind && c[i].value == c[j].value) {
        problems.push_back("line " + std::to_string(c[j].line) + ": mapping key " + Quote(c[j].value) +
                           " already defined at line " + std::to_string(c[i].line));
      }
    }
  }
  return problems;
}

Error UnmarshalError(const std::vector<std::string>& problems) {
  return Error("yaml: unmarshal errors:\n  " + Join(problems, "\n  "));
}

namespace {

// Letters and digits beyond ASCII follow the C library's Unicode tables.
locale_t unicodeLocale() {
  // Created once on first use and never freed. If the locale is missing, newlocale yields null and
  // isLetter counts every non-ASCII code point as a letter.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

bool isLetter(char32_t r) {
  if (r < 0x80) return (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z');
  const locale_t locale = unicodeLocale();
  if (locale == static_cast<locale_t>(nullptr)) return true;
  return iswalpha_l(static_cast<wint_t>(r), locale) != 0;
}

bool isDigit(char32_t r) { return r >= '0' && r <= '9'; }

std::u32string runes(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const Rune r = DecodeRune(s, i);
    out.push_back(r.value);
    i += r.size;
  }
  return out;
}

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
  const std::u32string ar = runes(a);
  const std::u32string br = runes(b);
  // digits records whether the last shared character was a digit. That decides how a letter and a
  // non-letter compare: "a1b" sorts before "a1.", but "a." sorts before "ab".
  bool digits = false;
  for (std::size_t i = 0; i < ar.size() && i < br.size(); ++i) {
    if (ar[i] == br[i]) {
      digits = isDigit(ar[i]);
      continue;
    }
    const bool al = isLetter(ar[i]);
    const bool bl = isLetter(br[i]);
    if (al && bl) return ar[i] < br[i];
    if (al || bl) return digits ? al : bl;
    // Runs of digits compare by value. Numbers wrap around like the 64-bit
    // arithmetic of the sorter this order mirrors.
    std::uint64_t an = 0;
    std::uint64_t bn = 0;
    // When the differing digit follows shared digits that are not all zero, an and bn start at 1
    // so the shared prefix counts toward the value. For "1005" and "16" the runs give 1005 and 16;
    // starting at 0 would compare 5 with 6.
    if (ar[i] == '0' || br[i] == '0') {
      for (std::size_t j = i; j-- > 0 && isDigit(ar[j]);) {
        if (ar[j] != '0') {
          an = 1;
          bn = 1;
          break;
        }
      }
    }
    std::size_t ai = i;
    for (; ai < ar.size() && isDigit(ar[ai]); ++ai) an = an * 10 + (ar[ai] - '0');
    std::size_t bi = i;
    for (; bi < br.size() && isDigit(br[bi]); ++bi) bn = bn * 10 + (br[bi] - '0');
    if (an != bn) return static_cast<std::int64_t>(an) < static_cast<std::int64_t>(bn);
    // Equal values differ only in leading zeros, so the shorter run sorts first: "a1" before
    // "a01". Two characters that are neither letters nor digits reach here with both values 0 and
    // fall to a code point comparison.
    if (ai != bi) return ai < bi;
    return ar[i] < br[i];
  }
  // One string is a prefix of the other, so the shorter sorts first.
  return ar.size() < br.size();
}

}  // namespace cuecard::base::yaml
