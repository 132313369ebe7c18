// The watch page: a result's replay run again by the game's own rules
// (compiled to WebAssembly) and drawn with the game's own pictures. The
// module steps the game and says what to draw; this script fetches, draws,
// checks nothing itself and drives the controls.
//
// Address: /watch?id=N[&speed=max][&at=F]. window.brimhollowWatch tells
// tests and tools where it is.
import createModule from './brim_watch.mjs';

const STEPS_PER_SECOND = 75;
const CHECKPOINT_INTERVAL = 75;
// The order of the module's picture numbers: pack * 256 + entry.
const PICTURE_FILES = ['GameBack.dat', 'Hero.dat', 'Zombie.dat', 'Witch.dat', 'Skelet.dat', 'Bonuses.dat',
  'Graves.dat', 'Platforms.dat', 'Interface.dat', 'Lifes.dat', 'Numbers.dat', 'GameOver.png', 'splash.png'];
const FONT_FILES = ['text.wid', 'clock.wid'];
const UNIT_PIXELS = 25;
const SPRITE_BYTES = 24;
const TEXT_BYTES = 72;
const TEXT_CHARS = 32;
const RUNNING = 0, ENDED = 1, FAILED = 2;

const watch = {
  state: 'loading', frame: 0, frames: 0, score: 0, checkpointsMatched: 0, checkpointsTotal: 0, error: '',
};
window.brimhollowWatch = watch;

const $ = (id) => document.getElementById(id);
const canvas = $('screen');
const ctx = canvas.getContext('2d');
const params = new URLSearchParams(location.search);
const asFastAsPossible = params.get('speed') === 'max';
const pauseAt = /^\d+$/.test(params.get('at') || '') ? Number(params.get('at')) : null;

let mod = null;
let sim = 0;
let replayBytes = null;
let pictures = [];
let fonts = [];
let speed = 1;
let playing = false;
let seeking = false;
let stepDebt = 0;
let lastTime = 0;

// It stops here; the position bar can still go back to any earlier moment.
function fail(message) {
  watch.state = 'failed';
  watch.error = message;
  playing = false;
  $('message').textContent = message;
  $('play').textContent = 'Play';
  $('play').disabled = true;
}

