#include "integrity/integrity.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/text.h"

namespace cuecard::integrity {

namespace {

using base::JSONValue;

constexpr std::string_view kDigestPrefix = "sha256-";

// A copy with every object's members in key order and every number as a
// double, so that a schema hashes alike whether it was just decoded from the
// registry's answer or from a cache file, and whatever integer types the
// decoder picked.
JSONValue canonicalSchema(const JSONValue& value) {
  switch (value.type()) {
    case JSONValue::value_t::object: {
      std::vector<std::pair<std::string, const JSONValue*>> members;
      members.reserve(value.size());
      for (const auto& [key, item] : value.items()) members.emplace_back(key, &item);
      std::sort(members.begin(), members.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
      JSONValue out = JSONValue::object();
      for (const auto& [key, item] : members) out[key] = canonicalSchema(*item);
      return out;
    }
    case JSONValue::value_t::array: {
      JSONValue out = JSONValue::array();
      for (const auto& item : value) out.push_back(canonicalSchema(item));
      return out;
    }
    case JSONValue::value_t::number_integer:
      return static_cast<double>(value.get<std::int64_t>());
    case JSONValue::value_t::number_unsigned:
      return static_cast<double>(value.get<std::uint64_t>());
    default:
      return value;
  }
}

bool hasSchema(const generator::JSONMap& schema) {
  return schema.has_value() && !schema->is_null() && !(schema->is_object() && schema->empty());
}

// Writes the members of one JSON object into `out`, in call order.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;

  /// Starts a member; its value is appended to the output next.
  std::string& Key(std::string_view key) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += base::EncodeJSONString(key);
    out_ += ':';
    return out_;
  }
  void String(std::string_view key, std::string_view value) { Key(key) += base::EncodeJSONString(value); }
  void Bool(std::string_view key, bool value) { Key(key) += value ? "true" : "false"; }
  void Schema(std::string_view key, const generator::JSONMap& schema) {
    if (!hasSchema(schema)) return;
    // Encoding fails only on NaN or infinities, which decoded JSON cannot
    // hold; the member is then left out.
    auto text = base::EncodeJSON(canonicalSchema(*schema));
    if (text.ok()) Key(key) += *text;
  }
  void Close() { out_ += '}'; }

 private:
  std::string& out_;
  bool first_ = true;
};

void encodeFile(std::string& out, const generator::PromptFile& file) {
  ObjectWriter w(out);
  w.String("name", file.Name);
  w.String("content", file.Content);
  w.Bool("isEntrypoint", file.IsEntrypoint);
  w.Schema("inputSchema", file.InputSchema);
  if (!file.Format.empty()) w.String("format", file.Format);
  w.Schema("optionInputSchema", file.OptionInputSchema);
  w.Close();
}

void encodeTool(std::string& out, const generator::ToolPin& tool) {
  ObjectWriter w(out);
  w.String("alias", tool.Alias);
  w.String("ref", tool.Ref);
  w.String("version", tool.Version);
  w.String("status", tool.Status);
  w.String("modelDescription", tool.ModelDescription);
  w.Schema("inputSchema", tool.InputSchema);
  w.Schema("outputSchema", tool.OutputSchema);
  w.Close();
}

// Appends the items as a JSON array sorted by `key`. Items with equal keys
// are ordered by their encoded text, so that the input order never shows
// through.
template <typename T, typename KeyOf>
void appendSorted(std::string& out, const std::vector<T>& items, KeyOf key,
                  void (*encode)(std::string&, const T&)) {
  std::vector<const T*> order;
  order.reserve(items.size());
  for (const T& item : items) order.push_back(&item);
  std::sort(order.begin(), order.end(), [&](const T* a, const T* b) {
    if (key(*a) != key(*b)) return key(*a) < key(*b);
    std::string text_a, text_b;
    encode(text_a, *a);
    encode(text_b, *b);
    return text_a < text_b;
  });
  out += '[';
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i > 0) out += ',';
    encode(out, *order[i]);
  }
  out += ']';
}

std::string hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xf];
  }
  return out;
}

std::string sha256Hex(std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  // EVP_Digest fails only when the library cannot allocate its context; the
  // digest is then all zeros, which matches no recorded digest.
  if (EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) size = 32;
  return hex(digest.data(), size);
}

std::string messageFor(const std::string& name, std::string_view expected, std::string_view actual) {
  return fmt::format("integrity mismatch for {}: expected {}, got {}", base::Quote(name), expected, actual);
}

}  // namespace

std::string IntegrityError::Error() const {
  return messageFor(PromptName, Expected, Actual);
}

base::Error IntegrityError::ToError() const {
  return base::Error(base::ErrorKind::kIntegrity, Error(), PromptName);
}

std::optional<IntegrityError> AsIntegrityError(const base::Error& error) {
  auto found = error.Find(base::ErrorKind::kIntegrity);
  if (!found) return std::nullopt;
  IntegrityError out;
  out.PromptName = found->Detail();
  const std::string head = messageFor(out.PromptName, "", "");
  // head is "integrity mismatch for "NAME": expected , got "; the digests go
  // after "expected " and after the last ", got ".
  const std::string_view text = found->Text();
  const std::string_view lead =
      std::string_view(head).substr(0, head.size() - std::string_view(", got ").size());
  if (text.substr(0, lead.size()) != lead) return out;
  const std::string_view rest = text.substr(lead.size());
  const std::size_t got = rest.rfind(", got ");
  if (got == std::string_view::npos) return out;
  out.Expected = std::string(rest.substr(0, got));
  out.Actual = std::string(rest.substr(got + std::string_view(", got ").size()));
  return out;
}

std::string CanonicalJSON(const generator::PromptData& data) {
  static const std::vector<generator::PromptFile> kNoFiles;
  const auto& files = data.Files ? *data.Files : kNoFiles;
  std::size_t size = 256 + data.Description.size();
  for (const auto& file : files) size += 64 + file.Content.size();
  std::string out;
  // The file contents make up most of the document; one allocation holds it.
  out.reserve(size + size / 8);

  ObjectWriter doc(out);
  doc.String("name", data.Name);
  doc.String("version", data.Version);
  doc.String("description", data.Description);
  appendSorted(
      doc.Key("files"), files, [](const generator::PromptFile& f) -> const std::string& { return f.Name; },
      &encodeFile);
  if (!data.Tools.empty()) {
    appendSorted(
        doc.Key("tools"), data.Tools,
        [](const generator::ToolPin& t) -> const std::string& { return t.Alias; }, &encodeTool);
  }
  if (data.Decision) {
    // The spec's own JSON form decides its member order; only the white
    // space goes. A spec that cannot be written is left out.
    auto text = data.Decision->MarshalJSON();
    auto spec = text.ok() ? base::CompactJSON(*text, /*escape_html=*/true) : text;
    if (spec.ok()) doc.Key("decisionSpec") += *spec;
  }
  doc.Close();
  return out;
}

std::string Compute(const generator::PromptData& data) {
  return std::string(kDigestPrefix) + sha256Hex(CanonicalJSON(data));
}

base::Status Verify(const generator::PromptData& data, std::string_view expected) {
  std::string actual = Compute(data);
  if (actual == expected) return {};
  return IntegrityError{data.Name, std::string(expected), std::move(actual)}.ToError();
}

}  // namespace cuecard::integrity
