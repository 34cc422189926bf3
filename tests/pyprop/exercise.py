"""Imports every generated module in a folder and drives each prompt once.

Usage: exercise.py MODULE_DIR SUPPORT_DIR

SUPPORT_DIR holds the test-only chevron module. Every module must import, and
every prompt must render each entrypoint, expose its metadata, answer
parse_output with a failure or success dict, hand out tool definitions and
refuse an unknown tool; anything else is a fault of the generator.
"""

import importlib.util
import pathlib
import sys
import typing
import warnings


def drive(module, path):
    names = typing.get_args(module.PromptName)
    if names == (None,):
        names = ()
    for name in names:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            result = module.get_prompt(name)
        assert isinstance(result.metadata, dict), (path, name)
        assert "version" in result.metadata, (path, name)
        for entrypoint in module._templates[name]:
            out = result.render(entrypoint, {})
            assert isinstance(out["prompt"], str), (path, name, entrypoint)
        try:
            result.render("no such entrypoint \"x\"")
        except KeyError:
            pass
        else:
            raise AssertionError(f"{path}: {name!r}: unknown entrypoint accepted")
        if hasattr(result, "parse_output"):
            for raw in ['{"a": 1}', "not json", "```json\n[1, 2]\n```", "{}", "null"]:
                parsed = result.parse_output(raw)
                assert parsed["success"] in (True, False), (path, name, raw)
                if not parsed["success"]:
                    assert list(parsed) == ["error", "code", "success"], (path, name, parsed)
        if hasattr(result, "tool_defs"):
            defs = result.tool_defs()
            assert isinstance(defs, list), (path, name)
            failure = result.dispatch_tool("no-such-tool", {}, {})
            assert failure["code"] == "unknown-tool", (path, name, failure)
            for d in defs:
                # An input type of Any accepts anything; every other type
                # refuses a bare string.
                got = result.dispatch_tool(d["name"], "not an object", {d["name"]: lambda x: {"ok": True}})
                assert got["success"] is True or got["code"] == "input-validation", (path, name, got)


def drive_decisions(module, path):
    if not hasattr(module, "DecisionName"):
        return
    for name in typing.get_args(module.DecisionName):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            decision = module.get_decision(name)
        assert "version" in decision.metadata, (path, name)
        batch = decision.batch()
        asked = 0
        for i, question_id in enumerate(decision.question_ids):
            # Required inputs and choice bounds may refuse empty inputs, but
            # only with the ValueError the runtime documents.
            try:
                question = decision.question(question_id, {})
                assert question["type"] in ("noul", "choice", "score"), (path, name, question)
                batch.ask(question_id, {}, key=f"k{i}")
                asked += 1
            except ValueError as e:
                assert str(e).startswith("[cuecard] "), (path, name, e)
            result = decision.parse_answer(question_id, {"a": 1})
            assert result.success in (True, False), (path, name, question_id)
        read = batch.read({})
        assert len(read.errors) == asked, (path, name, read.errors)
        assert batch.read_all({}).success is (asked == 0), (path, name)


def main():
    folder = pathlib.Path(sys.argv[1])
    sys.path.insert(0, sys.argv[2])
    failures = 0
    count = 0
    for path in sorted(folder.glob("*.py")):
        count += 1
        spec = importlib.util.spec_from_file_location(path.stem, path)
        module = importlib.util.module_from_spec(spec)
        sys.modules[path.stem] = module  # as an import would, for pydantic's name lookups
        try:
            spec.loader.exec_module(module)
            drive(module, path.name)
            drive_decisions(module, path.name)
        except Exception as e:  # report every module, not just the first
            failures += 1
            print(f"{path.name}: {type(e).__name__}: {e}", file=sys.stderr)
    print(f"exercised {count} module(s), {failures} failure(s)")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
