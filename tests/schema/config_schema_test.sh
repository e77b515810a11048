#!/usr/bin/env bash
# docs/schema/config.schema.json against real documents: what config export
# writes for the demo is valid, and documents config apply refuses for their
# shape are not.
#   config_schema_test.sh PMRCTL SOURCE_DIR
# Exits 77 (skipped) where python3-jsonschema is missing.
set -euo pipefail

pmrctl=$1 source=$2
# shellcheck source=jsonschema_python.sh
. "$source/tests/schema/jsonschema_python.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PMRPORT_REGISTRY=$work/registry.db PMRPORT_DEVICES=sim:$source/demo/fabric.json
"$pmrctl" registry import "$source/demo/registry.reg" >/dev/null
"$pmrctl" config export -o "$work/export.json"

# validate DOCUMENT: exit 0 when valid, 1 with the first fault.
validate() {
    "$python" "$source/tests/schema/validate_json.py" "$source/docs/schema" config.schema.json "$1"
}

validate "$work/export.json" || { echo "FAILED: the exported demo is not valid"; exit 1; }

# Documents of the wrong shape: the schema and pmrctl both refuse them.
failed=0
while IFS='|' read -r name edit; do
    "$python" -c "import json,sys; d=json.load(open(sys.argv[1])); $edit; json.dump(d, open(sys.argv[2], 'w'))" \
        "$work/export.json" "$work/$name.json"
    if validate "$work/$name.json" >/dev/null; then
        echo "FAILED: $name is valid for the schema"
        failed=1
    fi
    if "$pmrctl" config apply --check "$work/$name.json" >/dev/null 2>&1; then
        echo "FAILED: $name is taken by config apply"
        failed=1
    fi
done <<'CASES'
unknown_top_field|d["version"] = 1
adapters_missing|del d["adapters"]
parameter_not_a_number|d["service"]["EDTOV"] = "2000"
poll_address_not_hex|d["adapters"]["Bus1Slot4"]["poll_list"].append("XYZ")
wwpn_too_short|d["adapters"]["Bus1Slot4"]["bindings"][0]["wwpn"] = "2100"
scsi_id_too_large|d["adapters"]["Bus1Slot4"]["bindings"][0]["scsi_id"] = 128
nt_lun_too_large|d["adapters"]["Bus1Slot4"]["bindings"][0]["lun_map"][0]["nt_lun"] = 256
lun_map_word|d["adapters"]["Bus1Slot4"]["bindings"][0]["lun_map"] = "off"
CASES
exit $failed
