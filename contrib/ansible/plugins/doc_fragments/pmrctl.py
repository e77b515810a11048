# -*- coding: utf-8 -*-
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    # The options every pmrctl module takes: the program, its hive and devices.
    DOCUMENTATION = r"""
options:
  pmrctl:
    description: The pmrctl program, a name looked for on the path or an absolute path.
    type: path
    default: pmrctl
  registry:
    description: The hive file (E(PMRPORT_REGISTRY)); pmrctl's default when left out.
    type: path
  devices:
    description: Where the driver devices are (E(PMRPORT_DEVICES)); pmrctl's default when left out.
    type: str
"""
