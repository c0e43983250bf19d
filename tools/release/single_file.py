#!/usr/bin/env python3
"""Makes the single-file studio: the site (build/web) in one HTML page that
works opened from disk (file://), with no server and no network.

Usage: single_file.py SITE_FOLDER OUTPUT

The styles and the icon go into the page. The page's modules become one
classic script inline in the page (each module a function of its own, its
imports taken from the modules before it); each module worker becomes one
classic script the same way, carrying its own modules. Those workers, the
WebAssembly core and the Windows programs go into one JSON data block that
the inline script turns into blob: addresses. A module names another file
only as `from './NAME'`, `import './NAME'` or `new URL('NAME',
import.meta.url)`; a script, style or file the page refers to in any other
way, or module syntax the rewriting does not know, stops the build, so
nothing is left to be fetched.

The Content-Security-Policy becomes a meta element, stricter than the
served one: the only script the page runs is the inline one (by its hash);
no blob: or other address may be a script, as no module is loaded from
one. Workers may start from the blob: addresses the page makes (they carry
their modules inside), WebAssembly may be compiled, styles come only from
the inline block, and nothing is fetched but those blob: addresses."""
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
URL_OF_FILE = re.compile(r"""new URL\((['"])([\w.\-]+)\1,\s*import\.meta\.url\)""")
IMPORT_OF_FILE = re.compile(r"""^import\s+(\{[^}]*\}|[\w$]+)\s+from\s+(['"])\./([\w.\-]+)\2;?[ \t]*$""", re.MULTILINE)
IMPORT_FOR_EFFECT = re.compile(r"""^import\s+(['"])\./([\w.\-]+)\1;?[ \t]*$""", re.MULTILINE)
EXPORTED = re.compile(r"^export\s+(?:async\s+)?(?:function\s*\*?|const|let|class)\s+([\w$]+)", re.MULTILINE)
EXPORT_WORD = re.compile(r"^export\s+(?=(?:async\s+)?(?:function|const|let|class)\b)", re.MULTILINE)
EXPORT_DEFAULT = re.compile(r"^export\s+default\s+([\w$]+)\s*;?[ \t]*$", re.MULTILINE)
MODULE_SYNTAX = re.compile(r"^\s*(import|export)\b", re.MULTILINE)
LEFT_OVER_SYNTAX = re.compile(r"^\s*(import|export)\b|\bimport\s*\(|\bimport\.meta\b", re.MULTILINE)

# Turns each file a script carries into a blob: address.
ADDRESSES = """  const addresses = {};
  for (const name of bundle.order) {
    const file = bundle.files[name];
    let body = file.text;
    if (file.base64 !== undefined) {
      const raw = atob(file.base64);
      body = new Uint8Array(raw.length);
      for (let i = 0; i < raw.length; i++) body[i] = raw.charCodeAt(i);
    }
    addresses[name] = URL.createObjectURL(new Blob([body], {type: file.type}));
  }
  const vmAddress = (name) => addresses[name];
"""

# The page's inline script, around its modules. A page opened from disk may
# start a worker from a blob: address only as a classic script, so every
# worker (each a classic script carrying its own modules) is started as
# one, whatever type the page asks for. The modules run once the page is
# parsed, as module scripts do.
PAGE_START = """(() => {
  const bundle = JSON.parse(document.getElementById('vm-files').textContent);
""" + ADDRESSES + """  const PageWorker = self.Worker;
  self.Worker = class extends PageWorker {
    constructor(address, options) {
      super(address, {...options, type: 'classic'});
    }
  };
  const vmBase = document.baseURI;
  document.addEventListener('DOMContentLoaded', () => {
"""
PAGE_END = """  });
})();"""

# A worker's classic script, around its modules.
WORKER_START = """(() => {
const bundle = %s;
""" + ADDRESSES + """const vmBase = self.location.href;
"""
WORKER_END = "})();\n"


def fail(message):
    sys.exit("single_file: " + message)


def source_hash(text):
    return "'sha256-%s'" % base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode()


def module_variable(name):
    return "vmModule_" + re.sub(r"[^\w]", "_", name)


