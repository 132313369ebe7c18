// The score service's pages in a real browser: Debian's Chromium, headless,
// driven by puppeteer-core. A service on a free loopback port is filled
// with results through the game's own protocol (hostile, blank, long and
// accented names, the extreme scores, more than a page of them, and one
// verified game), then:
//   - at a phone's 390 and 320 px nothing is wider than the screen;
//   - hostile names are text and no script runs from them, with the page's
//     security policy on and bypassed; blank names show their placeholder;
//   - a shared link with a social site's parameters shows the table;
//   - an error page leads back to the tables;
//   - a page of another origin reads the JSON, and not the HTML;
//   - the later page, a filter, "find my rank" and the player's row work;
//   - axe-core finds no violation, and vnu no error where Java is there.
// Usage: node pages_test.mjs SCORES_EXE CHECKER_EXE GOLDEN_REPLAY
// BRIM_BROWSER_SHOTS=FOLDER keeps screenshots there, for people to look at.
// Exit 0 when every case passes, 1 when one fails, 77 (skipped) when there
// is no Chromium or the npm packages are not installed.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const SKIP = 77;
const chromium = ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find((p) => fs.existsSync(p));
if (!chromium) {
  console.log('skipped: no chromium (Debian package chromium)');
  process.exit(SKIP);
}
let puppeteer;
try {
  puppeteer = (await import('puppeteer-core')).default;
} catch {
  console.log('skipped: puppeteer-core is not installed in tests/browser (scripts/install-deps.sh test)');
  process.exit(SKIP);
}
const [scoresExe, checkerExe, goldenReplay] = process.argv.slice(2);
if (!scoresExe || !checkerExe || !goldenReplay) {
  console.error('usage: node pages_test.mjs SCORES_EXE CHECKER_EXE GOLDEN_REPLAY');
  process.exit(2);
}

// Everything is bounded: a run that hangs fails.
const guard = setTimeout(() => {
  console.error('FAIL: the browser tests did not end within 150 s');
  cleanUp();
  process.exit(1);
}, 150_000);

let failures = 0;
function check(ok, what, detail = '') {
  if (ok) {
    console.log(`ok   ${what}`);
  } else {
    failures++;
    console.log(`FAIL ${what}${detail ? `: ${detail}` : ''}`);
  }
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'brim-browser-'));
let service = null;
let browser = null;
let otherSite = null;
function cleanUp() {
  if (service) service.kill('SIGTERM');
  if (otherSite) otherSite.close();
  fs.rmSync(work, { recursive: true, force: true });
}

// ------------------------------------------------------------ the service

function startService() {
  return new Promise((resolve, reject) => {
    const child = spawn(scoresExe, ['--db', path.join(work, 'scores.db'), '--port', '0', '--listen', '127.0.0.1',
      '--rate', '0', '--accept-unverified', '--checker', checkerExe], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const line = out.split('\n');
      if (line.length > 1) resolve({ child, port: Number(line[0]) });
    });
    child.on('exit', (code) => reject(new Error(`the service ended with ${code}`)));
  });
}

// The game's encoding: the message's bits in groups of five, each a symbol.
const ALPHABET = '0123456789ABCDEFGHJKMNPQRSTVWXYZ';
function encode(bytes) {
  let bits = '';
  for (const b of bytes) bits += b.toString(2).padStart(8, '0');
  while (bits.length % 5) bits = '0' + bits;
  let out = '';
  for (let i = 0; i < bits.length; i += 5) out += ALPHABET[parseInt(bits.slice(i, i + 5), 2)];
  return out;
}

async function submit(root, table, name, score, country, replay) {
  const version = await (await fetch(`${root}/cgi/version.pl?version&prg=Brimhollow`)).text();
  const token = version.split('|')[4];
  let message = Buffer.concat([Buffer.from(`type=${table}|name=`), Buffer.from(name, 'latin1'),
    Buffer.from(`|score=${score}|key=K|p=${token}|add=`), Buffer.from(country, 'latin1'), Buffer.from('|z=')]);
  while (message.length % 5) message = Buffer.concat([message, Buffer.from('0')]);
  const stored = await (await fetch(`${root}/cgi/version.pl?hs&prg=Brimhollow&inf=${encode(message)}`)).text();
  if (stored !== 'OK') throw new Error(`${name}: the submission got ${stored}`);
  if (!replay) return 0;
  const uploaded = await (await fetch(`${root}/cgi/replay.pl?p=${token}`, { method: 'POST', body: replay })).text();
  return Number(uploaded.split('|')[1]);
}