async function fetchBytes(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(response.status === 404 ? 'not found' : `answered ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

// A pack: (offset, length) pairs of little-endian 32-bit numbers from byte
// 0, as many as fit before the first picture; then the pictures.
async function loadPack(name) {
  const bytes = await fetchBytes('/watch/' + name);
  if (name.endsWith('.png')) return [await createImageBitmap(new Blob([bytes], { type: 'image/png' }))];
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.length < 8) return [];
  const first = view.getInt32(0, true);
  const count = Math.min(Math.floor(first / 8), 256);
  const entries = [];
  for (let i = 0; i < count; ++i) {
    const offset = view.getInt32(8 * i, true), length = view.getInt32(8 * i + 4, true);
    if (offset < 0 || length <= 0 || offset + length > bytes.length) {
      entries.push(null);
      continue;
    }
    entries.push(createImageBitmap(new Blob([bytes.subarray(offset, offset + length)])).catch(() => null));
  }
  return Promise.all(entries);
}

// Our bitmap font: a head, 16 bytes a glyph, then the atlas as PNG.
async function loadFont(name) {
  const bytes = await fetchBytes('/watch/' + name);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const text = String.fromCharCode(...bytes.subarray(0, 4));
  if (text !== 'WID1') throw new Error(name + ' is not a font');
  const font = { unitPixels: view.getUint16(4, true), glyphs: new Array(256).fill(null) };
  const count = view.getUint16(12, true);
  let at = 14;
  for (let i = 0; i < count; ++i, at += 16) {
    font.glyphs[bytes[at]] = {
      x: view.getInt16(at + 2, true), y: view.getInt16(at + 4, true),
      w: view.getInt16(at + 6, true), h: view.getInt16(at + 8, true),
      bearingX: view.getInt16(at + 10, true), bearingY: view.getInt16(at + 12, true),
      advance: view.getInt16(at + 14, true),
    };
  }
  const pngSize = view.getUint32(at, true);
  font.atlas = await createImageBitmap(new Blob([bytes.subarray(at + 4, at + 4 + pngSize)], { type: 'image/png' }));
  return font;
}

function latin1(pointer) {
  let s = '';
  for (let p = pointer; mod.HEAPU8[p] !== 0; ++p) s += String.fromCharCode(mod.HEAPU8[p]);
  return s;
}

function open() {
  if (sim) mod._brim_watch_close(sim);
  const at = mod._malloc(replayBytes.length);
  mod.HEAPU8.set(replayBytes, at);
  sim = mod._brim_watch_open(at, replayBytes.length);
  mod._free(at);
  if (!sim) throw new Error(latin1(mod._brim_watch_open_error()));
}

function clockText(frames) {
  const seconds = Math.floor(frames / STEPS_PER_SECOND);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

function report() {
  watch.frame = mod._brim_watch_frame(sim);
  watch.score = mod._brim_watch_score(sim);
  watch.checkpointsMatched = mod._brim_watch_checkpoints_matched(sim);
  $('position').value = String(watch.frame);
  $('time').textContent = `${clockText(watch.frame)} / ${clockText(watch.frames)}`;
  if (watch.checkpointsTotal === 0) {
    $('checks').textContent = 'This game is too short to hold a checkpoint.';
  } else if (watch.checkpointsMatched > 0) {
    $('checks').textContent = `checkpoint ${watch.checkpointsMatched} of ${watch.checkpointsTotal} matches`;
  } else {
    $('checks').textContent = `${watch.checkpointsTotal} checkpoints to match`;
  }
}

// Steps until `frame` or the end, whichever is first; false once it stops.
function runTo(frame) {
  const status = mod._brim_watch_run(sim, Math.min(frame, watch.frames));
  if (status === FAILED) {
    report();
    fail(latin1(mod._brim_watch_error(sim)));
    return false;
  }
  if (status === ENDED) {
    report();
    watch.state = 'ended';
    playing = false;
    $('play').textContent = 'Play again';
    $('message').textContent = '';
    return false;
  }
  return true;
}

function drawText(font, text, x, y, scaleX, scaleY, spacing, colour) {
  const sx = scaleX * UNIT_PIXELS / font.unitPixels, sy = scaleY * UNIT_PIXELS / font.unitPixels;
  const spacingPx = spacing * UNIT_PIXELS;
  let pen = (x + 16) * UNIT_PIXELS;
  const top = (12 - y) * UNIT_PIXELS;
  const space = font.glyphs[32];
  // The glyphs are white: drawn onto a scratch canvas and coloured there.
  if (!drawText.scratch) {
    drawText.scratch = document.createElement('canvas');
    drawText.scratch.width = 800;
    drawText.scratch.height = 600;
  }
  const scratch = drawText.scratch;
  const s = scratch.getContext('2d');
  s.globalCompositeOperation = 'source-over';
  s.clearRect(0, 0, 800, 600);
  for (const ch of text) {
    const c = ch.charCodeAt(0) & 255;
    const g = font.glyphs[c];
    if (g && g.w > 0 && g.h > 0) s.drawImage(font.atlas, g.x, g.y, g.w, g.h, pen + g.bearingX * sx, top + g.bearingY * sy, g.w * sx, g.h * sy);
    const advance = (g || space) ? (g || space).advance : font.unitPixels * 0.5;
    pen += advance * sx + spacingPx;
  }
  s.globalCompositeOperation = 'source-in';
  s.fillStyle = `rgb(${colour[0] * 255}, ${colour[1] * 255}, ${colour[2] * 255})`;
  s.fillRect(0, 0, 800, 600);
  ctx.globalAlpha = colour[3];
  ctx.drawImage(scratch, 0, 0);
}

function draw() {
  const count = mod._brim_watch_scene(sim);
  const base = mod._brim_watch_sprites(sim);
  const f32 = mod.HEAPF32, i32 = mod.HEAP32;
  ctx.globalAlpha = 1;
  ctx.fillStyle = '#000';
  ctx.fillRect(0, 0, 800, 600);
  for (let i = 0; i < count; ++i) {
    const at = (base + i * SPRITE_BYTES) >> 2;
    const picture = i32[at];
    const pack = pictures[picture >> 8];
    const bitmap = pack && pack[picture & 255];
    if (!bitmap) continue;
    const x = f32[at + 1], y = f32[at + 2], w = f32[at + 3], h = f32[at + 4];
    ctx.globalAlpha = Math.min(Math.max(f32[at + 5], 0), 1);
    ctx.drawImage(bitmap, x - w / 2, y - h / 2, w, h);
  }
  const texts = mod._brim_watch_texts(sim);
  const textBase = mod._brim_watch_text_list(sim);
  for (let i = 0; i < texts; ++i) {
    const at = textBase + i * TEXT_BYTES;
    const w = at >> 2;
    const font = fonts[i32[w]];
    if (!font) continue;
    let text = '';
    for (let k = 0; k < TEXT_CHARS && mod.HEAPU8[at + 40 + k]; ++k) text += String.fromCharCode(mod.HEAPU8[at + 40 + k]);
    drawText(font, text, f32[w + 1], f32[w + 2], f32[w + 3], f32[w + 4], f32[w + 5],
      [f32[w + 6], f32[w + 7], f32[w + 8], f32[w + 9]]);
  }
  ctx.globalAlpha = 1;
}

function setPlaying(on) {
  playing = on && watch.state !== 'failed';
  if (watch.state !== 'failed' && watch.state !== 'loading') watch.state = playing ? 'playing' : 'paused';
  $('play').textContent = playing ? 'Pause' : 'Play';
  lastTime = performance.now();
  stepDebt = 0;
}

function tick(now) {
  if (playing && !seeking) {
    if (asFastAsPossible) {
      // As many steps as fit in most of a display frame, then one picture.
      const until = now + 12;
      let going = true;
      while (going && performance.now() < until) {
        going = runTo(watch.frame + 500);
        watch.frame = mod._brim_watch_frame(sim);
      }
    } else {
      stepDebt += (now - lastTime) / 1000 * STEPS_PER_SECOND * speed;
      const steps = Math.min(Math.floor(stepDebt), STEPS_PER_SECOND);
      stepDebt = Math.min(stepDebt - steps, 1);
      if (steps > 0) runTo(watch.frame + steps);
    }
    report();
    draw();
  }
  lastTime = now;
  requestAnimationFrame(tick);
}

// To a frame: on from here, or again from the start for an earlier one.
// Long runs are cut into pieces so the page keeps answering.
async function seek(frame) {
  if (seeking) return;
  seeking = true;
  const wasPlaying = playing;
  if (frame < watch.frame || watch.state === 'ended') {
    open();
    watch.state = 'paused';
    watch.error = '';
    $('message').textContent = '';
    $('play').disabled = false;
    report();
  }
  while (watch.frame < frame && watch.state !== 'failed' && watch.state !== 'ended') {
    if (!runTo(Math.min(frame, watch.frame + 20000))) break;
    report();
    if (watch.frame < frame) await new Promise((resolve) => setTimeout(resolve, 0));
  }
  report();
  draw();
  seeking = false;
  if (watch.state !== 'failed' && watch.state !== 'ended') setPlaying(wasPlaying);
}

function wireControls() {
  $('play').addEventListener('click', () => {
    if (watch.state === 'ended') {
      seek(0).then(() => setPlaying(true));
      return;
    }
    setPlaying(!playing);
  });
  for (const button of document.querySelectorAll('button.speed')) {
    button.addEventListener('click', () => {
      speed = Number(button.dataset.speed);
      for (const b of document.querySelectorAll('button.speed')) b.setAttribute('aria-pressed', String(b === button));
    });
  }
  $('position').addEventListener('change', (e) => seek(Number(e.target.value)));
  for (const b of document.querySelectorAll('button')) b.disabled = false;
  $('position').disabled = false;
}

async function main() {
  const id = params.get('id');
  if (!/^\d+$/.test(id || '')) {
    fail('This address names no game.');
    return;
  }
  let loaded;
  try {
    loaded = await Promise.all([
      createModule(),
      fetchBytes('/cgi/replay.pl?id=' + id).catch((e) => {
        throw new Error(e.message === 'not found' ? 'This game\'s replay is not available.' : 'The replay could not be fetched: ' + e.message);
      }),
      Promise.all(PICTURE_FILES.map(loadPack)),
      Promise.all(FONT_FILES.map(loadFont)),
    ]);
  } catch (e) {
    fail(e.message || String(e));
    return;
  }
  [mod, replayBytes, pictures, fonts] = loaded;
  try {
    open();
  } catch (e) {
    fail('This replay cannot be watched: ' + e.message);
    return;
  }
  watch.frames = mod._brim_watch_frames(sim);
  watch.checkpointsTotal = mod._brim_watch_checkpoints_total(sim);
  const name = latin1(mod._brim_watch_name(sim));
  const country = latin1(mod._brim_watch_country(sim));
  $('who').textContent = name.trim() ? name : '(no name)';
  $('country').textContent = country.trim() ? `(${country})` : '';
  $('score').textContent = `${mod._brim_watch_summary_score(sim)} points`;
  const table = mod._brim_watch_difficulty(sim) - 1;
  $('back').href = `/cgi/version.pl?prg=Brimhollow&show&type=${table}`;
  document.title = `Brimhollow – ${name.trim() || 'a game'} – watch`;
  $('position').max = String(watch.frames);
  wireControls();
  watch.state = 'paused';
  report();
  draw();
  if (pauseAt !== null) {
    await seek(pauseAt);
    setPlaying(false);
  } else {
    setPlaying(true);
  }
  lastTime = performance.now();
  requestAnimationFrame(tick);
}

main();
