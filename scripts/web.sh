#!/usr/bin/env bash
# Builds the web page (the web preset: the libraries in WebAssembly, bundled
# into one file, build/web/varnok.html) and serves it for development on
# http://127.0.0.1:PORT/ (default 8024) until stopped. The page needs no
# server: it works opened straight from the disk too.
#   scripts/web.sh [PORT]
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8024}
if ! bash scripts/install-deps.sh --check; then
  echo "web.sh: install what the build needs first: bash scripts/install-deps.sh" >&2
  exit 2
fi
export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web
echo "Serving build/web/varnok.html on http://127.0.0.1:$port/ (Ctrl-C stops)"
exec node -e '
const http = require("http"), fs = require("fs");
const [file, port] = process.argv.slice(1);
http.createServer((req, res) => {
  const url = req.url.split("?")[0];
  if (url !== "/" && url !== "/varnok.html") { res.writeHead(404); res.end("not found\n"); return; }
  // Read afresh each time, so that a rebuilt page is served at once.
  fs.readFile(file, (err, data) => {
    if (err) { res.writeHead(500); res.end(String(err)); return; }
    res.writeHead(200, { "Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-store" });
    res.end(data);
  });
}).listen(Number(port), "127.0.0.1");
' "$PWD/build/web/varnok.html" "$port"
