#include "registry/server/server.h"

#include <httplib.h>

#include "base/json.h"
#include "registry/server/schema.h"

namespace cuecard::registry::server {

using base::JSONValue;

namespace {

std::string errorBody(const std::string& message, const std::string& code) {
  JSONValue body = {{"errors", JSONValue::array({{{"message", message}, {"extensions", {{"code", code}}}}})}};
  return base::EncodeJSON(body).value();
}

}  // namespace

Server::Server(store::Store& store) : store_(store), schema_(BuildSchema()), http_(std::make_unique<httplib::Server>()) {
  http_->set_payload_max_length(kMaxBody);
  http_->Post("/graphql", [this](const httplib::Request& req, httplib::Response& res) {
    auto answer = handle(req.get_header_value("Authorization"), req.get_header_value("X-Workspace"), req.body);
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
    if (!res.body.empty()) return;
    std::string message = res.status == 404   ? "not found"
                          : res.status == 413 ? "request body too large"
                                              : "bad request";
    res.set_content(errorBody(message, "HTTP_" + std::to_string(res.status)), "application/json");
  });
  http_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content(errorBody("internal error", "INTERNAL_SERVER_ERROR"), "application/json");
  });
}

Server::~Server() = default;

base::Result<int> Server::Bind(const std::string& host, int port) {
  int bound = port == 0 ? http_->bind_to_any_port(host) : (http_->bind_to_port(host, port) ? port : -1);
  if (bound <= 0) return base::Error("cannot listen on " + host + ":" + std::to_string(port));
  return bound;
}

bool Server::Run() { return http_->listen_after_bind(); }

void Server::Stop() { http_->stop(); }

bool Server::IsRunning() const { return http_->is_running(); }

graphql::HttpResponse Server::handle(std::string_view authorization, std::string_view workspace,
                                     std::string_view body) {
  std::lock_guard lock(mutex_);
  Viewer viewer{std::string(workspace), false};
  constexpr std::string_view kBearer = "Bearer ";
  std::string_view key = authorization;
  if (key.starts_with(kBearer)) key.remove_prefix(kBearer.size());
  if (!key.empty()) {
    auto found = store_.LookupAPIKey(std::string(key));
    if (!found.ok()) return {500, errorBody("internal error", "INTERNAL_SERVER_ERROR")};
    if (!*found || (*found)->revoked) return {401, errorBody("invalid API key", "UNAUTHENTICATED")};
    viewer.member = (*found)->workspace == viewer.workspace;
  }
  RequestContext context(store_, std::move(viewer));
  return graphql::ExecuteHttp(schema_, body, &context);
}

}  // namespace cuecard::registry::server
