/*
 * Puts the registry's HTTP endpoints on an httplib server. POST /graphql authenticates the key,
 * builds a RequestContext and runs the schema. The device-login endpoints and the /device approval
 * pages drive the store's device grant, and the approval forms are guarded by HMAC tokens under a
 * random secret made in the constructor. Every handler that touches the store holds mutex_, the
 * same mutex the eval worker is given, so the store is never used from two threads at once. Error
 * paths answer JSON, except the /device pages, which answer HTML.
 */
#include "registry/server/server.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <chrono>

#include "base/json.h"
#include "base/text.h"
#include "registry/server/schema.h"

namespace cuecard::registry::server {

using base::JSONValue;

namespace {

// GraphQL-style error body {"errors":[{"message", "extensions":{"code"}}]}; value() assumes
// encoding an object built here cannot fail.
std::string errorBody(const std::string& message, const std::string& code) {
  JSONValue body = {{"errors", JSONValue::array({{{"message", message}, {"extensions", {{"code", code}}}}})}};
  return base::EncodeJSON(body).value();
}

std::string hex(const unsigned char* bytes, size_t size) {
  return base::HexLower(std::string_view(reinterpret_cast<const char*>(bytes), size));
}

// Escapes all five characters that matter in HTML text and quoted attribute values, so the same
// output is usable in both places.
std::string htmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// The title is escaped but the body is inserted as given, so callers must escape any request data
// inside the body themselves.
std::string page(std::string_view title, const std::string& body) {
  return "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>" + htmlEscape(title) +
         "</title></head>\n<body>\n<h1>" + htmlEscape(title) + "</h1>\n" + body + "</body></html>\n";
}

// Status 400 with the OAuth error and error_description fields; it is used for the pending and
// slow_down answers of a poll too, not only for failures.
void oauthError(httplib::Response& res, const std::string& error, const std::string& description) {
  res.status = 400;
  res.set_content(base::EncodeJSON(JSONValue{{"error", error}, {"error_description", description}}).value(),
                  "application/json");
}

// The JSON object body of a device-flow request, or nullopt after answering 400.
std::optional<JSONValue> jsonBody(const httplib::Request& req, httplib::Response& res) {
  // Any body that is not valid JSON or not an object, including an empty one, is answered here, so
  // handlers only see objects.
  auto body = base::ParseJSON(req.body);
  if (!body.ok() || !body->is_object()) {
    oauthError(res, "invalid_request", "the body must be a JSON object");
    return std::nullopt;
  }
  return std::move(*body);
}

// A missing or non-string member reads as "", e.g. a device-code request without deviceLabel.
std::string member(const JSONValue& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Server::Server(store::Store& store, ServerOptions options)
    : store_(store), options_(std::move(options)), schema_(BuildSchema()), http_(std::make_unique<httplib::Server>()) {
  // 32 random bytes made per process: forms signed before a restart stop validating afterwards.
  // Construction fails outright if no random data is available.
  unsigned char secret[32];
  if (RAND_bytes(secret, sizeof secret) != 1) throw std::runtime_error("no random data for the form secret");
  secret_.assign(reinterpret_cast<const char*>(secret), sizeof secret);
  // Injected hooks win; otherwise the registry's own dataset cases and schema check are used.
  evals_.dataset_cases = options_.dataset_cases ? options_.dataset_cases : RegistryDatasetCases(store_);
  evals_.schema_check = options_.schema_check ? options_.schema_check : RegistrySchemaCheck();
  // The worker shares mutex_, so its store work takes turns with request handlers.
  worker_ = std::make_unique<EvalWorker>(
      store_, mutex_, evals_, EvalWorker::Options{options_.eval_case_delay_ms, options_.before_eval_case});
  // The lambda captures this, so it must not be called after the Server is gone.
  evals_.wake_worker = [this] { worker_->Wake(); };
  // Larger bodies fail with 413, which the error handler below turns into JSON.
  http_->set_payload_max_length(kMaxBody);
  routeDevice();
  routeDatasets();
  // The Host header is passed on so that signed download addresses point at the address the client
  // used.
  http_->Post("/graphql", [this](const httplib::Request& req, httplib::Response& res) {
    auto answer = handle(req.get_header_value("Authorization"), req.get_header_value("X-Workspace"), req.body,
                         req.get_header_value("Host"));
    res.status = answer.status;
    res.set_content(answer.body, "application/json");
  });
  // Other methods on the endpoint are refused; other paths fall through to 404.
  auto refuse = [](const httplib::Request&, httplib::Response& res) {
    res.status = 405;
    res.set_header("Allow", "POST");
    res.set_content(errorBody("method not allowed", "METHOD_NOT_ALLOWED"), "application/json");
  };
  http_->Get("/graphql", refuse);
  http_->Put("/graphql", refuse);
  http_->Delete("/graphql", refuse);
  http_->Patch("/graphql", refuse);
  // Every other failure (404, 413, a bad request line) still answers JSON.
  http_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // A body a route already set, such as an oauthError answer or a /device HTML page, is kept.
    // Otherwise 404 and 413 get their own message and any other status "bad request"; a 413
    // becomes code HTTP_413.
    if (!res.body.empty()) return;
    std::string message = res.status == 404   ? "not found"
                          : res.status == 413 ? "request body too large"
                                              : "bad request";
    res.set_content(errorBody(message, "HTTP_" + std::to_string(res.status)), "application/json");
  });
  // The exception is dropped: the client sees only a generic 500, never its text.
  http_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content(errorBody("internal error", "INTERNAL_SERVER_ERROR"), "application/json");
  });
}

