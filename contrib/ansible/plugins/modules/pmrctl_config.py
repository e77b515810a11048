#!/usr/bin/python
# -*- coding: utf-8 -*-
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: pmrctl_config
short_description: Make the pmrport adapter configuration match a pmrctl config document
description:
  - Runs C(pmrctl config apply) on the managed host, which changes only what
    differs from the document and stores it as the configuration window's
    Apply does.
  - A document with an unknown field, a bad value or an adapter key the hive
    does not hold is refused whole, with its JSON pointer, before anything is
    written.
  - A document may name an adapter by its key (C(Bus1Slot4)), by its port
    WWN (C(wwpn:200000005E005301)) or every adapter (C(*)); an adapter's own
    entry wins over C(*) member by member. An entry by port WWN that no
    adapter of the host answers to is left aside and returned in RV(unmatched).
author:
  - pmrcfg developers (@pmrcfg)
extends_documentation_fragment:
  - pmrcfg.pmrport.pmrctl
options:
  src:
    description:
      - Path of the document on the managed host (from C(pmrctl config export)).
      - Exactly one of O(src) and O(content).
    type: path
  content:
    description:
      - The document itself, as a mapping.
      - Exactly one of O(src) and O(content).
    type: dict
  wait:
    description: Seconds to wait while the window or another pmrctl holds the lock.
    type: float
    default: 0
  confirm_within:
    description:
      - Seconds (at least 1) within which C(pmrctl confirm) must run on the
        host, or the change is rolled back by itself, also when the host can
        no longer be reached.
      - A later task of the play runs C(pmrctl confirm) once the host is
        seen to work with the change (see the example); until then every
        other change of the configuration is refused.
      - Not passed in check mode, which changes nothing.
    type: float
attributes:
  check_mode:
    description: Can run in check mode and return changed status prediction without modifying target.
    support: full
    details: Runs C(pmrctl config apply --check), which reads only.
  diff_mode:
    description: Will return details on what has changed (or possibly needs changing in check_mode), when in diff mode.
    support: full
    details:
      - The configuration as C(pmrctl config export) writes it before and
        after the apply.
      - In check mode the document is not applied, so the diff is the
        configuration before and the changes that would be made, one line each.
notes:
  - With O(confirm_within), a change that is not confirmed in time is rolled
    back by the host itself; C(pmrctl history) shows it as rolled back.
  - When the hive took the change but the driver refused a request, the task
    fails with the driver's refusal and RV(changed) true.
"""

EXAMPLES = r"""
- name: Adapters as the fleet's document says
  pmrcfg.pmrport.pmrctl_config:
    src: /etc/pmrport/adapters.json
    wait: 30

- name: Every adapter's queue depth, and one adapter's binding by its port WWN
  pmrcfg.pmrport.pmrctl_config:
    content:
      adapters:
        "*":
          parameters:
            MaximumQueueDepth: 32
        "wwpn:200000005E005301":
          bindings:
            - wwpn: "210000005E00533C"
              scsi_id: 0

- name: A change the host undoes by itself unless the play confirms it
  pmrcfg.pmrport.pmrctl_config:
    src: /etc/pmrport/adapters.json
    confirm_within: 300

- name: The boot disk is still there
  ansible.builtin.command: test -b /dev/disk/by-label/root
  changed_when: false

- name: Keep the change
  ansible.builtin.command: pmrctl confirm
"""

RETURN = r"""
changes:
  description: What changed (or would change in check mode), one line each.
  type: list
  elements: str
  returned: always
  sample: ["Bus1Slot4 MaximumQueueDepth: 8 -> 32"]
unmatched:
  description: The document's entries by port WWN that no adapter of the host answers to.
  type: list
  elements: str
  returned: always
  sample: ["wwpn:200000005E0053FF"]
"""

import json

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.pmrcfg.pmrport.plugins.module_utils.pmrctl import (
    PMRCTL_ARGUMENTS,
    Pmrctl,
)

WOULD_CHANGE = 3
DRIVER_REFUSED = 4


def document_text(document):
    return json.dumps(document, indent=2) + "\n"


def apply_arguments(params, check_mode):
    """The words of pmrctl's config apply for these options."""
    args = ["--json", "config", "apply", params["src"] or "-"]
    if check_mode:
        return args + ["--check"]
    args += ["--wait", str(params["wait"])]
    if params["confirm_within"] is not None:
        args += ["--confirm-within", "%g" % params["confirm_within"]]
    return args


def main():
    argument_spec = dict(
        src=dict(type="path"),
        content=dict(type="dict"),
        wait=dict(type="float", default=0),
        confirm_within=dict(type="float"),
    )
    argument_spec.update(PMRCTL_ARGUMENTS)
    module = AnsibleModule(
        argument_spec=argument_spec,
        mutually_exclusive=[("src", "content")],
        required_one_of=[("src", "content")],
        supports_check_mode=True,
    )
    pmrctl = Pmrctl(module)
    before = pmrctl.document(["config", "export"]) if module._diff else None

    content = module.params["content"]
    data = json.dumps(content) if content is not None else None
    rc, out, err = pmrctl.run(apply_arguments(module.params, module.check_mode), data=data)
    if rc not in (0, WOULD_CHANGE, DRIVER_REFUSED):
        pmrctl.fail(rc, out, err, changed=False)
    try:
        result = json.loads(out)
    except ValueError:
        module.fail_json(msg=err.strip() or "pmrctl printed no JSON", rc=rc)
    changes = result.get("changes", [])
    outcome = dict(changed=result.get("changed", False), changes=changes,
                   unmatched=result.get("unmatched", []))
    if before is not None:
        if module.check_mode:
            outcome["diff"] = dict(before=document_text(before),
                                   prepared="".join(line + "\n" for line in changes))
        else:
            after = pmrctl.document(["config", "export"])
            outcome["diff"] = dict(before=document_text(before), after=document_text(after))
    if rc == DRIVER_REFUSED:
        module.fail_json(msg=result["error"]["message"], rc=rc, **outcome)
    module.exit_json(**outcome)


if __name__ == "__main__":
    main()
