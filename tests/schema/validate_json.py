"""validate_json.py SCHEMA_DIR SCHEMA FILE: exit 0 when FILE holds one JSON
document valid for SCHEMA (a file of SCHEMA_DIR, whose other files its
references may name); else exit 1 with the first fault."""
import json
import os
import sys

import jsonschema


def schemas(folder):
    found = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".schema.json"):
            with open(os.path.join(folder, name)) as f:
                found[name] = json.load(f)
    return found


def validator(folder, name):
    store = schemas(folder)
    schema = store[name]
    jsonschema.Draft202012Validator.check_schema(schema)
    try:  # jsonschema 4.18 and later
        import referencing
        import referencing.jsonschema
        registry = referencing.Registry().with_resources(
            (s["$id"], referencing.jsonschema.DRAFT202012.create_resource(s))
            for s in store.values())
        return jsonschema.Draft202012Validator(schema, registry=registry)
    except ImportError:  # Debian 12's 4.10
        resolver = jsonschema.RefResolver.from_schema(
            schema, store={s["$id"]: s for s in store.values()})
        return jsonschema.Draft202012Validator(schema, resolver=resolver)


def main(folder, name, path):
    with open(path) as f:
        text = f.read()
    try:
        document = json.loads(text)  # one document: a second is a fault
    except ValueError as error:
        print("not one JSON document: %s" % error)
        return 1
    errors = list(validator(folder, name).iter_errors(document))
    for error in errors[:1]:
        print("/" + "/".join(str(p) for p in error.absolute_path) + ": " + error.message)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