Server::~Server() = default;

std::int64_t Server::now() const {
  // The injected clock lets tests move time across device-code expiry and download lifetimes.
  if (options_.clock) return options_.clock();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string Server::formToken(const std::string& user_code, const std::string& nonce) const {
  // The nonce is hex, so it contains no dot and the first dot in a token always separates the
  // nonce from the digest. SHA-256 gives 32 bytes, so a token is 32 nonce hex characters, a dot
  // and 64 hex characters.
  std::string message = nonce + "." + user_code;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &size);
  return nonce + "." + hex(digest, size);
}

std::string Server::newFormToken(const std::string& user_code) const {
  unsigned char nonce[16];
  // On a random failure the token is empty; the page still embeds it, and validFormToken rejects
  // it because it has no dot.
  if (RAND_bytes(nonce, sizeof nonce) != 1) return {};
  return formToken(user_code, hex(nonce, sizeof nonce));
}

bool Server::validFormToken(const std::string& user_code, const std::string& token) const {
  auto dot = token.find('.');
  // An empty nonce (leading dot) is refused.
  if (dot == std::string::npos || dot == 0) return false;
  std::string want = formToken(user_code, token.substr(0, dot));
  // The length check comes first because CRYPTO_memcmp compares a fixed count of bytes; the
  // compare takes the same time wherever the bytes differ.
  return want.size() == token.size() && CRYPTO_memcmp(want.data(), token.data(), want.size()) == 0;
}

