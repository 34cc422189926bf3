/*
 * Turns an uploaded cases file into a list of JSON objects, choosing the format from the file
 * extension. JSONL is read line by line and a JSON array is parsed whole. CSV is split into rows
 * by a hand-written scanner that tracks line numbers, then each row becomes an object keyed by the
 * header, with fields typed by csvValue. Most errors go through atLine so they name a line.
 * EncodeCasesJSONL writes a list of cases back out as compact JSON Lines.
 */
#include "registry/datasets/formats.h"

#include <cstddef>
#include <regex>
#include <set>
#include <string>

#include "base/error.h"
#include "base/text.h"
#include "base/utf8.h"

namespace cuecard::registry::datasets {

using base::Error;
using base::JSONValue;
using base::Result;

namespace {

// Any value that none of the checks match is reported as "number". This text is used only inside
// error messages.
std::string kindOf(const JSONValue& value) {
  if (value.is_object()) return "object";
  if (value.is_array()) return "array";
  if (value.is_string()) return "string";
  if (value.is_boolean()) return "boolean";
  if (value.is_null()) return "null";
  return "number";
}

Error atLine(std::size_t line, const std::string& message) {
  return Error("line " + std::to_string(line) + ": " + message);
}

// Either kind of slash ends the directory part, and only the text after the last dot counts. For
// example "a/Train.tar.CSV" gives "csv", while "cases" gives "".
std::string extensionOf(std::string_view filename) {
  std::size_t slash = filename.find_last_of("/\\");
  if (slash != std::string_view::npos) filename.remove_prefix(slash + 1);
  std::size_t dot = filename.rfind('.');
  if (dot == std::string_view::npos) return "";
  return base::ToLower(filename.substr(dot + 1));
}

Result<std::vector<JSONValue>> parseJSONL(std::string_view bytes) {
  std::vector<JSONValue> cases;
  std::size_t line = 0;
  while (!bytes.empty()) {
    ++line;
    std::size_t end = bytes.find('\n');
    std::string_view text = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (base::TrimSpace(text).empty()) continue;
    auto value = base::ParseJSON(text);
    if (!value.ok()) return atLine(line, value.error().Text());
    if (!value->is_object()) return atLine(line, "expected a JSON object, got " + kindOf(*value));
    cases.push_back(std::move(*value));
  }
  return cases;
}

// Finds where a JSON text stops being valid, for a line number in the
// error; the reader of base/json.h reports what failed but not where.
class FailureOffset : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::size_t offset = 0;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    offset = position;
    return false;
  }
};

std::size_t failureLine(std::string_view bytes) {
  FailureOffset sax;
  // The two trailing arguments ask for a strict parse (no trailing text allowed) and do not skip
  // comments.
  nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &sax, nlohmann::json::input_format_t::json, true, false);
  std::size_t line = 1;
  // The offset counts the character that failed; the lines before it count.
  for (std::size_t i = 0; i + 1 < sax.offset && i < bytes.size(); ++i) {
    if (bytes[i] == '\n') ++line;
  }
  return line;
}

Result<std::vector<JSONValue>> parseJSONArray(std::string_view bytes) {
  auto value = base::ParseJSON(bytes);
  // The message comes from base::ParseJSON; the SAX pass supplies only the line number.
  if (!value.ok()) return atLine(failureLine(bytes), value.error().Text());
  if (!value->is_array()) return Error("expected a JSON array of case objects, got " + kindOf(*value));
  std::vector<JSONValue> cases;
  cases.reserve(value->size());
  for (std::size_t i = 0; i < value->size(); ++i) {
    // Each element is moved out of the parsed array, which is discarded after the loop.
    JSONValue& item = (*value)[i];
    if (!item.is_object()) {
      return Error("element " + std::to_string(i) + ": expected a JSON object, got " + kindOf(item));
    }
    cases.push_back(std::move(item));
  }
  return cases;
}

// --- CSV ----------------------------------------------------------------------

struct Field {
  std::string text;
  // The flag keeps a quoted field a string in csvValue even when its text looks like a number or a
  // boolean.
  bool quoted = false;
};

struct Row {
  std::size_t line = 0;  // where the row starts
  std::vector<Field> fields;
};

