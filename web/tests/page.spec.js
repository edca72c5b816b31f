// The page as a person uses it, in Chromium, opened from file://: what it
// shows and what it hands over are held against fdi on the same input.
'use strict';
const fs = require('fs');
const path = require('path');
const { test, expect } = require('@playwright/test');
const s = require('./support');

const sample = (name) => path.join(s.samplesDir, name);
const haveSamples = fs.existsSync(sample('EyeAche.trd'));

test.beforeEach(async ({ page }) => {
  await s.openPage(page);
});

// The verdict, the report, the checksums and the catalogue are fdi's, for
// the bundled demo disk and for every real sample there is.
const images = [
  { file: s.demo, always: true },
  ...['EyeAche.trd', 'VORON1.FDI', 'UFO1.TD0', '07.TD0', 'beta128-empty.udi', '07.hfe'].map((n) => ({ file: sample(n) })),
];
for (const image of images) {
  const name = path.basename(image.file);
  test(`${name}: verdict, report, checksums and catalogue as fdi gives them`, async ({ page }) => {
    test.skip(!image.always && !fs.existsSync(image.file), 'the real sample images are not here');
    await s.drop(page, [{ name, path: image.file }]);
    const dir = path.dirname(image.file);
    const check = JSON.parse(s.fdi(['check', '--json', name], dir).text.split('\n')[0]);
    const info = s.fdi(['info', name], dir);
    await expect(page.locator('#verdict')).toContainText(
      check.format === 'unknown' ? check.status : `${check.format} image: ${check.status}`);
    if (check.reason) await expect(page.locator('#verdict')).toContainText(check.reason);
    if (info.status === 0 || info.text) {
      expect(await page.locator('#info-text').textContent()).toBe(info.text);
    }
    for (const sum of ['crc32', 'md5', 'sha1']) {
      await expect(page.locator(`#checksums dd[data-sum=${sum}]`)).toHaveText(check[sum]);
    }
    const ls = s.fdi(['ls', '--json', name], dir);
    if (ls.status === 0) {
      const files = JSON.parse(ls.text).files;
      const rows = page.locator('#catalogue tbody tr');
      await expect(rows).toHaveCount(files.length);
      for (let i = 0; i < files.length; ++i) {
        const cells = rows.nth(i).locator('td');
        await expect(cells.nth(2)).toHaveText(files[i].type);
        await expect(cells.nth(3)).toHaveText(String(files[i].start));
        await expect(cells.nth(4)).toHaveText(String(files[i].length));
        await expect(cells.nth(5)).toHaveText(String(files[i].sectors));
        await expect(cells.nth(6)).toHaveText(`${files[i].track}/${files[i].sector}`);
      }
    } else {
      await expect(page.locator('#catalogue tbody tr')).toHaveCount(0);
    }
  });
}

// Each track of fdi's UDI packed with zlib (record 0xF0), as some writers
// keep them: the page unpacks them with its own inflate.
test('a UDI of zlib-packed tracks reads in the page as fdi reads it', async ({ page }) => {
  const zlib = require('zlib');
  const dir = s.tempDir();
  const plain = path.join(dir, 'plain.udi');
  expect(s.fdi(['convert', s.demo, plain]).status).toBe(0);
  const b = fs.readFileSync(plain);
  const end = b.readUInt32LE(4);
  let pos = 16 + b.readUInt32LE(12);
  const parts = [Buffer.from(b.subarray(0, pos))];
  let packedTracks = 0;
  while (pos < end) {
    const type = b[pos];
    const length = b.readUInt16LE(pos + 1);
    expect(type).toBe(0);  // MFM: the track bytes and the clock bitmap
    const body = length + Math.ceil(length / 8);
    const stream = zlib.deflateSync(b.subarray(pos + 3, pos + 3 + body));
    const head = Buffer.alloc(6);
    head[0] = 0xF0;
    head.writeUInt16LE(stream.length - 1, 1);
    head[3] = type;
    head.writeUInt16LE(length, 4);
    parts.push(head, stream);
    pos += 3 + body;
    packedTracks += 1;
  }
  const image = Buffer.concat(parts);
  image.writeUInt32LE(image.length, 4);
  const crc = Buffer.alloc(4);
  // The standard CRC-32, which the reader takes too; without it both say the checksum is wrong.
  if (zlib.crc32) crc.writeUInt32LE(zlib.crc32(image) >>> 0);
  const packed = path.join(dir, 'packed.udi');
  fs.writeFileSync(packed, Buffer.concat([image, crc]));
  expect(packedTracks).toBe(160);

  await s.drop(page, [{ name: 'packed.udi', path: packed }]);
  const info = s.fdi(['info', 'packed.udi'], dir);
  expect(info.text).toContain('16 x 256, sectors 1-16');
  expect(await page.locator('#info-text').textContent()).toBe(info.text);
  await expect(page.locator('#catalogue tbody tr')).toHaveCount(3);
  await page.selectOption('#convert-format', 'TRD');
  const d = await s.download(page, () => page.click('#convert'));
  const trd = path.join(dir, 'packed.trd');
  expect(s.fdi(['convert', packed, trd]).status).toBe(0);
  expect(d.bytes.equals(fs.readFileSync(trd))).toBe(true);
});

test('the disk map names the file, track, sector and ID of a cell', async ({ page }) => {
  await s.drop(page, [{ name: 'demo.fdi', path: s.demo }]);
  const map = page.locator('#map');
  const box = await map.boundingBox();
  // pattern.C starts on logical track 1 (cylinder 0, head 1), sector 1: the
  // second column, the second row.
  await page.mouse.move(box.x + 7 * 1 + 3, box.y + 7 * 1 + 3);
  await expect(page.locator('#map-cell')).toHaveText('file pattern.C; track 0:1, sector 2 on it; ID C=0 H=1 R=2 N=1');
  await page.mouse.move(box.x + 3, box.y + 7 * 8 + 3);
  await expect(page.locator('#map-cell')).toHaveText('system; track 0:0, sector 9 on it; ID C=0 H=0 R=9 N=1');
  await page.mouse.move(box.x + 7 * 40 + 3, box.y + 3);
  await expect(page.locator('#map-cell')).toHaveText(/^free; track 20:0, sector 1 on it/);
});

test('a screen is drawn pixel for pixel as fdi screen decodes it, and its PNG is fdi screen\'s', async ({ page }) => {
  const dir = s.tempDir();
  expect(s.fdi(['screen', s.demo, 'pattern', path.join(dir, 'pattern.png')]).status).toBe(0);
  const png = fs.readFileSync(path.join(dir, 'pattern.png'));
  await s.drop(page, [{ name: 'demo.fdi', path: s.demo }]);
  await (await s.catalogueRow(page, 'pattern.C')).click();
  await expect(page.locator('#screen')).toBeVisible();
  const differing = await page.evaluate(async (pngBase64) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + pngBase64;
    await img.decode();
    const ref = document.createElement('canvas');
    ref.width = 256;
    ref.height = 192;
    ref.getContext('2d').drawImage(img, 0, 0);
    const want = ref.getContext('2d').getImageData(0, 0, 256, 192).data;
    const got = document.getElementById('screen').getContext('2d').getImageData(0, 0, 256, 192).data;
    let n = 0;
    for (let i = 0; i < want.length; ++i) n += want[i] !== got[i];
    return n;
  }, png.toString('base64'));
  expect(differing).toBe(0);
  const d = await s.download(page, () => page.click('#download-png'));
  expect(d.bytes.equals(png)).toBe(true);
});

