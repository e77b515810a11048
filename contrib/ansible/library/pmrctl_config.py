#!/usr/bin/python3
# An Ansible module over "pmrctl config apply": makes the pmrport adapters'
# configuration of a host match a document.

DOCUMENTATION = r"""
module: pmrctl_config
short_description: Make the pmrport adapter configuration match a pmrctl config document
description:
  - Runs C(pmrctl config apply) on the managed host. In check mode it runs
    C(pmrctl config apply --check), which changes nothing and exits 3 when
    something would change.
  - C(changed) comes from pmrctl's exit code in check mode and from the
    changes it reports otherwise; the changes, one line each, are the diff.
  - A document with an unknown field, a bad value or an unknown adapter is
    refused whole, with its JSON pointer, before anything is written.
options:
  src:
    description: Path of the document on the managed host (from C(pmrctl config export)).
    type: path
  content:
    description: The document itself, as a mapping.
    type: dict
  pmrctl:
    description: The pmrctl program.
    type: path
    default: pmrctl
  registry:
    description: The hive file (PMRPORT_REGISTRY); pmrctl's default when left out.
    type: path
  devices:
    description: Where the driver devices are (PMRPORT_DEVICES); pmrctl's default when left out.
    type: str
  wait:
    description: Seconds to wait while the window or another pmrctl holds the lock.
    type: float
    default: 0
notes:
  - Exactly one of I(src) and I(content).
"""

EXAMPLES = r"""
- name: Adapters as the fleet's document says
  pmrctl_config:
    src: /etc/pmrport/adapters.json
    wait: 30
"""

RETURN = r"""
changes:
  description: What changed (or would change in check mode), one line each.
  type: list
  elements: str
  returned: always
"""

import json

from ansible.module_utils.basic import AnsibleModule

WOULD_CHANGE = 3


def main():
    module = AnsibleModule(
        argument_spec=dict(
            src=dict(type="path"),
            content=dict(type="dict"),
            pmrctl=dict(type="path", default="pmrctl"),
            registry=dict(type="path"),
            devices=dict(type="str"),
            wait=dict(type="float", default=0),
        ),
        mutually_exclusive=[("src", "content")],
        required_one_of=[("src", "content")],
        supports_check_mode=True,
    )
    p = module.params
    args = [p["pmrctl"], "config", "apply", p["src"] or "-", "--diff"]
    if module.check_mode:
        args.append("--check")
    else:
        args += ["--wait", str(p["wait"])]
    environ = {}
    if p["registry"]:
        environ["PMRPORT_REGISTRY"] = p["registry"]
    if p["devices"]:
        environ["PMRPORT_DEVICES"] = p["devices"]
    data = json.dumps(p["content"]) if p["content"] is not None else None

    rc, out, err = module.run_command(args, data=data, environ_update=environ, binary_data=True)
    changes = [line for line in out.splitlines() if line]
    if rc not in (0, WOULD_CHANGE):
        module.fail_json(msg=err.strip() or "pmrctl exited with %d" % rc, rc=rc, changes=changes)
    changed = rc == WOULD_CHANGE if module.check_mode else bool(changes)
    diff = {"prepared": "".join(line + "\n" for line in changes)} if changes else {}
    module.exit_json(changed=changed, changes=changes, diff=diff)


if __name__ == "__main__":
    main()
