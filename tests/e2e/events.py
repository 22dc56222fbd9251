#!/usr/bin/env python3
"""Looks for engine events in the JSON lines that `quillbay-cli --json` writes.

    events.py FILE [--count N] [--print FIELD] CONDITION...

A condition is KEY=VALUE (the field's text equals VALUE), KEY>NUMBER or KEY<NUMBER.
Exits 0 when at least N lines (default 1) match every condition, 1 otherwise, and
prints the matching lines, or only FIELD of each with --print. A line that is still
being written (not yet valid JSON) is skipped, so the file can be polled while it grows.
"""
import json
import re
import sys


def parse_condition(text):
    match = re.fullmatch(r"(\w+)([=<>])(.*)", text, re.S)
    if not match:
        sys.exit(f"events.py: not a condition: {text}")
    return match.groups()


def as_text(value):
    if isinstance(value, float) and value.is_integer():
        value = int(value)
    return str(value)


def matches(event, conditions):
    for key, op, expected in conditions:
        if key not in event:
            return False
        value = event[key]
        if op == "=":
            if as_text(value) != expected:
                return False
        else:
            try:
                number = float(value)
            except (TypeError, ValueError):
                return False
            if (op == ">" and not number > float(expected)) or (op == "<" and not number < float(expected)):
                return False
    return True


def main(argv):
    count, field, conditions, args = 1, None, [], argv[1:]
    if not args:
        sys.exit(__doc__)
    path = args.pop(0)
    while args:
        arg = args.pop(0)
        if arg == "--count":
            count = int(args.pop(0))
        elif arg == "--print":
            field = args.pop(0)
        else:
            conditions.append(parse_condition(arg))
    found = []
    try:
        with open(path, encoding="utf-8", errors="replace") as lines:
            for line in lines:
                try:
                    event = json.loads(line)
                except ValueError:
                    continue
                if isinstance(event, dict) and matches(event, conditions):
                    found.append(event)
    except FileNotFoundError:
        return 1
    for event in found:
        print(as_text(event.get(field, "")) if field else json.dumps(event, ensure_ascii=False))
    return 0 if len(found) >= count else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