test('the preview pictures: the loading screen as fdi preview draws it, and the plug-in\'s own', async ({ page }) => {
  const dir = s.tempDir();
  expect(s.fdi(['preview', s.demo, path.join(dir, 'demo.png')]).status).toBe(0);
  expect(s.fdi(['preview', '--plugin', path.join(dir, 'plugin.bmp')]).status).toBe(0);
  await s.drop(page, [{ name: 'demo.fdi', path: s.demo }]);
  await expect(page.locator('#loading-caption')).toHaveText('Its loading screen, pattern.C');
  const compare = async (canvasId, picture, type) => page.evaluate(async ([id, b64, mime]) => {
    const img = new Image();
    img.src = `data:${mime};base64,` + b64;
    await img.decode();
    const ref = document.createElement('canvas');
    ref.width = img.naturalWidth;
    ref.height = img.naturalHeight;
    ref.getContext('2d').drawImage(img, 0, 0);
    const want = ref.getContext('2d').getImageData(0, 0, ref.width, ref.height).data;
    const el = document.getElementById(id);
    let got;
    if (el.tagName === 'CANVAS') {
      got = el.getContext('2d').getImageData(0, 0, el.width, el.height).data;
    } else {
      const c = document.createElement('canvas');
      c.width = el.naturalWidth;
      c.height = el.naturalHeight;
      c.getContext('2d').drawImage(el, 0, 0);
      got = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    }
    if (got.length !== want.length) return -1;
    let n = 0;
    for (let i = 0; i < want.length; ++i) n += want[i] !== got[i];
    return n;
  }, [canvasId, fs.readFileSync(picture).toString('base64'), type]);
  expect(await compare('loading', path.join(dir, 'demo.png'), 'image/png')).toBe(0);
  expect(await compare('preview', path.join(dir, 'plugin.bmp'), 'image/bmp')).toBe(0);
});

test('a BASIC program is listed as fdi basic lists it', async ({ page }) => {
  const listing = s.fdi(['basic', s.demo, 'demo']);
  expect(listing.status).toBe(0);
  await s.drop(page, [{ name: 'demo.fdi', path: s.demo }]);
  await (await s.catalogueRow(page, 'demo.B')).click();
  await expect(page.locator('#basic')).toBeVisible();
  expect(await page.locator('#basic').textContent()).toBe(listing.text);
});

test('any other file is shown in hex with its text beside it', async ({ page }) => {
  const dir = s.tempDir();
  expect(s.fdi(['extract', s.demo, 'notes', '--as', 'raw', '-C', dir]).status).toBe(0);
  const raw = fs.readFileSync(path.join(dir, fs.readdirSync(dir)[0]));
  await s.drop(page, [{ name: 'demo.fdi', path: s.demo }]);
  await (await s.catalogueRow(page, 'notes.C')).click();
  await expect(page.locator('#hex')).toBeVisible();
  const lines = (await page.locator('#hex').textContent()).split('\n');
  // A line per 16 bytes of the file's length: offset, bytes, their text.
  expect(lines.length).toBe(Math.ceil(raw.length / 16));
  const hex = (b) => [...b].map((x) => x.toString(16).padStart(2, '0')).join(' ');
  const text = (b) => [...b].map((x) => (x >= 32 && x < 127 ? String.fromCharCode(x) : '.')).join('');
  for (const at of [0, lines.length - 1]) {
    const row = raw.subarray(at * 16, at * 16 + 16);
    expect(lines[at]).toBe((at * 16).toString(16).padStart(6, '0') + '  ' + hex(row).padEnd(47) + '  ' + text(row));
  }
});

test('the image converted to every format the table writes is fdi convert\'s', async ({ page }) => {
  await s.drop(page, [{ name: 'demo.fdi', path: s.demo }]);
  const formats = await page.locator('#convert-format option').allTextContents();
  expect(formats).toEqual(expect.arrayContaining(['FDI', 'TRD', 'SCL', 'UDI']));
  const dir = s.tempDir();
  for (const format of formats) {
    await page.selectOption('#convert-format', format);
    const d = await s.download(page, () => page.click('#convert'));
    const out = path.join(dir, d.name);
    expect(s.fdi(['convert', '--to', format.toLowerCase(), s.demo, out]).status).toBe(0);
    expect(d.bytes.equals(fs.readFileSync(out)), format).toBe(true);
  }
});

test('a conversion that loses something says what and asks first', async ({ page }) => {
  test.skip(!haveSamples, 'the real sample images are not here');
  await s.drop(page, [{ name: 'VORON1.FDI', path: sample('VORON1.FDI') }]);
  await page.selectOption('#convert-format', 'TRD');
  await page.click('#convert');
  await expect(page.locator('#lossy')).toBeVisible();
  await expect(page.locator('#lossy-list')).toContainText('would be left out');
  await page.click('#lossy-cancel');
  await expect(page.locator('#convert-result')).toContainText('Not converted');
  await page.click('#convert');
  const d = await s.download(page, () => page.click('#lossy-go'));
  const out = path.join(s.tempDir(), 'VORON1.trd');
  s.fdiConvertLossy(sample('VORON1.FDI'), out);
  expect(d.bytes.equals(fs.readFileSync(out))).toBe(true);
});

// What fdi convert says: the losses it refuses without --lossy, the same
// taken with it, and its warnings (the notes), each after its lead.
function convertSays(args, dir) {
  const r = s.fdi(['convert', ...args], dir);
  const after = (re) => r.err.split('\n').map((l) => l.match(re)).filter(Boolean).map((m) => m[1]);
  return {
    status: r.status,
    losses: after(/^fdi: [^:]+: cannot keep everything: (.*)$/),
    taken: after(/^warning: [^:]+: changed \(--lossy\): (.*)$/),
    notes: after(/^warning: [^:]+: (?!changed \(--lossy\))(.*)$/),
  };
}

// The FDI with a description text between its headers and its data.
function withDescription(fdi, text) {
  const data = fdi.readUInt16LE(10);
  const t = Buffer.from(text + '\0', 'latin1');
  const out = Buffer.concat([fdi.subarray(0, data), t, fdi.subarray(data)]);
  out.writeUInt16LE(data, 8);
  out.writeUInt16LE(data + t.length, 10);
  return out;
}

