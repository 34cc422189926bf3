"""Tool definitions, dispatch and draft tool warnings."""

import json
import unittest

import pygen_support

gen = pygen_support.load("tools")


def compact(value):
    return json.dumps(value, separators=(",", ":"), sort_keys=True)


WEATHER_OUT = {"type": "object", "properties": {"forecast": {"type": "string"}}, "required": ["forecast"]}
PING_OUT = {"type": "object", "properties": {"pong": {"type": "boolean"}}}

ASSISTANT_DEFS = [
    {
        "description": "Runs a first pass.",
        "input_schema": {"type": "object", "properties": {"text": {"type": "string"}}, "required": ["text"]},
        "name": "1st-pass",
    },
    {
        "description": "Looks up the weather.\n\nReturns JSON matching: " + compact(WEATHER_OUT),
        "input_schema": {
            "type": "object",
            "properties": {"city": {"type": "string"}, "days": {"type": "integer"}},
            "required": ["city"],
        },
        "name": "get-weather",
    },
    {
        "description": "Checks that the service answers.\n\nReturns JSON matching: " + compact(PING_OUT),
        "input_schema": None,
        "name": "ping",
    },
    {
        "description": "Searches the documentation.",
        "input_schema": {"type": "object", "properties": {"query": {"type": "string"}}, "required": ["query"]},
        "name": "search_docs",
    },
]


class Recorder:
    """Tool implementations that note what they were called with."""

    def __init__(self):
        self.calls = []
        self.tools = {
            "1st-pass": self.record("1st-pass", lambda arg: "done"),
            "get-weather": self.record("get-weather", lambda arg: {"forecast": "sun in " + arg.city}),
            "ping": self.record("ping", lambda arg: {"pong": True}),
            "search_docs": self.record("search_docs", lambda arg: ["doc1"]),
            "lookup": self.record("lookup", lambda arg: ["found " + arg.query]),
        }

    def record(self, name, body):
        def call(arg):
            self.calls.append((name, arg))
            return body(arg)

        return call


def failure(code, error):
    return {"error": error, "code": code, "success": False}


def unknown(tool, prompt):
    return failure("unknown-tool", f'Unknown tool "{tool}" for prompt "{prompt}"')


# (prompt, tool, arguments, expected result, input class the implementation
# receives, or dict, or None when it is not called)
DISPATCH_CASES = [
    ("@acme/assistant", "get-weather", {"city": "Oslo"}, {"content": '{"forecast": "sun in Oslo"}', "success": True},
     "AcmeWeatherToolV1_0_0Input"),
    ("@acme/forecaster", "get-weather", {"city": "Oslo"}, {"content": '{"forecast": "sun in Oslo"}', "success": True},
     "AcmeWeatherToolV2_0_0Input"),
    ("@acme/assistant", "1st-pass", {"text": "t"}, {"content": '"done"', "success": True}, "AcmeFirstToolInput"),
    ("@acme/assistant", "ping", {"anything": 1}, {"content": '{"pong": true}', "success": True}, dict),
    ("@acme/assistant", "search_docs", {"query": "q"}, {"content": '["doc1"]', "success": True},
     "AcmeSearchToolV2_0_0_rc_1Input"),
    ("@acme/forecaster", "lookup", {"query": "q"}, {"content": '["found q"]', "success": True},
     "AcmeSearchToolDraftInput"),
    ("@acme/assistant", "get-weather", {"days": 2}, ("input-validation", "city"), None),
    ("@acme/assistant", "get-weather", "Oslo", ("input-validation", ""), None),
    ("@acme/assistant", "nope", {}, unknown("nope", "@acme/assistant"), None),
    ("@acme/assistant", "lookup", {"query": "q"}, unknown("lookup", "@acme/assistant"), None),
    ("@acme/quiet", "ping", {}, unknown("ping", "@acme/quiet"), None),
]


