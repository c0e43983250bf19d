#!/usr/bin/env python3
"""Makes the single-file studio: the site (build/web) in one HTML page that
works opened from disk (file://), with no server and no network.

Usage: single_file.py SITE_FOLDER OUTPUT

The styles and the icon go into the page. Every script, the WebAssembly
core and the Windows programs go into one JSON data block; a small inline
script turns each into a blob: address, in dependency order, and starts the
page's module from its own. A module names another file only as
`from './NAME'` or `new URL('NAME', import.meta.url)`: those are rewritten
to marks the inline script replaces by the other file's blob: address. A
script, style or file the page refers to in any other way stops the build,
so nothing is left to be fetched.

The Content-Security-Policy becomes a meta element as strict as the served
one: scripts only from the inline script (by its hash) and the blob:
addresses it makes, WebAssembly compilation, styles only the inline block,
no connection anywhere but those blob: addresses."""
import base64
import hashlib
import json
import os
import re
import sys

TYPES = {
    ".js": "text/javascript", ".mjs": "text/javascript", ".wasm": "application/wasm",
    ".exe": "application/octet-stream", ".scr": "application/octet-stream",
}
ENTRY = "studio.js"
MARK = "@@vm:%s@@"
URL_OF_FILE = re.compile(r"""new URL\((['"])([\w.\-]+)\1,\s*import\.meta\.url\)""")
IMPORT_OF_FILE = re.compile(r"""(\bfrom\s*|\bimport\s*\(?\s*)(['"])\./([\w.\-]+)\2""")
MARK_OF_FILE = re.compile(r"@@vm:([\w.\-]+)@@")

# Turns each file of a bundle into a blob: address, marks replaced by the
# addresses of the files they name, in the bundle's order.
ADDRESSES = """  const addresses = {};
  for (const name of bundle.order) {
    const file = bundle.files[name];
    let body;
    if (file.base64 !== undefined) {
      const raw = atob(file.base64);
      body = new Uint8Array(raw.length);
      for (let i = 0; i < raw.length; i++) body[i] = raw.charCodeAt(i);
    } else if (file.verbatim) {
      body = file.text;
    } else {
      body = file.text.replace(/@@vm:([\\w.\\-]+)@@/g, (mark, other) => addresses[other]);
    }
    addresses[name] = URL.createObjectURL(new Blob([body], {type: file.type}));
  }
"""

# The page's inline script. A page opened from disk may start a worker
# from a blob: address only as a classic script, and such a worker can
# fetch no blob: address the page made; so each module worker is given as
# a classic script that carries its own files (WORKER_LOADER), and the
# page starts those as classic workers whatever type the page asks for.
LOADER = """(() => {
  const bundle = JSON.parse(document.getElementById('vm-files').textContent);
""" + ADDRESSES + """  const classic = new Set(bundle.order.filter((name) => bundle.files[name].worker).map((name) => addresses[name]));
  const PageWorker = self.Worker;
  self.Worker = class extends PageWorker {
    constructor(address, options) {
      super(address, classic.has(String(address)) ? {...options, type: 'classic'} : options);
    }
  };
  import(addresses[bundle.entry]);
})();"""

# The start of a worker: its files become blob: addresses of its own, its
# module is imported, and the messages that came meanwhile are given to it.
WORKER_LOADER = """
const held = [];
const hold = (event) => held.push(event);
self.addEventListener('message', hold);
""" + ADDRESSES + """import(addresses[bundle.entry]).then(() => {
  self.removeEventListener('message', hold);
  for (const event of held) self.dispatchEvent(new MessageEvent('message', {data: event.data, ports: event.ports}));
});
"""
MODULE_SYNTAX = re.compile(r"^\s*(import|export)\b", re.MULTILINE)


def fail(message):
    sys.exit("single_file: " + message)


def source_hash(text):
    return "'sha256-%s'" % base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode()


