/*
 * Converts PromptData records to and from JSON in the form Go's encoding/json uses for the same
 * structs. MarshalPromptData builds an object with fixed member names. It writes absent maps and
 * lists as null, makes free-form maps canonical, embeds the decision spec's own JSON text, and
 * encodes the result with a two-space indent. UnmarshalPromptData runs a Decoder, which walks each
 * object in document order through a field table per record type. Keys are matched exactly, then
 * case-folded. The Decoder copies Go's handling of nulls, repeated members and type mismatches: it
 * saves the first mismatch with a Go-style message and keeps reading.
 */
#include "generator/prompt_data.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "base/json_scanner.h"
#include "base/text.h"
#include "base/utf8.h"

namespace cuecard::generator {
namespace {

using base::Error;
using base::JSONValue;
using base::Result;
using base::Status;

// --- Writing -----------------------------------------------------------------

JSONValue freeForm(const JSONMap& map) {
  // An absent map is written as null, not left out.
  return map ? CanonicalFreeForm(*map) : JSONValue(nullptr);
}

JSONValue warningsJSON(const std::optional<std::vector<SchemaWarning>>& warnings) {
  // An absent list is written as null; a present but empty one as [].
  if (!warnings) return nullptr;
  JSONValue out = JSONValue::array();
  for (const auto& w : *warnings) {
    JSONValue item = JSONValue::object();
    item["Path"] = w.Path;
    item["Message"] = w.Message;
    out.push_back(std::move(item));
  }
  return out;
}

JSONValue fileJSON(const PromptFile& file) {
  JSONValue out = JSONValue::object();
  out["Name"] = file.Name;
  out["Content"] = file.Content;
  out["IsEntrypoint"] = file.IsEntrypoint;
  out["InputSchema"] = freeForm(file.InputSchema);
  out["SchemaWarnings"] = warningsJSON(file.SchemaWarnings);
  // Format is left out when empty. OptionInputSchema is left out when absent or an empty object.
  if (!file.Format.empty()) out["Format"] = file.Format;
  if (file.OptionInputSchema && !file.OptionInputSchema->empty()) {
    out["OptionInputSchema"] = CanonicalFreeForm(*file.OptionInputSchema);
  }
  return out;
}

JSONValue toolJSON(const ToolPin& pin) {
  JSONValue out = JSONValue::object();
  out["Alias"] = pin.Alias;
  out["Ref"] = pin.Ref;
  out["Version"] = pin.Version;
  out["Status"] = pin.Status;
  out["ModelDescription"] = pin.ModelDescription;
  out["InputSchema"] = freeForm(pin.InputSchema);
  out["OutputSchema"] = freeForm(pin.OutputSchema);
  out["Metadata"] = freeForm(pin.Metadata);
  return out;
}

// --- Reading -----------------------------------------------------------------

// The JSON type of a raw value, in the words a Go decoder uses for it.
std::string_view kindOf(std::string_view raw) {
  // The text has already passed validation, so its first byte decides the kind, and anything not
  // listed (a digit or '-') is a number. Empty text counts as null.
  switch (raw.empty() ? 'n' : raw[0]) {
    case '{':
      return "object";
    case '[':
      return "array";
    case '"':
      return "string";
    case 't':
    case 'f':
      return "bool";
    case 'n':
      return "null";
    default:
      return "number";
  }
}

// Case folding of keys as Go's decoder does it: ASCII letters fold to upper
// case, and the few non-ASCII letters whose case pair is ASCII (dotted and
// dotless i, long s, the Kelvin sign) fold to that letter. No other
// character can equal a field name, so it is kept as it is.
std::string foldKey(std::string_view key) {
  std::string out;
  out.reserve(key.size());
  for (std::size_t i = 0; i < key.size();) {
    const char c = key[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      // Only a-z change; digits and punctuation stay as they are, so "name" folds to "NAME" and
      // matches "Name".
      out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
      ++i;
      continue;
    }
    const base::Rune r = base::DecodeRune(key, i);
    switch (r.value) {
      case 0x130:
      case 0x131:
        out.push_back('I');
        break;
      case 0x17F:
        out.push_back('S');
        break;
      case 0x212A:
        out.push_back('K');
        break;
      default:
        // Other runes keep their original bytes.
        out.append(key.substr(i, r.size));
    }
    i += r.size;
  }
  return out;
}

// The elements of a raw JSON array the scanner already accepted, each
// trimmed of surrounding white space.
std::vector<std::string_view> arrayElements(std::string_view raw) {
  std::vector<std::string_view> out;
  base::JSONScanner scan;
  // Starting at 1 skips the opening '['.
  std::size_t start = 1;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const base::JSONScanOp op = scan.Step(static_cast<unsigned char>(raw[i]));
    // Only a separator at depth 1 or the closing bracket at depth 0 ends an element, so commas
    // inside nested values are skipped.
    const bool separator = op == base::JSONScanOp::kArrayValue && scan.Depth() == 1;
    const bool end = op == base::JSONScanOp::kEndArray && scan.Depth() == 0;
    if (!separator && !end) continue;
    const std::string_view element = base::TrimSpace(raw.substr(start, i - start));
    // An empty slice is kept only before a separator, so "[]" yields no elements. Example: "[1,
    // 2]" gives "1" at the comma at index 2 and "2" at the ']' at index 5, after trimming " 2".
    if (!element.empty() || separator) out.push_back(element);
    start = i + 1;
    if (end) break;
  }
  return out;
}

// Decodes the JSON form into the records the way Go's encoding/json fills a
// struct: a member of the wrong type is remembered (the first one wins) and
// reading goes on; the remembered error is returned at the end. Errors of
// the decision spec's own reader stop at once and are returned unchanged.
class Decoder {
 public:
  // A member name and the function that decodes that member's raw text into the record; record()
  // is driven by tables of these.
  template <typename T>
  struct Field {
    const char* key;
    Status (*decode)(Decoder& d, std::string_view raw, T& out);
  };

