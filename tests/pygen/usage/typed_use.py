"""An application's use of the generated modules, type-checked by pyright in
strict mode: the calls below must check, and each mistake marked with an
ignore comment must be reported (an ignore that silences nothing fails)."""

from typing import Any

import gen_metadata
import gen_outputs
import gen_plain
import gen_tools


def render_greeting() -> str:
    prompt = gen_plain.get_prompt("@acme/greeting")
    main = prompt.render("main", {"name": "Ada"})
    casual = prompt.render("casual", {"anything": 1})
    return main["prompt"] + casual["prompt"]


def mistakes() -> None:
    prompt = gen_plain.get_prompt("@acme/greeting")
    prompt.render("sign-off", {"name": "Ada"})  # pyright: ignore[reportCallIssue, reportArgumentType]
    prompt.render("main", {"name": 5})  # pyright: ignore[reportCallIssue, reportArgumentType]
    prompt.render("main", {})  # pyright: ignore[reportCallIssue, reportArgumentType]
    gen_plain.get_prompt("@acme/nope")  # pyright: ignore[reportCallIssue, reportArgumentType]


def article_title(raw: str) -> str:
    parsed = gen_outputs.get_prompt("@acme/article").parse_output(raw)
    if parsed["success"] is True:
        article = parsed["data"]
        words: int | None = article.meta.words if article.meta is not None else None
        tags: list[str] = article.tags
        return article.title + str(words) + ",".join(tags)
    return parsed["error"] + parsed["code"]


def listing_ids(raw: str) -> list[int]:
    parsed = gen_outputs.get_prompt("@acme/listing").parse_output(raw)
    return [item.id for item in parsed["data"]] if parsed["success"] is True else []


def metadata_types() -> str:
    metadata = gen_metadata.get_prompt("@acme/configured").metadata
    retries: int = metadata["retries"]
    ratio: float = metadata["ratio"]
    enabled: bool = metadata["enabled"]
    model_config: dict[str, Any] = metadata["modelConfig"]
    return metadata["author"] + metadata["version"] + str(retries + ratio + enabled) + str(model_config)


def weather(input: gen_tools.AcmeWeatherToolV1_0_0Input) -> gen_tools.AcmeWeatherToolV1_0_0Output:
    return {"forecast": "sun in " + input.city}


def dispatch(name: str, raw_input: Any) -> str:
    tools: gen_tools.AcmeAssistantTools = {
        "1st-pass": lambda input: input.text,
        "get-weather": weather,
        "ping": lambda input: {"pong": bool(input)},
        "search_docs": lambda input: [input.query],
    }
    prompt = gen_tools.get_prompt("@acme/assistant")
    definitions: list[dict[str, Any]] = prompt.tool_defs()
    result = prompt.dispatch_tool(name, raw_input, tools)
    if result["success"] is True:
        return result["content"] + str(len(definitions))
    return result["error"] + result["code"]


def incomplete_tools() -> None:
    tools: gen_tools.AcmeAssistantTools = {"get-weather": weather}  # pyright: ignore[reportAssignmentType]
    del tools


def keys_that_are_not_identifiers() -> str:
    prompt = gen_outputs.get_prompt("@acme/headers")
    prompt.render("main", {"class": "x"})  # pyright: ignore[reportArgumentType]
    return prompt.render("main", {"first-name": "Ada", "class": "x"})["prompt"]


def forecast(input: gen_tools.AcmeWeatherToolV2_0_0Input) -> gen_tools.AcmeWeatherToolV2_0_0Output:
    return {"hourly": [1.5] if input.city else []}


def bindings_follow_the_pinned_version() -> None:
    ok: gen_tools.AcmeForecasterTools = {"get-weather": forecast, "lookup": lambda input: [input.query]}
    wrong: gen_tools.AcmeForecasterTools = {
        "get-weather": weather,  # pyright: ignore[reportAssignmentType]
        "lookup": lambda input: [input.query],
    }
    del ok, wrong
