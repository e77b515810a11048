#!/usr/bin/env bash
# The Ansible collection contrib/ansible (pmrcfg.pmrport) run by
# ansible-playbook against localhost (connection local) on a temporary hive
# and the in-process simulator: pmrctl_config in check mode, then applying,
# both with their diffs, pmrctl_info's facts, and a change applied with
# confirm_within that is rolled back unless a later task confirms it.
#   ansible_module_test.sh PMRCTL COLLECTION_DIR
# Exits 77 (skipped) where ansible-playbook is missing.
set -euo pipefail

pmrctl=$1 collection=$2
if ! command -v ansible-playbook >/dev/null 2>&1; then
    echo "SKIPPED: ansible-playbook is not installed (tools/setup installs ansible-core)"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# The collection where Ansible looks for it.
mkdir -p "$work/collections/ansible_collections/pmrcfg"
ln -s "$collection" "$work/collections/ansible_collections/pmrcfg/pmrport"

export PMRPORT_REGISTRY=$work/registry.db PMRPORT_DEVICES=sim:$work/fabric.json
cat >"$work/fabric.json" <<'JSON'
{"devices": [{"number": 0, "bus": 1, "slot": 2, "identity": {"port_wwn": "200000005E005300"},
  "nodes": [{"wwpn": "210000005E005301", "fc_id": "0000E1"},
            {"wwpn": "210000005E005302", "fc_id": "0000E2"}]}]}
JSON
cat >"$work/start.reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport]
"Start"=dword:00000000
"MapLuns"=dword:00000002

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus1Slot2]
"ALTOV"=dword:00000063

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus1Slot2\ScsiMap]
"210000005E005301"=dword:00000005
REG
"$pmrctl" registry import "$work/start.reg" || fail "the hive was not made"
# The fleet's form: every adapter, and this one by its port WWN.
cat >"$work/adapters.json" <<'JSON'
{"adapters": {
  "*": {"parameters": {"ALTOV": 40, "MaximumQueueDepth": 16}},
  "wwpn:200000005E005300": {
    "bindings": [{"wwpn": "210000005E005301", "scsi_id": 5},
                 {"wwpn": "210000005E005302", "scsi_id": 7, "lun_map": "disabled"}]},
  "wwpn:200000005E0053FF": {"parameters": {"ALTOV": 1}}}}
JSON
cat >"$work/site.yml" <<YAML
- hosts: localhost
  connection: local
  gather_facts: false
  tasks:
    # The document as a file on the host, or (from_controller) read on the
    # controller and handed over whole.
    - pmrcfg.pmrport.pmrctl_config:
        src: "{{ omit if from_controller | default(false) | bool else '$work/adapters.json' }}"
        content: "{{ lookup('file', '$work/adapters.json') | from_json if from_controller | default(false) | bool else omit }}"
        pmrctl: $pmrctl
        registry: $work/registry.db
        devices: sim:$work/fabric.json
      register: result
    - pmrcfg.pmrport.pmrctl_info:
        pmrctl: $pmrctl
        registry: $work/registry.db
        devices: sim:$work/fabric.json
        by_wwpn: true
    - copy:
        content: "{{ result | combine({'facts': ansible_facts.pmrport}) | to_json }}"
        dest: $work/result.json
      check_mode: false
YAML

# One playbook run; prints the module's result, with the facts, as JSON.
play() {
    rm -f "$work/result.json"
    ANSIBLE_COLLECTIONS_PATH=$work/collections ANSIBLE_HOME=$work/ansible \
        ANSIBLE_LOCAL_TEMP=$work/ansible/tmp ANSIBLE_PYTHON_INTERPRETER=auto_silent \
        ANSIBLE_NOCOLOR=1 ANSIBLE_LOCALHOST_WARNING=false ANSIBLE_INVENTORY_UNPARSED_WARNING=false \
        ansible-playbook -i localhost, "$work/site.yml" "$@" >"$work/play.log" 2>&1 ||
        fail "ansible-playbook $*: $(cat "$work/play.log")"
    cat "$work/result.json"
}
# field JSON PATH: the value at PATH (keys joined by /) as JSON.
field() {
    python3 -c 'import json, sys
value = json.loads(sys.argv[1])
for key in sys.argv[2].split("/"):
    value = value[int(key)] if isinstance(value, list) else value.get(key)
print(json.dumps(value))' "$1" "$2"
}

expected='["Bus1Slot2 MaximumQueueDepth: 8 -> 16", "Bus1Slot2 ALTOV: 99 -> 40", "Bus1Slot2 bind 210000005E005302 to SCSI ID 7", "Bus1Slot2 210000005E005302 LUN mapping: disable"]'
before=$("$pmrctl" registry export)
checked=$(play --check --diff)
[ "$(field "$checked" changed)" = true ] || fail "check mode did not report a change: $checked"
[ "$(field "$checked" changes)" = "$expected" ] || fail "check mode reported other changes: $checked"
[ "$(field "$checked" unmatched)" = '["wwpn:200000005E0053FF"]' ] || fail "check mode matched otherwise: $checked"
[ "$(field "$checked" diff/before)" = "$(python3 -c 'import json, sys; print(json.dumps(sys.argv[1] + "\n"))' "$("$pmrctl" config export)")" ] ||
    fail "check mode's diff is not the export before: $checked"
