/*
 * Unlike a fixture with a fixed SetUp, tests call Start with their own seed and options. Start
 * wires the server's clock to the atomic clock_, so a test can move time by storing into it while
 * the server thread reads it. Graphql builds the body and headers for one request, Post and Get
 * send raw requests, and answer keeps both the parsed JSON and the raw text. TearDown stops the
 * server, joins its thread, drops the server before the store, and deletes the directory.
 */
#pragma once

// A registry server on 127.0.0.1 over a fresh seeded store, for the server
// package's tests.

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "base/json.h"
#include "registry/seed/seed.h"
#include "registry/server/server.h"

namespace cuecard::registry::server {

class TestServer : public ::testing::Test {
 protected:
  /// Starts the server over a store seeded with `seed`; the server's clock
  /// reads `clock_`.
  void Start(const char* seed, ServerOptions options = {}) {
    char dir[] = "/tmp/registry_server_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    auto store = store::Store::Open(dir_ + "/registry.db");
    ASSERT_TRUE(store.ok()) << store.error().Text();
    store_ = std::move(*store);
    auto st = seed::Apply(*store_, seed, "seed.yaml");
    ASSERT_TRUE(st.ok()) << st.error().Text();
    // Set after the caller's options are copied in, so any clock passed in options is replaced by
    // the fixture's.
    options.clock = [this] { return clock_.load(); };
    server_ = std::make_unique<Server>(*store_, options);
    auto port = server_->Bind("127.0.0.1", 0);
    ASSERT_TRUE(port.ok());
    port_ = *port;
    thread_ = std::thread([this] { server_->Run(); });
    while (!server_->IsRunning()) std::this_thread::yield();
  }

  void TearDown() override {
    if (server_) server_->Stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
    store_.reset();
    // dir_ stays empty when Start was never called or failed before mkdtemp; a failed ASSERT only
    // returns from Start, so TearDown still runs.
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  struct Answer {
    int status = 0;
    base::JSONValue body;
    // The raw reply, needed because body is left null when the reply is not JSON.
    std::string text;
  };

  /// One GraphQL request.
  Answer Graphql(const std::string& query, const base::JSONValue& variables, const std::string& key,
                 const std::string& workspace = "acme") {
    httplib::Headers headers = {{"X-Client", "cli"}};
    if (!workspace.empty()) headers.emplace("X-Workspace", workspace);
    if (!key.empty()) headers.emplace("Authorization", "Bearer " + key);
    base::JSONValue body = {{"query", query}};
    // The variables member is left out entirely when variables is null.
    if (!variables.is_null()) body["variables"] = variables;
    return Post("/graphql", base::EncodeJSON(body).value(), headers, "application/json");
  }

  Answer Post(const std::string& path, const std::string& body, const httplib::Headers& headers = {},
              const std::string& type = "application/json") {
    httplib::Client client("127.0.0.1", port_);
    return answer(client.Post(path.c_str(), headers, body, type.c_str()));
  }

  Answer Get(const std::string& path) {
    httplib::Client client("127.0.0.1", port_);
    return answer(client.Get(path.c_str()));
  }

  std::string dir_;
  std::unique_ptr<store::Store> store_;
  std::unique_ptr<Server> server_;
  std::thread thread_;
  int port_ = 0;
  // Atomic because the test thread writes it while the server thread reads it through the clock
  // lambda.
  std::atomic<std::int64_t> clock_ = 1'000'000;

 private:
  static Answer answer(const httplib::Result& res) {
    if (!res) return {};
    auto json = base::ParseJSON(res->body);
    return {res->status, json.ok() ? *json : base::JSONValue(), res->body};
  }
};

}  // namespace cuecard::registry::server
