"""Decision prompts: rendering questions, batches and reading answers."""

import unittest

import pygen_support

gen = pygen_support.load("decisions")

TICKET = {"title": "Disk <full>"}


def triage():
    return gen.get_decision("@acme/triage")


class Questions(unittest.TestCase):
    def test_text_question_renders_inputs_partials_and_criteria(self):
        q = triage().question("urgent", {"ticket": TICKET, "note": "a & b"})
        self.assertEqual(
            q,
            {
                "type": "noul",
                # The trailing white space of the file never reaches the model;
                # the partial does.
                "instructions": "Is Disk &lt;full&gt; urgent? Answer briefly.",
                "criteria": {"true": "Yes <b>a &amp; b</b>", "false": None, "n": [1, "a &amp; b"]},
            },
        )

    def test_structured_question_keeps_whole_value_variables_as_values(self):
        inputs = {"ticket": TICKET, "levels": [1, 2], "n": 5, "key": "k"}
        q = triage().question("severity", inputs)
        self.assertEqual(q["type"], "score")
        self.assertEqual(q["criteria"], ["low", "high"])
        self.assertEqual(
            q["instructions"],
            {
                "ask": "Rate Disk &lt;full&gt; & <more>",
                "levels": [1, 2],
                "count": 5,
                "title": "Disk <full>",
                "none": None,
                "list": [5, 3, True],
                "{{key}}": "kept",
            },
        )

    def test_missing_required_inputs(self):
        cases = [
            ("nothing given", None, "ticket, note"),
            ("None counts as missing", {"ticket": TICKET, "note": None}, "note"),
            ("empty dict", {}, "ticket, note"),
        ]
        for name, inputs, missing in cases:
            with self.subTest(name):
                with self.assertRaises(ValueError) as caught:
                    triage().question("urgent", inputs)  # type: ignore[arg-type]
                self.assertEqual(str(caught.exception), '[cuecard] "urgent" is missing required input(s): ' + missing)

    def test_unknown_question(self):
        with self.assertRaises(KeyError) as caught:
            triage().question("nope")  # type: ignore[arg-type]
        self.assertEqual(caught.exception.args[0], '[cuecard] unknown question "nope"')

    def test_open_choice_adds_options_rendered_with_their_own_inputs(self):
        q = triage().question(
            "team", {"ticket": "T-1"}, options={"db": {"lead": "Ann", "size": 3}, "web": {"lead": "Bo"}}
        )
        self.assertEqual(list(q["criteria"]), ["billing", "infra", "db", "web"])
        self.assertEqual(q["criteria"]["billing"], "Billing for T-1")
        self.assertEqual(q["criteria"]["infra"], {"weight": 1.5})
        self.assertEqual(q["criteria"]["db"], {"text": "Team led by Ann", "size": "3", "fixed": 7})
        self.assertEqual(q["criteria"]["web"], {"text": "Team led by Bo", "size": "", "fixed": 7})

    def test_option_errors(self):
        long_key = "k" * 256
        cases = [
            ("blank key", "team", {" \t": {"lead": "x"}}, '[cuecard] "team": option keys must be non-blank and at most 255 characters'),
            ("long key", "team", {long_key: {"lead": "x"}}, '[cuecard] "team": option keys must be non-blank and at most 255 characters'),
            ("fixed key", "team", {"infra": {"lead": "x"}}, '[cuecard] "team": option "infra" is already one of the fixed options'),
            ("option inputs", "team", {"db": {"size": 1}}, '[cuecard] "team": option "db" is missing required input(s): lead'),
            ("no inputs", "team", {"db": None}, '[cuecard] "team": option "db" is missing required input(s): lead'),
            ("closed choice", "fixed", {"c": {}}, '[cuecard] "fixed" has a fixed set of options: add optionCriteria to let callers add options'),
            ("not a choice", "severity", {"c": {}}, '[cuecard] "severity" is a score question: it takes no options'),
        ]
        for name, question_id, options, message in cases:
            with self.subTest(name):
                with self.assertRaises(ValueError) as caught:
                    triage().question(question_id, {}, options=options)  # type: ignore
                self.assertEqual(str(caught.exception), message)
        # A key of exactly 255 characters is fine.
        q = triage().question("team", options={"k" * 255: {"lead": "x"}})
        self.assertIn("k" * 255, q["criteria"])

    def test_choice_needs_between_2_and_255_options(self):
        def added(n):
            return {f"o{i}": {"lead": "x"} for i in range(n)}

        self.assertEqual(len(triage().question("team", options=added(253))["criteria"]), 255)
        with self.assertRaises(ValueError) as caught:
            triage().question("team", options=added(254))
        self.assertEqual(str(caught.exception), '[cuecard] "team": a choice needs between 2 and 255 options (this one has 256)')
        with self.assertRaises(ValueError) as caught:
            triage().question("lonely")
        self.assertEqual(str(caught.exception), '[cuecard] "lonely": a choice needs between 2 and 255 options (this one has 1)')

    def test_metadata_and_question_ids(self):
        d = triage()
        self.assertEqual(d.metadata, {"version": "3.0.0", "modelConfig": {"model": "zet-1", "provider": "quillon"}})
        self.assertEqual(d.question_ids, ("urgent", "team", "severity", "fixed", "lonely"))
        self.assertIn("Routes tickets", type(d).__doc__ or "")