[ "$("$pmrctl" registry export)" = "$before" ] || fail "check mode changed the hive"

applied=$(play --diff -e from_controller=true)
[ "$(field "$applied" changed)" = true ] || fail "apply did not report a change: $applied"
[ "$(field "$applied" changes)" = "$expected" ] || fail "apply made other changes than check mode foretold: $applied"
python3 - "$applied" <<'PY' || fail "the diff or the facts are not the hive's: $applied"
import json, sys
result = json.loads(sys.argv[1])
before = json.loads(result["diff"]["before"])["adapters"]["Bus1Slot2"]
after = json.loads(result["diff"]["after"])["adapters"]["Bus1Slot2"]
assert before["parameters"] == {"ALTOV": 99}, before
assert after["parameters"] == {"MaximumQueueDepth": 16, "ALTOV": 40}, after
assert [(b["wwpn"], b["scsi_id"], b["lun_map"]) for b in after["bindings"]] == [
    ("210000005E005301", 5, []), ("210000005E005302", 7, "disabled")], after
facts = result["facts"]
assert [a["port_wwn"] for a in facts["adapters"]] == ["200000005E005300"], facts
assert [n["wwpn"] for n in facts["nodes"]["Bus1Slot2"]] == [
    "210000005E005301", "210000005E005302"], facts
assert facts["config"]["adapters"]["wwpn:200000005E005300"] == after, facts
PY

# The same document again: pmrctl itself says nothing would change.
"$pmrctl" config apply --check "$work/adapters.json" 2>/dev/null || fail "a second apply would still change something"
again=$(play --diff)
[ "$(field "$again" changed)" = false ] || fail "a second run changed something: $again"

# confirm_within: a change the play does not confirm is rolled back by the
# host itself; one a later task confirms stays past its time.
cat >"$work/confirm.yml" <<YAML
- hosts: localhost
  connection: local
  gather_facts: false
  tasks:
    - pmrcfg.pmrport.pmrctl_config:
        content: {"adapters": {"Bus1Slot2": {"parameters": {"ALTOV": 50}}}}
        confirm_within: 5
        pmrctl: $pmrctl
        registry: $work/registry.db
        devices: sim:$work/fabric.json
    - command: $pmrctl confirm
      environment:
        PMRPORT_REGISTRY: $work/registry.db
        PMRPORT_DEVICES: sim:$work/fabric.json
      when: confirm | bool
YAML
confirm_play() {
    ANSIBLE_COLLECTIONS_PATH=$work/collections ANSIBLE_HOME=$work/ansible \
        ANSIBLE_LOCAL_TEMP=$work/ansible/tmp ANSIBLE_PYTHON_INTERPRETER=auto_silent \
        ANSIBLE_NOCOLOR=1 ANSIBLE_LOCALHOST_WARNING=false ANSIBLE_INVENTORY_UNPARSED_WARNING=false \
        ansible-playbook -i localhost, "$work/confirm.yml" -e "confirm=$1" >"$work/play.log" 2>&1 ||
        fail "ansible-playbook confirm=$1: $(cat "$work/play.log")"
}
# newest_state: the state of the newest change set but rollbacks'.
newest_state() {
    "$pmrctl" --json history | python3 -c 'import json, sys
print(next(s["state"] for s in json.load(sys.stdin)["change_sets"] if "undoes" not in s))'
}
altov() {
    "$pmrctl" --json show Bus1Slot2 | python3 -c 'import json, sys
print(next(p["value"] for p in json.load(sys.stdin)["parameters"] if p["name"] == "ALTOV"))'
}
kept=$("$pmrctl" registry export)
confirm_play false
[ "$(newest_state)" = pending ] || fail "the change does not wait for confirmation: $("$pmrctl" history)"
[ "$(altov)" = 50 ] || fail "the unconfirmed change was not applied"
for _ in $(seq 75); do
    [ "$(newest_state)" = "rolled back" ] && break
    sleep 0.2
done
[ "$(newest_state)" = "rolled back" ] || fail "the unconfirmed change was not rolled back: $("$pmrctl" history)"
[ "$("$pmrctl" registry export)" = "$kept" ] || fail "the rollback did not restore the hive"

confirm_play true
sleep 6
[ "$(newest_state)" = confirmed ] || fail "the confirmed change is not kept: $("$pmrctl" history)"
[ "$(altov)" = 50 ] || fail "the confirmed change was undone"
echo "PASSED"
