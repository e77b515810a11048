#!/usr/bin/env bash
# Every document pmrctl prints with --json against its JSON Schema under
# docs/schema: real outputs of each command on a small hive and fabric, its
# failures, and the one document of a change the driver refused (exit 4).
#   output_schemas_test.sh PMRCTL PMRPORT_SIM SOURCE_DIR
# Exits 77 (skipped) where python3-jsonschema is missing.
set -uo pipefail

pmrctl=$1 sim=$2 source=$3
# shellcheck source=jsonschema_python.sh
. "$source/tests/schema/jsonschema_python.sh"

work=$(mktemp -d)
daemon=""
cleanup() {
    [ -n "$daemon" ] && kill "$daemon" 2>/dev/null && wait "$daemon" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Bus1Slot2 is present with two targets; Bus3Slot1 is configured but absent.
# WWNs are from the documentation block 00-00-5E-00-53.
cat >"$work/registry.reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport]
"Start"=dword:00000000
"MapLuns"=dword:00000002

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus1Slot2]
"ALTOV"=dword:00000063

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus1Slot2\ScsiMap]
"200000005E005301"=dword:00000005

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus3Slot1]
REG
fabric() {  # fabric ERRORS: the fabric with the driver's forced errors
    cat <<JSON
{"devices": [{"number": 0, "bus": 1, "slot": 2, "errors": $1,
  "identity": {"revision": "0x03826101", "adapter_type": 2,
               "port_wwn": "200000005E005300", "node_wwn": "100000005E005300"},
  "nodes": [
    {"wwpn": "200000005E005301", "fc_id": "0000E1",
     "luns": [{"lun": "0000000000000000", "vendor": "PELMAR", "product": "DISK", "revision": "1.0"},
              {"lun": "0001000000000000", "vendor": "PELMAR", "product": "DISK", "revision": "1.0"}]},
    {"wwpn": "200000005E005302", "fc_id": "0000E2"}]}]}
JSON
}
fabric '{}' >"$work/fabric.json"
fabric '{"BindTarget": 31, "Rescan": 31}' >"$work/refusing.json"
export PMRPORT_REGISTRY=$work/registry.db PMRPORT_DEVICES=sim:$work/fabric.json
"$pmrctl" registry import "$work/registry.reg" >/dev/null || { echo "FAILED: no hive"; exit 1; }
printf 'image' >"$work/image.awc"
echo '{"adapters": {"*": {"parameters": {"MaximumQueueDepth": 16}},
                    "wwpn:200000005E005300": {"parameters": {"EDTOV": 3000}},
                    "wwpn:200000005E0053FF": {"parameters": {"EDTOV": 4000}}}}' >"$work/fleet.json"
echo '{"adapters": {"Bus1Slot2": {"bindings": [
        {"wwpn": "200000005E005301", "scsi_id": 5},
        {"wwpn": "200000005E005302", "scsi_id": 9}]}}}' >"$work/bind.json"

failed=0
# check NAME SCHEMA EXIT ARGS...: pmrctl --json ARGS exits EXIT with one
# document valid for SCHEMA on stdout.
check() {
    local name=$1 schema=$2 expected=$3
    shift 3
    "$pmrctl" --json "$@" >"$work/out.json" 2>"$work/err.txt"
    local code=$?
    if [ "$code" != "$expected" ]; then
        echo "FAILED: $name exited $code, not $expected: $(cat "$work/err.txt")"
        failed=1
        return
    fi
    if ! fault=$("$python" "$source/tests/schema/validate_json.py" "$source/docs/schema" \
        "$schema.schema.json" "$work/out.json"); then
        echo "FAILED: $name against $schema.schema.json: $fault"
        echo "  output: $(head -c 600 "$work/out.json")"
        failed=1
    fi
}

while IFS='|' read -r name schema expected args; do
    # shellcheck disable=SC2086 # the table's arguments are words
    check "$name" "$schema" "$expected" $args