test('what a conversion loses is said in fdi convert\'s words, and it is made only once the person agrees', async ({ page }) => {
  const dir = s.tempDir();
  fs.writeFileSync(path.join(dir, 'described.fdi'), withDescription(fs.readFileSync(s.demo), 'A disk for the page'));
  const refused = convertSays(['described.fdi', 'refused.trd'], dir);
  expect(refused.status).not.toBe(0);
  expect(refused.losses).toEqual(['the description text (19 bytes) would be left out']);
  const taken = convertSays(['--lossy', 'described.fdi', 'taken.trd'], dir);
  expect(taken.status).toBe(0);
  expect(taken.taken).toEqual(refused.losses);
  let downloads = 0;
  page.on('download', () => { downloads += 1; });
  await s.drop(page, [{ name: 'described.fdi', path: path.join(dir, 'described.fdi') }]);
  await page.selectOption('#convert-format', 'TRD');
  await page.click('#convert');
  await expect(page.locator('#lossy')).toBeVisible();
  await expect(page.locator('#lossy-list li')).toHaveText(refused.losses);
  await page.click('#lossy-cancel');
  await expect(page.locator('#lossy')).toBeHidden();
  await expect(page.locator('#convert-result')).toContainText('Not converted');
  await expect(page.locator('#convert-losses li')).toHaveText(refused.losses);
  await page.click('#convert');
  await expect(page.locator('#lossy')).toBeVisible();
  const d = await s.download(page, () => page.click('#lossy-go'));
  expect(d.bytes.equals(fs.readFileSync(path.join(dir, 'taken.trd')))).toBe(true);
  await expect(page.locator('#convert-result')).toContainText('TRD image, ');
  await expect(page.locator('#convert-losses li')).toHaveText(taken.taken);
  // Declining handed nothing over.
  expect(downloads).toBe(1);
});

test('while a format is picked, the page says what the image would lose in it, in fdi convert\'s words, before anything is converted', async ({ page }) => {
  const dir = s.tempDir();
  fs.writeFileSync(path.join(dir, 'described.fdi'), withDescription(fs.readFileSync(s.demo), 'A disk for the page'));
  fs.writeFileSync(path.join(dir, 'notes.txt'), 'not a disk image at all\n');
  let downloads = 0;
  page.on('download', () => { downloads += 1; });
  await s.drop(page, [{ name: 'described.fdi', path: path.join(dir, 'described.fdi') }]);
  const ahead = page.locator('#convert-ahead'), losses = page.locator('#convert-ahead-losses li');
  // Each format as fdi convert takes it: refused with what it would lose, or made.
  for (const format of await page.locator('#convert-format option').allTextContents()) {
    const said = convertSays(['--to', format.toLowerCase(), 'described.fdi', 'out.' + format.toLowerCase()], dir);
    await page.selectOption('#convert-format', format);
    if (said.status === 0) {
      await expect(ahead, format).toHaveText(`As ${format}, it keeps everything.`);
      await expect(page.locator('#convert-ahead-losses'), format).toBeHidden();
    } else {
      await expect(ahead, format).toHaveText(`As ${format}, it would not keep everything:`);
      await expect(losses, format).toHaveText(said.losses);
    }
  }
  await page.selectOption('#convert-format', 'TRD');
  await expect(losses).toHaveText(['the description text (19 bytes) would be left out']);
  // The image shown next is judged in the format already picked.
  await s.drop(page, [{ name: 'demo.fdi', path: s.demo }]);
  await expect(ahead).toHaveText('As TRD, it keeps everything.');
  await s.drop(page, [{ name: 'notes.txt', path: path.join(dir, 'notes.txt') }]);
  const refused = s.fdi(['convert', '--to', 'trd', 'notes.txt', 'notes.trd'], dir);
  expect(refused.status).not.toBe(0);
  await expect(ahead).toHaveText('Cannot be converted to TRD: ' + refused.err.trim().replace(/^fdi: notes\.txt: /, ''));
  await expect(page.locator('#lossy')).toBeHidden();
  await expect(page.locator('#convert-result')).toHaveText('');
  expect(downloads).toBe(0);
});

test('a conversion\'s notes are fdi convert\'s warnings, shown with its result, and ask nothing', async ({ page }) => {
  // A TRD named as an FDI, with a deleted file, into an archive.
  const dir = s.tempDir();
  expect(s.fdi(['convert', s.demo, 'named.trd'], dir).status).toBe(0);
  expect(s.fdi(['rm', 'named.trd', 'demo.B'], dir).status).toBe(0);
  fs.renameSync(path.join(dir, 'named.trd'), path.join(dir, 'named.fdi'));
  const said = convertSays(['named.fdi', 'named.scl'], dir);
  expect(said.status).toBe(0);
  expect(said.notes).toHaveLength(3);
  await s.drop(page, [{ name: 'named.fdi', path: path.join(dir, 'named.fdi') }]);
  await page.selectOption('#convert-format', 'SCL');
  const d = await s.download(page, () => page.click('#convert'));
  expect(d.bytes.equals(fs.readFileSync(path.join(dir, 'named.scl')))).toBe(true);
  await expect(page.locator('#convert-notes li')).toHaveText(said.notes);
  await expect(page.locator('#convert-losses')).toBeHidden();
  await expect(page.locator('#lossy')).toBeHidden();
  // What was said of it goes with it when another image is shown.
  await s.drop(page, [{ name: 'demo.fdi', path: s.demo }]);
  await expect(page.locator('#convert-notes')).toBeHidden();
  await expect(page.locator('#convert-result')).toHaveText('');
});

test('files come off as fdi extract writes them: one as itself, several as a .zip', async ({ page }) => {
  await s.drop(page, [{ name: 'demo.fdi', path: s.demo }]);
  for (const as of ['hobeta', 'tap', 'raw']) {
    const dir = s.tempDir();
    expect(s.fdi(['extract', s.demo, '--as', as, '-C', dir]).status).toBe(0);
    const want = fs.readdirSync(dir).sort();
    await page.selectOption('#file-as', as);
    await page.locator('#catalogue tbody input[type=checkbox]').evaluateAll((boxes) => boxes.forEach((b) => { b.checked = false; b.dispatchEvent(new Event('change')); }));
    await s.select(page, 'notes.C');
    const one = await s.download(page, () => page.click('#download-files'));
    const notes = want.find((n) => n.startsWith('notes'));
    expect(one.name).toBe(notes);
    expect(one.bytes.equals(fs.readFileSync(path.join(dir, notes))), as).toBe(true);
    await s.select(page, 'demo.B');
    await s.select(page, 'pattern.C');
    const zip = s.unzip((await s.download(page, () => page.click('#download-files'))).bytes);
    expect(Object.keys(zip).sort()).toEqual(want);
    for (const n of want) expect(zip[n].equals(fs.readFileSync(path.join(dir, n))), n).toBe(true);
  }
});

