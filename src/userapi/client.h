#pragma once

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/http.h"
#include "base/json.h"
#include "base/result.h"

namespace cuecard::userapi {

/// The text of the error a rejected bearer token gives.
inline constexpr std::string_view kBearerRejectedText = "bearer token rejected";
/// The text of the error an operation gives for a version without eval.
inline constexpr std::string_view kNoEvalText = "no eval configured for this version";

/// The registry answered 401, 403 or 404: kind kBearerRejected, text
/// "bearer token rejected".
base::Error ErrBearerRejected();
/// Whether the chain of `err` holds a rejected bearer token.
bool IsBearerRejected(const base::Error& err);

/// The registry holds no eval for the version: "no eval configured for this
/// version", recognisable through any wrapping with IsNoEval.
base::Error ErrNoEval();
/// Whether the chain of `err` holds ErrNoEval.
bool IsNoEval(const base::Error& err);

/// The first error of a GraphQL answer.
struct GraphQLError {
  std::string Message;
  std::string Code;  ///< the `code` of the error's extensions; empty when none

  /// "graphql error: " followed by Message; the code is not part of it.
  std::string Error() const;
  /// An error value of kind kGraphQL with that text and Code as detail.
  base::Error ToError() const;
};

/// The GraphQL error in the chain of `err`, outermost first; nullopt when
/// there is none.
std::optional<GraphQLError> AsGraphQLError(const base::Error& err);

/// "graphql response missing \"FIELD\" field" (the name quoted as %q).
base::Error errMissingData(std::string_view field);

/// One GraphQL call.
struct Request {
  std::string Query{};  ///< sent verbatim
  /// An object of variables; left out of the body when null or empty. Its
  /// members are sent with keys sorted at every depth (raw JSON values as
  /// they are).
  base::JSONValue Variables = base::JSONValue::object();
  /// The X-Workspace header; empty for account-level calls, which send none.
  std::string Workspace{};
  /// How long the exchange may take; zero: no limit.
  std::chrono::milliseconds Timeout{0};
};

/// Reads the raw JSON text of an answer's `data` member into a record.
using DataDecoder = std::function<base::Status(std::string_view raw_data)>;

/// The authenticated client of the registry's authoring API. Immutable after
/// New; copies share the transport.
class Client {
 public:
  /// The API base, every trailing '/' removed.
  const std::string& Base() const { return base_; }
  /// The user API key sent as bearer token.
  const std::string& APIKey() const { return api_key_; }
  /// The transport every request of this client goes through (the verbose
  /// trace included when it is on).
  base::Transport& HTTP() const { return *transport_; }

  /// Sends one document to BASE/graphql and unwraps the answer. On success
  /// `decode`, when given, has been called with the raw text of `data`
  /// (unless `data` was absent); a JSON null is passed on as "null".
  /// Errors: "marshaling graphql request: %w", "graphql request: %w" (no
  /// answer), ErrBearerRejected (401, 403, 404), "graphql request returned
  /// %d: %s" (any other status but 200, with the body as received),
  /// "parsing graphql response: %w", the first GraphQL error of the answer
  /// (GraphQLError::ToError, data ignored), "decoding graphql data: %w".
  [[nodiscard]] base::Status Do(const Request& request, const DataDecoder& decode = nullptr) const;

  /// Sends `body` as `content_type` to BASE followed by `path` with the
  /// headers of the GraphQL requests (bearer token, X-Client, X-Workspace
  /// when `workspace` is not empty) and returns the answer whatever its
  /// status. A transport failure is returned as it is.
  [[nodiscard]] base::Result<base::HttpResponse> PostRaw(std::string_view path, std::string_view content_type,
                                                         std::string body, std::string_view workspace) const;

 private:
  friend Client New(std::string_view api_base, std::string api_key, bool verbose, std::ostream& trace,
                    base::Transport& transport);
  Client(std::string base, std::string api_key, std::shared_ptr<base::Transport> owned,
         base::Transport* transport)
      : base_(std::move(base)),
        api_key_(std::move(api_key)),
        owned_(std::move(owned)),
        transport_(transport) {}

  std::string base_;
  std::string api_key_;
  std::shared_ptr<base::Transport> owned_;  // the verbose wrapper, when on
  base::Transport* transport_;
};

/// A client for `api_base` (trailing '/' removed) sending `api_key` as bearer
/// token over `transport`; with `verbose` every exchange is traced to `trace`
/// by base::VerboseTransport. Never fails. `transport` and `trace` must
/// outlive the client.
Client New(std::string_view api_base, std::string api_key, bool verbose, std::ostream& trace = std::cerr,
           base::Transport& transport = base::DefaultTransport());

}  // namespace cuecard::userapi
