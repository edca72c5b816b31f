// Makes the one file varnok.html: the page's markup with its style sheet,
// its script and the zip writer inline, and the worker's script (the
// WebAssembly core, itself holding the module, then worker.js) inside it as
// text, which the page starts as a worker from a blob: so it works from
// file:// as well as served.
//   node bundle.js PAGE_DIR CORE_JS OUT_HTML VERSION
'use strict';
const fs = require('fs');
const path = require('path');

const [pageDir, coreJs, outHtml, version] = process.argv.slice(2);
const read = (f) => fs.readFileSync(f, 'utf8');
const fflate = path.join(__dirname, 'node_modules', 'fflate', 'umd', 'index.js');
if (!fs.existsSync(fflate)) {
  console.error('bundle.js: fflate is missing: run npm ci in ' + __dirname);
  process.exit(1);
}
// Inside a script element nothing may close it early.
const inline = (text) => text.replace(/<\/(script)/gi, '<\\/$1').replace(/<!--/g, '<\\!--');

const worker = read(coreJs) + '\n' + read(path.join(pageDir, 'worker.js'));
let html = read(path.join(pageDir, 'index.html'));
const parts = {
  '/*STYLE*/': read(path.join(pageDir, 'style.css')),
  '/*ZIP*/': inline(read(fflate)),
  '/*APP*/': inline(read(path.join(pageDir, 'app.js'))),
  '/*WORKER*/': inline(worker),
  '@VERSION@': version,
};
for (const [mark, text] of Object.entries(parts)) {
  if (!html.includes(mark)) {
    console.error('bundle.js: index.html lacks ' + mark);
    process.exit(1);
  }
  html = html.split(mark).join(text);
}
fs.writeFileSync(outHtml, html);
console.log(outHtml + ': ' + html.length.toLocaleString('en') + ' bytes');