class Dispatch(unittest.TestCase):
    def check(self, prompt, tool, arguments, expected, receives):
        recorder = Recorder()
        result = prompt.dispatch_tool(tool, arguments, recorder.tools)
        if isinstance(expected, tuple):
            code, text = expected
            self.assertEqual(list(result), ["error", "code", "success"], result)
            self.assertEqual(result["code"], code, result)
            self.assertIn(text, result["error"])
            self.assertIs(result["success"], False)
        else:
            self.assertEqual(result, expected)
            self.assertEqual(list(result), list(expected))
        if receives is None:
            self.assertEqual(recorder.calls, [])
            return
        self.assertEqual([name for name, _ in recorder.calls], [tool])
        received = recorder.calls[0][1]
        self.assertIsInstance(received, receives if receives is dict else getattr(gen, receives))
        if receives is dict:
            self.assertEqual(received, arguments)

    def test_through_get_prompt(self):
        for name, tool, arguments, expected, receives in DISPATCH_CASES:
            with self.subTest(prompt=name, tool=tool, arguments=arguments):
                prompt, _ = pygen_support.warned(lambda: gen.get_prompt(name))
                self.check(prompt, tool, arguments, expected, receives)

    def test_through_the_typed_result_classes(self):
        classes = {"@acme/assistant": gen._AcmeAssistantResult, "@acme/forecaster": gen._AcmeForecasterResult}
        for name, tool, arguments, expected, receives in DISPATCH_CASES:
            if name not in classes:
                continue
            with self.subTest(prompt=name, tool=tool, arguments=arguments):
                prompt = classes[name](gen._templates[name], gen._partials.get(name, {}), gen._metadata[name])
                self.check(prompt, tool, arguments, expected, receives)

    def test_tools_that_are_not_a_dict_or_lack_the_tool(self):
        prompt = gen.get_prompt("@acme/assistant")
        for tools in (None, [], ["ping"], {"get-weather": lambda arg: {}}):
            with self.subTest(tools=tools):
                self.assertEqual(prompt.dispatch_tool("ping", {}, tools), unknown("ping", "@acme/assistant"))

    def test_tool_execution_error_is_reported(self):
        def failing(arg):
            raise gen.ToolExecutionError("backend down: " + arg.city)

        tools = {**Recorder().tools, "get-weather": failing}
        self.assertEqual(
            gen.get_prompt("@acme/assistant").dispatch_tool("get-weather", {"city": "Oslo"}, tools),
            failure("execution", "backend down: Oslo"),
        )

    def test_other_exceptions_propagate(self):
        fault = ValueError("a bug in the implementation")

        def broken(arg):
            raise fault

        tools = {**Recorder().tools, "ping": broken}
        with self.assertRaises(ValueError) as raised:
            gen.get_prompt("@acme/assistant").dispatch_tool("ping", {}, tools)
        self.assertIs(raised.exception, fault)


class Definitions(unittest.TestCase):
    def test_wire_definitions_sorted_by_name(self):
        self.assertEqual(gen.get_prompt("@acme/assistant").tool_defs(), ASSISTANT_DEFS)

    def test_tool_defs_returns_a_copy(self):
        prompt = gen.get_prompt("@acme/assistant")
        first = prompt.tool_defs()
        first.clear()
        self.assertEqual(prompt.tool_defs(), ASSISTANT_DEFS)
        self.assertEqual(gen.get_prompt("@acme/assistant").tool_defs(), ASSISTANT_DEFS)

    def test_prompt_without_tools(self):
        self.assertEqual(gen.get_prompt("@acme/quiet").tool_defs(), [])


class DraftWarnings(unittest.TestCase):
    def test_warnings_in_order_at_the_caller(self):
        cases = [
            ("@acme/assistant", ['[cuecard] Warning: prompt "@acme/assistant" pins draft tool version(s): search_docs']),
            (
                "@acme/forecaster",
                [
                    '[cuecard] Warning: prompt "@acme/forecaster" is a draft version',
                    '[cuecard] Warning: prompt "@acme/forecaster" pins draft tool version(s): lookup',
                ],
            ),
            ("@acme/quiet", []),
        ]
        for name, messages in cases:
            with self.subTest(prompt=name):
                _, caught = pygen_support.warned(lambda: gen.get_prompt(name))
                self.assertEqual([str(w.message) for w in caught], messages)
                self.assertEqual({w.filename for w in caught}, {__file__} if messages else set())


if __name__ == "__main__":
    unittest.main()