void Server::routeDevice() {
  http_->Post("/oauth/device/code", [this](const httplib::Request& req, httplib::Response& res) {
    auto body = jsonBody(req, res);
    if (!body) return;
    // The lock is taken only after the body parsed, so malformed requests never wait on the store.
    std::lock_guard lock(mutex_);
    auto grant = store_.StartDeviceLogin(member(*body, "deviceLabel"), options_.device_interval,
                                         options_.device_lifetime, now());
    if (!grant.ok()) {
      res.status = 500;
      res.set_content(errorBody("internal error", "INTERNAL_SERVER_ERROR"), "application/json");
      return;
    }
    JSONValue answer = {{"deviceCode", grant->device_code},
                        {"userCode", grant->user_code},
                        {"verificationUri", "http://" + req.get_header_value("Host") + "/device"},
                        {"interval", options_.device_interval},
                        {"expiresIn", options_.device_lifetime}};
    res.set_content(base::EncodeJSON(answer).value(), "application/json");
  });

  http_->Post("/oauth/device/token", [this](const httplib::Request& req, httplib::Response& res) {
    auto body = jsonBody(req, res);
    if (!body) return;
    std::lock_guard lock(mutex_);
    auto poll = store_.PollDeviceLogin(member(*body, "deviceCode"), now());
    if (!poll.ok()) {
      res.status = 500;
      res.set_content(errorBody("internal error", "INTERNAL_SERVER_ERROR"), "application/json");
      return;
    }
    using State = store::DevicePoll::State;
    // Each non-issued state maps to an OAuth error code; unknown and already used codes both
    // answer invalid_grant, differing only in the description.
    switch (poll->state) {
      case State::kPending: return oauthError(res, "authorization_pending", "the user has not approved the code yet");
      case State::kSlowDown: return oauthError(res, "slow_down", "polled sooner than the interval");
      case State::kDenied: return oauthError(res, "access_denied", "the user denied the sign-in");
      case State::kExpired: return oauthError(res, "expired_token", "the device code has expired");
      case State::kUnknown: return oauthError(res, "invalid_grant", "unknown device code");
      case State::kUsed: return oauthError(res, "invalid_grant", "the device code was already used");
      case State::kIssued: break;
    }
    // Only the kIssued state reaches this point and hands out the API key.
    JSONValue answer = {{"apiKey", poll->api_key}, {"userId", poll->key.user.id}, {"keyId", poll->key.id}};
    res.set_content(base::EncodeJSON(answer).value(), "application/json");
  });

  http_->Get("/device", [this](const httplib::Request& req, httplib::Response& res) {
    std::string code = req.get_param_value("code");
    // Without a code the page shows an entry form that submits back here by GET.
    if (code.empty()) {
      res.set_content(page("Sign in to cuecard",
                           "<form method=\"get\" action=\"/device\">\n<label>Code <input name=\"code\"></label>\n"
                           "<button type=\"submit\">Continue</button>\n</form>\n"),
                      "text/html; charset=utf-8");
      return;
    }
    std::lock_guard lock(mutex_);
    auto login = store_.FindDeviceLogin(code);
    // Store failures, unknown codes, non-pending logins and expired ones all show the same 404
    // page; expiry is checked against now() here, since a login can still read pending after
    // expires_at.
    if (!login.ok() || !*login || (*login)->state != "pending" || now() >= (*login)->expires_at) {
      res.status = 404;
      res.set_content(page("Unknown code", "<p>The code " + htmlEscape(code) +
                                               " is unknown, expired or already used.</p>\n"),
                      "text/html; charset=utf-8");
      return;
    }
    // The form carries the stored user_code rather than the typed one, and the token is signed
    // over that stored code.
    const std::string& user_code = (*login)->user_code;
    std::string body = "<p>A device asks to sign in to cuecard with the code <strong>" + htmlEscape(user_code) +
                       "</strong>";
    if (!(*login)->label.empty()) body += " (" + htmlEscape((*login)->label) + ")";
    body += ".</p>\n<form method=\"post\" action=\"/device\">\n<input type=\"hidden\" name=\"code\" value=\"" +
            htmlEscape(user_code) + "\">\n<input type=\"hidden\" name=\"token\" value=\"" + newFormToken(user_code) +
            "\">\n<label>Your email <input type=\"email\" name=\"email\"></label>\n"
            "<button type=\"submit\" name=\"action\" value=\"approve\">Approve</button>\n"
            "<button type=\"submit\" name=\"action\" value=\"deny\">Deny</button>\n</form>\n";
    res.set_content(page("Sign in to cuecard", body), "text/html; charset=utf-8");
  });

  http_->Post("/device", [this](const httplib::Request& req, httplib::Response& res) {
    auto refuse = [&](int status, const std::string& title, const std::string& text) {
      res.status = status;
      res.set_content(page(title, "<p>" + htmlEscape(text) + "</p>\n"), "text/html; charset=utf-8");
    };
    // A browser names the page a form was posted from; a form of another
    // site must not approve a sign-in on the user's behalf.
    std::string origin = req.get_header_value("Origin");
    if ((!origin.empty() && origin != "http://" + req.get_header_value("Host")) ||
        req.get_header_value("Sec-Fetch-Site") == "cross-site") {
      return refuse(403, "Refused", "This form was posted from another site.");
    }
    std::string code = req.get_param_value("code");
    std::string action = req.get_param_value("action");
    std::string token = req.get_param_value("token");
    std::string upper = code;
    // The token only verifies when the upper-cased posted code equals the stored user_code the
    // page signed, and the store decision uses the same upper-cased code.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The token is checked before the action and before the lock, so a forged form never reaches
    // the store.
    if (code.empty() || !validFormToken(upper, token)) {
      return refuse(403, "Refused", "This form is not valid; open the sign-in link again.");
    }
    if (action != "approve" && action != "deny") return refuse(400, "Refused", "Choose Approve or Deny.");
    std::lock_guard lock(mutex_);
    // The store resolves the email to a user; its error message is shown escaped on the refusal
    // page.
    auto st = store_.DecideDeviceLogin(upper, action == "approve", req.get_param_value("email"), now());
    if (!st.ok()) return refuse(400, "Not signed in", st.error().Text());
    if (action == "deny") {
      res.set_content(page("Sign-in denied", "<p>The device was not signed in.</p>\n"), "text/html; charset=utf-8");
      return;
    }
    res.set_content(page("Signed in", "<p>You can return to your terminal.</p>\n"), "text/html; charset=utf-8");
  });
}

