#!/usr/bin/env python3
"""Checks a report against its JSON schema: validate_report.py SCHEMA REPORT.

With the jsonschema module (python3-jsonschema) the whole schema is
checked; without it, a small checker of the keywords the schema uses
(type, const, enum, required, properties, items, oneOf, allOf, if/then,
minimum, pattern, $ref to #/$defs) stands in, so the test does not depend on it.
"""
import json
import re
import sys


def kind_ok(value, kind):
    if isinstance(kind, list):
        return any(kind_ok(value, k) for k in kind)
    if kind == "null":
        return value is None
    if kind == "boolean":
        return isinstance(value, bool)
    if kind == "integer":
        return isinstance(value, int) and not isinstance(value, bool)
    if kind == "number":
        return isinstance(value, (int, float)) and not isinstance(value, bool)
    if kind == "string":
        return isinstance(value, str)
    if kind == "array":
        return isinstance(value, list)
    if kind == "object":
        return isinstance(value, dict)
    raise ValueError("unknown type " + kind)


def errors(value, schema, root, where):
    if "$ref" in schema:
        name = schema["$ref"].split("/")[-1]
        yield from errors(value, root["$defs"][name], root, where)
        return
    if "type" in schema and not kind_ok(value, schema["type"]):
        yield f"{where}: {value!r} is not of type {schema['type']}"
        return
    if "const" in schema and value != schema["const"]:
        yield f"{where}: {value!r} is not {schema['const']!r}"
    if "enum" in schema and value not in schema["enum"]:
        yield f"{where}: {value!r} is not one of {schema['enum']}"
    if "pattern" in schema and isinstance(value, str) and not re.search(schema["pattern"], value):
        yield f"{where}: {value!r} does not match {schema['pattern']}"
    if "minimum" in schema and kind_ok(value, "number") and value < schema["minimum"]:
        yield f"{where}: {value!r} is below {schema['minimum']}"
    if isinstance(value, dict):
        for name in schema.get("required", []):
            if name not in value:
                yield f"{where}: {name!r} is missing"
        for name, sub in schema.get("properties", {}).items():
            if name in value:
                yield from errors(value[name], sub, root, f"{where}.{name}")
    if isinstance(value, list) and "items" in schema:
        for i, item in enumerate(value):
            yield from errors(item, schema["items"], root, f"{where}[{i}]")
    for sub in schema.get("allOf", []):
        yield from errors(value, sub, root, where)
    if "oneOf" in schema:
        matching = [s for s in schema["oneOf"] if not list(errors(value, s, root, where))]
        if len(matching) != 1:
            yield f"{where}: matches {len(matching)} of the oneOf choices"
    if "if" in schema and not list(errors(value, schema["if"], root, where)):
        yield from errors(value, schema.get("then", {}), root, where)


def main():
    schema = json.load(open(sys.argv[1]))
    report = json.load(open(sys.argv[2]))
    try:
        import jsonschema
    except ImportError:
        problems = list(errors(report, schema, schema, "$"))
    else:
        validator = jsonschema.Draft202012Validator(schema)
        problems = [f"{'/'.join(map(str, e.path))}: {e.message}" for e in validator.iter_errors(report)]
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