// Who played the golden replay and what it scored: its header.
function replayHeader(bytes) {
  let at = 15;  // "BHRP", format, length, logic version, difficulty
  const difficulty = bytes[14];
  at += 4;  // seed
  const name = bytes.subarray(at + 1, at + 1 + bytes[at]).toString('latin1');
  at += 1 + bytes[at];
  const country = bytes.subarray(at + 1, at + 1 + bytes[at]).toString('latin1');
  at += 1 + bytes[at];
  return { difficulty, name, country, score: bytes.readUInt32LE(at) };
}

const hostile = ['<script>', '<b>x</b>', '"><i>y', "'onfocus", '&amp;', '</td>'];
const blank = ['', '   ', '\xA0\xA0', '\xAD'];

try {
  const started = await startService();
  service = started.child;
  const root = `http://127.0.0.1:${started.port}`;
  const golden = fs.readFileSync(goldenReplay);
  const played = replayHeader(golden);
  const table = played.difficulty - 1;
  const pageOf = (extra = '') => `${root}/cgi/version.pl?prg=Brimhollow&show&type=${table}${extra}`;

  const verifiedId = await submit(root, table, played.name, played.score, played.country, golden);
  let rows = 1;
  for (const name of [...hostile, ...blank]) {
    await submit(root, table, name, 1000 + rows++, 'X');
  }
  await submit(root, table, 'WWWWWWWWWW', 2147483647, 'Abcdefghij');
  await submit(root, table, 'Ren\xE9 \xC5\xF8\xFF', -2147483648, 'S\xE3o Tom\xE9');
  rows += 2;
  await submit(root, table, 'Mira', 1234, 'Iceland');
  rows++;
  while (rows < 130) await submit(root, table, `Player${rows}`, 10 * rows++ + 3, rows % 2 ? 'Peru' : 'Chile');
  const all = await (await fetch(pageOf('&format=json&page=2'))).json();
  const mine = [...(await (await fetch(pageOf('&format=json'))).json()).results, ...all.results]
    .find((r) => r.name === 'Mira').id;

  // The checker re-runs the golden game: one verified row.
  const verifiedBy = Date.now() + 60_000;
  let verified = false;
  while (!verified && Date.now() < verifiedBy) {
    const json = await (await fetch(pageOf('&format=json&verified=1'))).json();
    verified = json.results.some((r) => r.id === verifiedId && r.level !== null && r.seconds !== null);
    if (!verified) await new Promise((r) => setTimeout(r, 200));
  }
  check(verified, 'the golden game is verified with its level and time');

  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: path.join(work, 'profile'),
    // No sandbox: the tests run as root. Nothing but loopback resolves.
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-component-update', '--disable-sync',
      '--disable-background-networking', '--disable-domain-reliability',
      '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'],
  });

  // Opens `url` in a fresh page; `bypass`: without the page's security policy.
  async function open(url, { width = 1366, height = 768, mobile = false, bypass = false } = {}) {
    const page = await browser.newPage();
    page.setDefaultTimeout(15_000);
    await page.setViewport({ width, height, isMobile: mobile, hasTouch: mobile, deviceScaleFactor: 1 });
    if (bypass) await page.setBypassCSP(true);
    page.dialogs = 0;
    page.on('dialog', async (dialog) => {
      page.dialogs++;
      await dialog.dismiss();
    });
    await page.evaluateOnNewDocument(() => {
      window.violations = [];
      document.addEventListener('securitypolicyviolation', (e) => window.violations.push(e.violatedDirective));
    });
    const response = await page.goto(url, { waitUntil: 'load' });
    return { page, response };
  }

  // --- the phone's width: the table, the extreme scores, the verified row with all its columns
  for (const width of [390, 320]) {
    for (const url of [pageOf(), pageOf('&page=2'), pageOf('&verified=1')]) {
      const { page } = await open(url, { width, height: 844, mobile: true });
      const fit = await page.evaluate(() => {
        const screen = document.documentElement.clientWidth;
        const wide = [];
        for (const el of document.querySelectorAll('body *')) {
          const r = el.getBoundingClientRect();
          if (r.width > 0 && (r.right > screen + 0.5 || r.left < -0.5)) {
            wide.push(`${el.tagName} "${el.textContent.slice(0, 24)}" ${Math.round(r.left)}..${Math.round(r.right)}`);
          }
        }
        const status = [...document.querySelectorAll('.ok')].map((e) => e.getClientRects().length);
        return { screen, scroll: document.documentElement.scrollWidth, wide, status };
      });
      const what = url.includes('verified') ? 'verified only' : url.includes('page=2') ? 'the second page' : 'the table';
      check(fit.scroll <= fit.screen && fit.wide.length === 0, `${width} px, ${what}: nothing wider than the screen`,
        `page ${fit.scroll} px in ${fit.screen}: ${fit.wide.slice(0, 3).join('; ')}`);
      if (url.includes('verified')) {
        check(fit.status.length === 1 && fit.status[0] === 1, `${width} px: "\u2713 verified" on one line`,
          JSON.stringify(fit.status));
      }
      if (process.env.BRIM_BROWSER_SHOTS) {
        await page.screenshot({ path: path.join(process.env.BRIM_BROWSER_SHOTS, `${width}-${what.replaceAll(' ', '-')}.png`) });
      }
      await page.close();
    }
  }

  // --- names: hostile ones are text, blank ones a placeholder; nothing runs
  for (const bypass of [false, true]) {
    const { page } = await open(pageOf(), { bypass });
    const seen = await page.evaluate(() => ({
      names: [...document.querySelectorAll('tbody tr td:nth-child(2)')].map((td) => td.textContent),
      elements: document.querySelectorAll('script, b, i, img, svg, iframe, object, embed').length,
      rows: document.querySelectorAll('tbody tr').length,
      violations: window.violations,
      title: document.title,
      heading: document.querySelector('h1').textContent,
    }));
    const policy = bypass ? 'policy bypassed' : 'policy on';
    check(hostile.every((n) => seen.names.includes(n)), `hostile names shown as text (${policy})`);
    check(seen.elements === 0 && page.dialogs === 0 && seen.violations.length === 0,
      `no element or script from hostile names (${policy})`, JSON.stringify(seen.violations));
    const blanks = blank.length + (played.name.trim() === '' ? 1 : 0);
    check(seen.names.filter((n) => n === '(no name)').length === blanks, `blank names show the placeholder (${policy})`);
    check(seen.rows === 100, `a full page of 100 rows (${policy})`, String(seen.rows));
    check(seen.heading.endsWith('Easy') && seen.title.endsWith('Easy'), 'the heading and the title name the table',
      `${seen.heading} / ${seen.title}`);
    if (!bypass && process.env.BRIM_BROWSER_SHOTS) {
      await page.screenshot({ path: path.join(process.env.BRIM_BROWSER_SHOTS, '1366-the-table.png') });
    }
    if (!bypass) {
      const timing = await page.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventStart);
      console.log(`note a full table reached its load event after ${timing.toFixed(1)} ms`);
    }
    await page.close();
  }

  // --- a shared link with a social site's parameters
  {
    const { page, response } = await open(pageOf('&fbclid=IwAR3xYz&utm_source=facebook&utm_medium=social'));
    const rows = await page.evaluate(() => document.querySelectorAll('tbody tr').length);
    check(response.status() === 200 && rows === 100, 'a shared link with extra parameters shows the table',
      `${response.status()}, ${rows} rows`);
    await page.close();
  }

  // --- an error page, and the way back
  {
    const { page, response } = await open(`${root}/cgi/version.pl?prg=Brimhollow&show&type=9`);
    const heading = await page.evaluate(() => document.querySelector('h1')?.textContent);
    check(response.status() === 400 && heading === 'Bad request', 'a bad address gets an error page', `${response.status()} ${heading}`);
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('main > p > a')]);
    const back = await page.evaluate(() => document.querySelectorAll('tbody tr').length);
    check(back > 0, 'its link leads back to the tables');
    const missing = await page.goto(`${root}/no/such/page`, { waitUntil: 'load' });
    check(missing.status() === 404 && (await page.evaluate(() => document.title)).startsWith('Not found'),
      'a missing page is an error page too');
    await page.close();
  }

  // --- the JSON from another origin (another loopback port), the HTML not
  {
    otherSite = http.createServer((req, res) => {
      res.setHeader('Content-Type', 'text/html; charset=utf-8');
      res.end(`<!DOCTYPE html><title>Another site</title><script>
        async function read(url, how) { try { return await how(await fetch(url)); } catch (e) { return 'refused'; } }
        window.done = Promise.all([
          read(${JSON.stringify(pageOf('&format=json'))}, (r) => r.json()),
          read(${JSON.stringify(pageOf())}, (r) => r.text()),
        ]);</script>`);
    });
    await new Promise((resolve) => otherSite.listen(0, '127.0.0.1', resolve));
    const { page } = await open(`http://127.0.0.1:${otherSite.address().port}/`);
    const [json, html] = await page.evaluate(() => window.done);
    check(typeof json === 'object' && json.total === rows && json.results.length === 100,
      'a page of another origin reads the JSON', JSON.stringify(json).slice(0, 120));
    check(html === 'refused', 'and cannot read the HTML');
    await page.close();
  }

  // --- the later page, a filter, find my rank, the player's row
  {
    const { page } = await open(pageOf());
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('nav.pages a[href*="page=2"]')]);
    const second = await page.evaluate(() => ({
      rows: document.querySelectorAll('tbody tr').length,
      first: document.querySelector('tbody tr td').textContent,
    }));
    check(second.rows === rows - 100 && second.first === '101', 'the next page holds the rows beyond the best 100',
      JSON.stringify(second));
    await page.click('input[name=verified]');
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('form button')]);
    const onlyVerified = await page.evaluate(() => [...document.querySelectorAll('tbody tr td:nth-child(2)')].map((td) => td.textContent));
    check(onlyVerified.length === 1 && onlyVerified[0] === (played.name.trim() ? played.name : '(no name)'),
      'verified only lists the verified game', onlyVerified.join(','));
    await page.goto(pageOf(), { waitUntil: 'load' });
    await page.type('input[name=score]', '1005');
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('form:nth-of-type(2) button')]);
    const note = await page.evaluate(() => document.querySelector('p.note')?.textContent);
    check(/^A score of 1005 would rank #\d+\.$/.test(note ?? ''), 'find my rank names the rank', note);
    await page.close();
    const marked = await open(pageOf(`&mine=${mine}#mine`), { width: 390, height: 844, mobile: true });
    const row = await marked.page.evaluate(() => {
      const tr = document.querySelector('tr[aria-current]');
      const r = tr?.getBoundingClientRect();
      return tr ? { name: tr.children[1].textContent, visible: r.top >= 0 && r.bottom <= innerHeight } : null;
    });
    check(row?.name === 'Mira' && row.visible, "the player's row is marked and in view", JSON.stringify(row));
    await marked.page.close();
  }

  // --- axe-core on the pages at both widths, and vnu where Java is there
  {
    const axe = fs.readFileSync(path.join(here, 'node_modules/axe-core/axe.min.js'), 'utf8');
    for (const [url, what] of [[pageOf(), 'the table'], [pageOf('&page=2&verified=1'), 'a filtered page'],
      [`${root}/no/such/page`, 'an error page']]) {
      for (const width of [1366, 320]) {
        const { page } = await open(url, { width, height: 800, mobile: width < 400 });
        await page.evaluate(axe);
        const violations = await page.evaluate(async () => (await window.axe.run(document)).violations.map((v) => v.id));
        check(violations.length === 0, `axe: ${what} at ${width} px`, violations.join(', '));
        await page.close();
      }
    }
    const vnu = path.join(here, 'node_modules/vnu-jar/build/dist/vnu.jar');
    const java = spawnSync('java', ['-version']);
    if (java.status === 0 && fs.existsSync(vnu)) {
      const files = [];
      for (const [url, name] of [[pageOf(`&mine=${mine}`), 'table.html'], [`${root}/nothing`, 'error.html']]) {
        const body = await (await fetch(url, { headers: { Accept: 'text/html' } })).text();
        fs.writeFileSync(path.join(work, name), body);
        files.push(path.join(work, name));
      }
      const run = spawnSync('java', ['-jar', vnu, '--errors-only', ...files], { encoding: 'utf8', timeout: 60_000 });
      check(run.status === 0, 'vnu finds no error in the table and the error page', run.stderr);
    } else {
      console.log('note vnu not run: no Java');
    }
  }
} catch (e) {
  failures++;
  console.log(`FAIL ${e.stack ?? e}`);
} finally {
  if (browser) await browser.close();
  cleanUp();
  clearTimeout(guard);
}
console.log(failures ? `${failures} failed` : 'all passed');
process.exit(failures ? 1 : 0);
