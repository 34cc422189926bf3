"""Project keys that are not identifiers, and registry text built to break out
of string literals, docstrings and format strings: every such text must come
back from the module exactly as it went in."""

import json
import os
import re
import typing
import unittest

import pygen_support

gen = pygen_support.load("names")

with open(os.path.join(os.path.dirname(__file__), "fixtures", "names.json"), encoding="utf-8") as fixture:
    ENTRIES = json.load(fixture)["entries"]
HOSTILE = ENTRIES[0]["key"]
BASE = ENTRIES[0]["record"]
ASK, TWO_LINES, FOOTER = (f["Name"] for f in BASE["Files"])
TOOL = BASE["tools"][0]


def unindented(text):
    return re.sub(r"\n[ \t]+", "\n", text)


class Names(unittest.TestCase):
    def test_every_key_is_a_prompt_name(self):
        self.assertEqual(list(typing.get_args(gen.PromptName)), sorted(entry["key"] for entry in ENTRIES))

    def test_plain_keys_render(self):
        for entry in ENTRIES[1:]:
            with self.subTest(key=entry["key"]):
                content = entry["record"]["Files"][0]["Content"]
                self.assertEqual(gen.get_prompt(entry["key"]).render("main", {}), {"prompt": content})

    def test_hostile_texts_render_literally(self):
        prompt, _ = pygen_support.warned(lambda: gen.get_prompt(HOSTILE))
        template = BASE["Files"][0]["Content"]
        want = template.replace("{{> " + FOOTER + "}}", BASE["Files"][2]["Content"]).replace("{{who}}", "you")
        self.assertEqual(prompt.render(ASK, {"who": "you"}), {"prompt": want})
        self.assertEqual(prompt.render(TWO_LINES), {"prompt": "second"})

    def test_unknown_entrypoint_names_the_prompt_literally(self):
        prompt, _ = pygen_support.warned(lambda: gen.get_prompt(HOSTILE))
        with self.assertRaises(KeyError) as raised:
            prompt.render(FOOTER, {})
        self.assertEqual(raised.exception.args, (f'[cuecard] Unknown entrypoint "{FOOTER}" for prompt "{HOSTILE}"',))

    def test_metadata_keys_and_values(self):
        prompt, _ = pygen_support.warned(lambda: gen.get_prompt(HOSTILE))
        for key, value in BASE["Metadata"].items():
            with self.subTest(key=key):
                self.assertEqual(prompt.metadata[key], value)

    def test_docstrings_hold_the_registry_texts(self):
        docs = [unindented(doc) for doc in pygen_support.class_docs(gen)]
        for text in (BASE["Description"], f"Implement this to bind {TOOL['Ref']}@{TOOL['Version']}."):
            with self.subTest(text=text):
                self.assertTrue(any(unindented(text) in doc for doc in docs), docs)

    def test_enum_values_with_quotes_and_line_breaks(self):
        prompt, _ = pygen_support.warned(lambda: gen.get_prompt(HOSTILE))
        for mood in BASE["OutputSchema"]["properties"]["mood"]["enum"]:
            with self.subTest(mood=mood):
                result = prompt.parse_output(json.dumps({"mood": mood}))
                self.assertIs(result["success"], True, result)
                self.assertEqual(result["data"].mood, mood)
        self.assertEqual(prompt.parse_output('{"mood": "say hi"}')["code"], "schema-validation")

    def test_tool_with_hostile_texts(self):
        prompt, caught = pygen_support.warned(lambda: gen.get_prompt(HOSTILE))
        self.assertEqual(
            [str(w.message) for w in caught],
            [f'[cuecard] Warning: prompt "{HOSTILE}" pins draft tool version(s): {TOOL["Alias"]}'],
        )
        returns = json.dumps(TOOL["OutputSchema"], separators=(",", ":"), sort_keys=True)
        self.assertEqual(
            prompt.tool_defs(),
            [
                {
                    "description": TOOL["ModelDescription"] + "\n\nReturns JSON matching: " + returns,
                    "input_schema": TOOL["InputSchema"],
                    "name": TOOL["Alias"],
                }
            ],
        )
        received = []
        result = prompt.dispatch_tool(
            TOOL["Alias"], {"arg": "a"}, {TOOL["Alias"]: lambda arg: received.append(arg.arg) or {'out "put"': "x"}}
        )
        self.assertEqual(result, {"content": json.dumps({'out "put"': "x"}), "success": True})
        self.assertEqual(received, ["a"])


if __name__ == "__main__":
    unittest.main()
