// What the page's tests share: the native tool to hold the page against,
// the page opened from file://, files dropped on it, downloads read back.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { expect } = require('@playwright/test');

const root = path.resolve(__dirname, '..', '..');
const html = path.resolve(process.env.VARNOK_HTML || path.join(root, 'build', 'web', 'varnok.html'));
const fdiPath = path.resolve(process.env.FDI || path.join(root, 'build', 'native', 'tools', 'fdi', 'fdi'));
const samplesDir = process.env.VARNOK_SAMPLES_DIR || path.join(root, '..', 'shared', 'samples');
const demo = path.join(root, 'samples', 'demo.fdi');

// Runs fdi; its status, standard output (bytes) and error (text).
function fdi(args, cwd) {
  const r = spawnSync(fdiPath, args, { cwd: cwd || root, maxBuffer: 1 << 28 });
  return { status: r.status, out: r.stdout, text: r.stdout.toString('utf8'), err: r.stderr.toString('utf8') };
}

// fdi convert that takes the losses, under whichever flag this fdi has.
function fdiConvertLossy(input, output, cwd) {
  for (const flag of ['--lossy', '--force']) {
    const r = fdi(['convert', flag, input, output], cwd);
    if (r.status === 0) return r;
  }
  throw new Error('fdi convert would not take the losses of ' + input);
}

// Folders of the test's own, removed when its worker ends.
const made = [];
process.on('exit', () => made.forEach((d) => fs.rmSync(d, { recursive: true, force: true })));
function tempDir() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnok-web-'));
  made.push(dir);
  return dir;
}

async function openPage(page) {
  await page.goto('file://' + html);
  await expect(page.locator('body')).toHaveAttribute('data-ready', '1', { timeout: 30000 });
  // No FLASH timer: the tests read the first phase.
  await page.evaluate(() => { document.body.dataset.still = '1'; });
}

// Drops the files on the page, as a person drags them from a file manager,
// and waits until the page has opened them.
async function drop(page, files) {
  const before = Number((await page.locator('body').getAttribute('data-opened')) || 0);
  const payload = files.map((f) => ({ name: f.name, data: fs.readFileSync(f.path).toString('base64') }));
  await page.evaluate((list) => {
    const dt = new DataTransfer();
    for (const f of list) {
      const bytes = Uint8Array.from(atob(f.data), (c) => c.charCodeAt(0));
      dt.items.add(new File([bytes], f.name));
    }
    const target = document.getElementById('drop');
    target.dispatchEvent(new DragEvent('dragover', { dataTransfer: dt, bubbles: true, cancelable: true }));
    target.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, payload);
  await expect(page.locator('body')).toHaveAttribute('data-opened', String(before + files.length), { timeout: 60000 });
}

// Waits until every call the page made to its worker is answered and drawn,
// for what a late answer could still change.
async function settled(page) {
  await expect(page.locator('body')).toHaveAttribute('data-calls', '0');
}

// Picks files (or, given a folder, the folder) through the page's pickers.
async function pick(page, input, paths, count) {
  const before = Number((await page.locator('body').getAttribute('data-opened')) || 0);
  await page.setInputFiles(input, paths);
  await expect(page.locator('body')).toHaveAttribute('data-opened', String(before + count), { timeout: 120000 });
}

// Clicks and returns the bytes of what the click downloads, with its name.
async function download(page, click) {
  const [d] = await Promise.all([page.waitForEvent('download'), click()]);
  const file = await d.path();
  return { name: d.suggestedFilename(), bytes: fs.readFileSync(file) };
}

// The files of a .zip, by name (fflate, the page's own zip writer, reads it).
function unzip(bytes) {
  const { unzipSync } = require('fflate');
  const files = unzipSync(new Uint8Array(bytes));
  const out = {};
  for (const [name, data] of Object.entries(files)) out[name] = Buffer.from(data);
  return out;
}

async function showImage(page, name) {
  await page.locator('#collection-table tbody tr', { hasText: name }).first().click();
  await expect(page.locator('#image-title')).toHaveText(name);
}

async function catalogueRow(page, file) {
  return page.locator('#catalogue tbody tr').filter({ has: page.locator('td:nth-child(2)', { hasText: new RegExp('^' + file.replace(/[.$]/g, '\\$&') + '$') }) });
}

async function select(page, file) {
  await (await catalogueRow(page, file)).locator('input[type=checkbox]').check();
}

module.exports = { root, html, fdi, fdiConvertLossy, samplesDir, demo, tempDir, openPage, drop, pick, download, unzip, showImage, catalogueRow, select, settled };
