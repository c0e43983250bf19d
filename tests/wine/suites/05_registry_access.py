"""An uninstall key the installer is denied."""
import subprocess

from harness.installation import CAPTION, UNINSTALL_KEY, Places, answer
from harness.runner import test
from harness.wine_env import HANG, wait_for_server


@test
def registry_access_denied(ctx):
    """Wine checks a key's security descriptor when a handle to it is
    opened, and keeps the descriptor in its running server: a helper makes
    the key and denies everyone the right to change it, and the installer
    then runs on the same server."""
    host = ctx.host
    setup = ctx.packages.installer("denied")
    prefix = ctx.prefix("denied")
    server = subprocess.Popen(["wineserver", "-p", "-f"], env=host.env(prefix))
    try:
        # A program started before the server listens would start a
        # server of its own.
        ctx.expect(wait_for_server(prefix, server), "the Wine server listens")
        helper = subprocess.run(["wine", ctx.helpers["deny_uninstall_key"], "Aurora"], env=host.env(prefix),
                                timeout=HANG)
        ctx.expect(helper.returncode == 0, "the helper denies access")
        run = host.start(prefix, setup)
        answer(ctx, run, CAPTION, ["Return"])
        answer(ctx, run, "Error!!!", ["Return"], shot="registry-denied")
        run.process.wait(HANG)
        ctx.expect(run.process.returncode == 0, "denial exits with 0")
        ctx.expect(Places(host, prefix).nothing_installed(), "denial writes nothing")
        subprocess.run(["wineserver", "-k"], env=host.env(prefix))
        server.wait(HANG)
        values = host.registry(prefix, UNINSTALL_KEY)
        ctx.expect(not values, "no uninstall values are written: %r" % values)
    finally:
        subprocess.run(["wineserver", "-k"], env=host.env(prefix))
        server.wait(HANG)
