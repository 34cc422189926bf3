/*
 * Builds GraphQL POST requests to the registry's /graphql endpoint, sends them through the
 * client's transport, and turns the HTTP status and JSON envelope of the answer into either a call
 * of the caller's data decoder or an error value. decodeEnvelope keeps the raw text of `data` and
 * decodes `errors` into GraphQLError records, of which Do reports only the first. The error
 * helpers build and recognise the sentinel errors: a rejected bearer by its kind, no-eval by kind,
 * detail mark and text along the wrapping chain, and GraphQL errors by kind, with the code carried
 * as detail. New can wrap the transport in a verbose tracer, which the client then holds through a
 * shared pointer.
 */
#include "userapi/client.h"

#include <utility>

#include "base/text.h"
#include "base/url.h"
#include "userapi/decode.h"

namespace cuecard::userapi {

using base::Error;
using base::ErrorKind;
using base::Status;

namespace {

// The no-eval error has no kind of its own; this detail marks it so that a
// wrapped copy is told apart from an unrelated error of the same text.
constexpr std::string_view kNoEvalMark = "userapi.ErrNoEval";

std::string trimTrailingSlashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

// The members of the answer's envelope the client reads.
struct envelope {
  // A JSON null is kept as the four-character text "null", so empty here means only that the
  // member was absent; Do skips the decoder on exactly that case.
  std::string data;  // raw text; empty when absent
  std::vector<GraphQLError> errors;
};

// Fills Message from `message` and Code from `extensions.code`; unlisted members such as `path`
// are passed over, and an element without extensions leaves Code empty.
Status decodeError(std::string_view raw, GraphQLError& out) {
  decode::Field extensions{
      "extensions", [&out](std::string_view value) {
        return decode::Record(
            value, "userapi.graphqlErrorExtensions",
            {{"code", [&out](std::string_view code) { return decode::String(code, out.Code); }}});
      }};
  return decode::Record(
      raw, "userapi.graphqlError",
      {{"message", [&out](std::string_view value) { return decode::String(value, out.Message); }},
       std::move(extensions)});
}

// CheckJSON runs first, so a body that is empty or not JSON fails with a syntax error; an array
// body passes it and then fails in Record under the name userapi.graphqlEnvelope.
base::Result<envelope> decodeEnvelope(std::string_view body) {
  CUECARD_TRY(base::CheckJSON(body));
  envelope out;
  std::string_view raw = base::TrimSpace(body);
  decode::Field data{"data", [&out](std::string_view value) {
                       out.data = std::string(value);
                       return Status();
                     }};
  decode::Field errors{"errors", [&out](std::string_view value) -> Status {
                         auto elements = decode::Elements(value, "userapi.graphqlError");
                         if (!elements.ok()) return elements.error();
                         // A null `errors` member ends below with the list empty, and an empty
                         // array gives the same, so Do treats both as success.
                         out.errors.clear();
                         if (!*elements) return {};
                         for (std::string_view element : **elements) {
                           GraphQLError error;
                           // One malformed element fails the whole envelope, so Do reports a parse
                           // error rather than any of the GraphQL errors.
                           CUECARD_TRY(decodeError(element, error));
                           out.errors.push_back(std::move(error));
                         }
                         return {};
                       }};
  CUECARD_TRY(decode::Record(raw, "userapi.graphqlEnvelope", {std::move(data), std::move(errors)}));
  return out;
}

}  // namespace

Error ErrBearerRejected() {
  return Error(ErrorKind::kBearerRejected, std::string(kBearerRejectedText));
}

bool IsBearerRejected(const Error& err) {
  return err.Is(ErrorKind::kBearerRejected);
}

Error ErrNoEval() {
  // The generic kind cannot identify this error alone; the detail mark does, so a plain Error
  // built from the same text is not recognised by IsNoEval.
  return Error(ErrorKind::kGeneric, std::string(kNoEvalText), std::string(kNoEvalMark));
}

bool IsNoEval(const Error& err) {
  // Follows Cause from `err` outward to inward, so any depth of Wrap still matches; kind, detail
  // and text must all agree on one link.
  for (std::optional<Error> e = err; e; e = e->Cause()) {
    if (e->Kind() == ErrorKind::kGeneric && e->Detail() == kNoEvalMark && e->Text() == kNoEvalText)
      return true;
  }
  return false;
}

std::string GraphQLError::Error() const {
  return "graphql error: " + Message;
}

base::Error GraphQLError::ToError() const {
  // Code travels as the detail, so AsGraphQLError can recover it after any wrapping.
  return base::Error(ErrorKind::kGraphQL, Error(), Code);
}

std::optional<GraphQLError> AsGraphQLError(const base::Error& err) {
  auto found = err.Find(ErrorKind::kGraphQL);
  if (!found) return std::nullopt;
  // The prefix that ToError added is removed, so the text "graphql error: first" gives Message
  // "first", and the detail becomes Code again.
  std::string_view text = found->Text();
  constexpr std::string_view kPrefix = "graphql error: ";
  // The prefix is stripped only when present, so a kGraphQL error whose text lacks it keeps its
  // text whole.
  if (text.substr(0, kPrefix.size()) == kPrefix) text.remove_prefix(kPrefix.size());
  return GraphQLError{std::string(text), found->Detail()};
}

Error errMissingData(std::string_view field) {
  return Error("graphql response missing " + base::Quote(field) + " field");
}

Status Client::Do(const Request& request, const DataDecoder& decode) const {
  base::JSONValue body = base::JSONValue::object();
  // Only `query` is always sent; a null Variables fails is_object and an empty object fails the
  // size check, so both leave `variables` out and the body becomes {"query":"q"}.
  body["query"] = request.Query;
  // The registry reads variables as a map; sorted keys keep the bodies of
  // equal requests byte-identical.
  if (request.Variables.is_object() && !request.Variables.empty()) {
    body["variables"] = base::SortedKeys(request.Variables);
  }
  auto encoded = base::EncodeJSON(body);
  if (!encoded.ok()) return encoded.error().Wrap("marshaling graphql request");

  std::string url = base_ + "/graphql";
  // The full URL is checked before headers are built, so a malformed base fails here with the
  // parser's error unwrapped, and the transport never sees a request.
  if (auto parsed = base::ParseURL(url); !parsed.ok()) return parsed.error();
  base::HttpRequest http{"POST", url, {}, std::move(*encoded)};
  http.timeout = request.Timeout;
  http.headers.push_back({"Content-Type", "application/json"});
  // The key is sent even when empty, which gives the header value "Bearer ".
  http.headers.push_back({"Authorization", "Bearer " + api_key_});
  http.headers.push_back({"X-Client", "cli"});
  if (!request.Workspace.empty()) http.headers.push_back({"X-Workspace", request.Workspace});

  auto response = transport_->RoundTrip(http);
  if (!response.ok()) return response.error().Wrap("graphql request");
  int status = response->status;
  // 401, 403 and 404 map to the bearer sentinel whatever the body holds, so a 404 never reaches
  // envelope parsing.
  if (status == 401 || status == 403 || status == 404) return ErrBearerRejected();
  // Every other status, 201 included, fails with the body as received.
  if (status != 200) {
    return Error("graphql request returned " + std::to_string(status) + ": " + response->body);
  }

  auto answer = decodeEnvelope(response->body);
  if (!answer.ok()) return answer.error().Wrap("parsing graphql response");
  // The first GraphQL error wins and `data` is ignored even when present, so the decoder is not
  // called.
  if (!answer->errors.empty()) return answer->errors.front().ToError();
  // A null decoder and an absent `data` both end in success with nothing decoded.
  if (decode && !answer->data.empty()) {
    if (auto decoded = decode(answer->data); !decoded.ok())
      return decoded.error().Wrap("decoding graphql data");
  }
  return {};
}

base::Result<base::HttpResponse> Client::PostRaw(std::string_view path, std::string_view content_type,
                                                 std::string body, std::string_view workspace) const {
  // Unlike Do, the path is appended without URL validation and the status is not read, so a 404
  // answer comes back as a successful Result.
  base::HttpRequest http{"POST", base_ + std::string(path), {}, std::move(body)};
  http.headers.push_back({"Content-Type", std::string(content_type)});
  http.headers.push_back({"Authorization", "Bearer " + api_key_});
  http.headers.push_back({"X-Client", "cli"});
  if (!workspace.empty()) http.headers.push_back({"X-Workspace", std::string(workspace)});
  return transport_->RoundTrip(http);
}

Client New(std::string_view api_base, std::string api_key, bool verbose, std::ostream& trace,
           base::Transport& transport) {
  // Without verbose, `owned` stays null and the client borrows `transport` directly; with verbose,
  // every copy of the client shares the wrapper, which in turn borrows `transport` and `trace`.
  std::shared_ptr<base::Transport> owned;
  base::Transport* used = &transport;
  if (verbose) {
    owned = std::make_shared<base::VerboseTransport>(transport, trace);
    used = owned.get();
  }
  return Client(trimTrailingSlashes(api_base), std::move(api_key), std::move(owned), used);
}

}  // namespace cuecard::userapi
