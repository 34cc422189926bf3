/*
 * Reads and writes the lockfile, a YAML document whose "resolved" mapping holds one ResolvedPrompt
 * per key. Load reads the file, parses it without the parser's duplicate-key check, and runs
 * Decoder over the node tree. Decoder skips unknown keys and collects type problems through
 * RecordDecoder while it goes on, but a timestamp it cannot parse stops it. decode returns that
 * fatal error first, otherwise all collected problems as one UnmarshalError. Encode builds a node
 * tree with keys in natural order and a four-space indent, and Save writes it atomically with mode
 * 0644.
 */
#include "lockfile/lockfile.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "base/fs.h"
#include "base/yaml.h"
#include "base/yaml_decode.h"

namespace cuecard::lockfile {

namespace yaml = base::yaml;

namespace {

// Type names quoted in the type-error messages for each level of the document.
constexpr std::string_view kLockfileType = "lockfile.Lockfile";
constexpr std::string_view kResolvedType = "map[string]lockfile.ResolvedPrompt";
constexpr std::string_view kPromptType = "lockfile.ResolvedPrompt";
constexpr std::string_view kTimeType = "time.Time";

// Decodes a node tree into the lock records the way a reflective decoder
// does: type problems are collected with their line and decoding goes on;
// a timestamp that does not parse stops it at once.
class Decoder : public yaml::RecordDecoder {
 public:
  // A null root leaves the lockfile empty. Keys and values alternate in content, so the i + 1
  // bound skips a key with no value, and the loop stops as soon as a fatal error is set.
  void Lockfile(const yaml::Node& root, lockfile::Lockfile& out) {
    if (root.IsNull()) return;
    if (!root.IsMapping()) return typeError(root, kLockfileType);
    bool seen_resolved = false;
    for (std::size_t i = 0; i + 1 < root.content.size() && !fatal_; i += 2) {
      std::string key;
      if (!String(root.content[i], key)) continue;
      if (key != "resolved") continue;
      // Only keys that once accepts are decoded, with seen_resolved telling a repeated "resolved"
      // from the first one.
      if (once(root.content[i], key, kLockfileType, seen_resolved))
        Resolved(root.content[i + 1], out.Resolved);
    }
  }

  const std::optional<base::Error>& Fatal() const { return fatal_; }

 private:
  void Resolved(const yaml::Node& node, std::map<std::string, ResolvedPrompt>& out) {
    // An explicit null "resolved" empties the map instead of leaving it untouched.
    if (node.IsNull()) {
      out.clear();
      return;
    }
    if (!node.IsMapping()) return typeError(node, kResolvedType);
    // If any key repeats, the whole mapping is skipped without decoding its entries.
    if (duplicateKeys(node)) return;
    for (std::size_t i = 0; i + 1 < node.content.size() && !fatal_; i += 2) {
      std::string key;
      if (!String(node.content[i], key)) continue;
      ResolvedPrompt prompt;
      // Each entry is decoded into a fresh record, so fields missing from the YAML keep their
      // defaults.
      Prompt(node.content[i + 1], prompt);
      out[key] = std::move(prompt);
    }
  }

  void Prompt(const yaml::Node& node, ResolvedPrompt& out) {
    if (node.IsNull()) return;
    if (!node.IsMapping()) return typeError(node, kPromptType);
    struct Field {
      std::string_view key;
      std::string* text;
      bool seen = false;
    };
    // Each key maps to the string it fills. resolved_at has no string and goes to Time. Keys not
    // in the table are skipped, and every seen flag lets once reject a field given twice.
    Field fields[] = {
        {"package", &out.Package},       {"version", &out.Version}, {"integrity_sha", &out.IntegritySHA},
        {"constraint", &out.Constraint}, {"status", &out.Status},   {"resolved_at", nullptr}};
    for (std::size_t i = 0; i + 1 < node.content.size() && !fatal_; i += 2) {
      std::string key;
      if (!String(node.content[i], key)) continue;
      auto field =
          std::find_if(std::begin(fields), std::end(fields), [&](const Field& f) { return f.key == key; });
      if (field == std::end(fields)) continue;
      if (!once(node.content[i], key, kPromptType, field->seen)) continue;
      if (field->text != nullptr) {
        String(node.content[i + 1], *field->text);
      } else {
        Time(node.content[i + 1], out.ResolvedAt);
      }
    }
  }

