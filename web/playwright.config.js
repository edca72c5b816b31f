// The page's tests in Debian's Chromium, headless; Playwright never
// downloads a browser of its own (PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD).
//   VARNOK_HTML   the page (default: ../build/web/varnok.html)
//   FDI           the native tool the page is held against (default: ../build/native/tools/fdi/fdi)
//   VARNOK_SAMPLES_DIR  real sample images; the tests that need them skip without them
//   VARNOK_WEB_JUNIT    where the JUnit results go
'use strict';
const fs = require('fs');
const path = require('path');
const { defineConfig } = require('@playwright/test');

// Chromium as the system has it, found on PATH.
function chromium() {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir, name);
      if (fs.existsSync(file)) return file;
    }
  }
  throw new Error('no chromium on PATH: bash scripts/install-deps.sh installs it');
}

module.exports = defineConfig({
  testDir: 'tests',
  timeout: 90000,
  // A step of the page's can wait behind the fuzz runs and builds beside it.
  expect: { timeout: 20000 },
  workers: 2,
  reporter: [
    ['list'],
    ['junit', { outputFile: process.env.VARNOK_WEB_JUNIT || path.join(__dirname, '..', 'build', 'web', 'playwright-junit.xml') }],
  ],
  use: {
    browserName: 'chromium',
    headless: true,
    acceptDownloads: true,
    launchOptions: { executablePath: chromium(), args: ['--no-sandbox'] },
  },
});