  Result<PromptData> Run(std::string_view text) {
    // Checking the whole text first means syntax errors come back before any field is filled.
    // Every later raw[0] read then has a valid, non-empty value to look at.
    CUECARD_TRY(base::CheckJSON(text));
    PromptData data;
    CUECARD_TRY(record(base::TrimSpace(text), "PromptData", kPromptDataFields, data));
    // A saved mismatch is returned in place of the partly filled data.
    if (saved_) return *saved_;
    return data;
  }

  // A null member leaves a string or bool as it is and clears a map or list.
  Status String(std::string_view raw, std::string& out) {
    if (raw[0] == 'n') return {};
    if (raw[0] != '"') return mismatch(raw, "string");
    auto value = base::ParseJSON(raw);
    if (value.ok()) out = value->get<std::string>();
    return {};
  }

  Status Bool(std::string_view raw, bool& out) {
    if (raw[0] == 'n') return {};
    if (raw[0] != 't' && raw[0] != 'f') return mismatch(raw, "bool");
    // The first byte is enough once the text has been validated.
    out = raw[0] == 't';
    return {};
  }

  // A repeated member adds its entries to the map read so far, as decoding
  // into a Go map does.
  Status Map(std::string_view raw, JSONMap& out) {
    if (raw[0] == 'n') {
      out.reset();
      return {};
    }
    if (raw[0] != '{') return mismatch(raw, "map[string]interface {}");
    auto value = base::ParseJSON(raw, base::JSONNumbers::kDoubles);
    // A parse failure goes to numberOutOfRange, which saves it like a mismatch so reading goes on.
    if (!value.ok()) return numberOutOfRange(value.error());
    if (!out) {
      out = std::move(value).value();
      return {};
    }
    // Keys already present are overwritten and the rest kept, so {"a":1} then {"b":2} holds both.
    for (auto& [key, member] : value->items()) (*out)[key] = std::move(member);
    return {};
  }

