#!/usr/bin/env bash
# The Ansible module contrib/ansible/library/pmrctl_config.py run by
# ansible-playbook against localhost (connection local) on a temporary hive
# and the in-process simulator: once in check mode, once applying.
#   ansible_module_test.sh PMRCTL LIBRARY_DIR
# Exits 77 (skipped) where ansible-playbook is missing.
set -euo pipefail

pmrctl=$1 library=$2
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

export PMRPORT_REGISTRY=$work/registry.db PMRPORT_DEVICES=sim:$work/fabric.json
cat >"$work/fabric.json" <<'JSON'
{"devices": [{"number": 0, "bus": 1, "slot": 2,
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
cat >"$work/adapters.json" <<'JSON'
{"adapters": {"Bus1Slot2": {
  "parameters": {"ALTOV": 40, "MaximumQueueDepth": 16},
  "bindings": [{"wwpn": "210000005E005301", "scsi_id": 5},
               {"wwpn": "210000005E005302", "scsi_id": 7, "lun_map": "disabled"}]}}}
JSON
cat >"$work/site.yml" <<YAML
- hosts: localhost
  connection: local
  gather_facts: false
  tasks:
    # The document as a file on the host, or (from_controller) read on the
    # controller and handed over whole.
    - pmrctl_config:
        src: "{{ omit if from_controller | default(false) | bool else '$work/adapters.json' }}"
        content: "{{ lookup('file', '$work/adapters.json') | from_json if from_controller | default(false) | bool else omit }}"
        pmrctl: $pmrctl
        registry: $work/registry.db
        devices: sim:$work/fabric.json
      register: result
    - copy:
        content: "{{ result | to_json }}"
        dest: $work/result.json
      check_mode: false
YAML

# One playbook run; prints the module's result as JSON.
play() {
    rm -f "$work/result.json"
    ANSIBLE_LIBRARY=$library ANSIBLE_HOME=$work/ansible ANSIBLE_LOCAL_TEMP=$work/ansible/tmp \
        ANSIBLE_PYTHON_INTERPRETER=auto_silent ANSIBLE_NOCOLOR=1 \
        ANSIBLE_LOCALHOST_WARNING=false ANSIBLE_INVENTORY_UNPARSED_WARNING=false \
        ansible-playbook -i localhost, "$work/site.yml" "$@" >"$work/play.log" 2>&1 ||
        fail "ansible-playbook $*: $(cat "$work/play.log")"
    cat "$work/result.json"
}
field() {
    python3 -c 'import json, sys; print(json.dumps(json.loads(sys.argv[1]).get(sys.argv[2])))' "$1" "$2"
}

before=$("$pmrctl" registry export)
checked=$(play --check --diff)
[ "$(field "$checked" changed)" = true ] || fail "check mode did not report a change: $checked"
[ "$(field "$checked" changes)" = '["Bus1Slot2 MaximumQueueDepth: 8 -> 16", "Bus1Slot2 ALTOV: 99 -> 40", "Bus1Slot2 bind 210000005E005302 to SCSI ID 7", "Bus1Slot2 210000005E005302 LUN mapping: disable"]' ] ||
    fail "check mode reported other changes: $checked"
[ "$("$pmrctl" registry export)" = "$before" ] || fail "check mode changed the hive"

applied=$(play --diff -e from_controller=true)
[ "$(field "$applied" changed)" = true ] || fail "apply did not report a change: $applied"
[ "$(field "$applied" changes)" = "$(field "$checked" changes)" ] ||
    fail "apply made other changes than check mode foretold: $applied"
shown=$("$pmrctl" config export Bus1Slot2)
python3 - "$shown" <<'PY' || fail "the hive does not hold the document: $shown"
import json, sys
adapter = json.loads(sys.argv[1])["adapters"]["Bus1Slot2"]
assert adapter["parameters"] == {"MaximumQueueDepth": 16, "ALTOV": 40}, adapter
assert [(b["wwpn"], b["scsi_id"], b["lun_map"]) for b in adapter["bindings"]] == [
    ("210000005E005301", 5, []), ("210000005E005302", 7, "disabled")], adapter
PY

# The same document again: pmrctl itself says nothing would change.
"$pmrctl" config apply --check "$work/adapters.json" || fail "a second apply would still change something"
echo "PASSED"
