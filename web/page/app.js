// The page: hands files to the worker, where the libraries answer, and
// draws what they say. Nothing about images is decided here.
'use strict';
(() => {
  const $ = (id) => document.getElementById(id);
  const workerUrl = URL.createObjectURL(new Blob([$('worker-source').textContent], { type: 'text/javascript' }));
  const worker = new Worker(workerUrl);
  let nextCall = 1;
  const pending = new Map();
  // The calls not answered yet, on the page for its tests: 0 when the page
  // awaits nothing of the worker's (what an answer brings is drawn as it comes).
  const counted = () => { document.body.dataset.calls = String(pending.size); };
  const answered = (event) => {
    const { id, result, error } = event.data;
    const p = pending.get(id);
    pending.delete(id);
    counted();
    if (error !== undefined) p.reject(new Error(error)); else p.resolve(result);
  };
  worker.onmessage = answered;
  const call = (name, ...args) => new Promise((resolve, reject) => {
    const id = nextCall++;
    pending.set(id, { resolve, reject });
    counted();
    // Buffers of bytes are handed over, not copied.
    worker.postMessage({ id, call: name, args }, args.filter((a) => a instanceof ArrayBuffer));
  });

  // Readers: small workers that read files (File to ArrayBuffer) and hand
  // the bytes over to the core worker through a port, answered there. The
  // browser's reading of a file costs its receiving thread more than the
  // libraries' work on it; two readers keep it beside that work and split it
  // between them, off the page's thread and the core's.
  const reader = () => {
    let core = null;
    self.onmessage = async (event) => {
      if (event.data.core) { core = event.data.core; return; }
      const { id, name, file, keys } = event.data;
      try {
        const bytes = new Uint8Array(await file.arrayBuffer());
        core.postMessage({ id, call: 'openBytes', args: [name, bytes, keys] }, [bytes.buffer]);
      } catch (error) {
        self.postMessage({ id, error: String(error && error.message ? error.message : error) });
      }
    };
  };
  const readerUrl = URL.createObjectURL(new Blob([`'use strict';(${reader})();`], { type: 'text/javascript' }));
  const readers = [0, 1].map(() => {
    const r = new Worker(readerUrl);
    const { port1, port2 } = new MessageChannel();
    r.postMessage({ core: port1 }, [port1]);
    worker.postMessage({ reader: port2 }, [port2]);
    r.onmessage = answered;
    return r;
  });
  // A file read by a reader, opened and judged by the core.
  // Among others (keys), its duplicate keys are made while its bytes are at hand.
  const openFile = (r, name, file, keys) => new Promise((resolve, reject) => {
    const id = nextCall++;
    pending.set(id, { resolve, reject });
    counted();
    r.postMessage({ id, name, file, keys });
  });
  let maxImageBytes = 0;  // larger files are refused unread

  const images = [];  // {image, name, path, report}
  let current = null;
  let selected = new Set();
  let formats = [];
  let sortKey = 'index', sortUp = true;

  // ---- opening ----
  const progress = $('progress'), progressText = $('progress-text');
  let coreTime = 0;  // of the last opening, the core worker's time in the libraries
  async function openAll(files) {
    if (files.length === 0) return;
    // One image dropped is shown once opened, unless something else is
    // asked for meanwhile.
    const ticket = files.length === 1 ? ++asked : 0;
    progress.hidden = false;
    progress.max = files.length;
    progress.value = 0;
    const started = performance.now();
    coreTime = 0;
    let done = 0;
    // A few in flight for each reader, so that the next file is read while
    // the core works on the last; the images kept in the files' order.
    const opened = new Array(files.length);
    let next = 0;
    const one = async (r) => {
      while (next < files.length) {
        const k = next++;
        opened[k] = await openOne(r, files[k].file, files[k].path, files.length > 1 || images.length > 0);
        done += 1;
        progress.value = done;
        progressText.textContent = `Opened ${done} of ${files.length}`;
      }
    };
    await Promise.all(readers.flatMap((r) => Array.from({ length: 8 }, () => one(r))));
    for (const img of opened) if (img) images.push(img);
    const ms = Math.round(performance.now() - started);
    progress.hidden = true;
    progressText.textContent = `Opened ${files.length} file${files.length === 1 ? '' : 's'} in ${ms} ms`;
    document.body.dataset.lastOpenMs = String(ms);
    document.body.dataset.lastCoreMs = String(Math.round(coreTime));
    await renderCollection();
    // The table and its duplicates drawn.
    document.body.dataset.lastListedMs = String(Math.round(performance.now() - started));
    if (ticket && opened[0]) await show(opened[0], ticket);
    // From the files' arrival to their verdicts and, for one, its report, map
    // and catalogue drawn.
    document.body.dataset.lastShownMs = String(Math.round(performance.now() - started));
    document.body.dataset.opened = String(Number(document.body.dataset.opened || 0) + files.length);
  }

  // The image opened from a file, or null when it is refused (its problem shown).
  async function openOne(r, file, path, keys) {
    try {
      if (file.size > maxImageBytes) {
        problem(path, await call('sizeProblem', file.size));
        return null;
      }
      const { image, summary, coreMs } = await openFile(r, path, file, keys);
      coreTime += coreMs;
      return { image, name: file.name, path, summary: JSON.parse(summary), report: null };
    } catch (error) {
      problem(path, error.message);
      return null;
    }
  }

  function problem(path, text) {
    $('problems').hidden = false;
    const li = document.createElement('li');
    li.textContent = `${path}: ${text}`;
    $('problem-list').append(li);
  }

  // Folders dropped: every file under them, with its path.
  async function filesOf(items) {
    const out = [];
    const walk = async (entry, prefix) => {
      if (entry.isFile) {
        const file = await new Promise((res, rej) => entry.file(res, rej));
        out.push({ file, path: prefix + file.name });
      } else if (entry.isDirectory) {
        const reader = entry.createReader();
        let batch;
        do {
          batch = await new Promise((res, rej) => reader.readEntries(res, rej));
          for (const e of batch.sort((a, b) => (a.name < b.name ? -1 : 1))) await walk(e, prefix + entry.name + '/');
        } while (batch.length);
      }
    };
    const entries = [];
    for (const item of items) {
      const entry = item.webkitGetAsEntry && item.webkitGetAsEntry();
      if (entry) entries.push(entry);
      else if (item.getAsFile()) out.push({ file: item.getAsFile(), path: item.getAsFile().name });
    }
    for (const e of entries) await walk(e, '');
    return out;
  }

  const drop = $('drop');
  drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', async (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    const items = [...e.dataTransfer.items].filter((i) => i.kind === 'file');
    openAll(items.length ? await filesOf(items) : [...e.dataTransfer.files].map((f) => ({ file: f, path: f.name })));
  });
  drop.addEventListener('keydown', (e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); $('pick-files').click(); } });
  $('pick-files').addEventListener('change', (e) => {
    openAll([...e.target.files].map((f) => ({ file: f, path: f.name })));
    e.target.value = '';
  });
  $('pick-folder').addEventListener('change', (e) => {
    openAll([...e.target.files].map((f) => ({ file: f, path: f.webkitRelativePath || f.name })));
    e.target.value = '';
  });

  // ---- collection ----
  const info = (img) => (img.report && img.report.info) || {};
  // The table and the duplicates among its images, drawn together.
  // Both are of the images open when it was called: images only come, and
  // the worker answers in turn, so the last call draws last.
  async function renderCollection() {
    const list = [...images];
    const groups = list.length < 2 ? [] : JSON.parse(await call('dupes', JSON.stringify(list.map((i) => i.image))));
    ++aheadAll;  // what was said of converting all was said of other images
    sayAheadAll('', []);
    $('collection').hidden = list.length === 0;
    const body = $('collection-table').tBodies[0];
    body.textContent = '';
    for (const img of list) {
      const m = img.summary, c = m.check || {};
      const tr = document.createElement('tr');
      tr.tabIndex = 0;
      const known = m.label !== undefined;
      const cells = [img.path, c.status || 'unreadable', c.format || '—', known ? m.label.trimEnd() : '—',
        known ? String(m.files) : '—', known ? String(m.free) : '—'];
      cells.forEach((text, k) => {
        const td = document.createElement('td');
        td.textContent = text;
        if (k >= 4) td.className = 'num';
        if (k === 1) td.className = text === 'good' ? 'good' : 'bad';
        tr.append(td);
      });
      tr.addEventListener('click', () => show(img));
      tr.addEventListener('keydown', (e) => { if (e.key === 'Enter') show(img); });
      body.append(tr);
    }
    renderDupes(list, groups);
  }

  function renderDupes(list, groups) {
    const box = $('dupes');
    box.textContent = '';
    if (!groups.length) return;
    const h = document.createElement('h3');
    h.textContent = 'The same disk';
    box.append(h);
    const words = { bytes: 'the same bytes', sectors: 'the same sectors', files: 'the same TR-DOS files' };
    for (const g of groups) {
      const p = document.createElement('p');
      p.className = 'dupe-group';
      p.dataset.same = g.same;
      const names = g.images.map((id) => list.find((i) => i.image === id).path);
      p.textContent = `${names.length} images with ${words[g.same]}: ${names.join(', ')}`;
      box.append(p);
    }
  }

  // ---- one image ----
  // What the person asked to see last: each ask takes the next ticket, and
  // a show whose ticket is not the last draws nothing when its report comes.
  // A redraw after an edit takes the last ticket as it is.
  let asked = 0;
  // The whole report is made when an image is first shown.
  async function show(img, ticket = ++asked) {
    if (!img.report) {
      const report = JSON.parse(await call('report', img.image));
      if (!img.report) img.report = report;
    }
    if (ticket !== asked) return;
    current = img;
    selected = new Set();
    $('image').hidden = false;
    $('image-title').textContent = img.path;
    const r = img.report;
    const check = r.check;
    const v = $('verdict');
    v.className = 'verdict ' + (check.status === 'good' ? 'good' : 'bad');
    v.textContent = (check.format === 'unknown' ? '' : `${check.format} image: `) +
      check.status + (check.reason ? ': ' + check.reason : '');
    $('info-text').textContent = r.info_text || r.error || '';
    const i = info(img);
    const dl = $('checksums');
    dl.textContent = '';
    for (const [k, label] of [['crc32', 'CRC-32'], ['md5', 'MD5'], ['sha1', 'SHA-1']]) {
      if (!check[k]) continue;
      const dt = document.createElement('dt'); dt.textContent = label;
      const dd = document.createElement('dd'); dd.textContent = check[k]; dd.dataset.sum = k;
      dl.append(dt, dd);
    }
    drawMap(img);
    renderCatalogue();
    showLoadingScreen(img);
    ++viewing;  // a file of the image shown before draws nothing
    clearInterval(flashTimer);
    $('file-view').hidden = true;
    saidOfConversion('', [], []);  // said of the image shown before, or before an edit
    sayAhead();
    $('trdos-note').textContent = i.trdos ? `Label "${i.trdos.label_text.trimEnd()}", ${i.trdos.free_sectors} sectors free`
      : (i.not_trdos ? `Not a TR-DOS disk: ${i.not_trdos}` : '');
    $('image').scrollIntoView({ block: 'start' });
  }

  // The disk's loading screen, as fdi preview pictures the disk.
  async function showLoadingScreen(img) {
    const figure = $('loading-figure');
    const index = img.report.loading_screen ?? -1;
    figure.hidden = true;
    if (index < 0) return;
    const r = await call('screen', img.image, index, false);
    if (r.problem || current !== img) return;
    const g = $('loading').getContext('2d');
    const data = g.createImageData(256, 192);
    for (let i = 0, j = 0; i < r.rgb.length; i += 3, j += 4) {
      data.data[j] = r.rgb[i]; data.data[j + 1] = r.rgb[i + 1]; data.data[j + 2] = r.rgb[i + 2]; data.data[j + 3] = 255;
    }
    g.putImageData(data, 0, 0);
    const name = info(img).trdos.catalogue[index].file;
    $('loading-caption').textContent = `Its loading screen, ${name}`;
    $('loading').setAttribute('aria-label', `The disk's loading screen, ${name}`);
    figure.hidden = false;
  }

  // Cells coloured by what the map says each holds.
  const mapColours = () => {
    const css = getComputedStyle(document.documentElement);
    const get = (n) => css.getPropertyValue('--' + n).trim();
    return { free: get('free'), system: get('system'), unreadable: get('unreadable'), marked: get('marked'), data: get('data') };
  };
  const fileColour = (n) => `hsl(${(n * 67) % 360} 65% 52%)`;
  const CELL = 7;
  function drawMap(img) {
    const canvas = $('map');
    const tracks = img.report.map ? img.report.map.tracks : [];
    const height = Math.max(1, ...tracks.map((t) => t.cells.length));
    canvas.width = Math.max(1, tracks.length) * CELL;
    canvas.height = height * CELL;
    canvas.style.width = canvas.width + 'px';
    const g = canvas.getContext('2d');
    const c = mapColours();
    g.clearRect(0, 0, canvas.width, canvas.height);
    tracks.forEach((t, x) => t.cells.forEach((cell, y) => {
      const [, , , , marks, use, file] = cell;
      g.fillStyle = marks ? c.marked : use === 'file' ? fileColour(file) : c[use];
      g.fillRect(x * CELL, y * CELL, CELL - 1, CELL - 1);
    }));
    canvas.setAttribute('aria-label', `Disk map: ${tracks.length} tracks; each column a track, each cell a sector`);
  }
  function describeCell(img, x, y) {
    const t = img.report.map.tracks[x];
    if (!t || !t.cells[y]) return '';
    const [C, H, R, N, marks, use, file] = t.cells[y];
    const cat = info(img).trdos ? info(img).trdos.catalogue : [];
    const what = use === 'file' ? `file ${cat[file] ? cat[file].file : file}` : use;
    const m = [];
    if (marks & 1) m.push('CRC error');
    if (marks & 2) m.push('deleted data');
    if (marks & 4) m.push('no data');
    return `${what}; track ${t.cylinder}:${t.head}, sector ${y + 1} on it; ID C=${C} H=${H} R=${R} N=${N}` + (m.length ? `; marked: ${m.join(', ')}` : '');
  }
  // From the keyboard: the arrow keys move a cursor over the cells.
  let cursor = { x: 0, y: 0 };
  $('map').tabIndex = 0;
  $('map').addEventListener('keydown', (e) => {
    if (!current || !current.report.map) return;
    const tracks = current.report.map.tracks;
    const moves = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
    if (!moves[e.key]) return;
    e.preventDefault();
    cursor.x = Math.max(0, Math.min(tracks.length - 1, cursor.x + moves[e.key][0]));
    const cells = tracks[cursor.x].cells.length;
    cursor.y = Math.max(0, Math.min(cells - 1, cursor.y + moves[e.key][1]));
    $('map-cell').textContent = describeCell(current, cursor.x, cursor.y);
  });
  $('map').addEventListener('mousemove', (e) => {
    if (!current || !current.report.map) return;
    const rect = e.target.getBoundingClientRect();
    const text = describeCell(current, Math.floor((e.clientX - rect.left) / CELL), Math.floor((e.clientY - rect.top) / CELL));
    $('map').title = text;
    $('map-cell').textContent = text || 'Point at a cell to see what it holds.';
  });

  // ---- catalogue ----
  function renderCatalogue() {
    const body = $('catalogue').tBodies[0];
    body.textContent = '';
    const t = current && info(current).trdos;
    if (!t) return;
    const rows = t.catalogue.map((e, index) => ({ ...e, index, place: e.first_track * 16 + e.first_sector, autostart: e.autostart ?? -1 }));
    rows.sort((a, b) => {
      const x = a[sortKey], y = b[sortKey];
      const d = typeof x === 'number' ? x - y : String(x).localeCompare(String(y));
      return (sortUp ? d : -d) || a.index - b.index;
    });
    for (const e of rows) {
      const tr = document.createElement('tr');
      tr.tabIndex = 0;
      tr.dataset.index = e.index;
      if (e.deleted) tr.className = 'deleted';
      const cells = [e.index, e.file, e.type, e.start, e.length, e.sectors, `${e.first_track}/${e.first_sector}`, e.kind + (e.deleted ? ' (deleted)' : ''), e.autostart >= 0 ? e.autostart : ''];
      cells.forEach((text, k) => {
        const td = document.createElement('td');
        td.textContent = String(text);
        if ([0, 3, 4, 5, 6, 8].includes(k)) td.className = 'num';
        tr.append(td);
      });
      const td = document.createElement('td');
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.setAttribute('aria-label', `Select ${e.file}`);
      box.checked = selected.has(e.index);
      box.addEventListener('click', (ev) => ev.stopPropagation());
      box.addEventListener('change', () => { if (box.checked) selected.add(e.index); else selected.delete(e.index); });
      td.append(box);
      tr.append(td);
      tr.addEventListener('click', () => viewFile(e));
      tr.addEventListener('keydown', (ev) => { if (ev.key === 'Enter') viewFile(e); });
      body.append(tr);
    }
  }
  document.querySelectorAll('#catalogue th button').forEach((b) => b.addEventListener('click', () => {
    const key = b.dataset.sort;
    sortUp = key === sortKey ? !sortUp : true;
    sortKey = key;
    document.querySelectorAll('#catalogue th').forEach((th) => th.removeAttribute('aria-sort'));
    b.parentElement.setAttribute('aria-sort', sortUp ? 'ascending' : 'descending');
    renderCatalogue();
  }));

  // ---- file views ----
  // The file clicked last is the one shown: a view whose answers come after
  // another file was clicked draws nothing.
  let flashTimer = null, viewing = 0;
  async function viewFile(e) {
    const mine = ++viewing;
    clearInterval(flashTimer);
    const view = $('file-view');
    view.hidden = false;
    $('file-title').textContent = `${e.file}: ${e.kind}`;
    $('file-problem').textContent = '';
    for (const id of ['screen', 'download-png', 'basic', 'hex']) $(id).hidden = true;
    const image = current.image;
    if (e.kind === 'screen') {
      const [a, b] = await Promise.all([call('screen', image, e.index, false), call('screen', image, e.index, true)]);
      if (mine !== viewing) return;
      if (a.problem) { $('file-problem').textContent = a.problem; return; }
      const canvas = $('screen');
      canvas.hidden = false;
      canvas.setAttribute('aria-label', `The screen ${e.file} as a picture`);
      const g = canvas.getContext('2d');
      const frames = [a.rgb, b.rgb].map((rgb) => {
        const data = g.createImageData(256, 192);
        for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
          data.data[j] = rgb[i]; data.data[j + 1] = rgb[i + 1]; data.data[j + 2] = rgb[i + 2]; data.data[j + 3] = 255;
        }
        return data;
      });
      let phase = 0;
      const paint = () => { g.putImageData(frames[phase], 0, 0); canvas.dataset.phase = phase; };
      paint();
      // The Spectrum swaps FLASH cells every 16 frames of 50 a second.
      if (!document.body.dataset.still) flashTimer = setInterval(() => { phase ^= 1; paint(); }, 320);
      const png = $('download-png');
      png.hidden = false;
      png.onclick = () => save(a.png, e.file.replace(/[^\w.-]/g, '_') + '.png');
    } else if (e.kind === 'basic') {
      const r = await call('basic', image, e.index);
      if (mine !== viewing) return;
      if (r.problem) $('file-problem').textContent = r.problem;
      if (r.text !== undefined) { $('basic').hidden = false; $('basic').textContent = r.text; }
    } else {
      const bytes = await call('fileBytes', image, e.index);
      if (mine !== viewing) return;
      if (!bytes) { $('file-problem').textContent = 'Its sectors are not on the disk.'; return; }
      $('hex').hidden = false;
      $('hex').textContent = hexView(bytes);
    }
  }
  function hexView(bytes) {
    const lines = [];
    for (let o = 0; o < bytes.length; o += 16) {
      const row = bytes.subarray(o, o + 16);
      const hex = [...row].map((b) => b.toString(16).padStart(2, '0')).join(' ');
      const text = [...row].map((b) => (b >= 32 && b < 127 ? String.fromCharCode(b) : '.')).join('');
      lines.push(o.toString(16).padStart(6, '0') + '  ' + hex.padEnd(47) + '  ' + text);
    }
    return lines.join('\n');
  }

  // ---- downloads ----
  function save(bytes, name) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 60000);
  }
  const stem = (path) => path.replace(/^.*\//, '').replace(/\.[^.]*$/, '');
  const extensionOf = (format) => (formats.find((f) => f.name === format).extensions[0]);

  // Fills a list with texts, hidden when there are none.
  function fill(list, texts) {
    list.textContent = '';
    for (const t of texts) { const li = document.createElement('li'); li.textContent = t; list.append(li); }
    list.hidden = texts.length === 0;
  }

  // Asks whether to go on with a conversion that loses something, listing
  // what; resolves true when the person agrees.
  function askConsent(title, losses, go, stay) {
    const dialog = $('lossy');
    $('lossy-title').textContent = title;
    fill($('lossy-list'), losses);
    $('lossy-go').textContent = go;
    $('lossy-cancel').textContent = stay;
    dialog.showModal();
    return new Promise((resolve) => {
      $('lossy-go').onclick = () => { dialog.close(); resolve(true); };
      $('lossy-cancel').onclick = () => { dialog.close(); resolve(false); };
      dialog.oncancel = () => resolve(false);
    });
  }

  // The conversion's outcome beside its button: a line, then what the output
  // does not keep and the notes, in convert's words.
  function saidOfConversion(line, losses, notes) {
    $('convert-result').textContent = line;
    fill($('convert-losses'), losses);
    fill($('convert-notes'), notes);
  }

  // What the format picked would lose, said before Convert is pressed: the
  // same verdict the conversion gives, without its bytes.
  async function sayAhead() {
    const img = current, to = $('convert-format').value;
    if (!img || !to) return;
    const r = await call('convertVerdict', img.image, to, false);
    if (img !== current || to !== $('convert-format').value) return;  // another picked since
    const line = r.problem ? `Cannot be converted to ${to}: ${r.problem}`
      : r.losses.length ? `As ${to}, it would not keep everything:` : `As ${to}, it keeps everything.`;
    $('convert-ahead').textContent = line;
    fill($('convert-ahead-losses'), r.problem ? [] : r.losses);
  }
  $('convert-format').addEventListener('change', () => sayAhead());

  // Downloads are of the image they were asked of, as the edits asked for
  // before them leave it; what is said of one is said while it is shown.
  $('convert').addEventListener('click', async () => {
    const to = $('convert-format').value;
    const img = current;
    const say = (...what) => { if (current === img) saidOfConversion(...what); };
    saidOfConversion('', [], []);
    await edits;
    const r = await call('convert', img.image, to, false);
    if (r.problem) { say(`Not converted: ${r.problem}`, [], r.notes); return; }
    if (r.consent && !(await askConsent(`${to} cannot keep everything of ${img.path}`, r.losses,
      'Convert, losing this', 'Do not convert'))) {
      say(`Not converted: ${to} cannot keep everything:`, r.losses, r.notes);
      return;
    }
    save(r.bytes, stem(img.path) + '.' + extensionOf(to));
    const made = `${to} image, ${r.bytes.length.toLocaleString('en')} bytes`;
    say(r.losses.length ? `${made}; changed, as you agreed:` : made, r.losses, r.notes);
  });
  $('download-image').addEventListener('click', async () => {
    const img = current;
    await edits;
    save(await call('imageBytes', img.image), img.path.replace(/^.*\//, ''));
  });
  $('download-files').addEventListener('click', async () => {
    const img = current, from = img.report;
    const indexes = [...selected].sort((a, b) => a - b);
    if (!indexes.length) { $('edit-result').textContent = 'Select files first (the boxes in the catalogue).'; return; }
    await edits;
    const out = $('edit-result');
    if (img.report !== from) { if (current === img) { out.textContent = changedUnder; out.className = 'problem'; } return; }
    const r = await call('extract', img.image, JSON.stringify(indexes), $('file-as').value);
    if (current === img) {
      // What extract would say of the files left out, and of those kept whole beyond their length.
      const said = r.problem ? [r.problem]
        : [...r.leftOut.map((f) => f.text), ...r.files.filter((f) => f.note).map((f) => `${f.file}: ${f.text}`)];
      out.textContent = said.join('\n');
      out.className = r.problem || r.leftOut.length ? 'problem' : '';
    }
    if (r.problem || !r.files.length) return;
    if (r.files.length === 1) { save(r.files[0].bytes, r.files[0].file); return; }
    const entries = {};
    for (const f of r.files) entries[f.file] = f.bytes;
    save(fflate.zipSync(entries, { level: 6, mtime: new Date(1980, 0, 1) }), stem(img.path) + '-files.zip');
  });

  // ---- edits ----
  // Edits run one at a time, each on the image it was made on and each
  // shown before the next starts: a file dropped while a delete is still
  // being shown is added to the disk as the delete left it, and every edit
  // reads its own warning.
  let edits = Promise.resolve();
  function edit(work) {
    const img = current;
    if (!img) return edits;
    edits = edits.then(() => work(img)).catch((err) => {
      $('edit-result').textContent = String(err && err.message ? err.message : err);
      $('edit-result').className = 'problem';
    });
    return edits;
  }
  async function edited(img, refusal) {
    const out = $('edit-result');
    if (refusal) { out.textContent = refusal; out.className = 'problem'; return; }
    out.className = '';
    const warning = await call('editWarning');
    out.textContent = 'Edited; download the image to keep it.' + (warning ? `\nwarning: ${warning}` : '');
    img.report = JSON.parse(await call('report', img.image));
    img.summary = JSON.parse(await call('summary', img.image, false));
    await renderCollection();
    if (current === img) await show(img, asked);
  }
  // The one file selected, taken for an edit: the selection is its own and
  // goes with it, so that a second click does not edit what the first left
  // at that place. A file is picked by its place in the catalogue drawn; an
  // edit before it that changes the catalogue (a compact moves the files)
  // leaves that place to another file, so the edit is then refused.
  const changedUnder = 'The catalogue changed before this ran; select the file again.';
  const takeSelectedOne = () => {
    if (selected.size !== 1) { $('edit-result').textContent = 'Select one file (its box in the catalogue).'; return -1; }
    const i = [...selected][0];
    selected = new Set();
    for (const box of $('catalogue').querySelectorAll('input[type=checkbox]')) box.checked = false;
    return i;
  };
  // An edit by the worker's call of that name on the image, with the
  // arguments after it; editFile for one of a file picked in the catalogue
  // as drawn now.
  const editBy = (name, ...args) => edit(async (img) => edited(img, await call(name, img.image, ...args)));
  const editFile = (name, ...args) => {
    const from = current.report;
    return edit(async (img) => edited(img, img.report !== from ? changedUnder : await call(name, img.image, ...args)));
  };
  // Files added to the disk: Hobeta or TAP, or raw bytes under the name given.
  function addFiles(files) {
    const raw = $('raw-name').value.trim(), start = $('raw-start').value.trim();
    return edit(async (img) => {
      for (const f of files) {
        const refusal = await call('addFile', img.image, f.name, new Uint8Array(await f.arrayBuffer()), raw, '', start);
        await edited(img, refusal);
        if (refusal) break;
      }
    });
  }
  $('add-files').addEventListener('change', (e) => {
    const files = [...e.target.files];
    e.target.value = '';
    addFiles(files);
  });
  const editPanel = $('edit-panel');
  editPanel.addEventListener('dragover', (e) => { e.preventDefault(); e.stopPropagation(); editPanel.classList.add('over'); });
  editPanel.addEventListener('dragleave', () => editPanel.classList.remove('over'));
  editPanel.addEventListener('drop', (e) => {
    e.preventDefault();
    e.stopPropagation();
    editPanel.classList.remove('over');
    addFiles([...e.dataTransfer.files]);
  });
  $('delete-file').addEventListener('click', () => {
    const i = takeSelectedOne();
    if (i >= 0) editFile('removeFile', i);
  });
  $('rename').addEventListener('click', () => {
    const i = takeSelectedOne(), to = $('rename-to').value;
    if (i >= 0) editFile('renameFile', i, to);
  });
  $('set-label').addEventListener('click', () => editBy('label', $('label-text').value));
  $('compact').addEventListener('click', () => editBy('compact'));

  // ---- convert all ----
  // What converting all to the format picked would lose, said as it is
  // picked, for the images open then; each image judged as convert all
  // judges it. A pick made meanwhile, or a change of the images, ends it.
  let aheadAll = 0;
  function sayAheadAll(line, texts) {
    $('convert-all-ahead').textContent = line;
    fill($('convert-all-ahead-losses'), texts);
  }
  $('all-format').addEventListener('change', async () => {
    const to = $('all-format').value, mine = ++aheadAll, list = [...images];
    sayAheadAll(`Looking at what ${to} keeps of ${list.length} images…`, []);
    const losing = new Set(), refused = new Set(), texts = [];
    for (const img of list) {
      const r = await call('convertVerdict', img.image, to, true);
      if (mine !== aheadAll) return;
      if (r.problem) { refused.add(img); texts.push(`${img.path}: cannot be converted: ${r.problem}`); }
      else if (r.consent) { losing.add(img); texts.push(...r.losses.map((l) => `${img.path}: ${l}`)); }
    }
    const some = [losing.size ? `${losing.size} would not keep everything` : '',
      refused.size ? `${refused.size} cannot be converted` : ''].filter(Boolean).join(', ');
    sayAheadAll(some ? `As ${to}, of the ${list.length} images ${some}:` : `As ${to}, every image keeps everything.`, texts);
  });

  // Every image converted; those that lose something only if the person
  // agrees, asked once for all of them.
  $('convert-all').addEventListener('click', async () => {
    const to = $('all-format').value;
    await edits;  // the images as the edits asked for before leave them
    const results = [];
    progress.hidden = false; progress.max = images.length; progress.value = 0;
    progressText.textContent = `Converted 0 of ${images.length} to ${to}`;
    for (const img of images) {
      results.push({ img, r: await call('convert', img.image, to, true) });
      progress.value += 1;
      progressText.textContent = `Converted ${progress.value} of ${images.length} to ${to}`;
    }
    progress.hidden = true;
    const waiting = results.filter(({ r }) => r.consent);
    const lossy = waiting.length > 0 && await askConsent(
      `${to} cannot keep everything of ${waiting.length} image${waiting.length === 1 ? '' : 's'}`,
      waiting.flatMap(({ img, r }) => r.losses.map((l) => `${img.path}: ${l}`)),
      'Convert them too, losing this', 'Leave them out');
    const entries = {};
    const refused = [], losses = [], notes = [];
    for (const { img, r } of results) {
      notes.push(...r.notes.map((t) => `${img.path}: ${t}`));
      if (r.problem) { refused.push(`${img.path}: ${r.problem}`); continue; }
      if (r.consent && !lossy) { refused.push(...r.losses.map((l) => `${img.path}: cannot keep everything: ${l}`)); continue; }
      losses.push(...r.losses.map((l) => `${img.path}: ${l}`));
      entries[img.path.replace(/\.[^./]*$/, '') + '.' + extensionOf(to)] = r.bytes;
    }
    const n = Object.keys(entries).length;
    if (n) save(fflate.zipSync(entries, { level: 6, mtime: new Date(1980, 0, 1) }), `varnok-${to.toLowerCase()}.zip`);
    const nRefused = new Set(results.filter(({ r }) => r.problem || (r.consent && !lossy)).map(({ img }) => img)).size;
    $('convert-all-result').textContent = `${images.length} images: ${n} converted to ${to}` +
      (nRefused ? `, ${nRefused} refused: ${refused.join('; ')}` : '') + (losses.length ? '; changed, as you agreed:' : '');
    fill($('convert-all-losses'), losses);
    fill($('convert-all-notes'), notes);
  });

  // ---- start ----
  (async () => {
    maxImageBytes = await call('maxImageBytes');
    formats = JSON.parse(await call('formats'));
    $('format-list').textContent = 'Reads ' + formats.map((f) => f.name).join(', ') + '; writes ' + formats.filter((f) => f.writes).map((f) => f.name).join(', ') + '.';
    for (const id of ['convert-format', 'all-format']) {
      for (const f of formats.filter((x) => x.writes)) {
        const o = document.createElement('option');
        o.value = f.name; o.textContent = f.name;
        $(id).append(o);
      }
    }
    const preview = await call('preview');
    $('preview').src = URL.createObjectURL(new Blob([preview], { type: 'image/bmp' }));
    document.body.dataset.ready = '1';
  })();
})();
