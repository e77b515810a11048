# -*- coding: utf-8 -*-
# What the pmrctl modules share: finding the program, its environment and
# its JSON documents.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json

# Options every module takes, as argument_spec entries.
PMRCTL_ARGUMENTS = dict(
    pmrctl=dict(type="path", default="pmrctl"),
    registry=dict(type="path"),
    devices=dict(type="str"),
)


class Pmrctl(object):
    """The pmrctl program of the managed host, run with the module's hive and devices."""

    def __init__(self, module):
        self.module = module
        self.path = module.get_bin_path(module.params["pmrctl"], required=True)
        self.environ = {}
        if module.params["registry"]:
            self.environ["PMRPORT_REGISTRY"] = module.params["registry"]
        if module.params["devices"]:
            self.environ["PMRPORT_DEVICES"] = module.params["devices"]

    def run(self, args, data=None):
        """(exit code, standard output, standard error) of pmrctl ARGS."""
        return self.module.run_command([self.path] + args, data=data,
                                       environ_update=self.environ, binary_data=True)

    def document(self, args, allowed=(0,)):
        """The JSON document pmrctl prints; the module fails when it exits otherwise."""
        rc, out, err = self.run(args)
        if rc not in allowed:
            self.fail(rc, out, err)
        try:
            return json.loads(out)
        except ValueError:
            self.module.fail_json(msg="pmrctl %s printed no JSON" % " ".join(args), rc=rc)

    def fail(self, rc, out, err, **result):
        """Fails the module with pmrctl's message, from its --json error when it printed one."""
        message = err.strip() or "pmrctl exited with %d" % rc
        try:
            message = json.loads(out)["error"]["message"]
        except (ValueError, KeyError, TypeError):
            pass
        self.module.fail_json(msg=message, rc=rc, **result)
