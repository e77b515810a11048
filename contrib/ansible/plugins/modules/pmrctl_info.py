#!/usr/bin/python
# -*- coding: utf-8 -*-
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: pmrctl_info
short_description: The pmrport adapters, their nodes and their configuration as facts
description:
  - Reads, through pmrctl on the managed host, the adapters of the hive
    (C(pmrctl adapters)), the nodes each present adapter's driver sees
    (C(pmrctl nodes)) and the configuration document (C(pmrctl config export)),
    and returns them as the fact C(pmrport).
  - Changes nothing.
author:
  - pmrcfg developers (@pmrcfg)
extends_documentation_fragment:
  - pmrcfg.pmrport.pmrctl
options:
  by_wwpn:
    description: Name the adapters of the configuration document by their port WWN, as C(pmrctl config export --by-wwpn) does.
    type: bool
    default: false
attributes:
  check_mode:
    description: Can run in check mode and return changed status prediction without modifying target.
    support: full
    details: It changes nothing, in check mode or not.
  diff_mode:
    description: Will return details on what has changed (or possibly needs changing in check_mode), when in diff mode.
    support: none
  facts:
    description: Action returns an C(ansible_facts) dictionary that will update existing host facts.
    support: full
"""

EXAMPLES = r"""
- name: What the adapters of each server are
  pmrcfg.pmrport.pmrctl_info:

- name: The port WWNs of the adapters whose driver answers
  ansible.builtin.debug:
    msg: "{{ ansible_facts.pmrport.adapters | selectattr('present') | map(attribute='port_wwn') }}"
"""

RETURN = r"""
ansible_facts:
  description: The fact C(pmrport).
  returned: always
  type: complex
  contains:
    pmrport:
      description: The adapters, their nodes and the configuration.
      returned: always
      type: complex
      contains:
        adapters:
          description: Each adapter of the hive, as C(pmrctl --json adapters) lists it.
          returned: always
          type: list
          elements: dict
        nodes:
          description: By adapter key, the nodes its driver sees, as C(pmrctl --json nodes) lists them; present adapters only.
          returned: always
          type: dict
        config:
          description: The configuration document C(pmrctl config export) writes.
          returned: always
          type: dict
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.pmrcfg.pmrport.plugins.module_utils.pmrctl import (
    PMRCTL_ARGUMENTS,
    Pmrctl,
)


def main():
    argument_spec = dict(by_wwpn=dict(type="bool", default=False))
    argument_spec.update(PMRCTL_ARGUMENTS)
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)
    pmrctl = Pmrctl(module)
    adapters = pmrctl.document(["--json", "adapters"])["adapters"]
    nodes = {}
    for adapter in adapters:
        if adapter["present"]:
            nodes[adapter["key"]] = pmrctl.document(["--json", "nodes", adapter["key"]])["nodes"]
    export = ["config", "export"] + (["--by-wwpn"] if module.params["by_wwpn"] else [])
    config = pmrctl.document(export)
    facts = dict(pmrport=dict(adapters=adapters, nodes=nodes, config=config))
    module.exit_json(changed=False, ansible_facts=facts)


if __name__ == "__main__":
    main()
