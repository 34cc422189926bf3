"""Renders every case of a case file with the decision runtime of a generated
module and prints the outcomes as one JSON list: {"value": question} or
{"error": message} per case."""

import importlib
import json
import sys
import warnings
from typing import Any


def main() -> None:
    module: Any = importlib.import_module(sys.argv[1])
    with open(sys.argv[2], encoding="utf-8") as file:
        cases = json.load(file)
    outcomes: list[dict[str, Any]] = []
    for case in cases:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")  # draft prompts warn when fetched
            decision = module.get_decision(case["prompt"])
        try:
            value = decision.question(case["question"], case["inputs"], options=case["options"])
        except ValueError as error:
            outcomes.append({"error": str(error)})
        else:
            outcomes.append({"value": value})
    print(json.dumps(outcomes, ensure_ascii=False))


main()
