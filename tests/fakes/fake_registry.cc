/*
 * Serves a fake GraphQL registry for tests on a loopback port, using an httplib server on a
 * background thread whose one route, POST /graphql, records each request. It then either plays the
 * next queued failure or answers by matching the document text against the few shapes it knows.
 * Tests seed workspaces, keys, prompts, versions and collections through the Add methods and read
 * back the recorded requests. All that state sits behind one mutex shared by the test thread and
 * the server thread. Prompts are found through the X-Workspace header, and private ones also need
 * a Bearer key registered for that workspace; unmatched documents get a 400.
 */
#include "fakes/fake_registry.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string_view>

#include <httplib.h>

#include "base/semver.h"
#include "base/text.h"

namespace cuecard::fakes {

using base::JSONValue;

namespace {

// The documents the fetcher sends, kept here on their own so that a change
// on the client side shows up as an unknown document.
constexpr std::string_view kFetchPromptVersionQuery =
    "query ($constraint:String!$promptName:ID!$status:PromptVersionStatus){prompt(promptName: $promptName)"
    "{description,kind,version(constraint: $constraint, status: $status){version,status,metadata,outputSchema,"
    "modelConfig{provider,model,parameters},files{name,content,isEntrypoint,format,inputSchema,"
    "optionInputSchema,schemaWarnings},tools{alias,toolVersion{version,status,modelDescription,inputSchema,"
    "outputSchema,metadata,tool{name,workspace{name}}}},decisionSpec}}}";
// Like the fetch document, this is compared as exact text, so any change in spacing makes it
// unknown.
constexpr std::string_view kListCollectionQuery = "query ($name:ID!){promptCollection(name: $name){prompts{name}}}";
// Validation documents are recognised only by this prefix and the suffix below; the text between
// them goes to parseValidateFields.
constexpr std::string_view kValidatePrefix = "query ValidatePrompts { ";
constexpr std::string_view kValidateSuffix = " }";

// The path is added only when one is given, so a pathless error carries just its message.
JSONValue graphQLError(const std::string& message, JSONValue path = nullptr) {
  JSONValue error = {{"message", message}};
  if (!path.is_null()) error["path"] = std::move(path);
  return error;
}

// Returns an empty string when the variables are not an object, or when the key is missing or not
// a string.
std::string stringVariable(const JSONValue& variables, const char* name) {
  if (!variables.is_object()) return {};
  auto it = variables.find(name);
  if (it == variables.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// One aliased field of a validation document.
struct ValidateField {
  std::string alias;
  std::string name;
};

// Reads "ALIAS: prompt(promptName: \"NAME\") { name }" fields separated by
// single spaces; false when the text has another shape.
bool parseValidateFields(std::string_view text, std::vector<ValidateField>& fields) {
  // Each field must read exactly ALIAS, then kOpen, then the name, then kClose, with no other
  // whitespace.
  constexpr std::string_view kOpen = ": prompt(promptName: \"";
  constexpr std::string_view kClose = "\") { name }";
  while (true) {
    ValidateField field;
    std::size_t pos = 0;
    while (pos < text.size() && (std::isalnum(static_cast<unsigned char>(text[pos])) || text[pos] == '_')) ++pos;
    field.alias = std::string(text.substr(0, pos));
    if (field.alias.empty() || text.substr(pos, kOpen.size()) != kOpen) return false;
    pos += kOpen.size();
    // The name runs to the next unescaped quote, and a backslash copies the character after it
    // literally: a\"b gives a"b. A backslash at the very end fails the parse.
    for (; pos < text.size() && text[pos] != '"'; ++pos) {
      if (text[pos] == '\\' && ++pos == text.size()) return false;
      field.name.push_back(text[pos]);
    }
    // If the text ran out before a closing quote, this comparison fails too.
    if (text.substr(pos, kClose.size()) != kClose) return false;
    fields.push_back(std::move(field));
    text.remove_prefix(pos + kClose.size());
    if (text.empty()) return true;
    // Fields must be separated by exactly one space, and anything else after a field rejects the
    // whole document.
    if (text.front() != ' ') return false;
    text.remove_prefix(1);
  }
}

// Emits all seven file fields the fetch document selects, under the same names.
JSONValue fileJSON(const FakeFile& file) {
  return {{"name", file.name},
          {"content", file.content},
          {"isEntrypoint", file.is_entrypoint},
          {"format", file.format},
          {"inputSchema", file.input_schema},
          {"optionInputSchema", file.option_input_schema},
          {"schemaWarnings", file.schema_warnings}};
}

// Nests the tool and its workspace name the way the fetch document's tools selection does.
JSONValue toolJSON(const FakeToolPin& pin) {
  JSONValue tool = {{"name", pin.tool}, {"workspace", {{"name", pin.workspace}}}};
  JSONValue version = {{"version", pin.version},
                       {"status", pin.status},
                       {"modelDescription", pin.model_description},
                       {"inputSchema", pin.input_schema},
                       {"outputSchema", pin.output_schema},
                       {"metadata", pin.metadata},
                       {"tool", std::move(tool)}};
  return {{"alias", pin.alias}, {"toolVersion", std::move(version)}};
}

// Builds a version in the fetch document's shape. modelConfig stays null unless the stored config
// is an object, and a key missing inside it becomes null rather than being left out. decision_spec
// is passed through base::RawJSON instead of being parsed here.
JSONValue versionJSON(const FakeVersion& version) {
  JSONValue out = {{"version", version.version},
                   {"status", version.status},
                   {"metadata", version.metadata},
                   {"outputSchema", version.output_schema}};
  // Set first so that the key is present, as null, even when there is no model config.
  out["modelConfig"] = nullptr;
  if (version.model_config.is_object()) {
    auto field = [&](const char* key) {
      auto it = version.model_config.find(key);
      return it == version.model_config.end() ? JSONValue() : *it;
    };
    out["modelConfig"] = {{"provider", field("provider")}, {"model", field("model")}, {"parameters", field("parameters")}};
  }
  out["files"] = JSONValue::array();
  for (const auto& file : version.files) out["files"].push_back(fileJSON(file));
  out["tools"] = JSONValue::array();
  for (const auto& tool : version.tools) out["tools"].push_back(toolJSON(tool));
  out["decisionSpec"] = base::RawJSON(version.decision_spec);
  return out;
}

// Shuts the server's side of the connection to `remote_port` down, so that
// the client sees it close without an answer. The descriptor itself stays
// with the server, which closes it when its write fails.
void dropConnection(int local_port, int remote_port) {
  // Walks this process's open descriptors; if the directory cannot be opened, nothing is dropped.
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    int fd = std::atoi(entry->d_name);
    // Skips stdin, stdout and stderr, the directory's own descriptor, and any name atoi turns into
    // 0 or less, such as "." and "..".
    if (fd <= 2 || fd == dirfd(dir)) continue;
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t size = sizeof local;
    // getsockname fails on non-sockets and the family test skips non-IPv4 sockets, leaving only
    // candidate TCP connections.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 || local.sin_family != AF_INET) continue;
    size = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) continue;
    // The connection is the one whose local port is the server's and whose peer port is the
    // request's client port; at most one is shut down.
    if (ntohs(local.sin_port) == local_port && ntohs(peer.sin_port) == remote_port) {
      shutdown(fd, SHUT_RDWR);
      break;
    }
  }
  closedir(dir);
}

}  // namespace

// The port is bound before the thread starts so that port_ is known at once, and the constructor
// spins until the server is running so that Endpoint can be used straight away.
FakeRegistry::FakeRegistry() : server_(std::make_unique<httplib::Server>()) {
  // One connection serves a whole test, however many requests it makes.
  server_->set_keep_alive_max_count(100000);
  server_->Post("/graphql", [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
  port_ = server_->bind_to_any_port("127.0.0.1");
  // bind_to_any_port signals failure with a port of 0 or less.
  if (port_ <= 0) throw std::runtime_error("fake registry: cannot listen on 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::yield();
}

// stop() must come before join(), because listen_after_bind blocks until the server stops.
FakeRegistry::~FakeRegistry() {
  server_->stop();
  thread_.join();
}

std::string FakeRegistry::Endpoint() const { return "http://127.0.0.1:" + std::to_string(port_) + "/graphql"; }

// The workspace is created on first use, and the keys go into a set, so duplicates collapse.
void FakeRegistry::AddWorkspace(const std::string& workspace, std::vector<std::string> api_keys) {
  std::lock_guard lock(mutex_);
  auto& keys = workspaces_[workspace].api_keys;
  keys.insert(api_keys.begin(), api_keys.end());
}

void FakeRegistry::AddPrompt(const std::string& workspace, FakePrompt prompt) {
  std::lock_guard lock(mutex_);
  // The name is copied before the prompt is moved, and a prompt with the same name is replaced.
  std::string name = prompt.name;
  workspaces_[workspace].prompts[name] = std::move(prompt);
}

void FakeRegistry::AddVersion(const std::string& workspace, const std::string& prompt, FakeVersion version) {
  std::lock_guard lock(mutex_);
  // at() throws std::out_of_range unless the workspace and prompt were added first; AddPrompt
  // alone creates both.
  workspaces_.at(workspace).prompts.at(prompt).versions.push_back(std::move(version));
}

void FakeRegistry::AddCollection(const std::string& workspace, const std::string& collection,
                                 std::vector<std::string> members) {
  std::lock_guard lock(mutex_);
  // Replaces any earlier member list for the same collection.
  workspaces_[workspace].collections[collection] = std::move(members);
}

void FakeRegistry::FailNext(int count, FakeFailure failure) {
  std::lock_guard lock(mutex_);
  // Queues count copies; each following request consumes one, oldest first, before any document is
  // answered.
  for (int i = 0; i < count; ++i) failures_.push_back(failure);
}

std::vector<RecordedRequest> FakeRegistry::Requests() const {
  std::lock_guard lock(mutex_);
  // Returns a copy so the caller can inspect it while the server keeps appending.
  return requests_;
}

std::size_t FakeRegistry::Connections() const {
  std::lock_guard lock(mutex_);
  std::set<int> ports;
  // Counts the distinct client ports among the recorded requests since the last clear.
  for (const auto& request : requests_) ports.insert(request.remote_port);
  return ports.size();
}

void FakeRegistry::ClearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

namespace {

RecordedRequest record(const httplib::Request& req) {
  // Fields are filled positionally; query stays empty and variables null when the body is not a
  // JSON object.
  RecordedRequest request{req.method, req.path, {}, req.body, {}, nullptr, req.remote_port};
  for (const auto& [name, value] : req.headers) {
    // httplib adds these itself; they were not on the wire.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
    request.headers.push_back({name, value});
  }
  auto body = base::ParseJSON(req.body);
  if (!body.ok() || !body->is_object()) return request;
  if (auto it = body->find("query"); it != body->end() && it->is_string()) request.query = it->get<std::string>();
  // variables is kept whatever its JSON type, null included.
  if (auto it = body->find("variables"); it != body->end()) request.variables = *it;
  return request;
}

void fail(const FakeFailure& failure, int local_port, const httplib::Request& req, httplib::Response& res) {
  // kStatus sets the status with a plain-text body. kMalformedBody keeps the default status with
  // truncated JSON, or the given body. kGraphQLError answers with data null. kCloseConnection
  // sends nothing the client can read.
  switch (failure.kind) {
    case FakeFailure::Kind::kStatus:
      res.status = failure.status;
      res.set_content(failure.body, "text/plain");
      return;
    case FakeFailure::Kind::kMalformedBody:
      res.set_content(failure.body.empty() ? "{\"data\": oops" : failure.body, "application/json");
      return;
    case FakeFailure::Kind::kGraphQLError: {
      JSONValue out = {{"data", nullptr}, {"errors", JSONValue::array({graphQLError(failure.message)})}};
      res.set_content(base::EncodeJSON(out).value(), "application/json");
      return;
    }
    case FakeFailure::Kind::kCloseConnection:
      dropConnection(local_port, req.remote_port);
      return;
  }
}

}  // namespace

void FakeRegistry::handle(const httplib::Request& req, httplib::Response& res) {
  // Parsing happens outside the lock; recording and choosing between a failure and an answer
  // happen under it, so the recorded order matches the order in which failures are consumed.
  RecordedRequest request = record(req);
  std::optional<FakeFailure> failure;
  JSONValue out;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (!failures_.empty()) {
      failure = failures_.front();
      // A request that is failed is still recorded.
      failures_.erase(failures_.begin());
    } else {
      out = answer(request);
    }
  }
  if (failure) {
    fail(*failure, port_, req, res);
    return;
  }
  // A null answer means no document shape matched.
  if (out.is_null()) {
    res.status = 400;
    res.set_content(R"({"errors":[{"message":"unknown document"}]})", "application/json");
    return;
  }
  res.set_content(base::EncodeJSON(out).value(), "application/json");
}

// Runs with the mutex held. The fetch and collection documents must match exactly, validation
// documents match by prefix and suffix, and anything else yields null.
JSONValue FakeRegistry::answer(const RecordedRequest& request) const {
  if (request.query == kFetchPromptVersionQuery) return fetchPromptVersion(request);
  if (request.query == kListCollectionQuery) return listCollection(request);
  if (request.query.starts_with(kValidatePrefix) && request.query.ends_with(kValidateSuffix)) {
    return validatePrompts(request);
  }
  return nullptr;
}

// The workspace comes from the X-Workspace header. Public prompts are visible to anyone, while
// private ones need an Authorization value of "Bearer " followed by a key registered for that
// workspace. The pointer refers into workspaces_.
const FakePrompt* FakeRegistry::visiblePrompt(const RecordedRequest& request, const std::string& name) const {
  auto workspace = workspaces_.find(std::string(base::HeaderValue(request.headers, "X-Workspace")));
  if (workspace == workspaces_.end()) return nullptr;
  auto prompt = workspace->second.prompts.find(name);
  if (prompt == workspace->second.prompts.end()) return nullptr;
  if (prompt->second.is_public) return &prompt->second;
  std::string_view authorization = base::HeaderValue(request.headers, "Authorization");
  constexpr std::string_view kBearer = "Bearer ";
  if (!authorization.starts_with(kBearer)) return nullptr;
  authorization.remove_prefix(kBearer.size());
  return workspace->second.api_keys.contains(std::string(authorization)) ? &prompt->second : nullptr;
}

JSONValue FakeRegistry::validatePrompts(const RecordedRequest& request) const {
  std::string_view inner = request.query;
  inner.remove_prefix(kValidatePrefix.size());
  inner.remove_suffix(kValidateSuffix.size());
  std::vector<ValidateField> fields;
  // A middle that does not parse yields null, which handle turns into the 400 unknown-document
  // answer.
  if (!parseValidateFields(inner, fields)) return nullptr;

  JSONValue data = JSONValue::object();
  JSONValue errors = JSONValue::array();
  for (const auto& field : fields) {
    if (visiblePrompt(request, field.name)) {
      data[field.alias] = {{"name", field.name}};
      continue;
    }
    data[field.alias] = nullptr;
    // Each missing prompt gets a null entry under its alias and an error whose path is that alias,
    // so one document can mix found and missing prompts.
    errors.push_back(graphQLError("prompt " + base::Quote(field.name) + " not found", JSONValue::array({field.alias})));
  }
  JSONValue out = {{"data", std::move(data)}};
  // The errors key appears only when at least one prompt was missing.
  if (!errors.empty()) out["errors"] = std::move(errors);
  return out;
}

JSONValue FakeRegistry::fetchPromptVersion(const RecordedRequest& request) const {
  std::string name = stringVariable(request.variables, "promptName");
  std::string constraint = stringVariable(request.variables, "constraint");
  std::string status = stringVariable(request.variables, "status");
  const FakePrompt* prompt = visiblePrompt(request, name);
  if (!prompt) {
    // A prompt that is not visible is reported the same way as a missing one: prompt null, with an
    // error at path ["prompt"].
    return {{"data", {{"prompt", nullptr}}},
            {"errors", JSONValue::array({graphQLError("prompt " + base::Quote(name) + " not found", JSONValue::array({"prompt"}))})}};
  }

  const FakeVersion* picked = nullptr;
  // A DRAFT status ignores the constraint, and the last DRAFT version in insertion order wins.
  if (status == "DRAFT") {
    for (const auto& version : prompt->versions) {
      if (version.status == "DRAFT") picked = &version;
    }
  } else {
    auto parsed = base::ParseConstraint(constraint);
    if (!parsed.ok()) {
      // An unparsable constraint gives prompt null with an error at path ["prompt","version"].
      return {{"data", {{"prompt", nullptr}}},
              {"errors", JSONValue::array({graphQLError(
                             "invalid constraint " + base::Quote(constraint) + ": " + parsed.error().Text(),
                             JSONValue::array({"prompt", "version"}))})}};
    }
    std::vector<base::Version> published;
    std::vector<const FakeVersion*> sources;
    // Only PUBLISHED versions whose text parses as a strict semver are candidates; others are
    // skipped without an error.
    for (const auto& version : prompt->versions) {
      if (version.status != "PUBLISHED") continue;
      auto semver = base::ParseStrict(version.version);
      if (!semver.ok()) continue;
      published.push_back(*semver);
      sources.push_back(&version);
    }
    // Both vectors were filled in lockstep, so best's index in published selects its source. If
    // nothing satisfies the constraint, version is null with no error.
    if (const base::Version* best = parsed->Highest(published)) picked = sources[best - published.data()];
  }

  JSONValue prompt_json = {{"description", prompt->description}, {"kind", prompt->kind}};
  prompt_json["version"] = picked ? versionJSON(*picked) : JSONValue();
  return {{"data", {{"prompt", std::move(prompt_json)}}}};
}

JSONValue FakeRegistry::listCollection(const RecordedRequest& request) const {
  std::string name = stringVariable(request.variables, "name");
  // An unknown workspace or collection leaves promptCollection null with no error; members are
  // listed in stored order.
  JSONValue collection = nullptr;
  auto workspace = workspaces_.find(std::string(base::HeaderValue(request.headers, "X-Workspace")));
  if (workspace != workspaces_.end()) {
    if (auto it = workspace->second.collections.find(name); it != workspace->second.collections.end()) {
      collection = {{"prompts", JSONValue::array()}};
      for (const auto& member : it->second) collection["prompts"].push_back({{"name", member}});
    }
  }
  return {{"data", {{"promptCollection", std::move(collection)}}}};
}

}  // namespace cuecard::fakes
