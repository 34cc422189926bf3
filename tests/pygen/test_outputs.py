"""Output parsing for output schemas of every shape the mappings know."""

import json
import unittest

import pygen_support

gen = pygen_support.load("outputs")


def decode_error(candidate):
    try:
        json.loads(candidate)
    except json.JSONDecodeError as error:
        return str(error)
    raise AssertionError(f"{candidate!r} is valid JSON")


ARTICLE_OK = '{"title": "Right", "tags": ["a"]}'

# (prompt, raw model output, expected): expected is a function checking the
# validated data, or the failure code with a function checking the error text.
PARSE_CASES = [
    (
        "@acme/article",
        'Here is code:\n```python\nprint({"title": "wrong"})\n```\nand the answer:\n```json\n' + ARTICLE_OK + "\n```\n",
        lambda t, data: (t.assertEqual(data.title, "Right"), t.assertEqual(data.tags, ["a"]), t.assertIsNone(data.rating)),
    ),
    (
        "@acme/article",
        '```yaml\ntitle: no\n```\n```JSON\n{"title": "Upper", "tags": []}\n```',
        lambda t, data: t.assertEqual(data.title, "Upper"),
    ),
    (
        "@acme/article",
        '```\n{"title": "First fence", "tags": []}\n```\n```text\nignored\n```',
        lambda t, data: t.assertEqual(data.title, "First fence"),
    ),
    (
        "@acme/article",
        'Sure! {"title": "a } b \\" { c", "tags": ["]"], "meta": {"source": {"url": "u"}, "words": 3}} '
        "Hope it helps {not json}",
        lambda t, data: (
            t.assertEqual(data.title, 'a } b " { c'),
            t.assertEqual(data.tags, ["]"]),
            t.assertEqual(data.meta.source.url, "u"),
            t.assertEqual(data.meta.words, 3),
        ),
    ),
    ("@acme/article", "```json\n{title: 'x'}\n```", ("fence-extraction", decode_error("{title: 'x'}"))),
    ("@acme/article", "  I cannot answer.\n", ("json-parse", decode_error("I cannot answer."))),
    ("@acme/article", 'Result: {"title": "x"', ("json-parse", decode_error('Result: {"title": "x"'))),
    ("@acme/article", '{"title": 5}', ("schema-validation", "tags")),
    ("@acme/article", '{"title": "t", "tags": [], "meta": {}}', ("schema-validation", "source")),
    (
        "@acme/listing",
        'Here: [{"id": 1, "name": "x"}, {"id": 2}] done',
        lambda t, data: (t.assertEqual([d.id for d in data], [1, 2]), t.assertIsNone(data[1].name)),
    ),
    # Whichever opener comes first starts the candidate.
    ("@acme/listing", 'see {x} and [{"id": 3}]', ("json-parse", decode_error("{x}"))),
    ("@acme/listing", '{"id": 1}', ("schema-validation", "")),
    (
        "@acme/choice",
        '{"kind": "cat", "lives": 9}',
        lambda t, data: (t.assertEqual(data.kind, "cat"), t.assertEqual(data.lives, 9)),
    ),
    ("@acme/choice", '{"kind": "dog", "good": true}', lambda t, data: t.assertIs(data.good, True)),
    ("@acme/choice", "null", lambda t, data: t.assertIsNone(data)),
    ("@acme/choice", '{"kind": "cow"}', ("schema-validation", "")),
    ("@acme/verdict", '```json\n"it\'s \\"complicated\\""\n```', lambda t, data: t.assertEqual(data, 'it\'s "complicated"')),
    ("@acme/verdict", '"yes"', lambda t, data: t.assertEqual(data, "yes")),
    ("@acme/verdict", '"maybe"', ("schema-validation", "")),
    (
        "@acme/score",
        '{"score": 2, "weight": 2.5, "flag": false}',
        lambda t, data: (t.assertEqual(data.score, 2), t.assertEqual(data.weight, 2.5), t.assertIs(data.flag, False)),
    ),
    ("@acme/score", '{"score": 3}', ("schema-validation", "score")),
    (
        "@acme/headers",
        '{"first-name": "Ada", "class": "x"}',
        lambda t, data: t.assertEqual(data, {"first-name": "Ada", "class": "x"}),
    ),
    ("@acme/loose", '{"anything": [1]}', lambda t, data: t.assertEqual(data, {"anything": [1]})),
    ("@acme/loose", "[1]", ("schema-validation", "")),
]


class ParseOutput(unittest.TestCase):
    def check(self, result, expected):
        if callable(expected):
            self.assertEqual(list(result), ["data", "success"], result)
            self.assertIs(result["success"], True)
            expected(self, result["data"])
            return
        code, text = expected
        self.assertEqual(list(result), ["error", "code", "success"], result)
        self.assertEqual(result["code"], code, result)
        self.assertIs(result["success"], False)
        if code == "schema-validation":
            self.assertIn(text, result["error"])
        else:
            self.assertEqual(result["error"], text)

    def test_through_get_prompt(self):
        for name, raw, expected in PARSE_CASES:
            with self.subTest(name=name, raw=raw):
                self.check(gen.get_prompt(name).parse_output(raw), expected)

    def test_through_the_typed_result_classes(self):
        # get_prompt hands out one dynamic class; the typed per-prompt
        # classes carry their own parse_output, which must behave the same.
        for name, raw, expected in PARSE_CASES:
            with self.subTest(name=name, raw=raw):
                pascal = "".join(part[:1].upper() + part[1:] for part in name.lstrip("@").split("/"))
                result_class = getattr(gen, f"_{pascal}Result")
                prompt = result_class(gen._templates[name], gen._partials.get(name, {}), gen._metadata[name])
                self.check(prompt.parse_output(raw), expected)

    def test_prompt_without_output_schema(self):
        self.assertEqual(
            gen.get_prompt("@acme/freeform").parse_output('{"a": 1}'),
            {"error": 'No output schema for prompt "@acme/freeform"', "code": "schema-validation", "success": False},
        )


class Render(unittest.TestCase):
    def test_output_schema_directive_is_replaced_by_the_indented_schema(self):
        prompt = gen.get_prompt("@acme/article")
        schema = json.dumps(prompt.metadata["outputSchema"], indent=2, sort_keys=True)
        self.assertEqual(
            prompt.render("main", {"topic": "owls"}),
            {"prompt": "Write an article.\nAnswer with JSON:\n" + schema + "\nTopic: owls"},
        )

    def test_input_keys_that_are_not_identifiers(self):
        self.assertEqual(
            gen.get_prompt("@acme/headers").render("main", {"first-name": "Ada", "class": "wizard"}),
            {"prompt": "Ada of class wizard"},
        )

    def test_metadata_carries_the_output_schema(self):
        self.assertEqual(
            gen.get_prompt("@acme/loose").metadata, {"outputSchema": {"type": "object"}, "version": "1.0.0"}
        )
        self.assertEqual(gen.get_prompt("@acme/freeform").metadata, {"version": "1.0.0"})


if __name__ == "__main__":
    unittest.main()