done <<CASES
adapters|adapters|0|adapters
show|show|0|show Bus1Slot2
nodes|nodes|0|nodes Bus1Slot2
luns|luns|0|luns Bus1Slot2 200000005E005301
memory|memory|0|memory Bus1Slot2 0 40
set|set|0|set Bus1Slot2 ALTOV=40 mtu=2000
bind|bindings|0|bind Bus1Slot2 200000005E005302 7
rebind|bindings|0|rebind Bus1Slot2 200000005E005302 8
unbind|bindings|0|unbind Bus1Slot2 200000005E005302
poll|poll|0|poll Bus1Slot2 add E1
lunmap add|lunmap|0|lunmap Bus1Slot2 200000005E005301 add 0001000000000000 3
lunmap list|lunmap|0|lunmap Bus1Slot2 200000005E005301
node-wwn|node-wwn|0|node-wwn --id 5E0053
node-wwn cleared|node-wwn|0|node-wwn --clear
firmware|firmware|0|--yes firmware Bus1Slot2 $work/image.awc
dump|dump|0|dump Bus1Slot2 $work/adapter.dmp
reset-bus|reset-bus|0|--yes reset-bus Bus1Slot2
scsi inquiry|scsi-inquiry|0|scsi Bus1Slot2 200000005E005301 inquiry
scsi report-luns|scsi-report-luns|0|scsi Bus1Slot2 200000005E005301 report-luns
config export|config|0|config export
config export by wwpn|config|0|config export --by-wwpn
config apply check|config-apply|3|config apply --check $work/fleet.json
config apply|config-apply|0|config apply $work/fleet.json
parameters|parameters|0|parameters
one parameter|parameters|0|parameters edtov
remove|remove|0|--yes remove Bus3Slot1
no adapter|error|1|show Bus7Slot7
usage error|error|2|show
unknown parameter|error|1|parameters EDTV
document fault|error|1|config apply $source/docs/schema/error.schema.json
CASES

# The history of what the cases above changed; a change waiting for
# confirmation, then confirmed; rollbacks checked and made.
last_set() {
    "$pmrctl" --json history -n 1 | "$python" -c 'import json, sys; print(json.load(sys.stdin)["change_sets"][0]["id"])'
}
"$pmrctl" set --confirm-within 60 Bus1Slot2 ALTOV=41 >/dev/null 2>&1 || { echo "FAILED: no pending set"; failed=1; }
pending=$(last_set)
while IFS='|' read -r name schema expected args; do
    # shellcheck disable=SC2086 # the table's arguments are words
    check "$name" "$schema" "$expected" $args
done <<CASES
history|history|0|history -n 0
one adapter's history|history|0|history -n 5 Bus1Slot2
history show import|history-show|0|history show 1
history show pending|history-show|0|history show $pending
history keep|history-keep|0|history keep
history keep set|history-keep|0|history keep --sets 500 --days 30
confirm|confirm|0|confirm
nothing to confirm|confirm|0|confirm
rollback check|rollback|3|rollback --check $pending
rollback|rollback|0|rollback $pending
history show rollback|history-show|0|history show $((pending + 1))
no change set|error|1|history show 999999
CASES
"$python" -c 'import json, sys
shown = json.load(open(sys.argv[1]))
assert shown["state"] == "rolled back" and shown["undone_by"] == int(sys.argv[2]) + 1, shown' \
    <("$pmrctl" --json history show "$pending") "$pending" ||
    { echo "FAILED: the confirmed set is not shown undone by the rollback"; failed=1; }

# Stored, but the driver refused: one result document with its "error".
export PMRPORT_DEVICES=sim:$work/refusing.json
check "refused bind" bindings 4 bind Bus1Slot2 200000005E005302 9
"$python" -c 'import json, sys; e = json.load(open(sys.argv[1]))["error"]; assert e["request"].startswith("BindTarget 200000005E005302"), e; assert e["code"] == 31, e' \
    "$work/out.json" || { echo "FAILED: the refused bind's error: $(cat "$work/out.json")"; failed=1; }
"$pmrctl" unbind Bus1Slot2 200000005E005302 >/dev/null 2>&1
check "refused apply" config-apply 4 config apply "$work/bind.json"
check "refused lunmap" lunmap 4 lunmap Bus1Slot2 200000005E005301 add 0000000000000000 4

# The journal, from the daemon.
"$sim" --fabric "$work/fabric.json" --dir "$work/sockets" >"$work/sim.txt" 2>&1 &
daemon=$!
for _ in $(seq 100); do
    grep -q serving "$work/sim.txt" 2>/dev/null && break
    sleep 0.1
done
export PMRPORT_DEVICES=socket:$work/sockets
"$pmrctl" nodes Bus1Slot2 >/dev/null 2>&1
check journal journal 0 journal
exit $failed