def rewrite_module(name, text, site):
    def url_mark(match):
        if not os.path.isfile(os.path.join(site, match.group(2))):
            fail("%s names %s, which the site does not hold" % (name, match.group(2)))
        return "new URL('%s')" % (MARK % match.group(2))

    def import_mark(match):
        if not os.path.isfile(os.path.join(site, match.group(3))):
            fail("%s imports %s, which the site does not hold" % (name, match.group(3)))
        return "%s'%s'" % (match.group(1), MARK % match.group(3))

    return IMPORT_OF_FILE.sub(import_mark, URL_OF_FILE.sub(url_mark, text))


def gather(site, entry):
    """Every file the entry module reaches, rewritten, in an order where each
    comes after those it names. A module named by its address (a worker's
    script) is a classic script carrying its own files."""
    files, order, visiting = {}, [], set()

    def visit(name, by_address):
        if name in files:
            return
        if name in visiting:
            fail("%s is part of a cycle of files naming each other" % name)
        visiting.add(name)
        suffix = os.path.splitext(name)[1].lower()
        if suffix not in TYPES:
            fail("the page names %s, a kind of file the single file does not carry" % name)
        path = os.path.join(site, name)
        if suffix in (".js", ".mjs"):
            source = open(path, encoding="utf-8").read()
            if by_address and MODULE_SYNTAX.search(source):
                text = "const bundle = %s;%s" % (script_data(gather(site, name)), WORKER_LOADER)
                entry = {"type": TYPES[suffix], "text": text, "verbatim": True, "worker": True}
            else:
                text = rewrite_module(name, source, site)
                for other in MARK_OF_FILE.findall(text):
                    visit(other, "new URL('%s')" % (MARK % other) in text)
                entry = {"type": TYPES[suffix], "text": text}
        else:
            entry = {"type": TYPES[suffix], "base64": base64.b64encode(open(path, "rb").read()).decode()}
        visiting.discard(name)
        files[name] = entry
        order.append(name)

    visit(entry, False)
    return {"entry": entry, "order": order, "files": files}


def script_data(value):
    """JSON that no HTML parser can end early: every <, > and & escaped."""
    text = json.dumps(value, ensure_ascii=True, separators=(",", ":"))
    return text.replace("<", "\\u003c").replace(">", "\\u003e").replace("&", "\\u0026")


def replace_once(page, pattern, replacement, what):
    found = re.findall(pattern, page)
    if len(found) != 1:
        fail("index.html holds %d %s, not one" % (len(found), what))
    return re.sub(pattern, lambda match: replacement, page)


def main(site, output):
    page = open(os.path.join(site, "index.html"), encoding="utf-8").read()
    css = open(os.path.join(site, "studio.css"), encoding="utf-8").read()
    if "</style" in css.lower():
        fail("studio.css would end its style element")
    icon = base64.b64encode(open(os.path.join(site, "favicon.svg"), "rb").read()).decode()
    bundle = gather(site, ENTRY)
    policy = ("default-src 'none'; script-src %s blob: 'wasm-unsafe-eval'; style-src %s; img-src blob: data:; "
              "media-src blob:; worker-src blob:; connect-src blob:; object-src 'none'; base-uri 'none'; "
              "form-action 'none'" % (source_hash(LOADER), source_hash(css)))
    page = replace_once(page, r'<meta http-equiv="Content-Security-Policy" content="[^"]*">',
                        '<meta http-equiv="Content-Security-Policy" content="%s">' % policy, "CSP meta elements")
    page = replace_once(page, r'<link rel="stylesheet" href="studio.css">', "<style>%s</style>" % css, "style sheets")
    page = replace_once(page, r'<link rel="icon" href="favicon.svg" type="image/svg\+xml">',
                        '<link rel="icon" href="data:image/svg+xml;base64,%s" type="image/svg+xml">' % icon, "icons")
    page = replace_once(page, r'<script type="module" src="%s"></script>' % re.escape(ENTRY),
                        '<script id="vm-files" type="application/json">%s</script>\n<script>%s</script>'
                        % (script_data(bundle), LOADER), "entry scripts")
    # Anything else still taken from beside the page would be missing.
    outside = re.findall(r'<(?:script|link)\b[^>]*\b(?:src|href)="(?!data:)[^"]*"', page)
    if outside:
        fail("index.html still loads %s" % ", ".join(outside))
    with open(output, "w", encoding="utf-8", newline="\n") as out:
        out.write(page)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