test('a file past the disk\'s end is left out with extract\'s reason, raw says what it keeps beyond a length; the others come off as fdi writes them', async ({ page }) => {
  const dir = s.tempDir();
  const trd = path.join(dir, 'cut.trd');
  expect(s.fdi(['convert', s.demo, trd]).status).toBe(0);
  // pattern.C's catalogue entry sent to track 255, which no disk has;
  // notes.C's length cut to 10 bytes, so that raw keeps a sector more.
  const bytes = fs.readFileSync(trd);
  const entry = (name) => bytes.subarray(0, 8 * 256).indexOf(Buffer.from(name));
  expect(entry('pattern ') % 16).toBe(0);
  bytes[entry('pattern ') + 15] = 255;
  bytes.writeUInt16LE(10, entry('notes   ') + 11);
  fs.writeFileSync(trd, bytes);
  const files = path.join(dir, 'files');
  const r = s.fdi(['extract', trd, '--as', 'raw', '-C', files]);
  expect(r.status).toBe(1);
  const reason = r.err.match(/pattern\.C: not written: .*/)[0];
  expect(reason).toContain('beyond the end of the disk');
  const kept = r.text.match(/notes\.C: notes\.C, .*/)[0];
  expect(kept).toContain('are kept');
  const want = fs.readdirSync(files).sort();
  expect(want.length).toBe(2);

  await s.drop(page, [{ name: 'cut.trd', path: trd }]);
  await page.selectOption('#file-as', 'raw');
  for (const f of ['demo.B', 'notes.C', 'pattern.C']) await s.select(page, f);
  const zip = s.unzip((await s.download(page, () => page.click('#download-files'))).bytes);
  expect(Object.keys(zip).sort()).toEqual(want);
  for (const n of want) expect(zip[n].equals(fs.readFileSync(path.join(files, n))), n).toBe(true);
  await expect(page.locator('#edit-result')).toHaveText(reason + '\n' + kept);
});

test('a file the image cuts short is shown only as far as the image holds it, in fdi\'s words; an edited FDI keeps the bytes after its data, as fdi\'s edits keep them', async ({ page }) => {
  const dir = s.tempDir();
  const trd = path.join(dir, 'cut.trd');
  expect(s.fdi(['convert', s.demo, trd]).status).toBe(0);
  // Cut after logical sector 29: pattern.C (sectors 17-43) keeps 13 of its 27.
  fs.writeFileSync(trd, fs.readFileSync(trd).subarray(0, 30 * 256));
  const screen = s.fdi(['screen', trd, 'pattern', path.join(dir, 'p.png')]);
  expect(screen.status).toBe(1);
  const why = screen.err.match(/pattern\.C is damaged: .*/)[0];
  expect(why).toContain('3,328 bytes of its 6,912');

  const tailed = path.join(dir, 'tailed.fdi');
  fs.writeFileSync(tailed, Buffer.concat([fs.readFileSync(s.demo), Buffer.from('tail\0')]));
  const ref = path.join(dir, 'ref.fdi');
  fs.copyFileSync(tailed, ref);
  expect(s.fdi(['rename', ref, 'notes.C', 'memo']).status).toBe(0);
  expect(fs.readFileSync(ref).subarray(-5).toString('latin1')).toBe('tail\0');

  await s.drop(page, [{ name: 'cut.trd', path: trd }, { name: 'tailed.fdi', path: tailed }]);
  await s.showImage(page, 'cut.trd');
  await (await s.catalogueRow(page, 'pattern.C')).click();
  await expect(page.locator('#file-problem')).toHaveText(why);
  await s.showImage(page, 'tailed.fdi');
  await s.select(page, 'notes.C');
  await page.fill('#rename-to', 'memo');
  await page.click('#rename');
  await expect(await s.catalogueRow(page, 'memo.C')).toHaveCount(1);
  const d = await s.download(page, () => page.click('#download-image'));
  expect(d.bytes.equals(fs.readFileSync(ref))).toBe(true);
});

test('an edit of a disk whose counters are stale warns of them as fdi\'s edits do, and gives the image fdi makes', async ({ page }) => {
  const dir = s.tempDir();
  const trd = path.join(dir, 'stale.trd');
  expect(s.fdi(['convert', s.demo, trd]).status).toBe(0);
  const bytes = fs.readFileSync(trd);
  bytes.writeUInt16LE(bytes.readUInt16LE(8 * 256 + 0xe5) - 7, 8 * 256 + 0xe5);  // free sectors
  fs.writeFileSync(trd, bytes);
  const ref = path.join(dir, 'ref.trd');
  fs.copyFileSync(trd, ref);
  const r = s.fdi(['rename', ref, 'notes.C', 'memo']);
  expect(r.status).toBe(0);
  const warning = r.err.match(/stale counters set from the catalogue: .*/)[0];

  await s.drop(page, [{ name: 'stale.trd', path: trd }]);
  await s.select(page, 'notes.C');
  await page.fill('#rename-to', 'memo');
  await page.click('#rename');
  await expect(page.locator('#edit-result')).toHaveText('Edited; download the image to keep it.\nwarning: ' + warning);
  const d = await s.download(page, () => page.click('#download-image'));
  expect(d.bytes.equals(fs.readFileSync(ref))).toBe(true);
});

test('edits: delete, add, rename, label and compact give the image fdi makes; refused edits say why', async ({ page }) => {
  const dir = s.tempDir();
  const trd = path.join(dir, 'demo.trd');
  expect(s.fdi(['convert', s.demo, trd]).status).toBe(0);
  const files = path.join(dir, 'files');
  fs.mkdirSync(files);
  expect(s.fdi(['extract', s.demo, 'pattern', '-C', files]).status).toBe(0);
  const hobeta = path.join(files, fs.readdirSync(files)[0]);
  // What fdi makes of the same edits, on a copy.
  const ref = path.join(dir, 'ref.trd');
  fs.copyFileSync(trd, ref);
  for (const args of [['rm', ref, 'pattern.C'], ['add', ref, hobeta], ['rename', ref, 'notes.C', 'memo'],
    ['label', ref, 'EDITED'], ['compact', ref]]) {
    expect(s.fdi(args).status, args.join(' ')).toBe(0);
  }

  await s.drop(page, [{ name: 'demo.trd', path: trd }]);
  await s.select(page, 'pattern.C');
  await page.click('#delete-file');
  await expect(page.locator('#edit-result')).toHaveText('Edited; download the image to keep it.');
  await expect(page.locator('#catalogue tbody tr.deleted')).toHaveCount(1);
  await page.setInputFiles('#add-files', hobeta);
  await expect(page.locator('#catalogue tbody tr')).toHaveCount(4);
  // The same file again is refused, and nothing changes.
  await page.setInputFiles('#add-files', hobeta);
  await expect(page.locator('#edit-result')).toContainText('is already on the disk');
  await expect(page.locator('#catalogue tbody tr')).toHaveCount(4);
  await s.select(page, 'notes.C');
  await page.fill('#rename-to', 'memo');
  await page.click('#rename');
  await expect(await s.catalogueRow(page, 'memo.C')).toHaveCount(1);
  await page.fill('#label-text', 'EDITED');
  await page.click('#set-label');
  await page.click('#compact');
  await expect(page.locator('#catalogue tbody tr')).toHaveCount(3);
  await expect(page.locator('#edit-result')).toHaveText('Edited; download the image to keep it.');
  const d = await s.download(page, () => page.click('#download-image'));
  expect(d.bytes.equals(fs.readFileSync(ref))).toBe(true);
  // The original file is as it was: nothing changes until it is downloaded.
  const before = s.fdi(['convert', s.demo, path.join(dir, 'again.trd')]);
  expect(before.status).toBe(0);
  expect(fs.readFileSync(trd).equals(fs.readFileSync(path.join(dir, 'again.trd')))).toBe(true);
  // An edit that fdi refuses is refused with its reason.
  await page.fill('#label-text', 'MUCH TOO LONG');
  await page.click('#set-label');
  const refusal = s.fdi(['label', ref, 'MUCH TOO LONG']);
  expect(refusal.status).not.toBe(0);
  await expect(page.locator('#edit-result')).toHaveClass('problem');
  await expect(page.locator('#edit-result')).not.toHaveText('');
});