base::Result<int> Server::Bind(const std::string& host, int port) {
  // Port 0 lets httplib pick a free port and return it; an explicit port is returned unchanged on
  // success, and -1 signals failure. Both failures end in the same error.
  int bound = port == 0 ? http_->bind_to_any_port(host) : (http_->bind_to_port(host, port) ? port : -1);
  if (bound <= 0) return base::Error("cannot listen on " + host + ":" + std::to_string(port));
  return bound;
}

// Bind must have succeeded first; listen_after_bind serves on that socket.
bool Server::Run() { return http_->listen_after_bind(); }

void Server::Stop() { http_->stop(); }

bool Server::IsRunning() const { return http_->is_running(); }

// The Bearer prefix is optional, so a bare key works too. An empty key gives an anonymous viewer
// that is not a member. Workspace keys are tried before user keys; a workspace key makes its
// holder a member only of its own workspace and sets no user or role. Revoked keys get 401, and
// store failures get 500.
Server::Authentication Server::authenticate(std::string_view authorization, std::string_view workspace) {
  Authentication out;
  Viewer& viewer = out.viewer;
  viewer.workspace = std::string(workspace);
  auto refuse = [&](int status, const std::string& message, const std::string& code) {
    out.refusal = graphql::HttpResponse{status, errorBody(message, code)};
    return out;
  };
  constexpr std::string_view kBearer = "Bearer ";
  std::string_view key = authorization;
  if (key.starts_with(kBearer)) key.remove_prefix(kBearer.size());
  if (key.empty()) return out;
  auto found = store_.LookupAPIKey(std::string(key));
  if (!found.ok()) return refuse(500, "internal error", "INTERNAL_SERVER_ERROR");
  if (*found && (*found)->revoked) return refuse(401, "invalid API key", "UNAUTHENTICATED");
  if (*found) {
    viewer.member = (*found)->workspace == viewer.workspace;
    return out;
  }
  auto user = store_.LookupUserAPIKey(std::string(key));
  if (!user.ok()) return refuse(500, "internal error", "INTERNAL_SERVER_ERROR");
  if (!*user || (*user)->revoked) return refuse(401, "invalid API key", "UNAUTHENTICATED");
  viewer.user = **user;
  // Without X-Workspace no role is looked up and a user key stays a non-member; a user with no
  // membership also gets an empty role and member false.
  if (!viewer.workspace.empty()) {
    auto role = store_.MemberRole(viewer.workspace, (*user)->user.id);
    if (!role.ok()) return refuse(500, "internal error", "INTERNAL_SERVER_ERROR");
    viewer.role = role->value_or("");
    viewer.member = !viewer.role.empty();
  }
  return out;
}

base::Result<std::string> Server::downloadSecret() {
  // Only a successful read is cached; after a store failure the next request tries again.
  if (!download_secret_.empty()) return download_secret_;
  auto secret = store_.DownloadSecret();
  if (!secret.ok()) return secret.error();
  download_secret_ = std::move(*secret);
  return download_secret_;
}

base::Result<DownloadLinks> Server::downloadLinks(std::string_view host) {
  auto secret = downloadSecret();
  if (!secret.ok()) return secret.error();
  // Expiry is absolute: the current time plus download_lifetime, recomputed for every request.
  return DownloadLinks{"http://" + std::string(host), std::move(*secret), now() + options_.download_lifetime};
}

graphql::HttpResponse Server::handle(std::string_view authorization, std::string_view workspace,
                                     std::string_view body, std::string_view host) {
  // The lock covers authentication and the whole GraphQL execution, so resolvers never run
  // alongside the eval worker or another request. Refusals return before any query runs.
  std::lock_guard lock(mutex_);
  auto auth = authenticate(authorization, workspace);
  if (auth.refusal) return *auth.refusal;
  auto links = downloadLinks(host);
  if (!links.ok()) return {500, errorBody("internal error", "INTERNAL_SERVER_ERROR")};
  // The context lives on this stack frame only for ExecuteHttp; resolvers must not keep references
  // to it past the call.
  RequestContext context(store_, std::move(auth.viewer), std::move(*links), &evals_);
  return graphql::ExecuteHttp(schema_, body, &context);
}

}  // namespace cuecard::registry::server
