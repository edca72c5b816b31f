// Takes the README's picture of the page: the demo disk open, its screen
// shown. Debian's Chromium, headless.
//   node web/screenshot.js [OUT.png]   (after the web preset's build)
'use strict';
const path = require('path');
const { chromium } = require('playwright-core');

const root = path.resolve(__dirname, '..');
const out = process.argv[2] || path.join(root, 'docs', 'varnok-web.png');
(async () => {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  const page = await browser.newPage({ viewport: { width: 1200, height: 1500 }, colorScheme: 'light' });
  await page.goto('file://' + path.join(root, 'build', 'web', 'varnok.html'));
  await page.waitForSelector('body[data-ready="1"]');
  await page.evaluate(() => { document.body.dataset.still = '1'; });
  await page.setInputFiles('#pick-files', path.join(root, 'samples', 'demo.fdi'));
  await page.waitForSelector('#image:not([hidden])');
  await page.locator('#catalogue tbody tr', { hasText: 'pattern.C' }).click();
  await page.waitForSelector('#screen:not([hidden])');
  const box = await page.locator('#map').boundingBox();
  await page.mouse.move(box.x + 10, box.y + 10);
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: out, fullPage: true });
  await browser.close();
  console.log(out);
})();
