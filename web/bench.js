// The page's side of bench/web.sh: opens the folder in the page (file://,
// Debian's Chromium, headless) RUNS times and prints the median time from
// the pick to the last verdict, in ms; then opens ONE_IMAGE alone and prints
// the median time from the pick to its map and catalogue drawn; then, of the
// folder's time, the part spent in the libraries (the rest is the browser
// reading the files and the page's drawing); then the median time from the
// pick to the folder's table drawn with its duplicates.
//   [VARNOK_HTML=PAGE] node web/bench.js FOLDER COUNT RUNS ONE_IMAGE
'use strict';
const path = require('path');
const { chromium } = require('playwright-core');

const [folder, count, runs, one] = process.argv.slice(2);
const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
(async () => {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  const page = await browser.newPage();
  const html = 'file://' + path.resolve(process.env.VARNOK_HTML || path.join(__dirname, '..', 'build', 'web', 'varnok.html'));
  const open = async (input, files, n) => {
    await page.goto(html);
    await page.waitForSelector('body[data-ready="1"]');
    await page.evaluate(() => { document.body.dataset.still = '1'; });
    await page.setInputFiles(input, files);
    await page.waitForSelector(`body[data-opened="${n}"]`, { timeout: 600000 });
    return page.evaluate(() => ['lastOpenMs', 'lastShownMs', 'lastCoreMs', 'lastListedMs'].map((k) => Number(document.body.dataset[k])));
  };
  const folderMs = [], oneMs = [], coreMs = [], listedMs = [];
  for (let i = 0; i < Number(runs); ++i) {
    const [all, , core, listed] = await open('#pick-folder', folder, count);
    folderMs.push(all);
    coreMs.push(core);
    listedMs.push(listed);
  }
  for (let i = 0; i < Number(runs); ++i) oneMs.push((await open('#pick-files', one, 1))[1]);
  console.log(median(folderMs), median(oneMs), median(coreMs), median(listedMs));
  await browser.close();
})();