  // A plain timestamp in any of the forms YAML knows; any other scalar must
  // be RFC 3339 text. A mapping has no fields to set and leaves the zero time.
  void Time(const yaml::Node& node, base::Time& out) {
    if (node.IsNull()) {
      // A null value resets the time to the default ResolvedPrompt's, the zero time.
      out = ResolvedPrompt().ResolvedAt;
      return;
    }
    if (node.IsSequence()) return typeError(node, kTimeType);
    if (node.IsMapping()) return;
    // A scalar tagged as a timestamp is tried in the YAML forms first. If those fail it falls
    // through to RFC 3339 like any other scalar, and failing that is fatal.
    if (node.tag == yaml::kTimestampTag) {
      if (auto time = base::ParseYAMLTimestamp(node.value)) {
        out = *time;
        return;
      }
    }
    auto time = base::ParseRFC3339(node.value);
    if (!time.ok()) {
      fatal_ = time.error();
      return;
    }
    out = *time;
  }

  std::optional<base::Error> fatal_;
};

base::Result<Lockfile> decode(std::string_view text) {
  yaml::ParseOptions options;
  // Repeated keys are reported by the decoder, in its own words for fields.
  options.unique_keys = false;
  auto root = yaml::Parse(text, options);
  if (!root.ok()) return root.error();
  Lockfile lock;
  Decoder decoder;
  decoder.Lockfile(*root, lock);
  // A fatal timestamp error wins over any type problems collected before it.
  if (decoder.Fatal()) return *decoder.Fatal();
  if (!decoder.Problems().empty()) return yaml::UnmarshalError(decoder.Problems());
  return lock;
}

yaml::Node encodePrompt(const ResolvedPrompt& prompt) {
  yaml::Node node = yaml::Node::Mapping();
  // package is written only when set. The other fields are always written, even when empty, and
  // the time goes out in UTC with nanoseconds as a timestamp node.
  if (!prompt.Package.empty()) node.Add("package", yaml::Node::String(prompt.Package));
  node.Add("version", yaml::Node::String(prompt.Version));
  node.Add("integrity_sha", yaml::Node::String(prompt.IntegritySHA));
  node.Add("constraint", yaml::Node::String(prompt.Constraint));
  node.Add("status", yaml::Node::String(prompt.Status));
  node.Add("resolved_at", yaml::Node::Timestamp(base::FormatRFC3339Nano(prompt.ResolvedAt.UTC())));
  return node;
}

}  // namespace

Lockfile NewLockfile() {
  return Lockfile{};
}

base::Result<Lockfile> Load(const std::string& path) {
  auto text = base::ReadFile(path);
  // Read and parse failures get different context prefixes, so the message tells which step
  // failed.
  if (!text.ok()) return text.error().Wrap("reading lockfile");
  auto lock = decode(*text);
  if (!lock.ok()) return lock.error().Wrap("parsing lockfile");
  return lock;
}

std::string Encode(const Lockfile& lock) {
  // Pointers to the map's entries are sorted, so no record is copied. std::map already yields keys
  // in byte order, and the stable sort keeps that order among keys NaturalLess ranks equal.
  std::vector<const std::pair<const std::string, ResolvedPrompt>*> items;
  items.reserve(lock.Resolved.size());
  for (const auto& item : lock.Resolved) items.push_back(&item);
  // The project file lists its keys in this order too, so both files read alike.
  std::stable_sort(items.begin(), items.end(),
                   [](const auto* a, const auto* b) { return yaml::NaturalLess(a->first, b->first); });
  yaml::Node resolved = yaml::Node::Mapping();
  for (const auto* item : items) resolved.Add(item->first, encodePrompt(item->second));
  yaml::Node root = yaml::Node::Mapping();
  root.Add("resolved", std::move(resolved));
  // A four-space indent is used for the emitted YAML.
  return yaml::Emit(root, {.indent = 4});
}

base::Status Save(const std::string& path, const Lockfile& lock) {
  // The file is replaced whole, so a failed save should not leave a half-written lockfile.
  return base::WriteFileAtomic(path, Encode(lock), 0644);
}

}  // namespace cuecard::lockfile
