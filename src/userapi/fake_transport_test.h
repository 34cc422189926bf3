#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "base/http.h"

namespace cuecard::userapi::testing {

/// Answers requests from a script and keeps what was sent; with nothing
/// scripted it fails the way a refused connection does.
class ScriptedTransport final : public base::Transport {
 public:
  base::Result<base::HttpResponse> RoundTrip(const base::HttpRequest& request) override {
    requests.push_back(request);
    if (answers.empty()) return base::Error("Post \"" + request.url + "\": connection refused");
    auto answer = std::move(answers.front());
    answers.pop_front();
    return answer;
  }

  void Answer(int status, std::string body) { answers.push_back(base::HttpResponse{status, {}, std::move(body)}); }
  void Answer(std::string body) { Answer(200, std::move(body)); }

  std::vector<base::HttpRequest> requests;
  std::deque<base::HttpResponse> answers;
};

/// The headers of a request, one "Name: value" line each, in order.
inline std::string HeaderLines(const base::HttpRequest& request) {
  std::string out;
  for (const auto& header : request.headers) out += header.name + ": " + header.value + "\n";
  return out;
}

}  // namespace cuecard::userapi::testing