test('bad input shows its reason, and the page goes on with the next file', async ({ page }) => {
  const dir = s.tempDir();
  const bytes = fs.readFileSync(s.demo);
  fs.writeFileSync(path.join(dir, 'damaged.fdi'), bytes.subarray(0, 4000));
  fs.writeFileSync(path.join(dir, 'notes.txt'), 'not a disk image at all\n');
  fs.writeFileSync(path.join(dir, 'empty.trd'), '');
  const big = path.join(dir, 'huge.trd');
  fs.closeSync(fs.openSync(big, 'w'));
  fs.truncateSync(big, 64 * 1024 * 1024 + 1);
  const cases = [
    { name: 'damaged.fdi', where: '#verdict' },
    { name: 'notes.txt', where: '#verdict' },
    { name: 'empty.trd', where: '#verdict' },
  ];
  for (const c of cases) {
    await s.drop(page, [{ name: c.name, path: path.join(dir, c.name) }]);
    const check = JSON.parse(s.fdi(['check', '--json', c.name], dir).text.split('\n')[0]);
    expect(check.status, c.name).toBe('bad');
    await expect(page.locator('#image-title')).toHaveText(c.name);
    await expect(page.locator(c.where)).toContainText(check.reason);
  }
  await s.pick(page, '#pick-files', big, 1);
  const tooLarge = s.fdi(['check', 'huge.trd'], dir).err.trim();
  await expect(page.locator('#problem-list')).toContainText(tooLarge.replace(/^fdi: /, ''));
  await s.drop(page, [{ name: 'demo.fdi', path: s.demo }]);
  await expect(page.locator('#verdict')).toHaveText('FDI image: good');
  await expect(page.locator('#catalogue tbody tr')).toHaveCount(3);
});

test('images opened together are listed in the order they came, whatever their sizes', async ({ page }) => {
  const dir = s.tempDir();
  // The largest first and the smallest among them: read and judged beside
  // each other, they finish in another order than they came.
  const files = ['z.udi', 'm.scl', 'q.fdi', 'a.trd', 'k.scl'].map((name) => {
    const file = path.join(dir, name);
    expect(s.fdi(['convert', s.demo, file]).status).toBe(0);
    return { name, path: file };
  });
  await s.drop(page, files);
  await expect(page.locator('#collection-table tbody tr td:first-child')).toHaveText(files.map((f) => f.name));
});

// An answer of the worker's that comes after the person has asked for
// something else draws nothing: what is shown is what was asked for last.
test('the image asked for last is shown, whatever answer comes late: a row clicked while another image is read, a second drop while the first is opened', async ({ page }) => {
  const dir = s.tempDir();
  for (const name of ['demo.trd', 'demo.hfe']) expect(s.fdi(['convert', s.demo, path.join(dir, name)]).status).toBe(0);
  const infoOf = (name) => s.fdi(['info', name], dir).text;
  await s.drop(page, [{ name: 'demo.fdi', path: s.demo }, { name: 'demo.trd', path: path.join(dir, 'demo.trd') }]);
  // demo.trd read once; demo.fdi, not yet read, clicked before it.
  await s.showImage(page, 'demo.trd');
  await page.evaluate(() => {
    const row = (name) => [...document.querySelectorAll('#collection-table tbody tr')].find((tr) => tr.cells[0].textContent === name);
    row('demo.fdi').click();
    row('demo.trd').click();
  });
  await s.settled(page);
  await expect(page.locator('#image-title')).toHaveText('demo.trd');
  expect(await page.locator('#info-text').textContent()).toBe(infoOf('demo.trd'));

  // Two images dropped one after the other, the larger first: the second is shown.
  const before = Number(await page.locator('body').getAttribute('data-opened'));
  const payload = ['demo.hfe', 'demo.trd'].map((name) => ({ name, data: fs.readFileSync(path.join(dir, name)).toString('base64') }));
  await page.evaluate((list) => {
    for (const f of list) {
      const dt = new DataTransfer();
      dt.items.add(new File([Uint8Array.from(atob(f.data), (c) => c.charCodeAt(0))], f.name));
      document.getElementById('drop').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    }
  }, payload);
  await expect(page.locator('body')).toHaveAttribute('data-opened', String(before + 2));
  await s.settled(page);
  await expect(page.locator('#collection-table tbody tr')).toHaveCount(4);
  await expect(page.locator('#image-title')).toHaveText('demo.trd');
  expect(await page.locator('#info-text').textContent()).toBe(infoOf('demo.trd'));
});

test('the file clicked last is the one shown, alone, however late the view of the one before it comes', async ({ page }) => {
  await s.drop(page, [{ name: 'demo.fdi', path: s.demo }]);
  const views = { 'pattern.C': '#screen', 'demo.B': '#basic', 'notes.C': '#hex' };
  for (const [first, last] of [['pattern.C', 'demo.B'], ['demo.B', 'pattern.C'], ['pattern.C', 'notes.C']]) {
    await page.evaluate(([a, b]) => {
      const row = (name) => [...document.querySelectorAll('#catalogue tbody tr')].find((tr) => tr.cells[1].textContent === name);
      row(a).click();
      row(b).click();
    }, [first, last]);
    await s.settled(page);
    await expect(page.locator('#file-title')).toHaveText(new RegExp(`^${last.replace('.', '\\.')}: `));
    await expect(page.locator(views[last]), `${first} then ${last}`).toBeVisible();
    await expect(page.locator(views[first]), `${first} then ${last}`).toBeHidden();
  }
});

// What is asked for while an edit is under way waits for it: a download
// gives the image the edit leaves, and a file picked in the catalogue that
// the edit then changes is not taken for another.
test('a download asked for while an edit runs gives the image the edit leaves; a file picked before a compact moved it is not edited in its place', async ({ page }) => {
  const dir = s.tempDir();
  const trd = path.join(dir, 'demo.trd');
  expect(s.fdi(['convert', s.demo, trd]).status).toBe(0);
  expect(s.fdi(['rm', trd, 'demo.B']).status).toBe(0);
  const raw = path.join(dir, 'bytes.bin');
  fs.writeFileSync(raw, Buffer.from(Array.from({ length: 700 }, (_, i) => (i * 7) & 255)));
  const added = path.join(dir, 'added.trd');
  fs.copyFileSync(trd, added);
  expect(s.fdi(['add', added, raw, '--name', 'table', '--type', 'C', '--start', '0x9000']).status).toBe(0);
  const compacted = path.join(dir, 'compacted.trd');
  fs.copyFileSync(added, compacted);
  expect(s.fdi(['compact', compacted]).status).toBe(0);

  await s.drop(page, [{ name: 'demo.trd', path: trd }]);
  await page.fill('#raw-name', 'table.C');
  await page.fill('#raw-start', '0x9000');
  const rawBytes = fs.readFileSync(raw).toString('base64');
  const d = await s.download(page, () => page.evaluate((data) => {
    const dt = new DataTransfer();
    dt.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], 'bytes.bin'));
    document.getElementById('edit-panel').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    document.getElementById('download-image').click();
  }, rawBytes));
  expect(d.bytes.equals(fs.readFileSync(added))).toBe(true);

  // pattern.C picked at its place before the compact, which moves notes.C there.
  await page.fill('#rename-to', 'memo');
  await page.evaluate(() => {
    document.getElementById('compact').click();
    const box = [...document.querySelectorAll('#catalogue tbody tr')].find((tr) => tr.cells[1].textContent === 'pattern.C').querySelector('input');
    box.checked = true;
    box.dispatchEvent(new Event('change'));
    document.getElementById('rename').click();
  });
  await expect(page.locator('#edit-result')).toHaveText('The catalogue changed before this ran; select the file again.');
  await expect(page.locator('#catalogue tbody td:nth-child(2)')).toHaveText(['pattern.C', 'notes.C', 'table.C']);
  const after = await s.download(page, () => page.click('#download-image'));
  expect(after.bytes.equals(fs.readFileSync(compacted))).toBe(true);
});

