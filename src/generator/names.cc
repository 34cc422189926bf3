/*
 * Turns prompt names into PascalCase identifier parts and handles the "@outputSchema" directive in
 * prompt content. directiveAt recognises one directive at a given position, and
 * ReplaceOutputSchemaDirective walks the content byte by byte with it. ResolveDirectives and
 * WireDescription both turn schemas into text through encodeSchema, which runs CanonicalFreeForm
 * first so keys come out sorted.
 */
#include "generator/names.h"

#include <cstddef>
#include <optional>

#include "base/json.h"
#include "base/utf8.h"

namespace cuecard::generator {
namespace {

constexpr std::string_view kDirectiveName = "@outputSchema";

// White space as regular expressions' \s knows it: no vertical tab.
bool isPatternSpace(char c) {
  // Without vertical tab, "{{\v@outputSchema}}" is not a directive.
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The length of the directive starting at `pos`, or 0 when none starts there.
std::size_t directiveAt(std::string_view text, std::size_t pos) {
  std::size_t i = pos;
  if (text.substr(i, 2) != "{{") return 0;
  i += 2;
  while (i < text.size() && isPatternSpace(text[i])) ++i;
  if (text.substr(i, kDirectiveName.size()) != kDirectiveName) return 0;
  i += kDirectiveName.size();
  while (i < text.size() && isPatternSpace(text[i])) ++i;
  if (text.substr(i, 2) != "}}") return 0;
  // Example: for "{{ @outputSchema }}" at pos 0, i moves to 2, then 3, then past the 13-character
  // name to 16, then 17, and the result is 19, the whole directive.
  return i + 2 - pos;
}

// Gives nullopt when encoding fails, as with a NaN or infinite number; callers then fall back. An
// empty indent gives compact JSON.
std::optional<std::string> encodeSchema(const base::JSONValue& schema, std::string indent) {
  base::JSONOptions options;
  options.indent = std::move(indent);
  auto text = base::EncodeJSON(CanonicalFreeForm(schema), options);
  if (!text.ok()) return std::nullopt;
  return std::move(text).value();
}

}  // namespace

std::string ToPascalCase(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  // Starts true so the first letter is upper-cased.
  bool upper = true;
  for (std::size_t i = 0; i < name.size();) {
    const base::Rune r = base::DecodeRune(name, i);
    i += r.size;
    // A run of separators such as "--" simply keeps the flag set.
    if (r.value == '-' || r.value == '/' || r.value == '@' || r.value == '_') {
      upper = true;
      continue;
    }
    char32_t c = r.value;
    // Any rune clears the flag, so in "a-1b" the digit takes it and "b" stays lower-case;
    // non-ASCII letters are never changed.
    if (upper && c >= 'a' && c <= 'z') c = c - 'a' + 'A';
    upper = false;
    base::AppendRune(out, c);
  }
  return out;
}

std::string WireDescription(const ToolPin& pin) {
  if (!pin.OutputSchema) return pin.ModelDescription;
  const auto schema = encodeSchema(*pin.OutputSchema, "");
  if (!schema) return pin.ModelDescription;
  return pin.ModelDescription + "\n\nReturns JSON matching: " + *schema;
}

std::string ReplaceOutputSchemaDirective(std::string_view content, std::string_view replacement) {
  std::string out;
  out.reserve(content.size());
  for (std::size_t i = 0; i < content.size();) {
    // When no directive starts here, a single byte is copied and the scan moves on. So "{{{
    // @outputSchema }}}" matches at the second brace, and after a false start like "{{x " the scan
    // tries again.
    const std::size_t n = directiveAt(content, i);
    if (n == 0) {
      out.push_back(content[i++]);
      continue;
    }
    out.append(replacement);
    i += n;
  }
  return out;
}

std::string ResolveDirectives(std::string_view content, const PromptData& prompt) {
  // Content that never names the directive is copied without scanning.
  if (content.find(kDirectiveName) == std::string_view::npos) return std::string(content);
  std::string replacement;
  // With no schema, or one that cannot be encoded, the replacement is empty and the directives are
  // removed.
  if (prompt.OutputSchema) replacement = encodeSchema(*prompt.OutputSchema, "  ").value_or("");
  return ReplaceOutputSchemaDirective(content, replacement);
}

}  // namespace cuecard::generator
