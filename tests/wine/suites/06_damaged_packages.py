"""Damaged installers, refused before they write anything."""
from harness.installation import Places, answer, read
from harness.packages import crafted_installers
from harness.runner import test


@test
def damaged_packages_are_refused(ctx):
    host = ctx.host
    good = ctx.packages.installer("good", media=[ctx.packages.wav])
    listing = ctx.packages.listing(good)
    with open(good, "rb") as f:
        image = f.read()
    cases = crafted_installers(image, listing["manifest_offset"], listing["records"][0])
    cases.append(("the bare stub", read(ctx.packages.vminst)))
    # One prefix and one Wine session for them all: each is refused before
    # it writes anything, which is looked at after every one, so a case
    # that writes is named by the first failure.
    prefix = ctx.prefix("damaged")
    for what, content in cases:
        path = ctx.packages.file("damaged.exe", content)
        code = host.run(prefix, path, ["/S"], settle=False)
        if what in ("not a PE", "truncated headers"):
            ctx.expect(code != 0, "%s: does not run" % what)  # no loader runs such a file
        else:
            ctx.expect(code == 2, "%s: refused with status 2, not %r" % (what, code))
        ctx.expect(Places(host, prefix).nothing_installed(), "%s: nothing is written" % what)
    path = ctx.packages.file("damaged.exe", cases[-2][1])
    run = host.start(prefix, path)
    answer(ctx, run, "Damaged Installer", ["Return"], shot="damaged-installer")
    ctx.expect(run.finish() == 2, "interactive refusal exits with 2")