class Answers(unittest.TestCase):
    def test_parse_answer_validates_against_the_answer_type(self):
        d = triage()
        ok = d.parse_answer("urgent", {"verdict": True})
        self.assertTrue(ok.success)
        assert ok.data is not None
        self.assertEqual((ok.data.verdict, ok.data.why), (True, None))
        bad = d.parse_answer("severity", "high")
        self.assertFalse(bad.success)
        self.assertTrue((bad.error or "").startswith("[severity] 1 validation error"), bad.error)
        # Without an object answer schema any value is accepted.
        self.assertEqual(d.parse_answer("fixed", ["x"]).data, ["x"])
        with self.assertRaises(KeyError) as caught:
            d.parse_answer("nope", 1)  # type: ignore[arg-type]
        self.assertEqual(caught.exception.args[0], '[cuecard] unknown question "nope"')


class Batches(unittest.TestCase):
    def test_repeated_question_needs_distinct_keys(self):
        batch = triage().batch()
        batch.ask("severity", {"ticket": TICKET})
        with self.assertRaises(ValueError) as caught:
            batch.ask("severity", {"ticket": TICKET})
        self.assertEqual(
            str(caught.exception),
            '[cuecard] key "severity" is already used in this batch: give repeated questions distinct keys',
        )

    def test_read_and_read_all(self):
        batch = triage().batch()
        a = batch.ask("severity", {"ticket": TICKET}, key="a")
        b = batch.ask("severity", {"ticket": TICKET}, key="b")
        urgent = batch.ask("urgent", {"ticket": TICKET, "note": "n"})
        team = batch.ask("team", options={"db": {"lead": "Ann"}})
        self.assertEqual([(k, q) for k, q, _ in batch.items()], [("a", "severity"), ("b", "severity"), ("urgent", "urgent"), ("team", "team")])
        self.assertEqual(team.question["criteria"]["db"]["text"], "Team led by Ann")

        answers = {"a": 2, "b": "high", "urgent": {"verdict": False, "why": "calm"}}
        read = batch.read(answers)
        self.assertEqual(read.get(a).data, 2)
        self.assertEqual(read.get_or_throw(urgent).why, "calm")
        self.assertFalse(read.get(b).success)
        self.assertTrue((read.get(b).error or "").startswith("b [severity] 1 validation error"), read.get(b).error)
        self.assertEqual(read.errors[1], "[team] no answer")
        self.assertEqual(len(read.errors), 2)
        with self.assertRaises(ValueError):
            read.get_or_throw(team)

        all_of = batch.read_all(answers)
        self.assertFalse(all_of.success)
        with self.assertRaises(ValueError) as caught:
            all_of.get(a)
        self.assertTrue(str(caught.exception).startswith("[cuecard] the answers did not validate: b [severity]"))
        self.assertTrue(str(caught.exception).endswith("; [team] no answer"))

        good = batch.read_all({"a": 1, "b": 2, "urgent": {"verdict": True}, "team": "db"})
        self.assertTrue(good.success)
        self.assertEqual((good.get(a), good.get(b), good.get(team)), (1, 2, "db"))

    def test_handle_of_another_batch(self):
        d = triage()
        other = d.batch().ask("severity", {})
        read = d.batch().read({})
        with self.assertRaises(KeyError) as caught:
            read.get(other)
        self.assertEqual(caught.exception.args[0], "[cuecard] this handle was not asked in this batch")


class Drafts(unittest.TestCase):
    def test_draft_decision_warns_on_every_fetch(self):
        for _ in range(2):
            solo, caught = pygen_support.warned(lambda: gen.get_decision("@acme/solo"))
            self.assertEqual([str(w.message) for w in caught], ['[cuecard] Warning: decision prompt "@acme/solo" is a draft version'])
            self.assertEqual(caught[0].filename, __file__)
            self.assertEqual(solo.question("only", {"what": "it"}), {"type": "noul", "instructions": "Ship it?"})

    def test_published_decision_is_quiet(self):
        _, caught = pygen_support.warned(triage)
        self.assertEqual(caught, [])

    def test_llm_prompts_still_render(self):
        self.assertEqual(gen.get_prompt("@acme/greet").render("main", {"name": "x"}), {"prompt": "Hello x"})


if __name__ == "__main__":
    unittest.main()
