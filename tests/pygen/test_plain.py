"""A project without output schemas, tools, model configuration or drafts."""

import typing
import unittest

import pygen_support

# The module names only chevron as a peer dependency: it must load and work
# where pydantic is not installed.
gen = pygen_support.load("plain", without=("pydantic",))


class PlainModule(unittest.TestCase):
    def test_prompt_names_are_sorted(self):
        self.assertEqual(typing.get_args(gen.PromptName), ("@acme/greeting", "@acme/partials-only"))

    def test_render_fills_inputs_and_partials(self):
        prompt = gen.get_prompt("@acme/greeting")
        cases = [
            ("main", {"name": "Ada", "team": "core"}, "Hello Ada! Bye from core."),
            ("casual", {"name": "Bob"}, "Hey Bob."),
            ("casual", None, "Hey ."),
        ]
        for entrypoint, data, want in cases:
            with self.subTest(entrypoint=entrypoint, data=data):
                self.assertEqual(prompt.render(entrypoint, data), {"prompt": want})

    def test_unknown_entrypoint(self):
        cases = [("@acme/greeting", "sign-off"), ("@acme/greeting", "Main"), ("@acme/partials-only", "footer")]
        for name, entrypoint in cases:
            with self.subTest(name=name, entrypoint=entrypoint):
                with self.assertRaises(KeyError) as raised:
                    gen.get_prompt(name).render(entrypoint, {})
                self.assertEqual(
                    raised.exception.args, (f'[cuecard] Unknown entrypoint "{entrypoint}" for prompt "{name}"',)
                )

    def test_metadata_holds_the_version_alone(self):
        self.assertEqual(gen.get_prompt("@acme/greeting").metadata, {"version": "1.2.0"})
        self.assertEqual(gen.get_prompt("@acme/partials-only").metadata, {"version": "0.1.0"})

    def test_unknown_prompt(self):
        with self.assertRaises(KeyError):
            gen.get_prompt("@acme/nope")

    def test_published_prompts_do_not_warn(self):
        _, caught = pygen_support.warned(lambda: gen.get_prompt("@acme/greeting"))
        self.assertEqual(caught, [])

    def test_nothing_beyond_chevron_is_imported(self):
        for name in ("json", "re", "BaseModel", "ValidationError", "parse_output", "ToolExecutionError"):
            with self.subTest(name=name):
                self.assertNotIn(name, vars(gen))


if __name__ == "__main__":
    unittest.main()
