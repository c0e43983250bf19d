#!/usr/bin/env python3
"""Serves the studio's static site (build/web) on 127.0.0.1.

Usage: serve_site.py FOLDER [PORT [CACHE_SECONDS]]   (PORT 0, the default
8420 when taken, picks a free one; CACHE_SECONDS lets browsers keep each
answer that long without asking again, as many hosts do, where the default
makes them ask every time). Prints the address on its first line, then serves until
stopped. The page needs nothing a plain static server lacks but the type of
the WebAssembly and module files; the Content-Security-Policy sent here is
the one the page also declares, so workers get it too.
"""
import functools
import http.server
import sys

CSP = ("default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self' blob: data:; "
       "media-src 'self' blob:; worker-src 'self'; connect-src 'self'; object-src 'none'; base-uri 'none'; "
       "form-action 'none'; frame-ancestors 'none'")


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    cache_control = "no-cache"
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".mjs": "text/javascript",
        ".js": "text/javascript",
        ".exe": "application/octet-stream",
        ".scr": "application/octet-stream",
        ".webmanifest": "application/manifest+json",
    }

    def end_headers(self):
        self.send_header("Content-Security-Policy", CSP)
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Cache-Control", self.cache_control)
        super().end_headers()

    def log_message(self, format, *args):  # quiet: the address line is what callers read
        pass


def main():
    folder = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8420
    if len(sys.argv) > 3:
        SiteHandler.cache_control = "max-age=%d" % int(sys.argv[3])
    handler = functools.partial(SiteHandler, directory=folder)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except OSError:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