// Splits CSV text into rows of fields; blank lines give no row.
Result<std::vector<Row>> splitCSV(std::string_view bytes) {
  std::vector<Row> rows;
  // Line feeds inside quoted fields also advance the line, so each row records the line where it
  // starts.
  std::size_t line = 1;
  std::size_t i = 0;
  while (i < bytes.size()) {
    Row row{line, {}};
    // A line that is empty at the start of a row gives no row, but it still counts toward the line
    // number.
    if (bytes[i] == '\n' || bytes.substr(i, 2) == "\r\n") {
      i += bytes[i] == '\n' ? 1 : 2;
      ++line;
      continue;
    }
    bool row_done = false;
    while (!row_done) {
      Field field;
      if (i < bytes.size() && bytes[i] == '"') {
        field.quoted = true;
        std::size_t opened = line;
        ++i;
        for (;;) {
          // An unclosed quote is reported at the line where it opened, not at the end of the
          // input.
          if (i >= bytes.size()) return atLine(opened, "quoted field is not closed");
          char c = bytes[i++];
          if (c == '"') {
            // Inside quotes a doubled "" stands for one quote; a single quote closes the field.
            if (i < bytes.size() && bytes[i] == '"') {
              field.text += '"';
              ++i;
              continue;
            }
            break;
          }
          if (c == '\n') ++line;
          field.text += c;
        }
      } else {
        // An unquoted field ends at a comma, an LF or a CRLF. A lone CR stays part of the text.
        while (i < bytes.size() && bytes[i] != ',' && bytes[i] != '\n' && bytes.substr(i, 2) != "\r\n") {
          if (bytes[i] == '"') return atLine(line, "quote inside an unquoted field");
          field.text += bytes[i++];
        }
      }
      row.fields.push_back(std::move(field));
      // Reaching the end of the input ends the row, so the last row needs no line feed. Input
      // ending just after a comma gives one last empty field.
      if (i >= bytes.size()) {
        row_done = true;
      } else if (bytes[i] == ',') {
        ++i;
      } else if (bytes[i] == '\n' || bytes.substr(i, 2) == "\r\n") {
        i += bytes[i] == '\n' ? 1 : 2;
        ++line;
        row_done = true;
      } else {
        // This is reached only after a quoted field, because an unquoted field stops only at a
        // separator or at the end of the input.
        return atLine(line, "unexpected text after a quoted field");
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

JSONValue csvValue(const Field& field) {
  if (field.quoted) return field.text;
  if (field.text == "true") return true;
  if (field.text == "false") return false;
  // The pattern follows the JSON number grammar, so 007, +1, .5 and 1. stay strings. The static
  // pattern is compiled once and reused.
  static const std::regex kNumber(R"(-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?)");
  if (std::regex_match(field.text, kNumber)) {
    // If the parse fails, the field keeps its text.
    if (auto number = base::ParseJSON(field.text); number.ok()) return std::move(*number);
  }
  return field.text;
}

Result<std::vector<JSONValue>> parseCSV(std::string_view bytes) {
  // Only the CSV path checks UTF-8 before reading.
  if (!base::ValidUTF8(bytes)) return Error("CSV text is not valid UTF-8");
  auto rows = splitCSV(bytes);
  if (!rows.ok()) return rows.error();
  // No rows means the text was empty or held only blank lines.
  if (rows->empty()) return Error("CSV text has no header row");
  const Row& header = rows->front();
  std::set<std::string> seen;
  for (const auto& column : header.fields) {
    if (column.text.empty()) return atLine(header.line, "empty column name");
    // A repeated column name would overwrite a key in each row's object, so it is refused.
    if (!seen.insert(column.text).second) return atLine(header.line, "repeated column name " + base::Quote(column.text));
  }
  std::vector<JSONValue> cases;
  for (std::size_t r = 1; r < rows->size(); ++r) {
    const Row& row = (*rows)[r];
    if (row.fields.size() != header.fields.size()) {
      return atLine(row.line, std::to_string(row.fields.size()) + " fields, the header has " +
                                  std::to_string(header.fields.size()));
    }
    JSONValue object = JSONValue::object();
    for (std::size_t f = 0; f < row.fields.size(); ++f) object[header.fields[f].text] = csvValue(row.fields[f]);
    cases.push_back(std::move(object));
  }
  return cases;
}

}  // namespace

Result<std::vector<JSONValue>> ParseCases(std::string_view filename, std::string_view bytes) {
  // The byte order mark is removed before the format is chosen, so all three formats accept it.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::string extension = extensionOf(filename);
  if (extension == "jsonl") return parseJSONL(bytes);
  if (extension == "json") return parseJSONArray(bytes);
  if (extension == "csv") return parseCSV(bytes);
  return Error("cannot read " + base::Quote(filename) + ": the file name must end in .jsonl, .json or .csv");
}

// The first case that fails to encode stops the whole encoding and returns that error. With
// escape_html off, <, > and & are written as they are.
Result<std::string> EncodeCasesJSONL(const std::vector<JSONValue>& cases) {
  std::string out;
  for (const auto& item : cases) {
    auto line = base::EncodeJSON(item, {.escape_html = false});
    if (!line.ok()) return line.error();
    out += *line;
    out += '\n';
  }
  return out;
}

}  // namespace cuecard::registry::datasets
