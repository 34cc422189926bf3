// Rendering a prompt template: `prompt render` and the decision-question
// renderer parse a template and render it against the caller's variables.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "base/json.h"
#include "render/mustache.h"

namespace {

using cuecard::base::JSONValue;
using cuecard::render::ParseTemplate;
using cuecard::render::Render;
using cuecard::render::RenderOptions;
using cuecard::render::RenderText;

// About 1 KB of prompt text with 20 variables, a section over the items
// list and a partial that renders each item.
std::string promptTemplate() {
  // The template covers plain and dotted variables, a comment, a section and an inverted section
  // on the same list, a partial and a triple-brace variable. Policy lines are then appended until
  // the text reaches 1000 characters.
  std::string t =
      "You are {{assistant_name}}, a support agent for {{company}} ({{company_url}}).\n"
      "{{! The greeting depends on the customer's plan. }}\n"
      "Customer: {{customer.name}} <{{customer.email}}>, plan {{customer.plan}}, since {{customer.since}}.\n"
      "{{#customer.vip}}\nTreat this customer as a priority: reply within {{sla_hours}} "
      "hours.\n{{/customer.vip}}\n"
      "Ticket {{ticket.id}} opened {{ticket.opened}} in {{ticket.channel}}: \"{{ticket.subject}}\"\n"
      "Language: {{language}}; tone: {{tone}}; maximum length: {{max_words}} words.\n"
      "Order history:\n"
      "{{#orders}}\n  {{>order}}\n{{/orders}}\n"
      "{{^orders}}\nNo orders yet.\n{{/orders}}\n"
      "Escalate to {{escalation.team}} ({{escalation.contact}}) when {{escalation.rule}}.\n"
      "Never promise {{forbidden}}. Sign as {{{signature}}}.\n";
  while (t.size() < 1000) t += "Keep answers short, factual and polite; quote the policy when in doubt.\n";
  return t;
}

// The transparent std::less<> comparator lets the renderer look up a partial by a string view
// without building a string. The order partial renders once for each list item and has its own
// refunded section.
const std::map<std::string, std::string, std::less<>> kPartials = {
    {"order",
     "#{{id}} {{date}}: {{item}} x{{qty}} at {{price}} ({{status}}){{#refunded}}, refunded{{/refunded}}\n"},
};

// The values hold &, <, >, quotes and a URL query, so escaping has work to do. The signature value
// has markup and is the one value used with triple braces.
JSONValue promptView() {
  JSONValue v = {
      {"assistant_name", "Ada"},
      {"company", "Acme & Sons"},
      {"company_url", "https://acme.example/support?lang=en&x=<1>"},
      {"customer",
       {{"name", "Grace Hopper"},
        {"email", "grace@example.com"},
        {"plan", "pro"},
        {"since", 2019},
        {"vip", true}}},
      {"sla_hours", 4},
      {"ticket",
       {{"id", "T-1042"},
        {"opened", "2024-05-01"},
        {"channel", "email"},
        {"subject", "Refund \"late\" order"}}},
      {"language", "en"},
      {"tone", "warm"},
      {"max_words", 180},
      {"escalation",
       {{"team", "billing"}, {"contact", "billing@acme.example"}, {"rule", "a refund exceeds $500"}}},
      {"forbidden", "delivery dates"},
      {"signature", "<b>Ada</b>"},
  };
  JSONValue orders = JSONValue::array();
  // Each of the 100 orders runs the partial once. i % 10 == 0 marks 10 orders as refunded, and i %
  // 3 == 0 marks 34 as shipped.
  for (int i = 0; i < 100; ++i) {
    orders.push_back({{"id", 5000 + i},
                      {"date", "2024-04-" + std::to_string(1 + i % 28)},
                      {"item", "Widget <model " + std::to_string(i % 7) + ">"},
                      {"qty", 1 + i % 4},
                      {"price", 9.99 + i},
                      {"status", i % 3 == 0 ? "shipped" : "delivered"},
                      {"refunded", i % 10 == 0}});
  }
  v["orders"] = orders;
  return v;
}

// Parse and render together, as a one-off render does.
void BM_ParseAndRender(benchmark::State& state) {
  // The text, view and options are built once, so each pass times only the parse and the render.
  const std::string text = promptTemplate();
  const JSONValue view = promptView();
  RenderOptions options;
  // The options hold only a pointer to the partials map, so kPartials must outlive every render.
  options.partials = &kPartials;
  for (auto _ : state) {
    auto out = RenderText(text, view, options);
    if (!out.ok()) state.SkipWithError(out.error().Text().c_str());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_ParseAndRender);

// Rendering an already parsed template (the partial is still parsed per call).
void BM_Render(benchmark::State& state) {
  // A template that fails to parse ends the benchmark before any timing starts.
  auto tmpl = ParseTemplate(promptTemplate());
  if (!tmpl.ok()) {
    state.SkipWithError(tmpl.error().Text().c_str());
    return;
  }
  const JSONValue view = promptView();
  RenderOptions options;
  options.partials = &kPartials;
  for (auto _ : state) {
    // The parsed template is reused on every pass; only the render runs each time.
    auto out = Render(*tmpl, view, options);
    if (!out.ok()) state.SkipWithError(out.error().Text().c_str());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Render);

}  // namespace

BENCHMARK_MAIN();