def as_function(name, text, site):
    """A module as a classic script's function: its imports taken from the
    modules before it, its exports returned. Returns (code, files it names
    by address)."""
    named = []

    def url_address(match):
        if not os.path.isfile(os.path.join(site, match.group(2))):
            fail("%s names %s, which the site does not hold" % (name, match.group(2)))
        named.append(match.group(2))
        return "new URL(vmAddress('%s'))" % match.group(2)

    def import_binding(match):
        other = match.group(3)
        if not os.path.isfile(os.path.join(site, other)):
            fail("%s imports %s, which the site does not hold" % (name, other))
        what = match.group(1)
        if what.startswith("{"):
            parts = [p.strip() for p in what[1:-1].split(",") if p.strip()]
            what = "{%s}" % ", ".join(re.sub(r"^([\w$]+)\s+as\s+([\w$]+)$", r"\1: \2", p) for p in parts)
            return "const %s = %s;" % (what, module_variable(other))
        return "const %s = %s.default;" % (what, module_variable(other))

    # A module imported for what it does, not for a name, runs (as its
    # function) before the one importing it, as any other import does.
    def effect_import(match):
        if not os.path.isfile(os.path.join(site, match.group(2))):
            fail("%s imports %s, which the site does not hold" % (name, match.group(2)))
        return ""

    # In the order written, the order in which the modules run.
    imports = [other for _, other in sorted([(m.start(), m.group(3)) for m in IMPORT_OF_FILE.finditer(text)]
                                          + [(m.start(), m.group(2)) for m in IMPORT_FOR_EFFECT.finditer(text)])]
    exports = EXPORTED.findall(text)
    default = EXPORT_DEFAULT.findall(text)
    text = URL_OF_FILE.sub(url_address, text)
    text = IMPORT_OF_FILE.sub(import_binding, text)
    text = IMPORT_FOR_EFFECT.sub(effect_import, text)
    text = EXPORT_DEFAULT.sub("", EXPORT_WORD.sub("", text))
    text = text.replace("import.meta.url", "vmBase")
    left = LEFT_OVER_SYNTAX.search(text)
    if left:
        fail("%s holds module syntax the single file cannot rewrite: %r" % (name, left.group(0)))
    returned = exports + (["default: %s" % default[0]] if default else [])
    code = "const %s = (() => {\n'use strict';\n%s\nreturn {%s};\n})();\n" % (
        module_variable(name), text, ", ".join(returned))
    return code, imports, named


def gather(site, entry):
    """The entry module and every module it imports, as functions in an
    order where each comes after those it imports; and the files they name
    by address, each made a blob: address by the script: a module named so
    is a worker, a classic script carrying its own modules."""
    modules, order, visiting = {}, [], set()
    files, file_order = {}, []

    def visit_file(name):
        if name in files:
            return
        suffix = os.path.splitext(name)[1].lower()
        if suffix not in TYPES:
            fail("the page names %s, a kind of file the single file does not carry" % name)
        path = os.path.join(site, name)
        if suffix in (".js", ".mjs"):
            source = open(path, encoding="utf-8").read()
            if MODULE_SYNTAX.search(source):
                entry_file = {"type": TYPES[suffix], "text": worker_script(site, name)}
            else:
                if LEFT_OVER_SYNTAX.search(source) or URL_OF_FILE.search(source):
                    fail("%s is a classic script that names other files" % name)
                entry_file = {"type": TYPES[suffix], "text": source}
        else:
            entry_file = {"type": TYPES[suffix], "base64": base64.b64encode(open(path, "rb").read()).decode()}
        files[name] = entry_file
        file_order.append(name)

    def visit(name):
        if name in modules:
            return
        if name in visiting:
            fail("%s is part of a cycle of files naming each other" % name)
        visiting.add(name)
        if os.path.splitext(name)[1].lower() not in (".js", ".mjs"):
            fail("%s imports %s, which is no script" % (entry, name))
        code, imports, named = as_function(name, open(os.path.join(site, name), encoding="utf-8").read(), site)
        for other in imports:
            visit(other)
        for other in named:
            visit_file(other)
        visiting.discard(name)
        modules[name] = code
        order.append(name)

    visit(entry)
    return "".join(modules[name] for name in order), {"order": file_order, "files": files}


def worker_script(site, name):
    code, carried = gather(site, name)
    return WORKER_START % script_data(carried) + code + WORKER_END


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
    code, carried = gather(site, ENTRY)
    inline = PAGE_START + code + PAGE_END
    if re.search(r"</script|<!--|<script", inline, re.IGNORECASE):
        fail("a module holds text that would end or confuse the page's inline script")
    policy = ("default-src 'none'; script-src %s 'wasm-unsafe-eval'; style-src %s; img-src blob: data:; "
              "media-src blob:; worker-src blob:; connect-src blob:; object-src 'none'; base-uri 'none'; "
              "form-action 'none'" % (source_hash(inline), source_hash(css)))
    page = replace_once(page, r'<meta http-equiv="Content-Security-Policy" content="[^"]*">',
                        '<meta http-equiv="Content-Security-Policy" content="%s">' % policy, "CSP meta elements")
    page = replace_once(page, r'<link rel="stylesheet" href="studio.css">', "<style>%s</style>" % css, "style sheets")
    page = replace_once(page, r'<link rel="icon" href="favicon.svg" type="image/svg\+xml">',
                        '<link rel="icon" href="data:image/svg+xml;base64,%s" type="image/svg+xml">' % icon, "icons")
    page = replace_once(page, r'<script type="module" src="%s"></script>' % re.escape(ENTRY),
                        '<script id="vm-files" type="application/json">%s</script>\n<script>%s</script>'
                        % (script_data(carried), inline), "entry scripts")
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
