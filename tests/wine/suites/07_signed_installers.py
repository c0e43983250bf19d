"""An installer signed through vmpack build --sign-command."""
import os
import subprocess

from harness.installation import Places, sha
from harness.runner import test


@test
def signed_installer_installs(ctx):
    """Signed through vmpack build --sign-command: the certificate table
    follows the last packaged file, and the installer neither minds it nor
    installs it; the programs it installs carry their own signatures."""
    packages = ctx.packages
    signed = packages.installer("signed", media=[packages.wav], signed=True)
    listing = packages.listing(signed)
    signature = listing.get("signature") or {}
    last = max(r["offset"] + r["stored"] for r in listing["records"])
    ctx.expect(signature.get("offset", 0) >= last and signature["offset"] + signature["size"] == os.path.getsize(signed),
               "the certificate table follows the packaged files and ends the file: %r" % signature)
    extracted = os.path.join(packages.folder, "signed-files")
    subprocess.run([packages.vmpack, "extract", "-q", "--force", signed, "-o", extracted], check=True)
    prefix = ctx.prefix("signed")
    ctx.expect(ctx.host.run(prefix, signed, ["/S"]) == 0, "the signed installer exits with 0")
    places = Places(ctx.host, prefix)
    for path, name in [(places.saver, "Aurora.scr"), (places.data, "Aurora.dat"), (places.uninstaller, "UNINSTAL.EXE"),
                       (places.media("JUK_0018.WAV"), "JUK_0018.WAV")]:
        ctx.expect(os.path.exists(path) and sha(path) == sha(os.path.join(extracted, name)),
                   "%s installed byte for byte" % path)
    ctx.expect(os.path.getsize(places.saver) > os.path.getsize(packages.saver), "the installed saver is signed")
