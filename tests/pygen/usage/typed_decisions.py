"""An application's use of generated decision prompts, type-checked by pyright
in strict mode: the calls below must check, and each mistake marked with an
ignore comment must be reported."""

from typing import Any

import gen_decisions


def ask_triage() -> str:
    triage = gen_decisions.get_decision("@acme/triage")
    question: dict[str, Any] = triage.question("urgent", {"ticket": {"title": "t"}, "note": "n"})
    triage.question("team", options={"db": {"lead": "Ann", "size": 2}})
    batch = triage.batch()
    urgent = batch.ask("urgent", {"ticket": {"title": "t"}, "note": "n"}, key="u")
    severity = batch.ask("severity")
    read = batch.read({"u": {"verdict": True}})
    verdict: bool = read.get_or_throw(urgent).verdict
    level: int = read.get_or_throw(severity)
    parsed = triage.parse_answer("team", "db")
    team: str | None = parsed.data
    return str(question) + str(verdict) + str(level) + str(team)


def ask_solo() -> None:
    solo = gen_decisions.get_decision("@acme/solo")
    solo.question("only")
    solo.batch().ask("only", {"what": 1}, key="k")


def mistakes() -> None:
    triage = gen_decisions.get_decision("@acme/triage")
    triage.question("nope")  # pyright: ignore[reportCallIssue, reportArgumentType]
    triage.question("urgent", {"note": "n"})  # pyright: ignore[reportCallIssue, reportArgumentType]
    triage.question("fixed", options={"c": {}})  # pyright: ignore[reportArgumentType]
    triage.question("team", options={"db": {"size": 2}})  # pyright: ignore[reportArgumentType]
    batch = triage.batch()
    handle = batch.ask("severity")
    wrong: str = batch.read({}).get_or_throw(handle)  # pyright: ignore[reportAssignmentType]
    print(wrong)
    solo = gen_decisions.get_decision("@acme/solo")
    solo.question("only", options={"c": {}})  # pyright: ignore[reportArgumentType]
    gen_decisions.get_decision("@acme/nope")  # pyright: ignore[reportCallIssue, reportArgumentType]