  template <typename T>
  Status List(std::string_view raw, std::vector<T>& out, const char* type_name,
              const std::vector<Field<T>>& fields) {
    // Clearing comes first, so a value of the wrong type leaves the list empty, while String, Bool
    // and Map keep their old value.
    out.clear();
    if (raw[0] == 'n') return {};
    if (raw[0] != '[') return mismatch(raw, std::string("[]generator.") + type_name);
    for (std::string_view element : arrayElements(raw)) {
      T item{};
      // An element that is not an object saves a mismatch and still adds a default-built item.
      CUECARD_TRY(record(element, type_name, fields, item));
      out.push_back(std::move(item));
    }
    return {};
  }

  template <typename T>
  Status OptionalList(std::string_view raw, std::optional<std::vector<T>>& out, const char* type_name,
                      const std::vector<Field<T>>& fields) {
    if (raw[0] == 'n') {
      out.reset();
      return {};
    }
    if (raw[0] != '[') return mismatch(raw, std::string("[]generator.") + type_name);
    // The list is created if absent, then List clears it, so a repeated member replaces the
    // earlier list rather than adding to it.
    if (!out) out.emplace();
    return List(raw, *out, type_name, fields);
  }

 private:
  static const std::vector<Field<SchemaWarning>> kSchemaWarningFields;
  static const std::vector<Field<PromptFile>> kPromptFileFields;
  static const std::vector<Field<ToolPin>> kToolPinFields;
  static const std::vector<Field<PromptData>> kPromptDataFields;

  template <typename T>
  Status record(std::string_view raw, const char* name, const std::vector<Field<T>>& fields, T& out) {
    // A null record leaves `out` as it is.
    if (raw[0] == 'n') return {};
    if (raw[0] != '{') return mismatch(raw, std::string("generator.") + name);
    // Members are visited in document order, and members with no matching field are skipped.
    return base::OrderedObject(raw, [&](std::string_view key, std::string_view value) -> Status {
      const Field<T>* field = find(fields, key);
      if (field == nullptr) return {};
      // record_ and path_ are set around each member because decode may call record for nested
      // records. Restoring them keeps the messages for later sibling members right. Only a hard
      // error skips the restore, and a hard error ends the whole Run.
      const std::string outer_record = record_;
      record_ = name;
      // The table's key is pushed, not the document's spelling, so paths use the canonical name.
      path_.emplace_back(field->key);
      CUECARD_TRY(field->decode(*this, value, out));
      path_.pop_back();
      record_ = outer_record;
      return {};
    });
  }

  template <typename T>
  static const Field<T>* find(const std::vector<Field<T>>& fields, std::string_view key) {
    for (const auto& f : fields) {
      if (key == f.key) return &f;
    }
    const std::string folded = foldKey(key);
    for (const auto& f : fields) {
      if (folded == foldKey(f.key)) return &f;
    }
    return nullptr;
  }

  // Where the member being read sits: the innermost record and the keys
  // from the top record down, as "PromptFile.Files.InputSchema".
  std::string context() const { return record_ + "." + base::Join(path_, "."); }

  // Remembers the first mismatch; reading goes on.
  Status save(std::string value_kind, std::string_view type) {
    // Later mismatches are dropped.
    if (saved_) return {};
    std::string text = "json: cannot unmarshal " + value_kind;
    // At the top level the message reads, for example, "json: cannot unmarshal array into Go value
    // of type generator.PromptData". Inside a record it reads, for example, "json: cannot
    // unmarshal number into Go struct field PromptData.Name of type string".
    text += path_.empty() ? " into Go value of type " : " into Go struct field " + context() + " of type ";
    text += type;
    saved_ = Error(std::move(text));
    return {};
  }

  Status mismatch(std::string_view raw, std::string_view type) {
    return save(std::string(kindOf(raw)), type);
  }

  // The reader fails on a number beyond the double range with
  // "json: cannot unmarshal number 1e400 into Go value of type float64";
  // here it is reported at the member that holds it.
  Status numberOutOfRange(const Error& err) {
    const std::string& text = err.Text();
    const std::string prefix = "json: cannot unmarshal ";
    // For the message in the comment above, the part between the prefix and " into" is "number
    // 1e400", and it is saved again with the current field's context. A message in any other shape
    // is saved as is, if nothing is saved yet.
    const std::size_t into = text.rfind(" into Go value of type ");
    if (text.rfind(prefix, 0) != 0 || into == std::string::npos) {
      if (!saved_) saved_ = err;
      return {};
    }
    return save(text.substr(prefix.size(), into - prefix.size()), "float64");
  }

