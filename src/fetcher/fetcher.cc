/*
 * Implements the registry client: each public method builds a GraphQL document and its variables,
 * client::post encodes and sends them with the auth and workspace headers, and the answer is split
 * into `data` and `errors`. FetchPromptVersion passes the answer to versionDecoder. The decoder
 * walks prompt, version, files and tools into a generator::PromptData, then re-reads the raw body
 * to extract the decision spec. ListCollectionPrompts and ValidatePrompts read their results
 * straight from the answer. The field readers below treat null and absent members alike and turn
 * any other wrong JSON kind into a mismatch error. With verbose on, exchanges go through
 * MaskedTrace, and both the trace and any error that contains the API key get the key replaced by
 * kRedacted.
 */
#include "fetcher/fetcher.h"

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

#include "base/json.h"
#include "base/text.h"
#include "base/utf8.h"

namespace cuecard::fetcher {

using base::Error;
using base::ErrorKind;
using base::JSONValue;
using base::Result;
using base::Status;
using generator::JSONMap;

namespace {

// The documents are compared byte for byte by the registry's query cache and
// by the tests, so they are kept exactly as sent.
constexpr std::string_view kFetchPromptVersionQuery =
    "query ($constraint:String!$promptName:ID!$status:PromptVersionStatus){prompt(promptName: $promptName)"
    "{description,kind,version(constraint: $constraint, status: $status){version,status,metadata,outputSchema,"
    "modelConfig{provider,model,parameters},files{name,content,isEntrypoint,format,inputSchema,"
    "optionInputSchema,schemaWarnings},tools{alias,toolVersion{version,status,modelDescription,inputSchema,"
    "outputSchema,metadata,tool{name,workspace{name}}}},decisionSpec}}}";

// Takes only the collection name; each member comes back as an object holding just its `name`.
constexpr std::string_view kListCollectionPromptsQuery =
    "query ($name:ID!){promptCollection(name: $name){prompts{name}}}";

// Text written over each occurrence of the API key; mask also uses its length to resume searching
// after each replacement.
constexpr std::string_view kRedacted = "***";

// The reason phrases of the status line, which the answer does not keep.
std::string_view statusText(int status) {
  // Function-local static built once on first call; a code missing from the map has no phrase.
  static const std::map<int, std::string_view> texts = {
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {204, "No Content"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {304, "Not Modified"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {413, "Request Entity Too Large"},
      {415, "Unsupported Media Type"},
      {422, "Unprocessable Entity"},
      {429, "Too Many Requests"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
  };
  auto it = texts.find(status);
  // An empty view marks "no phrase", which statusLine checks for.
  return it == texts.end() ? std::string_view() : it->second;
}

// For example, 503 gives "503 Service Unavailable", while 418, which is not in the map, gives just
// "418".
std::string statusLine(int status) {
  std::string line = std::to_string(status);
  if (auto text = statusText(status); !text.empty()) line.append(" ").append(text);
  return line;
}

// The JSON kind names a decoder reports a mismatch with.
std::string_view kindName(const JSONValue& value) {
  // Each JSON value matches exactly one of these checks; only null reaches the final return.
  if (value.is_string()) return "string";
  if (value.is_number()) return "number";
  if (value.is_boolean()) return "bool";
  if (value.is_array()) return "array";
  if (value.is_object()) return "object";
  return "null";
}

// For example, a number found where a string is expected gives "json: cannot unmarshal number into
// Go value of type string".
Error mismatch(const JSONValue& value, std::string_view type) {
  std::string text = "json: cannot unmarshal ";
  text.append(kindName(value)).append(" into Go value of type ").append(type);
  return Error(text);
}

// Shared empty object that a null list element is decoded as, so every field of that element reads
// as absent and takes its default.
const JSONValue& emptyObject() {
  static const JSONValue empty = JSONValue::object();
  return empty;
}

// An absent key and an explicit null both return the static null, so no caller can tell them
// apart. The reference lives as long as `object` or, for null, the program.
const JSONValue& member(const JSONValue& object, std::string_view key) {
  static const JSONValue null_value;
  auto it = object.find(key);
  return it == object.end() ? null_value : *it;
}

// Null or absent gives an empty string; `{"name":3}` read for "name" gives the number-into-string
// mismatch.
Result<std::string> stringField(const JSONValue& object, std::string_view key) {
  const JSONValue& value = member(object, key);
  if (value.is_null()) return std::string();
  if (!value.is_string()) return mismatch(value, "string");
  return value.get<std::string>();
}

// Null or absent reads as false; any non-boolean is a mismatch.
Result<bool> boolField(const JSONValue& object, std::string_view key) {
  const JSONValue& value = member(object, key);
  if (value.is_null()) return false;
  if (!value.is_boolean()) return mismatch(value, "bool");
  return value.get<bool>();
}

// A `JSON` scalar: null stays absent, an object is kept, nothing else is a
// valid value of the scalar.
Result<JSONMap> jsonField(const JSONValue& object, std::string_view key) {
  // The default JSONMap tests false later, as the option-schema check in decodeFile relies on. An
  // array or string here is a mismatch naming fetcher.JSON.
  const JSONValue& value = member(object, key);
  if (value.is_null()) return JSONMap();
  if (!value.is_object()) return mismatch(value, "fetcher.JSON");
  return JSONMap(value);
}

// A nested record: nullptr for null, an error for anything but an object.
Result<const JSONValue*> objectField(const JSONValue& object, std::string_view key,
                                     std::string_view type) {
  // The pointer aims into `object`'s tree and is valid only while that tree lives, which for the
  // decoders means while the Answer lives.
  const JSONValue& value = member(object, key);
  if (value.is_null()) return static_cast<const JSONValue*>(nullptr);
  if (!value.is_object()) return mismatch(value, type);
  return &value;
}

// A list of records; null is the empty list.
Result<std::vector<const JSONValue*>> listField(const JSONValue& object, std::string_view key,
                                                std::string_view element_type) {
  // The error type for a non-array is "[]" plus the element type, for example
  // "[]fetcher.promptFile".
  const JSONValue& value = member(object, key);
  std::vector<const JSONValue*> items;
  if (value.is_null()) return items;
  if (!value.is_array()) return mismatch(value, std::string("[]") + std::string(element_type));
  for (const JSONValue& item : value) {
    // Null elements stay in the list as nullptr so positions match the answer:
    // `[{"name":"a"},null]` gives two entries, and the second is nullptr.
    if (item.is_null()) {
      items.push_back(nullptr);
      continue;
    }
    // The first non-object element fails the whole list; earlier elements are discarded.
    if (!item.is_object()) return mismatch(item, element_type);
    items.push_back(&item);
  }
  return items;
}

// The raw text of the last member named `key` of a JSON object text, as a
// decoder that keeps the last of repeated keys sees it; empty when absent.
Result<std::string> rawMember(std::string_view raw, std::string_view key) {
  // Stays empty when the key never appears, so an absent member and an empty text look the same to
  // the caller.
  std::string found;
  // Each match overwrites `found`, so the last one wins: in `{"a":1,"a":2}` key "a" yields "2".
  // The callback returns a default Status for every member.
  auto status = base::OrderedObject(raw, [&](std::string_view k, std::string_view value) -> Status {
    if (k == key) found = std::string(value);
    return {};
  });
  if (!status.ok()) return status.error();
  return found;
}

// One error of a GraphQL answer.
struct GraphQLError {
  // Empty when the error object has no message or is null.
  std::string message;
  // Taken from `extensions.code` only when that is a string.
  std::string code;
  // Copied as sent, of any JSON kind; ValidatePrompts reads its first element as an alias.
  JSONValue path;
};

// An answer in the GraphQL response form. `data` holds numbers as doubles.
struct Answer {
  // Kept raw so decodeSpec can re-read the decision spec text as written.
  std::string body;
  // The `data` member, null when absent, kept even when errors are present.
  JSONValue data;
  std::vector<GraphQLError> errors;
};

// A null entry in `errors` still yields a GraphQLError with empty fields, so it still counts as an
// error for the caller.
Result<std::vector<GraphQLError>> decodeErrors(const JSONValue& envelope) {
  std::vector<GraphQLError> errors;
  auto items = listField(envelope, "errors", "fetcher.graphqlError");
  if (!items.ok()) return items.error();
  for (const JSONValue* item : *items) {
    GraphQLError error;
    if (item) {
      auto message = stringField(*item, "message");
      if (!message.ok()) return message.error();
      error.message = std::move(*message);
      auto extensions = objectField(*item, "extensions", "map[string]interface {}");
      if (!extensions.ok()) return extensions.error();
      // A non-string or missing code is ignored rather than rejected, unlike a non-string message.
      if (*extensions && member(**extensions, "code").is_string()) {
        error.code = member(**extensions, "code").get<std::string>();
      }
      error.path = member(*item, "path");
    }
    errors.push_back(std::move(error));
  }
  return errors;
}

// "graphql error: A; B" with the kind of a GraphQL failure and the first
// error's code as detail.
Error friendlyError(const std::vector<GraphQLError>& errors) {
  // Reads errors.front(), so it needs a non-empty list; every call here follows an emptiness
  // check. Messages "a" and "b" give "graphql error: a; b", with the first error's code as detail.
  std::vector<std::string> messages;
  for (const auto& error : errors) messages.push_back(error.message);
  return Error(ErrorKind::kGraphQL, "graphql error: " + base::Join(messages, "; "), errors.front().code);
}

// "prompt_" plus one character per code point: ASCII letters, digits and '_' are kept, and
// anything else becomes one '_'. "a-b" gives "prompt_a_b", and a two-byte letter gives a single
// '_'. Names such as "a-b" and "a.b" share an alias, and name_of_alias then keeps the later one.
std::string validateAlias(std::string_view name) {
  std::string alias = "prompt_";
  for (std::size_t pos = 0; pos < name.size();) {
    base::Rune rune = base::DecodeRune(name, pos);
    char32_t c = rune.value;
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    alias.push_back(keep ? static_cast<char>(c) : '_');
    pos += rune.size;
  }
  return alias;
}

// The body of a GraphQL string literal: only quotes and backslashes need a
// backslash in front.
std::string escapeStringLiteral(std::string_view text) {
  // For example, `a"b\c` becomes `a\"b\\c`; every other byte, control characters included, is
  // copied unchanged.
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Writes the verbose trace of every exchange with the key masked, in case
// the registry echoes it back in an answer.
class MaskedTrace final : public base::Transport {
 public:
  // The key is copied; `inner` and `trace` are held by reference and must outlive this object.
  MaskedTrace(base::Transport& inner, std::ostream& trace, std::string key)
      : inner_(inner), trace_(trace), key_(std::move(key)) {}

  // Verbose output goes to a local buffer first so the key is masked before anything reaches
  // `trace`. The trace is flushed after each exchange. The response itself is returned unmasked.
  Result<base::HttpResponse> RoundTrip(const base::HttpRequest& request) override {
    std::ostringstream buffer;
    base::VerboseTransport verbose(inner_, buffer);
    auto response = verbose.RoundTrip(request);
    trace_ << mask(buffer.str());
    trace_.flush();
    return response;
  }

  std::string mask(std::string text) const {
    // Without this, find on an empty key would match at every position.
    if (key_.empty()) return text;
    // The search resumes just past the inserted "***", so key "sk-1" in "a sk-1 b sk-1" gives "a
    // *** b ***".
    for (auto pos = text.find(key_); pos != std::string::npos; pos = text.find(key_, pos + kRedacted.size())) {
      text.replace(pos, key_.size(), kRedacted);
    }
    return text;
  }

 private:
  base::Transport& inner_;
  std::ostream& trace_;
  std::string key_;
};

// Members initialise in declaration order, so api_key_ already holds the key when masked_ copies
// it. masked_ is built even when not verbose because masked() uses it for errors.
class client final : public Client {
 public:
  client(std::string endpoint, std::string api_key, std::string workspace, bool verbose,
         base::Transport& transport, std::ostream& trace)
      : endpoint_(std::move(endpoint)),
        api_key_(std::move(api_key)),
        workspace_(std::move(workspace)),
        masked_(transport, trace, api_key_),
        transport_(verbose ? static_cast<base::Transport&>(masked_) : transport) {}

  Result<generator::PromptData> FetchPromptVersion(std::string_view name, std::string_view constraint,
                                                   std::string_view status) override;
  Result<std::vector<std::string>> ListCollectionPrompts(std::string_view name) override;
  Status ValidatePrompts(const std::vector<std::string>& names) override;

 private:
  // Sends one document and reads the answer in the GraphQL response form.
  // GraphQL errors are part of the answer, not a failure.
  Result<Answer> post(std::string_view document, const JSONValue& variables);

  // The error with every occurrence of the key masked.
  Error masked(const Error& error) const {
    // Only the text is masked; the kind and detail pass through unchanged.
    if (api_key_.empty() || error.Text().find(api_key_) == std::string::npos) return error;
    return Error(error.Kind(), masked_.mask(error.Text()), error.Detail());
  }

  std::string endpoint_;
  std::string api_key_;
  std::string workspace_;
  MaskedTrace masked_;
  // Bound once at construction to masked_ when verbose, otherwise to the caller's transport.
  base::Transport& transport_;
};

Result<Answer> client::post(std::string_view document, const JSONValue& variables) {
  JSONValue request = JSONValue::object();
  request["query"] = std::string(document);
  // An empty variables object leaves the member out, so ValidatePrompts sends only "query". Other
  // variables go through base::SortedKeys before encoding.
  if (!variables.empty()) request["variables"] = base::SortedKeys(variables);
  auto body = base::EncodeJSON(request);
  if (!body.ok()) return body.error();

  // The encoded body is sent with a trailing newline.
  base::HttpRequest http{"POST", endpoint_, {{"Content-Type", "application/json"}}, *body + "\n"};
  if (!api_key_.empty()) http.headers.push_back({"Authorization", "Bearer " + api_key_});
  http.headers.push_back({"X-Client", "cli"});
  if (!workspace_.empty()) http.headers.push_back({"X-Workspace", workspace_});

  auto response = transport_.RoundTrip(http);
  // Transport errors can contain request details, so they are masked too.
  if (!response.ok()) return masked(response.error());
  // Only 200 and 201 count as success; 503 with body "down" gives `non-200 OK status code: 503
  // Service Unavailable body: "down"`.
  if (response->status != 200 && response->status != 201) {
    return masked(Error("non-200 OK status code: " + statusLine(response->status) +
                        " body: " + base::Quote(response->body)));
  }

  Answer answer;
  answer.body = std::move(response->body);
  // A blank or whitespace-only body reports "EOF" before any parse is attempted.
  if (base::TrimSpace(answer.body).empty()) return Error("EOF");
  // Numbers are parsed as doubles, so a value such as 0.2 in modelConfig parameters compares equal
  // to the double 0.2.
  auto envelope = base::ParseJSON(answer.body, base::JSONNumbers::kDoubles);
  if (!envelope.ok()) {
    // A stream decoder reports a cut-off body this way.
    if (envelope.error().Text() == "unexpected end of JSON input") return Error("unexpected EOF");
    return envelope.error();
  }
  // For example, a top-level array gives "json: cannot unmarshal array into Go value of type
  // fetcher.graphqlResponse".
  if (!envelope->is_object()) return mismatch(*envelope, "fetcher.graphqlResponse");
  auto errors = decodeErrors(*envelope);
  if (!errors.ok()) return errors.error();
  answer.errors = std::move(*errors);
  // Callers check `errors` before reading `data`.
  answer.data = member(*envelope, "data");
  return answer;
}

// Builds one aliased field per name, so {"greeting","faq"} sends `query ValidatePrompts {
// prompt_greeting: prompt(promptName: "greeting") { name } prompt_faq: prompt(promptName: "faq") {
// name } }`.
Status client::ValidatePrompts(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  std::map<std::string, std::string> name_of_alias;
  std::vector<std::string> fields;
  for (const auto& name : names) {
    std::string alias = validateAlias(name);
    fields.push_back(alias + ": prompt(promptName: \"" + escapeStringLiteral(name) + "\") { name }");
    name_of_alias[alias] = name;
  }
  auto answer = post("query ValidatePrompts { " + base::Join(fields, " ") + " }", JSONValue::object());
  if (!answer.ok()) return answer.error();
  // No errors means every name resolved; `data` is not inspected.
  if (answer->errors.empty()) return {};

  std::vector<std::string> missing;
  for (const auto& error : answer->errors) {
    // Only errors whose path starts with a string are mapped back through the alias; all others
    // are skipped here.
    if (!error.path.is_array() || error.path.empty() || !error.path.front().is_string()) continue;
    auto it = name_of_alias.find(error.path.front().get<std::string>());
    // Names follow the order of the errors, once per matching error.
    if (it != name_of_alias.end()) missing.push_back(it->second);
  }
  // Once any name is mapped as missing, the unmapped errors are dropped. Only when none map do all
  // errors form the friendly error.
  if (!missing.empty()) return ValidationError(missing);
  return masked(friendlyError(answer->errors));
}

Result<std::vector<std::string>> client::ListCollectionPrompts(std::string_view name) {
  auto fail = [&](const Error& cause) {
    // Prefixes the quoted name, giving for example `fetching collection "onboarding": graphql
    // error: boom`.
    return cause.WrapText("fetching collection " + base::Quote(name) + ": " + cause.Text());
  };
  JSONValue variables = {{"name", std::string(name)}};
  auto answer = post(kListCollectionPromptsQuery, variables);
  if (!answer.ok()) return fail(answer.error());
  if (!answer->errors.empty()) return fail(masked(friendlyError(answer->errors)));

  std::vector<std::string> members;
  // Null data gives an empty list; any other non-object is a mismatch.
  if (!answer->data.is_object()) {
    if (answer->data.is_null()) return members;
    return fail(mismatch(answer->data, "fetcher.collectionQuery"));
  }
  auto collection = objectField(answer->data, "promptCollection", "fetcher.collection");
  if (!collection.ok()) return fail(collection.error());
  // A null promptCollection, which is how an unknown collection arrives, gives an empty list.
  if (!*collection) return members;
  auto prompts = listField(**collection, "prompts", "fetcher.collectionMember");
  if (!prompts.ok()) return fail(prompts.error());
  for (const JSONValue* prompt : *prompts) {
    // A null member becomes an empty name so positions match the answer.
    if (!prompt) {
      members.emplace_back();
      continue;
    }
    auto member_name = stringField(*prompt, "name");
    if (!member_name.ok()) return fail(member_name.error());
    members.push_back(std::move(*member_name));
  }
  return members;
}

// Converts the answer's prompt object into the record the generator keeps.
class versionDecoder {
 public:
  // Holds the answer and both strings by reference; FetchPromptVersion uses the decoder only as a
  // temporary within one statement.
  versionDecoder(const Answer& answer, std::string_view name, std::string_view constraint)
      : answer_(answer), name_(name), constraint_(constraint) {}

  Result<generator::PromptData> decode() {
    const JSONValue& data = answer_.data;
    // Null data is allowed here and ends in NoPublishedVersionError below.
    if (!data.is_null() && !data.is_object()) return mismatch(data, "fetcher.promptQuery");
    const JSONValue* prompt = nullptr;
    if (data.is_object()) {
      auto field = objectField(data, "prompt", "fetcher.prompt");
      if (!field.ok()) return field.error();
      prompt = *field;
    }
    const JSONValue* version = nullptr;
    if (prompt) {
      auto field = objectField(*prompt, "version", "fetcher.promptVersion");
      if (!field.ok()) return field.error();
      version = *field;
    }
    // Every member is decoded before the answer is judged, so a malformed
    // value fails the request even where it would not be used.
    generator::PromptData out;
    // Read only to decide whether the decision spec is kept.
    std::string kind;
    if (prompt) {
      auto description = stringField(*prompt, "description");
      if (!description.ok()) return description.error();
      out.Description = std::move(*description);
      auto kind_field = stringField(*prompt, "kind");
      if (!kind_field.ok()) return kind_field.error();
      kind = std::move(*kind_field);
    }
    std::optional<generator::DecisionSpec> spec;
    if (version) {
      CUECARD_TRY(decodeVersion(*version, out));
      auto decoded = decodeSpec(*version);
      if (!decoded.ok()) return decoded.error();
      spec = std::move(*decoded);
    }
    // Null data, a null prompt and a null version all end here, after every present member has
    // been decoded.
    if (!version) return NoPublishedVersionError(name_, constraint_);
    out.Name = std::string(name_);
    // Kind and Decision are set only for "SYSTEM_ONE" with a spec; otherwise a decoded spec is
    // discarded and Kind keeps its default.
    if (kind == "SYSTEM_ONE" && spec) {
      out.Kind = kind;
      out.Decision = std::move(spec);
    }
    return out;
  }

 private:
  Status decodeVersion(const JSONValue& version, generator::PromptData& out) {
    auto text = stringField(version, "version");
    if (!text.ok()) return text.error();
    out.Version = std::move(*text);
    auto status = stringField(version, "status");
    if (!status.ok()) return status.error();
    out.Status = std::move(*status);
    auto metadata = jsonField(version, "metadata");
    if (!metadata.ok()) return metadata.error();
    out.Metadata = std::move(*metadata);
    auto output_schema = jsonField(version, "outputSchema");
    if (!output_schema.ok()) return output_schema.error();
    out.OutputSchema = std::move(*output_schema);

    // Rebuilt as an object with exactly provider, model and parameters, where parameters is null
    // when absent; a null modelConfig leaves ModelConfig unset.
    auto model_config = objectField(version, "modelConfig", "fetcher.modelConfig");
    if (!model_config.ok()) return model_config.error();
    if (*model_config) {
      auto provider = stringField(**model_config, "provider");
      if (!provider.ok()) return provider.error();
      auto model = stringField(**model_config, "model");
      if (!model.ok()) return model.error();
      auto parameters = jsonField(**model_config, "parameters");
      if (!parameters.ok()) return parameters.error();
      JSONValue config = JSONValue::object();
      config["provider"] = std::move(*provider);
      config["model"] = std::move(*model);
      config["parameters"] = parameters->value_or(JSONValue());
      out.ModelConfig = std::move(config);
    }

    auto files = listField(version, "files", "fetcher.promptFile");
    if (!files.ok()) return files.error();
    // Set before the loop, so an answer without files still gives an empty list rather than none.
    out.Files.emplace();
    for (const JSONValue* file : *files) {
      // A null element decodes as an empty object, giving a file with every field at its default.
      auto decoded = decodeFile(file ? *file : emptyObject());
      if (!decoded.ok()) return decoded.error();
      out.Files->push_back(std::move(*decoded));
    }

    auto tools = listField(version, "tools", "fetcher.toolLink");
    if (!tools.ok()) return tools.error();
    for (const JSONValue* tool : *tools) {
      auto decoded = decodeTool(tool ? *tool : emptyObject());
      if (!decoded.ok()) return decoded.error();
      out.Tools.push_back(std::move(*decoded));
    }
    // A stable sort, so equal aliases keep the answer's order; aliases "search" then "calc" come
    // out as calc, search.
    std::stable_sort(out.Tools.begin(), out.Tools.end(),
                     [](const generator::ToolPin& a, const generator::ToolPin& b) { return a.Alias < b.Alias; });
    return {};
  }

  static Result<generator::PromptFile> decodeFile(const JSONValue& file) {
    generator::PromptFile out;
    auto name = stringField(file, "name");
    if (!name.ok()) return name.error();
    out.Name = std::move(*name);
    auto content = stringField(file, "content");
    if (!content.ok()) return content.error();
    out.Content = std::move(*content);
    auto entrypoint = boolField(file, "isEntrypoint");
    if (!entrypoint.ok()) return entrypoint.error();
    out.IsEntrypoint = *entrypoint;
    auto format = stringField(file, "format");
    if (!format.ok()) return format.error();
    // Only "YAML" is carried over; any other format, such as an empty one, leaves Format at its
    // default.
    if (*format == "YAML") out.Format = "YAML";
    auto input_schema = jsonField(file, "inputSchema");
    if (!input_schema.ok()) return input_schema.error();
    out.InputSchema = std::move(*input_schema);
    auto option_schema = jsonField(file, "optionInputSchema");
    if (!option_schema.ok()) return option_schema.error();
    // Kept only when present and non-empty, so `{}` is dropped.
    if (*option_schema && !(*option_schema)->empty()) out.OptionInputSchema = std::move(*option_schema);

    const JSONValue& warnings = member(file, "schemaWarnings");
    // Set before the type check, so a null or absent list still gives an empty list.
    out.SchemaWarnings.emplace();
    if (!warnings.is_null() && !warnings.is_array()) return mismatch(warnings, "fetcher.SchemaWarningList");
    if (warnings.is_array()) {
      for (const JSONValue& warning : warnings) {
        // Null warnings stay in place as empty entries.
        if (warning.is_null()) {
          out.SchemaWarnings->emplace_back();
          continue;
        }
        if (!warning.is_object()) return mismatch(warning, "fetcher.schemaWarning");
        auto path = stringField(warning, "path");
        if (!path.ok()) return path.error();
        auto message = stringField(warning, "message");
        if (!message.ok()) return message.error();
        out.SchemaWarnings->push_back({std::move(*path), std::move(*message)});
      }
    }
    return out;
  }

  static Result<generator::ToolPin> decodeTool(const JSONValue& link) {
    generator::ToolPin out;
    auto alias = stringField(link, "alias");
    if (!alias.ok()) return alias.error();
    out.Alias = std::move(*alias);
    auto version = objectField(link, "toolVersion", "fetcher.toolVersion");
    if (!version.ok()) return version.error();
    // A null toolVersion reads as an empty object: the strings come out empty and the schemas
    // unset.
    const JSONValue& tv = *version ? **version : emptyObject();

    // Each pair joins a member key to the field it fills, so one loop decodes all three strings.
    for (auto [key, field] : {std::pair{"version", &out.Version},
                              std::pair{"status", &out.Status},
                              std::pair{"modelDescription", &out.ModelDescription}}) {
      auto text = stringField(tv, key);
      if (!text.ok()) return text.error();
      *field = std::move(*text);
    }
    for (auto [key, field] : {std::pair{"inputSchema", &out.InputSchema},
                              std::pair{"outputSchema", &out.OutputSchema},
                              std::pair{"metadata", &out.Metadata}}) {
      auto value = jsonField(tv, key);
      if (!value.ok()) return value.error();
      *field = std::move(*value);
    }

    auto tool = objectField(tv, "tool", "fetcher.tool");
    if (!tool.ok()) return tool.error();
    std::string tool_name;
    std::string workspace_name;
    if (*tool) {
      auto text = stringField(**tool, "name");
      if (!text.ok()) return text.error();
      tool_name = std::move(*text);
      auto workspace = objectField(**tool, "workspace", "fetcher.workspace");
      if (!workspace.ok()) return workspace.error();
      if (*workspace) {
        auto ws = stringField(**workspace, "name");
        if (!ws.ok()) return ws.error();
        workspace_name = std::move(*ws);
      }
    }
    // Missing parts stay empty, so a link with no tool gives "@/".
    out.Ref = "@" + workspace_name + "/" + tool_name;
    return out;
  }

  // The decision spec is read from the raw answer because its reader keeps
  // the questions, and their criteria literals, exactly as written.
  Result<std::optional<generator::DecisionSpec>> decodeSpec(const JSONValue& version) {
    // Returns before touching the raw body when there is no spec.
    if (member(version, "decisionSpec").is_null()) return std::optional<generator::DecisionSpec>();
    std::string raw = answer_.body;
    // Descends the raw text one member at a time, following the path
    // data.prompt.version.decisionSpec. Each step keeps the last of repeated keys, as the parsed
    // tree does.
    for (std::string_view key : {"data", "prompt", "version", "decisionSpec"}) {
      auto next = rawMember(raw, key);
      if (!next.ok()) return next.error();
      raw = std::move(*next);
    }
    generator::DecisionSpec spec;
    CUECARD_TRY(spec.UnmarshalJSON(raw));
    return std::optional<generator::DecisionSpec>(std::move(spec));
  }

  // References into the caller's answer and strings; the decoder must not outlive them.
  const Answer& answer_;
  std::string_view name_;
  std::string_view constraint_;
};

Result<generator::PromptData> client::FetchPromptVersion(std::string_view name, std::string_view constraint,
                                                         std::string_view status) {
  // Every failure except a missing version reads "fetching prompt version: CAUSE".
  auto fail = [](const Error& cause) { return cause.Wrap("fetching prompt version"); };
  // Status is sent exactly as the caller passed it.
  JSONValue variables = {
      {"constraint", std::string(constraint)},
      {"promptName", std::string(name)},
      {"status", std::string(status)},
  };
  auto answer = post(kFetchPromptVersionQuery, variables);
  if (!answer.ok()) return fail(answer.error());
  if (!answer->errors.empty()) return fail(masked(friendlyError(answer->errors)));
  auto data = versionDecoder(*answer, name, constraint).decode();
  // A NoPublishedVersion error is returned unwrapped, so its text has no "fetching prompt version"
  // prefix.
  if (!data.ok() && data.error().Kind() != ErrorKind::kNoPublishedVersion) return fail(data.error());
  return data;
}

}  // namespace

// The client keeps `transport` and `trace` by reference.
std::unique_ptr<Client> NewClient(std::string endpoint, std::string api_key, std::string workspace,
                                  bool verbose, base::Transport& transport, std::ostream& trace) {
  return std::make_unique<client>(std::move(endpoint), std::move(api_key), std::move(workspace), verbose,
                                  transport, trace);
}

// {"a","b"} gives text "prompts not found: a, b" and detail "a, b".
Error ValidationError(const std::vector<std::string>& missing_prompts) {
  std::string names = base::Join(missing_prompts, ", ");
  return Error(ErrorKind::kValidation, "prompts not found: " + names, names);
}

// Name and constraint are both quoted with base::Quote; the detail is the bare prompt name.
Error NoPublishedVersionError(std::string_view prompt_name, std::string_view constraint) {
  return Error(ErrorKind::kNoPublishedVersion,
               "no version of " + base::Quote(prompt_name) + " matches constraint " + base::Quote(constraint),
               std::string(prompt_name));
}

}  // namespace cuecard::fetcher
