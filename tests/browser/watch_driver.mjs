// Opens a watch page in Debian's headless Chromium and waits until it has
// ended, failed or paused where ?at= asked; prints one line of JSON:
//   {"watch": window.brimhollowWatch, "ms": time from the page's load to the
//    end, "violations": security-policy violations, "errors": script errors}
// With --shot FILE the canvas's own 800 x 600 pixels are written as PNG;
// --page-shot FILE takes the whole page as a reader sees it, in a window
// --width pixels wide (1366 unless told). --controls, on a page that plays,
// uses the controls as a viewer does and reports each state it left:
// Pause, ×4 and Play, the position bar back to frame 150, forward to 1500.
//
//   node watch_driver.mjs URL [--shot FILE] [--page-shot FILE] [--width PX] [--controls] [--timeout MS]
import { writeFileSync } from 'node:fs';
import puppeteer from 'puppeteer-core';

const args = process.argv.slice(2);
const url = args[0];
const option = (name) => {
  const i = args.indexOf(name);
  return i > 0 ? args[i + 1] : undefined;
};
const shot = option('--shot');
const pageShot = option('--page-shot');
const width = Number(option('--width') || 1366);
const timeout = Number(option('--timeout') || 60000);
const chromium = process.env.BRIM_CHROMIUM || '/usr/bin/chromium';

const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  // Root in a container has no user namespaces for the sandbox.
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-timer-throttling',
    '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows'],
});
const state = (page) => page.evaluate(() => ({ ...window.brimhollowWatch }));
const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function useControls(page) {
  const seen = {};
  await page.waitForFunction(() => window.brimhollowWatch.state === 'playing' && window.brimhollowWatch.frame > 20,
    { timeout, polling: 20 });
  await page.click('#play');
  await settle(200);
  const pausedAt = (await state(page)).frame;
  await settle(300);
  seen.pause = { ...(await state(page)), stillAt: pausedAt };
  await page.click('button[data-speed="4"]');
  await page.click('#play');
  const before = (await state(page)).frame;
  await settle(1000);
  const after = await state(page);
  // Steps a second at x4: 300 at 75 a second.
  seen.fast = { state: after.state, stepsPerSecond: after.frame - before };
  await page.click('#play');
  for (const frame of [150, 1500]) {
    await page.$eval('#position', (bar, f) => {
      bar.value = String(f);
      bar.dispatchEvent(new Event('change'));
    }, frame);
    await page.waitForFunction((f) => window.brimhollowWatch.frame === f, { timeout, polling: 20 }, frame);
    seen['to' + frame] = await state(page);
  }
  return seen;
}

let result;
let page;
const errors = [];
try {
  page = await browser.newPage();
  await page.setViewport({ width, height: 900 });
  page.on('pageerror', (e) => errors.push(String(e.message || e)));
  // A failed load is told by its address (the browser's own favicon request aside).
  page.on('console', (m) => { if (m.type() === 'error' && !m.text().startsWith('Failed to load resource')) errors.push(m.text()); });
  page.on('response', (r) => {
    if (r.status() >= 400 && !r.url().endsWith('/favicon.ico')) errors.push(`${r.status()} ${r.url()}`);
  });
  await page.evaluateOnNewDocument(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation',
      (e) => window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
  await page.goto(url, { waitUntil: 'load', timeout });
  const loaded = Date.now();
  let controls;
  if (args.includes('--controls')) controls = await useControls(page);
  const pausing = new URL(url).searchParams.has('at');
  if (!controls) {
    await page.waitForFunction((pausing) => {
      const w = window.brimhollowWatch;
      if (!w) return false;
      return w.state === 'ended' || w.state === 'failed' || (pausing && w.state === 'paused' && w.frame > 0);
    }, { timeout, polling: 20 }, pausing);
  }
  const ms = Date.now() - loaded;
  const watch = await page.evaluate(() => ({ ...window.brimhollowWatch }));
  const texts = await page.evaluate(() => ({
    checks: document.getElementById('checks').textContent,
    message: document.getElementById('message').textContent,
    who: document.getElementById('who').textContent,
    country: document.getElementById('country').textContent,
    score: document.getElementById('score').textContent,
  }));
  const violations = await page.evaluate(() => window.__violations);
  if (shot) {
    const data = await page.evaluate(() => document.getElementById('screen').toDataURL('image/png'));
    writeFileSync(shot, Buffer.from(data.split(',')[1], 'base64'));
  }
  if (pageShot) await page.screenshot({ path: pageShot, fullPage: true });
  result = { watch, ms, texts, violations, errors, controls };
} catch (e) {
  // Where the page stood when it went wrong.
  const watch = await page?.evaluate(() => window.brimhollowWatch && { ...window.brimhollowWatch }).catch(() => null);
  result = { error: String(e.message || e), watch, errors };
}
await browser.close();
process.stdout.write(JSON.stringify(result) + '\n');