  std::string record_;
  std::vector<std::string> path_;
  std::optional<Error> saved_;
};

// Key spellings match what MarshalPromptData writes, including the lower-case "tools", "kind" and
// "decisionSpec".
const std::vector<Decoder::Field<SchemaWarning>> Decoder::kSchemaWarningFields = {
    {"Path", [](Decoder& d, std::string_view raw, SchemaWarning& w) { return d.String(raw, w.Path); }},
    {"Message", [](Decoder& d, std::string_view raw, SchemaWarning& w) { return d.String(raw, w.Message); }},
};

const std::vector<Decoder::Field<PromptFile>> Decoder::kPromptFileFields = {
    {"Name", [](Decoder& d, std::string_view raw, PromptFile& f) { return d.String(raw, f.Name); }},
    {"Content", [](Decoder& d, std::string_view raw, PromptFile& f) { return d.String(raw, f.Content); }},
    {"IsEntrypoint",
     [](Decoder& d, std::string_view raw, PromptFile& f) { return d.Bool(raw, f.IsEntrypoint); }},
    {"InputSchema",
     [](Decoder& d, std::string_view raw, PromptFile& f) { return d.Map(raw, f.InputSchema); }},
    {"SchemaWarnings",
     [](Decoder& d, std::string_view raw, PromptFile& f) -> Status {
       return d.OptionalList(raw, f.SchemaWarnings, "SchemaWarning", kSchemaWarningFields);
     }},
    {"Format", [](Decoder& d, std::string_view raw, PromptFile& f) { return d.String(raw, f.Format); }},
    {"OptionInputSchema",
     [](Decoder& d, std::string_view raw, PromptFile& f) { return d.Map(raw, f.OptionInputSchema); }},
};

const std::vector<Decoder::Field<ToolPin>> Decoder::kToolPinFields = {
    {"Alias", [](Decoder& d, std::string_view raw, ToolPin& p) { return d.String(raw, p.Alias); }},
    {"Ref", [](Decoder& d, std::string_view raw, ToolPin& p) { return d.String(raw, p.Ref); }},
    {"Version", [](Decoder& d, std::string_view raw, ToolPin& p) { return d.String(raw, p.Version); }},
    {"Status", [](Decoder& d, std::string_view raw, ToolPin& p) { return d.String(raw, p.Status); }},
    {"ModelDescription",
     [](Decoder& d, std::string_view raw, ToolPin& p) { return d.String(raw, p.ModelDescription); }},
    {"InputSchema", [](Decoder& d, std::string_view raw, ToolPin& p) { return d.Map(raw, p.InputSchema); }},
    {"OutputSchema", [](Decoder& d, std::string_view raw, ToolPin& p) { return d.Map(raw, p.OutputSchema); }},
    {"Metadata", [](Decoder& d, std::string_view raw, ToolPin& p) { return d.Map(raw, p.Metadata); }},
};

const std::vector<Decoder::Field<PromptData>> Decoder::kPromptDataFields = {
    {"Ref", [](Decoder& d, std::string_view raw, PromptData& p) { return d.String(raw, p.Ref); }},
    {"Name", [](Decoder& d, std::string_view raw, PromptData& p) { return d.String(raw, p.Name); }},
    {"Version", [](Decoder& d, std::string_view raw, PromptData& p) { return d.String(raw, p.Version); }},
    {"Description",
     [](Decoder& d, std::string_view raw, PromptData& p) { return d.String(raw, p.Description); }},
    {"Status", [](Decoder& d, std::string_view raw, PromptData& p) { return d.String(raw, p.Status); }},
    {"Metadata", [](Decoder& d, std::string_view raw, PromptData& p) { return d.Map(raw, p.Metadata); }},
    {"OutputSchema",
     [](Decoder& d, std::string_view raw, PromptData& p) { return d.Map(raw, p.OutputSchema); }},
    {"ModelConfig",
     [](Decoder& d, std::string_view raw, PromptData& p) { return d.Map(raw, p.ModelConfig); }},
    {"Files",
     [](Decoder& d, std::string_view raw, PromptData& p) -> Status {
       return d.OptionalList(raw, p.Files, "PromptFile", kPromptFileFields);
     }},
    {"tools",
     [](Decoder& d, std::string_view raw, PromptData& p) -> Status {
       return d.List(raw, p.Tools, "ToolPin", kToolPinFields);
     }},
    {"kind", [](Decoder& d, std::string_view raw, PromptData& p) { return d.String(raw, p.Kind); }},
    {"decisionSpec",
     [](Decoder&, std::string_view raw, PromptData& p) -> Status {
       // A null spec clears the decision.
       if (raw[0] == 'n') {
         p.Decision.reset();
         return {};
       }
       // Otherwise the existing spec is reused, so a repeated member is read into the spec built
       // so far. Its errors are returned as is and stop the run.
       if (!p.Decision) p.Decision.emplace();
       return p.Decision->UnmarshalJSON(raw);
     }},
};

}  // namespace