// Watches the progress bar and its line: every state they pass through.
async function watchProgress(page) {
  await page.evaluate(() => {
    window.progressSeen = [];
    const bar = document.getElementById('progress'), text = document.getElementById('progress-text');
    const note = () => window.progressSeen.push({ hidden: bar.hidden, value: bar.value, max: bar.max, text: text.textContent });
    const o = new MutationObserver(note);
    o.observe(bar, { attributes: true });
    o.observe(text, { childList: true, characterData: true, subtree: true });
  });
}

test('progress: while images open, the bar counts them and the line says how many of how many; then both say it is done', async ({ page }) => {
  const dir = s.tempDir();
  const files = [];
  for (const format of ['fdi', 'trd', 'scl', 'udi']) {
    for (let k = 0; k < 3; ++k) {
      const name = `${k}.${format}`;
      expect(s.fdi(['convert', s.demo, path.join(dir, name)]).status).toBe(0);
      files.push(path.join(dir, name));
    }
  }
  await watchProgress(page);
  await s.pick(page, '#pick-files', files, files.length);
  const seen = await page.evaluate(() => window.progressSeen);
  const n = files.length;
  const open = seen.filter((r) => !r.hidden);
  expect(open.length).toBeGreaterThan(0);
  expect(open.every((r) => r.max === n)).toBe(true);
  // Counted up one image at a time, each count said as it is reached.
  const values = open.map((r) => r.value);
  expect(values).toEqual([...values].sort((a, b) => a - b));
  expect(values[values.length - 1]).toBe(n);
  const counts = [...new Set(open.map((r) => r.text).filter((t) => t.startsWith('Opened ') && t.includes(' of ')))];
  expect(counts).toEqual(Array.from({ length: n }, (_, k) => `Opened ${k + 1} of ${n}`));
  const last = seen[seen.length - 1];
  expect(last.hidden).toBe(true);
  expect(last.text).toMatch(new RegExp(`^Opened ${n} files in \\d+ ms$`));
  await expect(page.locator('#progress')).toBeHidden();

  // Convert all counts the images it has converted on the same bar, and
  // hides it when all are.
  await watchProgress(page);
  await page.selectOption('#all-format', 'TRD');
  await s.download(page, () => page.click('#convert-all'));
  const converting = await page.evaluate(() => window.progressSeen);
  expect(converting.every((r) => r.max === n)).toBe(true);
  expect([...new Set(converting.map((r) => r.text))]).toEqual(Array.from({ length: n + 1 }, (_, k) => `Converted ${k} of ${n} to TRD`));
  expect(converting[converting.length - 1]).toMatchObject({ hidden: true, value: n });
  await expect(page.locator('#progress')).toBeHidden();
});

// A system sector without the TR-DOS id, on a disk whose catalogue proves it
// TR-DOS all the same: fdi ls lists it, and so does the page, alone and in
// a folder's table.
test('a disk without the TR-DOS id that its catalogue proves is listed as fdi ls lists it', async ({ page }) => {
  const dir = s.tempDir();
  const folder = path.join(dir, 'disks');
  fs.mkdirSync(folder);
  const trd = path.join(folder, 'noid.trd');
  expect(s.fdi(['convert', s.demo, trd]).status).toBe(0);
  const bytes = fs.readFileSync(trd);
  bytes[8 * 256 + 0xe7] = 0;  // the id byte of the system sector
  fs.writeFileSync(trd, bytes);
  const ls = s.fdi(['ls', '--json', 'noid.trd'], folder);
  expect(ls.status).toBe(0);
  const files = JSON.parse(ls.text).files;
  expect(files.length).toBeGreaterThan(0);

  await s.drop(page, [{ name: 'noid.trd', path: trd }]);
  await expect(page.locator('#catalogue tbody tr')).toHaveCount(files.length);
  await expect(page.locator('#catalogue tbody tr').first()).toContainText(files[0].name);
  // Its files come off as fdi extract takes them.
  const out = s.tempDir();
  expect(s.fdi(['extract', trd, 'notes.C', '-C', out]).status).toBe(0);
  const want = fs.readdirSync(out);
  expect(want.length).toBe(1);
  await s.select(page, 'notes.C');
  const one = await s.download(page, () => page.click('#download-files'));
  expect(one.name).toBe(want[0]);
  expect(one.bytes.equals(fs.readFileSync(path.join(out, want[0])))).toBe(true);

  await s.pick(page, '#pick-folder', folder, 1);
  const cells = page.locator('#collection-table tbody tr', { hasText: 'noid.trd' }).locator('td');
  await expect(cells.nth(3)).toHaveText(JSON.parse(ls.text).label.trimEnd());
  await expect(cells.nth(4)).toHaveText(String(files.length));
  await expect(cells.nth(5)).toHaveText(String(JSON.parse(ls.text).free_sectors));
});