// Recursively turns every integer into a double and rebuilds objects in sorted key order. Example:
// {"b":1,"a":[2]} becomes {"a":[2.0],"b":1.0}. Strings, booleans, null and doubles come back
// unchanged.
JSONValue CanonicalFreeForm(const JSONValue& value) {
  switch (value.type()) {
    case JSONValue::value_t::number_integer:
      return static_cast<double>(value.get<std::int64_t>());
    case JSONValue::value_t::number_unsigned:
      return static_cast<double>(value.get<std::uint64_t>());
    case JSONValue::value_t::array: {
      JSONValue out = JSONValue::array();
      for (const auto& item : value) out.push_back(CanonicalFreeForm(item));
      return out;
    }
    case JSONValue::value_t::object: {
      JSONValue out = JSONValue::object();
      const JSONValue sorted = base::SortedKeys(value);
      for (const auto& [key, member] : sorted.items()) out[key] = CanonicalFreeForm(member);
      return out;
    }
    default:
      return value;
  }
}

Result<std::string> MarshalPromptData(const PromptData& data) {
  JSONValue out = JSONValue::object();
  out["Ref"] = data.Ref;
  out["Name"] = data.Name;
  out["Version"] = data.Version;
  out["Description"] = data.Description;
  out["Status"] = data.Status;
  out["Metadata"] = freeForm(data.Metadata);
  out["OutputSchema"] = freeForm(data.OutputSchema);
  out["ModelConfig"] = freeForm(data.ModelConfig);
  // Files are written as null when absent and as [] when present but empty.
  out["Files"] = nullptr;
  if (data.Files) {
    out["Files"] = JSONValue::array();
    for (const auto& file : *data.Files) out["Files"].push_back(fileJSON(file));
  }
  // "tools" and "kind" are left out when empty.
  if (!data.Tools.empty()) {
    out["tools"] = JSONValue::array();
    for (const auto& pin : data.Tools) out["tools"].push_back(toolJSON(pin));
  }
  if (!data.Kind.empty()) out["kind"] = data.Kind;
  if (data.Decision) {
    auto spec = data.Decision->MarshalJSON();
    if (!spec.ok()) {
      // The message copies Go's form for a failing MarshalJSON: the type prefix followed by the
      // spec's own error text.
      return spec.error().WrapText("json: error calling MarshalJSON for type *generator.DecisionSpec: " +
                                   spec.error().Text());
    }
    out["decisionSpec"] = base::RawJSON(std::move(spec).value());
  }
  base::JSONOptions options;
  options.indent = "  ";
  return base::EncodeJSON(out, options);
}

Result<PromptData> UnmarshalPromptData(std::string_view text) {
  // A new Decoder is made for each call because saved_, record_ and path_ hold state for one run.
  return Decoder().Run(text);
}

}  // namespace cuecard::generator