test('a folder: one row per image, its duplicates as fdi dupes groups them, and all converted in its layout', async ({ page }) => {
  const dir = s.tempDir();
  const folder = path.join(dir, 'disks');
  fs.mkdirSync(path.join(folder, 'games'), { recursive: true });
  fs.copyFileSync(s.demo, path.join(folder, 'demo.fdi'));
  expect(s.fdi(['convert', s.demo, path.join(folder, 'games', 'demo.trd')]).status).toBe(0);
  fs.copyFileSync(path.join(folder, 'games', 'demo.trd'), path.join(folder, 'copy.trd'));
  expect(s.fdi(['new', path.join(folder, 'games', 'blank.trd'), '--label', 'BLANK']).status).toBe(0);
  // Damaged: the collection's conversion refuses it, as convert -C does.
  fs.writeFileSync(path.join(folder, 'games', 'cut.fdi'), fs.readFileSync(s.demo).subarray(0, 100000));
  await s.pick(page, '#pick-folder', folder, 5);
  await expect(page.locator('#collection-table tbody tr')).toHaveCount(5);
  await expect(page.locator('#collection-table tbody tr', { hasText: 'cut.fdi' })).toContainText('bad');
  await expect(page.locator('#collection-table tbody tr', { hasText: 'blank.trd' })).toContainText('BLANK');

  const dupes = s.fdi(['dupes', '--json', 'disks'], dir).text.trim().split('\n').map((l) => JSON.parse(l)).filter((g) => g.same);
  const groups = page.locator('#dupes .dupe-group');
  await expect(groups).toHaveCount(dupes.length);
  for (let i = 0; i < dupes.length; ++i) {
    await expect(groups.nth(i)).toHaveAttribute('data-same', dupes[i].same);
    for (const image of dupes[i].images) await expect(groups.nth(i)).toContainText(image);
  }

  await page.selectOption('#all-format', 'TRD');
  await expect(page.locator('#convert-all-ahead')).toHaveText('As TRD, of the 5 images 1 cannot be converted:');
  await expect(page.locator('#convert-all-ahead-losses li')).toHaveCount(1);
  await expect(page.locator('#convert-all-ahead-losses li')).toContainText('disks/games/cut.fdi: cannot be converted: ');
  const zip = s.unzip((await s.download(page, () => page.click('#convert-all'))).bytes);
  const out = path.join(dir, 'out');
  s.fdi(['convert', '--to', 'trd', 'disks', '-C', out], dir);
  const want = [];
  const walk = (d, prefix) => fs.readdirSync(d).forEach((n) => (fs.statSync(path.join(d, n)).isDirectory() ? walk(path.join(d, n), prefix + n + '/') : want.push(prefix + n)));
  walk(out, '');
  const names = Object.keys(zip).map((n) => n.replace(/^disks\//, '')).sort();
  expect(names).toEqual(want.sort());
  expect(names).not.toContain('games/cut.trd');
  await expect(page.locator('#convert-all-result')).toContainText('1 refused: disks/games/cut.fdi: ');
  for (const n of want) expect(zip['disks/' + n].equals(fs.readFileSync(path.join(out, n))), n).toBe(true);
});

// fdi dupes --json's groups of a folder: [{same, images}].
function dupesOf(folder) {
  return s.fdi(['dupes', '--json', folder]).text.trim().split('\n').map((l) => JSON.parse(l)).filter((g) => g.same)
    .map((g) => ({ same: g.same, images: g.images.map((i) => path.basename(i)) }));
}
// The page's groups, as the same records.
async function pageDupes(page) {
  return page.locator('#dupes .dupe-group').evaluateAll((ps) => ps.map((p) => ({
    same: p.dataset.same, images: p.textContent.replace(/^[^:]*: /, '').split(', '),
  })));
}

test('the duplicates are drawn with the table, and follow an edit that makes two images the same', async ({ page }) => {
  const dir = s.tempDir();
  const folder = path.join(dir, 'disks');
  fs.mkdirSync(folder);
  const trd = path.join(folder, 'a.trd');
  expect(s.fdi(['convert', s.demo, trd]).status).toBe(0);
  expect(s.fdi(['convert', s.demo, path.join(folder, 'c.fdi')]).status).toBe(0);
  fs.copyFileSync(trd, path.join(folder, 'b.trd'));
  expect(s.fdi(['rename', trd, 'notes.C', 'memo']).status).toBe(0);
  const before = dupesOf(folder);
  expect(before.map((g) => g.same)).toEqual(['sectors']);

  // Each time the table's rows are drawn, the groups shown with them.
  await page.evaluate(() => {
    window.seen = [];
    new MutationObserver(() => {
      const rows = document.querySelectorAll('#collection-table tbody tr').length;
      if (rows) window.seen.push([rows, document.querySelectorAll('#dupes .dupe-group').length]);
    }).observe(document.querySelector('#collection-table tbody'), { childList: true });
  });
  // One image alone, then the other two together.
  await s.drop(page, [{ name: 'a.trd', path: trd }]);
  await s.drop(page, ['b.trd', 'c.fdi'].map((name) => ({ name, path: path.join(folder, name) })));
  expect(await pageDupes(page)).toEqual(before);
  expect(await page.evaluate(() => window.seen)).toEqual([[1, 0], [3, 1]]);

  // The same rename in b.trd makes it a.trd's twin, byte for byte.
  await s.showImage(page, 'b.trd');
  await s.select(page, 'notes.C');
  await page.fill('#rename-to', 'memo');
  await page.click('#rename');
  await expect(await s.catalogueRow(page, 'memo.C')).toHaveCount(1);
  expect(s.fdi(['rename', path.join(folder, 'b.trd'), 'notes.C', 'memo']).status).toBe(0);
  const after = dupesOf(folder);
  expect(after.map((g) => g.same)).toEqual(['bytes']);
  await expect(page.locator('#dupes .dupe-group')).toHaveCount(after.length);
  expect(await pageDupes(page)).toEqual(after);
});

test('convert all asks once for the images that lose something, in fdi convert\'s words; agreed, they come out as convert -C --lossy makes them', async ({ page }) => {
  const dir = s.tempDir();
  const folder = path.join(dir, 'disks');
  fs.mkdirSync(folder);
  fs.copyFileSync(s.demo, path.join(folder, 'demo.fdi'));
  fs.writeFileSync(path.join(folder, 'described.fdi'), withDescription(fs.readFileSync(s.demo), 'A disk for the page'));
  // Damaged, but it reads: its first file starts past the disk's end.
  expect(s.fdi(['convert', s.demo, path.join(folder, 'bent.trd')]).status).toBe(0);
  const bent = fs.readFileSync(path.join(folder, 'bent.trd'));
  bent[15] = 200;
  fs.writeFileSync(path.join(folder, 'bent.trd'), bent);
  const refused = s.fdi(['convert', '--to', 'trd', 'disks', '-C', 'refused'], dir);
  expect(refused.text).toContain('1 converted to TRD');
  const loss = refused.err.match(/^fdi: refused\/described\.trd: cannot keep everything: (.*)$/m)[1];
  expect(s.fdi(['convert', '--lossy', '--to', 'trd', 'disks', '-C', 'lossy'], dir).status).toBe(0);
  await s.pick(page, '#pick-folder', folder, 3);
  let downloads = 0;
  page.on('download', () => { downloads += 1; });
  await page.selectOption('#all-format', 'TRD');
  // Said as the format is picked, before anything is converted, as it is asked then.
  await expect(page.locator('#convert-all-ahead')).toHaveText('As TRD, of the 3 images 2 would not keep everything:');
  const ahead = await page.locator('#convert-all-ahead-losses li').allTextContents();
  expect(downloads).toBe(0);

  await page.click('#convert-all');
  await expect(page.locator('#lossy')).toBeVisible();
  const asked = page.locator('#lossy-list li');
  await expect(asked).toHaveCount(2);
  await expect(asked.nth(0)).toContainText('disks/bent.trd: it is damaged (');
  await expect(asked.nth(1)).toHaveText(`disks/described.fdi: ${loss}`);
  expect(await asked.allTextContents()).toEqual(ahead);
  const left = s.unzip((await s.download(page, () => page.click('#lossy-cancel'))).bytes);
  expect(Object.keys(left)).toEqual(['disks/demo.trd']);
  await expect(page.locator('#convert-all-result')).toContainText('2 refused');
  await expect(page.locator('#convert-all-result')).toContainText(`disks/described.fdi: cannot keep everything: ${loss}`);

  await page.click('#convert-all');
  const all = s.unzip((await s.download(page, () => page.click('#lossy-go'))).bytes);
  expect(Object.keys(all).sort()).toEqual(['disks/bent.trd', 'disks/demo.trd', 'disks/described.trd']);
  for (const n of ['bent.trd', 'demo.trd', 'described.trd']) {
    expect(all['disks/' + n].equals(fs.readFileSync(path.join(dir, 'lossy', n))), n).toBe(true);
  }
  await expect(page.locator('#convert-all-losses li')).toHaveCount(2);
  await expect(page.locator('#convert-all-losses li').nth(1)).toHaveText(`disks/described.fdi: ${loss}`);
});

test('the catalogue sorts by each column, numbers as numbers, and back the other way on a second click', async ({ page }) => {
  await s.drop(page, [{ name: 'demo.fdi', path: s.demo }]);
  const files = JSON.parse(s.fdi(['ls', '--json', s.demo]).text).files;
  const names = () => page.locator('#catalogue tbody tr td:nth-child(2)').allTextContents();
  const byNumber = (key) => (a, b) => a[key] - b[key];
  // At first by number, as ls lists them.
  expect(await names()).toEqual(files.map((f) => `${f.name}.${f.type}`));
  await expect(page.locator('#catalogue th[aria-sort]')).toHaveAttribute('aria-sort', 'ascending');
  const columns = [
    ['Name', (a, b) => `${a.name}.${a.type}`.localeCompare(`${b.name}.${b.type}`)],
    ['Start', byNumber('start')],
    ['Length', byNumber('length')],
    ['Sectors', byNumber('sectors')],
    ['Track/sector', (a, b) => a.track * 16 + a.sector - (b.track * 16 + b.sector)],
    ['Kind', (a, b) => a.kind.localeCompare(b.kind)],
    ['#', byNumber('number')],
  ];
  for (const [column, order] of columns) {
    const up = [...files].sort(order).map((f) => `${f.name}.${f.type}`);
    const header = page.locator('#catalogue th button', { hasText: new RegExp(`^${column.replace('#', '\\#')}$`) });
    await header.click();
    expect(await names(), column).toEqual(up);
    await expect(page.locator('#catalogue th[aria-sort]')).toHaveAttribute('aria-sort', 'ascending');
    await header.click();
    expect(await names(), column).toEqual([...up].reverse());
    await expect(page.locator('#catalogue th[aria-sort]')).toHaveAttribute('aria-sort', 'descending');
  }
});

test('usable at phone width and from the keyboard', async ({ page }) => {
  await page.setViewportSize({ width: 375, height: 800 });
  await s.drop(page, [{ name: 'demo.fdi', path: s.demo }]);
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  expect(width).toBeLessThanOrEqual(375);
  // The catalogue's rows open with Enter.
  await (await s.catalogueRow(page, 'demo.B')).focus();
  await page.keyboard.press('Enter');
  await expect(page.locator('#basic')).toBeVisible();
  await expect(page.locator('#drop')).toHaveAttribute('aria-label', /Drop disk images/);
  // The disk map's cells, one by one with the arrow keys.
  await page.locator('#map').focus();
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowDown');
  await expect(page.locator('#map-cell')).toHaveText('file pattern.C; track 0:1, sector 2 on it; ID C=0 H=1 R=2 N=1');
});

test('light and dark schemes follow the system', async ({ page }) => {
  const background = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  await page.emulateMedia({ colorScheme: 'light' });
  const light = await background();
  await page.emulateMedia({ colorScheme: 'dark' });
  const dark = await background();
  expect(light).not.toBe(dark);
  const [r, g, b] = dark.match(/\d+/g).map(Number);
  expect(r + g + b).toBeLessThan(150);
});

test('files dropped on the edit panel and raw bytes under a name are added as fdi add adds them', async ({ page }) => {
  const dir = s.tempDir();
  const trd = path.join(dir, 'demo.trd');
  expect(s.fdi(['convert', s.demo, trd]).status).toBe(0);
  const files = path.join(dir, 'files');
  fs.mkdirSync(files);
  expect(s.fdi(['extract', s.demo, 'notes', '-C', files, '--as', 'tap']).status).toBe(0);
  const tap = path.join(files, fs.readdirSync(files)[0]);
  const raw = path.join(dir, 'bytes.bin');
  fs.writeFileSync(raw, Buffer.from(Array.from({ length: 700 }, (_, i) => (i * 7) & 255)));
  const ref = path.join(dir, 'ref.trd');
  fs.copyFileSync(trd, ref);
  expect(s.fdi(['rm', ref, 'notes.C']).status).toBe(0);
  expect(s.fdi(['add', ref, tap]).status).toBe(0);
  expect(s.fdi(['add', ref, raw, '--name', 'table', '--type', 'C', '--start', '0x9000']).status).toBe(0);

  await s.drop(page, [{ name: 'demo.trd', path: trd }]);
  await s.select(page, 'notes.C');
  const tapBytes = fs.readFileSync(tap).toString('base64');
  // The tape dropped while the delete is still under way, and delete
  // clicked again: the add works on the disk the delete left, and the
  // second click finds nothing selected.
  await page.evaluate(([name, data]) => {
    const dt = new DataTransfer();
    dt.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
    document.getElementById('delete-file').click();
    document.getElementById('edit-panel').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    document.getElementById('delete-file').click();
  }, [path.basename(tap), tapBytes]);
  // The last file deleted leaves no entry behind; the tape's file takes its place.
  await expect(page.locator('#catalogue tbody tr')).toHaveCount(3);
  await expect(page.locator('#edit-result')).toHaveText('Edited; download the image to keep it.');
  // Raw bytes without a name are refused with the reason.
  await page.setInputFiles('#add-files', raw);
  await expect(page.locator('#edit-result')).toContainText('neither a Hobeta file nor a .tap');
  await page.fill('#raw-name', 'table.C');
  await page.fill('#raw-start', '0x9000');
  await page.setInputFiles('#add-files', raw);
  await expect(page.locator('#catalogue tbody tr')).toHaveCount(4);
  await expect(await s.catalogueRow(page, 'table.C')).toContainText('36864');
  const d = await s.download(page, () => page.click('#download-image'));
  expect(d.bytes.equals(fs.readFileSync(ref))).toBe(true);
});

test('served over http, the page works as it does from the disk', async ({ page }) => {
  const http = require('http');
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(fs.readFileSync(s.html));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  try {
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await expect(page.locator('body')).toHaveAttribute('data-ready', '1', { timeout: 30000 });
    await s.drop(page, [{ name: 'demo.fdi', path: s.demo }]);
    await expect(page.locator('#verdict')).toHaveText('FDI image: good');
    expect(await page.locator('#info-text').textContent()).toBe(s.fdi(['info', 'demo.fdi'], path.dirname(s.demo)).text);
  } finally {
    server.close();
  }
});
