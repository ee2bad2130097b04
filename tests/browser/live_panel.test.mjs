// Flies both real modules (emulated) through `gaugehost serve` in headless Chromium and checks
// what a person would see: screenshots of the gauges before and after each input.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, mkdirSync, writeFileSync, readFileSync } from 'node:fs';
import { tmpdir, loadavg, cpus } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { PNG } from 'pngjs';
import http from 'node:http';

const GAUGEHOST = process.env.GAUGEHOST;
const GAU_DIR = process.env.GAU_DIR;
const SCREENSHOT = process.env.SCREENSHOT;
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const DOCS = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'docs');

const RADIO = 0, XPDR = 1;
// Faceplate points and boxes (x, y, w, h) of the two gauges.
const RADIO_ON = [370, 340], COM1_WHOLE_UP = [20, 20], COM1_FRACT_UP = [55, 20], COM1_WHOLE_DOWN = [20, 50];
const RADIO_SCREEN = [92, 34, 305, 239];
const COM1_STANDBY_BOX = [96, 101, 105, 22];
const KNOB_BOX = [0, 0, 80, 70];
const XPDR_ON = [380, 155], VFR = [80, 115];
const XPDR_SCREEN = [128, 34, 266, 85];
const XPDR_WINDOW = [241, 89, 122, 22];
const ADF_WINDOW = [241, 41, 122, 24];

let server, serverLog = '', base, context, page, profile;
const failedResponses = [];  // status >= 400 while the page loads and runs

// Starts `gaugehost serve` on a free port with the modules named; resolves to its process and URL.
function startServer(modules) { return startServerWith(modules.map(m => join(GAU_DIR, m))); }

function startServerWith(serveArgs) {
  return new Promise((resolve, reject) => {
    const args = ['serve', '--port', '0', ...serveArgs];
    const proc = spawn(GAUGEHOST, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    const timer = setTimeout(() => reject(new Error('server did not start:\n' + output)), 120000);
    proc.stdout.on('data', chunk => {
      output += chunk;
      serverLog += chunk;
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(output);
      if (m) { clearTimeout(timer); resolve({ proc, url: `http://127.0.0.1:${m[1]}` }); }
    });
    proc.stderr.on('data', chunk => { output += chunk; serverLog += chunk; });
    proc.on('exit', code => { clearTimeout(timer); reject(new Error(`server exited ${code}:\n${output}`)); });
  });
}

async function stopServer(proc) {
  if (proc.exitCode !== null) return;
  const exited = new Promise(r => proc.once('exit', r));
  proc.kill('SIGTERM');
  await exited;
}

async function state() {
  const res = await fetch(base + '/api/state');
  assert.equal(res.status, 200);
  return res.json();
}

function textOf(s, gauge, token) {
  const t = s.gauges[gauge].texts.find(t => t.token === token);
  assert.ok(t, `gauge ${gauge} has a text with token ${token}`);
  return t.text;
}

async function until(what, fn, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    last = await fn();
    if (last) return last;
    await new Promise(r => setTimeout(r, 100));
  }
  const log = (await state()).log.slice(-6).map(e => `  [${e.tick}] ${e.text}`).join('\n');
  const shown = await page.textContent('#status').catch(() => '');
  throw new Error(`timed out waiting for ${what}; page status "${shown}"; the log ends:\n${log}`);
}

// A screenshot of one gauge as decoded pixels, at its native size.
async function shot(gauge) {
  const png = PNG.sync.read(await page.locator(`#gauge-${gauge} img`).screenshot());
  return png;
}

function pixel(png, x, y) {
  const i = (y * png.width + x) * 4;
  return [png.data[i], png.data[i + 1], png.data[i + 2]];
}

// Share of the box's pixels that differ between two screenshots.
function changed(a, b, [x0, y0, w, h]) {
  let n = 0;
  for (let y = y0; y < y0 + h; y++)
    for (let x = x0; x < x0 + w; x++) {
      const p = pixel(a, x, y), q = pixel(b, x, y);
      if (p[0] !== q[0] || p[1] !== q[1] || p[2] !== q[2]) n++;
    }
  return n / (w * h);
}

// Share of the box's pixels of one colour.
function share(png, [x0, y0, w, h], [r, g, b]) {
  let n = 0;
  for (let y = y0; y < y0 + h; y++)
    for (let x = x0; x < x0 + w; x++) {
      const p = pixel(png, x, y);
      if (p[0] === r && p[1] === g && p[2] === b) n++;
    }
  return n / (w * h);
}

async function point(gauge, [x, y]) {
  const box = await page.locator(`#gauge-${gauge}`).boundingBox();
  return [box.x + x + 0.5, box.y + y + 0.5];
}

async function lastSeq() {
  const s = await state();
  return s.log.length ? s.log[s.log.length - 1].seq : 0;
}

// Clicks a point and waits until the server has taken the press and the page shows a frame
// drawn after it.
async function click(gauge, xy) {
  const seq = await lastSeq();
  const [x, y] = await point(gauge, xy);
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.up();
  const name = (await state()).gauges[gauge].name;
  const taken = await until(`the click on ${name}`, async () => {
    const s = await state();
    const e = s.log.find(e => e.seq > seq && e.kind === 'mouse' && e.text.startsWith(name + ': click'));
    return e ? { s, tick: e.tick } : null;
  });
  // The state names each gauge's picture by the frame that drew it, which moves only when the
  // picture changes: once a frame ran after the press, the page must show that picture or a newer one.
  const ran = taken.s.gauges[gauge].frames;
  const after = await until(`a frame of ${name} after ${ran}`, async () => {
    const s = await state();
    return s.gauges[gauge].frames > ran ? s : null;
  });
  const picture = after.gauges[gauge].frame;
  await until(`the picture of ${name} from frame ${picture}`, async () => (await frameOf(gauge)) >= picture);
  return taken.tick;  // the tick the press happened in
}

async function frameOf(gauge) {
  return page.evaluate(g => Number(document.querySelector(`#gauge-${g} img`).dataset.frame ?? -1), gauge);
}

before(async () => {
  assert.ok(GAUGEHOST && GAU_DIR, 'GAUGEHOST and GAU_DIR are set by CTest');
  ({ proc: server, url: base } = await startServer(['Brevanolis.gau', 'TESMORA.gau']));
  profile = mkdtempSync(join(tmpdir(), 'panel-chromium-'));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    viewport: { width: 1440, height: 900 },
    acceptDownloads: true,
    deviceScaleFactor: 1,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-proxy-server',
           '--autoplay-policy=no-user-gesture-required'],
  });
  page = context.pages()[0] || await context.newPage();
  page.on('response', r => { if (r.status() >= 400) failedResponses.push(`${r.status()} ${r.url()}`); });
  await page.goto(base + '/');
  for (const g of [RADIO, XPDR])
    await until(`gauge ${g} drawn`, () => page.evaluate(i => {
      const img = document.querySelector(`#gauge-${i} img`);
      return img !== null && img.complete && img.naturalWidth > 0;
    }, g), 60000);
});

after(async () => {
  if (context) await context.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
  if (server) await stopServer(server);
});

test('the page shows each gauge at its native size with its mouse areas and cursors', async () => {
  const sizes = await page.evaluate(() => [0, 1].map(i => {
    const img = document.querySelector(`#gauge-${i} img`);
    return [img.naturalWidth, img.naturalHeight, img.getBoundingClientRect().width,
            document.querySelectorAll(`#gauge-${i} .area`).length];
  }));
  assert.deepEqual(sizes, [[418, 366, 418, 26], [418, 180, 418, 11]]);
  const cursorAt = async (gauge, xy) => {
    const [x, y] = await point(gauge, xy);
    return page.evaluate(([x, y]) => getComputedStyle(document.elementFromPoint(x, y)).cursor, [x, y]);
  };
  assert.match(await cursorAt(RADIO, COM1_WHOLE_UP), /n-resize/);
  assert.match(await cursorAt(RADIO, COM1_WHOLE_DOWN), /s-resize/);
  assert.equal(await cursorAt(RADIO, RADIO_ON), 'pointer');
  assert.equal(await cursorAt(RADIO, [240, 150]), 'auto');  // the screen: no area
});

test('the tick counter runs at 18 per second', async () => {
  const t0 = Date.now(), s0 = await state();
  await new Promise(r => setTimeout(r, 3000));
  const s1 = await state(), seconds = (Date.now() - t0) / 1000;
  const rate = (s1.tick - s0.tick) / seconds;
  assert.ok(rate > 18 * 0.8 && rate < 18 * 1.2, `${rate.toFixed(1)} ticks per second`);
  const tokenOne = s1.vars.find(v => v.token === 1);
  assert.equal(tokenOne.value, s1.tick, 'token 1 is the tick count');
});

async function readout(gauge) {
  return page.locator(`#readouts .readout[data-gauge="${gauge}"]`).textContent();
}

test('ON lights the radio stack screen and the click is heard', async () => {
  const dark = await readout(RADIO);
  assert.match(dark, /^Brevanolis: screen dark$/, 'a dark screen reads out nothing');
  assert.match(await readout(XPDR), /^TESMORA: screen dark$/);
  const before = await shot(RADIO);
  const played = await page.evaluate(() => window.panelAudio.played);
  await click(RADIO, RADIO_ON);
  const lit = await shot(RADIO);
  if (process.env.DEBUG_SHOTS) {
    writeFileSync(join(process.env.DEBUG_SHOTS, 'radio-before.png'), PNG.sync.write(before));
    writeFileSync(join(process.env.DEBUG_SHOTS, 'radio-lit.png'), PNG.sync.write(lit));
  }
  assert.ok(changed(before, lit, RADIO_SCREEN) > 0.3, 'the screen area changed');
  assert.equal(changed(before, lit, KNOB_BOX), 0, 'the knobs did not');
  await until('the click sound played', () => page.evaluate(n => window.panelAudio.played > n, played));
  const s = await state();
  assert.ok(s.log.some(e => e.kind === 'sound' && e.text.startsWith('Brevanolis: sound')));
  await until('the lit screen read out', async () => /122\.80/.test(await readout(RADIO)));
  assert.match(await readout(RADIO), /118\.00/, 'the standby frequency too');
});

test('a click on the COM 1 knob changes the standby frequency, text and pixels', async () => {
  const s0 = await state();
  assert.equal(textOf(s0, RADIO, 617), '118.00');
  const before = await shot(RADIO);
  const played = await page.evaluate(() => window.panelAudio.played);
  await click(RADIO, COM1_WHOLE_UP);
  assert.equal(textOf(await state(), RADIO, 617), '119.00');
  const after = await shot(RADIO);
  assert.ok(changed(before, after, COM1_STANDBY_BOX) > 0.02, 'the standby text box shows new digits');
  assert.equal(textOf(await state(), RADIO, 23), '122.80', 'the active frequency stays');
  await new Promise(r => setTimeout(r, 400));
  assert.equal(await page.evaluate(() => window.panelAudio.played), played, 'knobs make no click sound');
});

test('holding a knob area repeats; releasing stops', async () => {
  const [x, y] = await point(RADIO, COM1_FRACT_UP);
  await page.mouse.move(x, y);
  await page.mouse.down();
  await new Promise(r => setTimeout(r, 1500));
  await page.mouse.up();
  const s = await state();
  const steps = s.log.filter(e => e.text.includes('com1_fraction_inc')).length;
  assert.ok(steps >= 3, `held for 1.5 s: ${steps} steps`);
  await new Promise(r => setTimeout(r, 600));
  const later = (await state()).log.filter(e => e.text.includes('com1_fraction_inc')).length;
  assert.equal(later, steps, 'no steps after release');
  assert.equal(textOf(await state(), RADIO, 617).slice(0, 4), '119.');
});

test('ON runs the ADF/transponder self-test to the open screen', async () => {
  const before = await shot(XPDR);
  assert.ok(share(before, XPDR_SCREEN, [42, 42, 42]) > 0.9, 'unlit grey panel while off');
  const tick0 = await click(XPDR, XPDR_ON);
  const open = await until('the open screen', async () => {
    const png = await shot(XPDR);
    // the readout windows show only once the splash (same blue) is gone
    return share(png, ADF_WINDOW, [8, 8, 8]) > 0.5 ? png : null;
  }, 20000);
  const ticks = (await state()).tick - tick0;
  assert.ok(ticks >= 36, `not before 36 ticks (${ticks})`);
  assert.ok(share(open, XPDR_SCREEN, [42, 42, 42]) < 0.05, 'no grey left');
  assert.ok(share(open, XPDR_SCREEN, [0, 3, 232]) > 0.2, 'the lit blue screen');
  assert.equal(textOf(await state(), XPDR, 38), '0000', 'ON sends xpdr_set 0');
});

test('VFR sets the code to 1200, on the state and on the screen', async () => {
  const before = await shot(XPDR);
  await click(XPDR, VFR);
  assert.equal(textOf(await state(), XPDR, 38), '1200');
  const after = await shot(XPDR);
  assert.ok(changed(before, after, XPDR_WINDOW) > 0.02, 'the code window shows new digits');
  const s = await state();
  assert.ok(s.log.some(e => e.text.includes('TESMORA: unhandled key event 66122')));
});

// The page's own controls, from here on.

async function settle(what, fn) { return until(what, async () => fn(await state())); }
function varOf(s, token) { return s.vars.find(v => v.token === token); }

test('the page loads without a failed request, favicon included', async () => {
  assert.deepEqual(failedResponses, []);
  const icon = await page.evaluate(() => document.querySelector('link[rel=icon]').href);
  assert.match(icon, /\/favicon\.svg$/);
});

test('captions are the file name with the whole path on hover; tooltips name the control', async () => {
  const caption = page.locator('#figure-0 figcaption');
  assert.equal(await caption.textContent(), 'Brevanolis — Brevanolis.gau');
  assert.ok((await caption.getAttribute('title')).startsWith(join(GAU_DIR, 'Brevanolis.gau')));
  assert.equal(await page.getAttribute('#gauge-0 .area[data-area="10"]', 'title'),
               'COM 1 standby, MHz up (repeats while held)');
  assert.equal(await page.getAttribute('#gauge-1 .area[data-area="8"]', 'title'), 'Transponder VFR code (1200)');
  const s = await state();
  assert.ok(s.log.some(e => e.text.startsWith('Brevanolis: click 370,340 Power on/off')), 'the log names it too');
});

test('flags are check boxes that set 0 or 1', async () => {
  const flags = page.locator('#flags input');
  assert.equal(await flags.count(), 6);
  assert.deepEqual(new Set(await flags.evaluateAll(l => l.map(i => i.type))), new Set(['checkbox']));
  assert.equal(await page.locator('#side-controls input[type=range]').count(), 0, 'no sliders');
  const nav1 = page.locator('#flags input[data-token="49"]');
  assert.equal(await nav1.isChecked(), true);
  await nav1.uncheck();
  await settle('NAV1 signal 0', s => varOf(s, 49).value === 0);
  await nav1.check();
  await settle('NAV1 signal 1', s => varOf(s, 49).value === 1);
});

test('a value is taken on Enter or on leaving the box, as the model holds it', async () => {
  const heading = page.locator('#set-81');
  assert.equal(await page.locator('#set-81 ~ .range').textContent(), '0 – 360', 'the range is shown');
  const before = varOf(await state(), 81).value;
  await heading.fill('400');
  await new Promise(r => setTimeout(r, 500));
  assert.equal(varOf(await state(), 81).value, before, 'typing alone changes nothing');
  await heading.press('Enter');
  await settle('heading 360', s => varOf(s, 81).value === 360);
  await until('the box shows 360', async () => (await heading.inputValue()) === '360');
  assert.match(await page.textContent('#status'), /400 is outside 0 – 360; the model took 360/);
  await heading.fill('100');
  await heading.press('Tab');
  await settle('heading 100', s => varOf(s, 81).value === 100);
  await heading.fill('');
  await heading.press('Enter');
  assert.match(await page.textContent('#status'), /is not a number/);
  await until('an empty box shows the model again', async () => (await heading.inputValue()) === '100');
  assert.equal(varOf(await state(), 81).value, 100);
});

test('a late answer to an earlier value does not undo what the box and the status say now', async () => {
  const heading = page.locator('#set-81');
  const before = varOf(await state(), 81).value;
  let release, held = null;
  const gate = new Promise(r => { release = r; });
  await page.route('**/api/set', async route => {
    if (held === null) { held = route; await gate; }
    await route.continue();
  });
  try {
    await heading.fill('123');
    await heading.press('Enter');  // its post waits at the gate
    await until('the post held', async () => held !== null, 5000);
    await heading.fill('');
    await heading.press('Enter');
    assert.match(await page.textContent('#status'), /is not a number/);
    const answered = page.waitForResponse('**/api/set');
    release();
    await answered;
    await settle('heading 123', s => varOf(s, 81).value === 123);
    await page.evaluate(() => new Promise(r => setTimeout(r, 100)));  // the answer's handler has run
    assert.match(await page.textContent('#status'), /is not a number/, 'the late answer cleared the status');
  } finally {
    release();
    await page.unroute('**/api/set');
  }
  await heading.fill(String(before));  // the heading as the tests after this one expect it
  await heading.press('Enter');
  await settle(`heading ${before}`, s => varOf(s, 81).value === before);
});

test('a focused control answers arrows, +/−, Enter and Space', async () => {
  const com2 = async () => textOf(await state(), RADIO, 871);
  assert.equal(await com2(), '126.70');
  await page.focus('#gauge-0 .area[data-area="14"]');  // COM 2 standby, MHz up
  await page.keyboard.press('ArrowUp');
  await until('COM 2 127.70', async () => (await com2()) === '127.70');
  await page.keyboard.press('ArrowDown');  // the knob's lower half
  await until('COM 2 126.70', async () => (await com2()) === '126.70');
  await page.keyboard.press('+');
  await until('COM 2 127.70 by +', async () => (await com2()) === '127.70');
  await page.keyboard.press('-');
  await until('COM 2 126.70 by -', async () => (await com2()) === '126.70');
  await page.focus('#gauge-0 .area[data-area="17"]');  // COM 2 standby, kHz down
  await page.keyboard.press('Enter');
  await until('COM 2 126.67', async () => (await com2()) === '126.67');
  await page.focus('#gauge-0 .area[data-area="16"]');  // kHz up
  await page.keyboard.press(' ');
  await until('COM 2 126.70 by Space', async () => (await com2()) === '126.70');
});

test('the wheel over a knob turns it', async () => {
  const com2 = async () => textOf(await state(), RADIO, 871);
  const [x, y] = await point(RADIO, [60, 135]);  // COM 2 kHz knob
  await page.mouse.move(x, y);
  await page.mouse.wheel(0, -100);
  await until('COM 2 126.72', async () => (await com2()) === '126.72');
  await page.mouse.wheel(0, 100);
  await until('COM 2 126.70 again', async () => (await com2()) === '126.70');
});

test('zoom scales the picture with crisp pixels and the mouse areas with it', async () => {
  const com1 = async () => textOf(await state(), RADIO, 617);
  for (const [zoom, xy, step] of [[2, COM1_WHOLE_DOWN, -1], [1.5, COM1_WHOLE_UP, +1]]) {
    await page.selectOption('#zoom', String(zoom));
    const img = await page.locator('#gauge-0 img').boundingBox();
    assert.equal(img.width, 418 * zoom);
    const area = await page.locator('#gauge-0 .area[data-area="11"]').boundingBox();
    assert.deepEqual([area.x - img.x, area.y - img.y, area.width], [10 * zoom, 40 * zoom, 30 * zoom]);
    const before = await com1();
    const box = await page.locator('#gauge-0').boundingBox();
    await page.mouse.click(box.x + xy[0] * zoom, box.y + xy[1] * zoom);
    const mhz = Number(before.slice(0, 3)) + step;  // 119 or 118 at the start: no wrap
    await until(`COM 1 ${mhz} at ${zoom}×`, async () => (await com1()).startsWith(String(mhz)));
  }
  await page.selectOption('#zoom', '2');
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('#gauge-0 img')).imageRendering),
               'pixelated');
  const big = PNG.sync.read(await page.locator('#gauge-0 img').screenshot());
  let blocks = 0, uniform = 0;
  for (let y = 0; y + 1 < big.height; y += 2)
    for (let x = 0; x + 1 < big.width; x += 2) {
      const p = pixel(big, x, y).join();
      blocks++;
      if ([[1, 0], [0, 1], [1, 1]].every(([dx, dy]) => pixel(big, x + dx, y + dy).join() === p)) uniform++;
    }
  assert.ok(uniform / blocks > 0.99, `every picture pixel a 2×2 block (${(100 * uniform / blocks).toFixed(1)}%)`);
  await page.selectOption('#zoom', '1');
  assert.equal((await page.locator('#gauge-0 img').boundingBox()).width, 418);
});

test('pause stops the model clock and Step advances it one tick', async () => {
  await page.click('#pause');
  await settle('paused', s => s.paused);
  await until('the button says Run', async () => (await page.textContent('#pause')) === 'Run');
  const s0 = await state();
  await new Promise(r => setTimeout(r, 600));
  const s1 = await state();
  assert.equal(s1.tick, s0.tick, 'no tick while paused');
  assert.equal(s1.gauges[RADIO].frames, s0.gauges[RADIO].frames, 'no frame either');
  await page.click('#step');
  await settle('one tick', s => s.tick === s0.tick + 1);
  assert.equal((await state()).gauges[RADIO].frames, s0.gauges[RADIO].frames + 1);
  await page.click('#pause');
  await settle('running', s => !s.paused && s.tick > s0.tick + 2);
  await until('Step disabled while running', () => page.isDisabled('#step'));
});

test('save downloads the model, reset restores the start, load brings the file back', async () => {
  const saved = await (await fetch(base + '/api/model.json')).json();
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save')]);
  const file = await download.path();
  const downloaded = JSON.parse(readFileSync(file, 'utf8'));
  assert.deepEqual(downloaded, saved);
  assert.equal(downloaded.values.heading, 100);
  await page.click('#reset');
  await settle('start values', s => varOf(s, 81).value === 90 && textOf(s, RADIO, 617) === '118.00');
  await until('the box shows 90', async () => (await page.locator('#set-81').inputValue()) === '90');
  await page.setInputFiles('#load-file', file);
  await settle('the saved values', s => varOf(s, 81).value === 100);
  assert.deepEqual(await (await fetch(base + '/api/model.json')).json(), saved);
  await page.setInputFiles('#load-file', { name: 'bad.json', mimeType: 'application/json',
                                           buffer: Buffer.from('{"gaugehost_model":1,"values":{"warp":9}}') });
  await until('the refusal shown', async () => /unknown value "warp"/.test(await page.textContent('#status')));
  assert.equal(varOf(await state(), 81).value, 100, 'a refused file changes nothing');
});

test('the picker chooses which gauges are shown', async () => {
  const pick = page.locator('#picker input[data-gauge="1"]');
  assert.equal(await page.locator('#picker input').count(), 2);
  await pick.uncheck();
  assert.equal(await page.isVisible('#gauge-1'), false);
  assert.equal(await page.isVisible('#gauge-0'), true);
  await pick.check();
  assert.equal(await page.isVisible('#gauge-1'), true);
});

test('at 1440×900 the controls and the log sit beside the gauges, in view', async () => {
  const panel = await page.locator('#panel').boundingBox();
  const controls = await page.locator('#side-controls').boundingBox();
  const log = await page.locator('#log-box').boundingBox();
  const readouts = await page.locator('#readouts').boundingBox();
  assert.ok(controls.x >= panel.x + panel.width, 'controls right of the gauges');
  assert.ok(log.x >= controls.x + controls.width, 'log right of the controls');
  assert.ok(log.y < 150 && log.y + log.height <= 900, `the log in view (${log.y}..${log.y + log.height})`);
  assert.ok(readouts.y + readouts.height <= 900, 'every control and the readouts in view');
  assert.equal(await page.evaluate(() => document.getElementById('vars-box').open), false, 'the table folded');
  await page.click('#vars-box summary');
  assert.equal(await page.locator('#vars tbody tr').count(), (await state()).vars.length);
  assert.deepEqual(await page.locator('#log-box').boundingBox(), log, 'the open table does not move the log');
  await page.click('#vars-box summary');
  await page.evaluate(() => status(''));
  if (SCREENSHOT) {
    mkdirSync(dirname(SCREENSHOT), { recursive: true });
    writeFileSync(SCREENSHOT, await page.screenshot());
  }
});

test('two copies of one gauge are told apart on the page and in the log', async () => {
  const twin = await startServer(['Brevanolis.gau', 'Brevanolis.gau']);
  const other = await context.newPage();
  try {
    await other.goto(twin.url + '/');
    await until('both copies built', () => other.locator('figcaption').count().then(n => n === 2));
    assert.deepEqual(await other.locator('figcaption').allTextContents(),
                     ['Brevanolis #1 — Brevanolis.gau', 'Brevanolis #2 — Brevanolis.gau']);
    assert.deepEqual(await other.locator('#picker label').allTextContents(), [' Brevanolis #1', ' Brevanolis #2']);
    await other.click('#gauge-1 .area[data-area="2"]');  // the second copy's ON
    await until('the click logged as #2', () => other.locator('#log li').allTextContents()
      .then(lines => lines.some(l => / Brevanolis #2: click \d+,\d+ Power on\/off/.test(l))));
    assert.ok(!(await other.locator('#log li').allTextContents()).some(l => l.includes('Brevanolis #1: click')));
  } finally {
    await other.close();
    await stopServer(twin.proc);
  }
});

test('serve --panel shows docs/panel.cfg as render --panel draws it; a click on the scaled TESMORA reaches it',
     async () => {
  const panel = await startServerWith(['--panel', join(DOCS, 'panel.cfg'), '--gauges', GAU_DIR]);
  const other = await context.newPage();
  try {
    await other.goto(panel.url + '/');
    await until('the window and both gauges drawn', () => other.evaluate(() =>
      [...document.querySelectorAll('#window-box img')].every(img => img.complete && img.naturalWidth > 0) &&
      document.querySelectorAll('#window-box img').length === 3), 60000);
    const win = await other.locator('#window-box').boundingBox();
    assert.deepEqual([win.width, win.height], [640, 380], 'the window at its size_mm');
    const xpdr = await other.locator('#gauge-1').boundingBox();
    assert.deepEqual([xpdr.x - win.x, xpdr.y - win.y, xpdr.width, xpdr.height], [428, 12, 204, 88], 'in its place');
    assert.deepEqual(await other.evaluate(() => { const i = document.querySelector('#gauge-1 img');
                                                  return [i.naturalWidth, i.naturalHeight]; }), [204, 88],
                     'the picture comes scaled');
    assert.deepEqual(await other.locator('#picker label').allTextContents(), [' gauge00 Brevanolis', ' gauge01 TESMORA']);
    // The transponder's ON, where the scale puts it: the outline the page draws and the click it takes.
    const s = await (await fetch(panel.url + '/api/state')).json();
    const on = s.gauges[1].areas.find(a => a.x <= XPDR_ON[0] && XPDR_ON[0] < a.x + a.width &&
                                           a.y <= XPDR_ON[1] && XPDR_ON[1] < a.y + a.height);
    const outline = await other.locator(`#gauge-1 .area[data-area="${on.index}"]`).boundingBox();
    assert.deepEqual([outline.x - win.x, outline.y - win.y, outline.width, outline.height],
                     [on.place.x, on.place.y, on.place.width, on.place.height]);
    const before = PNG.sync.read(await other.locator('#window-box').screenshot());
    await other.mouse.click(outline.x + outline.width - 0.5, outline.y + outline.height - 0.5);  // its last pixel
    await until('the click on the scaled TESMORA', async () => {
      const log = (await (await fetch(panel.url + '/api/state')).json()).log;
      return log.some(e => e.text.startsWith('gauge01 TESMORA: click ') && e.text.includes(`(area ${on.index}`));
    });
    const screen = [428 + 62, 12 + 16, 130, 42];  // the transponder's screen, scaled
    await until('the transponder screen changes', async () =>
      changed(before, PNG.sync.read(await other.locator('#window-box').screenshot()), screen) > 0.05);
    if (SCREENSHOT) writeFileSync(join(dirname(SCREENSHOT), 'live-panel-window.png'), await other.screenshot());
  } finally {
    await other.close();
    await stopServer(panel.proc);
  }
});

// Figures for the README. The goals hold for a Release build on an otherwise idle machine;
// on a sanitizer build or a busy machine (more runnable processes than cores) the figures are
// logged and only bounds that the old faults (polling, Nagle's delay) would break are checked.
const busy = process.env.BUILD_TYPE !== 'Release' || loadavg()[0] > cpus().length;
const goal = (idle, loaded) => (busy ? loaded : idle);
const sanitized = process.env.BUILD_TYPE !== 'Release';

// Chromium, node and the server's emulated gauges share a few cores, so one figure can miss
// its goal to a stall of the machine's own. A figure that misses is taken again, up to three
// times, each try logged; `misses` lists what a result falls short of, and the last try is
// the one asserted.
async function figure(name, measure, misses) {
  let result, missed;
  for (let attempt = 1; attempt <= 3; attempt++) {
    result = await measure();
    missed = misses(result);
    if (missed.length === 0) break;
    console.log(`FIGURE ${name}, try ${attempt}: ${missed.join('; ')}`);
  }
  assert.deepEqual(missed, [], name);
  return result;
}

// Change both gauges' pictures every tick (a distance on the radio stack, the ADF signal on
// the transponder, both set from the tick each state names) and count the pictures the page
// shows against those the server made, for 4 s.
async function measurePictures() {
  await page.evaluate(() => {
    window.figures = { states: 0, loads: [0, 0], tick: 0, made: [0, 0], last: [null, null], observers: [] };
    for (const i of [0, 1]) {
      const img = document.querySelector(`#gauge-${i} img`);
      const observer = new MutationObserver(() => { window.figures.loads[i]++; });
      observer.observe(img, { attributes: true, attributeFilter: ['src'] });
      window.figures.observers.push(observer);
    }
    const set = (token, value) => fetch('/api/set', { method: 'POST', headers: { 'Content-Type': 'application/json' },
                                                      body: JSON.stringify({ token, value }) });
    const source = new EventSource('/api/events?client=figures');
    source.addEventListener('state', event => {
      const state = JSON.parse(event.data), tick = state.tick;
      window.figures.states++;
      window.figures.tick = tick;
      state.gauges.forEach((g, i) => {  // a new picture frame named: the server made a picture
        if (window.figures.last[i] !== null && g.frame !== window.figures.last[i]) window.figures.made[i]++;
        window.figures.last[i] = g.frame;
      });
      set(31, (tick + 1) % 999);
      set(20, (tick + 1) % 2);
    });
    window.figures.source = source;
  });
  const read = () => page.evaluate(() => ({ states: window.figures.states, loads: [...window.figures.loads],
                                            tick: window.figures.tick, made: [...window.figures.made] }));
  await new Promise(r => setTimeout(r, 500));
  const before = await read();
  const t0 = Date.now();
  await new Promise(r => setTimeout(r, 4000));
  const seconds = (Date.now() - t0) / 1000;
  const after = await read();
  await page.evaluate(() => {
    window.figures.source.close();
    window.figures.observers.forEach(o => o.disconnect());
  });
  const r = {
    ticks: (after.tick - before.tick) / seconds,
    states: (after.states - before.states) / seconds,
    shown: after.loads.map((n, i) => (n - before.loads[i]) / seconds),
    made: after.made.map((n, i) => (n - before.made[i]) / seconds),
  };
  console.log(`FIGURE states per second: ${r.states.toFixed(1)} of ${r.ticks.toFixed(1)} ticks; ` +
              `pictures per second per gauge: ${r.shown.map(x => x.toFixed(1)).join(', ')} ` +
              `of ${r.made.map(x => x.toFixed(1)).join(', ')} made`);
  return r;
}

// On a starved machine the stream may skip to the newest state and the page's values land a
// tick late, so only the flow is checked there; the goals hold on an idle Release build.
// A picture changes only when the page's value landed before the next frame, which a busy
// page can miss; so the pictures are counted against those the server made, and the values
// must land in time for nearly every tick.
function pictureMisses(r) {
  const missed = [];
  if (!(r.ticks >= goal(17, 3))) missed.push(`${r.ticks.toFixed(1)} ticks per second`);
  if (!(r.states >= (busy ? 0.25 * r.ticks : 17)))
    missed.push(`${r.states.toFixed(1)} states per second of ${r.ticks.toFixed(1)} ticks`);
  r.shown.forEach((rate, i) => {
    if (!(rate >= (busy ? 0.25 : 0.95) * r.made[i]))
      missed.push(`gauge ${i}: ${rate.toFixed(1)} of ${r.made[i].toFixed(1)} pictures per second`);
    if (!(r.made[i] >= goal(15, 1))) missed.push(`gauge ${i}: ${r.made[i].toFixed(1)} pictures made per second`);
  });
  return missed;
}

// Click to changed pixels: from the pointer going down to the animation frame that paints
// the first new picture of the radio stack; that is the first frame after the new picture
// is decoded (a frame right after the src changed may still show the old one). Median of 15.
async function measureClicks() {
  await new Promise(r => setTimeout(r, 500));
  await page.evaluate(() => {
    const box = document.querySelector('#gauge-0'), img = box.querySelector('img');
    if (window.latency) window.latency.observer.disconnect();
    window.latency = { down: null, samples: [] };
    box.addEventListener('pointerdown', () => { window.latency.down = performance.now(); }, { capture: true });
    window.latency.observer = new MutationObserver(() => {
      const down = window.latency.down;
      if (down === null) return;
      window.latency.down = null;
      img.decode().catch(() => {}).then(() =>
        requestAnimationFrame(() => window.latency.samples.push(performance.now() - down)));
    });
    window.latency.observer.observe(img, { attributes: true, attributeFilter: ['src'] });
  });
  const [x, y] = await point(RADIO, COM1_WHOLE_UP);
  for (let i = 0; i < 15; i++) {
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.up();
    await until('the new picture', () => page.evaluate(n => window.latency.samples.length > n, i), 5000);
    await new Promise(r => setTimeout(r, 80 + (i * 37) % 60));  // not in step with the ticks
  }
  const samples = (await page.evaluate(() => window.latency.samples)).sort((a, b) => a - b);
  const median = samples[Math.floor(samples.length / 2)];
  console.log(`FIGURE click to changed pixels: median ${median.toFixed(1)} ms, ` +
              `min ${samples[0].toFixed(1)}, max ${samples[samples.length - 1].toFixed(1)} (${samples.length} clicks)`);
  return median;
}

// The clicked gauge is drawn again at once, so a click waits for no tick. Under the
// sanitizers that draw and its picture cost several times what they do in a Release build.
const clickMisses = median => (median < (sanitized ? 400 : goal(60, 150)) ? [] : [`median ${median.toFixed(1)} ms`]);

// Five sequential requests on one kept-alive connection: the transport alone (a fixed text),
// then an input (a heartbeat, which waits for the model's lock).
async function measureRequests() {
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  const request = (method, path, body) => new Promise((resolve, reject) => {
    const req = http.request(base + path, { method, agent, headers: { 'Content-Type': 'application/json' } }, res => {
      res.resume();
      res.on('end', () => resolve(req.reusedSocket));
    });
    req.on('error', reject);
    req.end(body);
  });
  const fiveOnOne = async (method, path, body) => {
    await request(method, path, body);
    const r0 = performance.now(), reused = [];
    for (let i = 0; i < 5; i++) reused.push(await request(method, path, body));
    const total = performance.now() - r0;
    assert.deepEqual(reused, [true, true, true, true, true], 'one connection');
    return total;
  };
  try {
    const transport = await fiveOnOne('GET', '/api/model');
    const inputs = await fiveOnOne('POST', '/api/heartbeat', '{}');
    console.log(`FIGURE five sequential requests on one kept-alive connection: ${transport.toFixed(2)} ms in all ` +
                `(GET /api/model), ${inputs.toFixed(2)} ms (POST /api/heartbeat)`);
    return { transport, inputs };
  } finally {
    agent.destroy();
  }
}

const requestMisses = ({ transport, inputs }) => [
  ...(transport < goal(10, 100) ? [] : [`${transport.toFixed(2)} ms for five GET`]),
  ...(inputs < goal(20, 200) ? [] : [`${inputs.toFixed(2)} ms for five POST`]),
];

test('real time: pictures keep up with the ticks, a click shows within 60 ms, kept-alive requests are quick',
     async () => {
  console.log(`FIGURE ${process.env.BUILD_TYPE} build, load average ${loadavg()[0].toFixed(1)} on ` +
              `${cpus().length} cores: ${busy ? 'loose bounds' : 'the goals apply'}`);
  await figure('pictures', measurePictures, pictureMisses);
  await figure('click to changed pixels', measureClicks, clickMisses);
  await figure('five kept-alive requests', measureRequests, requestMisses);
});

test('closing the tab while holding a knob ends the hold', async () => {
  const second = await context.newPage();
  await second.goto(base + '/');
  await until('the second page drawn', () => second.evaluate(() => {
    const img = document.querySelector('#gauge-0 img');
    return img !== null && img.complete && img.naturalWidth > 0;
  }), 30000);
  const steps = async () => (await state()).log.filter(e => e.text.includes('com1_fraction_inc')).length;
  const start = await steps();
  const box = await second.locator('#gauge-0').boundingBox();
  await second.mouse.move(box.x + COM1_FRACT_UP[0] + 0.5, box.y + COM1_FRACT_UP[1] + 0.5);
  await second.mouse.down();
  await until('the knob repeating', async () => (await steps()) >= start + 3, 5000);
  await second.close();
  const closed = Date.now();
  await new Promise(r => setTimeout(r, 400));
  const atClose = await steps();
  await new Promise(r => setTimeout(r, 1500));
  assert.equal(await steps(), atClose, 'no steps once the tab had gone');
  const log = (await state()).log;
  assert.ok(log.some(e => e.text.startsWith('Brevanolis: hold released')), 'the hold was released');
  console.log(`FIGURE closed tab: hold ended, ${atClose - start} steps in all, none after ${Date.now() - closed} ms`);
});

// Runs the Release gaugehost; resolves to its exit code and output.
function gaugehostRun(args) {
  return new Promise((resolve, reject) => {
    const proc = spawn(GAUGEHOST, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '', err = '';
    proc.stdout.on('data', c => { out += c; });
    proc.stderr.on('data', c => { err += c; });
    proc.on('error', reject);
    proc.on('exit', code => resolve({ code, out, err }));
  });
}

// A page that is hidden or left lets go of its held knob itself, by a beacon, while its stream
// is still open, rather than leaving it to the server's silence rule.
for (const [how, fire] of [
  ['hidden', () => {
    Object.defineProperty(document, 'hidden', { value: true, configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }],
  ['left', () => window.dispatchEvent(new Event('pagehide'))],
]) {
  test(`a page ${how} while holding a knob lets go at once, its stream still open`, async () => {
    const second = await context.newPage();
    try {
      await second.goto(base + '/');
      await until('the second page drawn', () => second.evaluate(() => {
        const img = document.querySelector('#gauge-0 img');
        return img !== null && img.complete && img.naturalWidth > 0;
      }), 30000);
      const last = (await state()).log.reduce((m, e) => Math.max(m, e.seq), 0);
      const since = async text => (await state()).log.filter(e => e.seq > last && e.text.includes(text));
      const box = await second.locator('#gauge-0').boundingBox();
      await second.mouse.move(box.x + COM1_FRACT_UP[0] + 0.5, box.y + COM1_FRACT_UP[1] + 0.5);
      await second.mouse.down();
      await until('the knob repeating', async () => (await since('com1_fraction_inc')).length >= 3, 5000);
      await second.evaluate(fire);
      await until('the hold released', async () => (await since('hold released')).length > 0, 5000);
      // The page's own word, not the server's silence rule.
      const released = await since('hold released');
      assert.deepEqual(released.map(e => e.text), ['Brevanolis: hold released, the page went away']);
      const steps = (await since('com1_fraction_inc')).length;
      await new Promise(r => setTimeout(r, 600));
      assert.equal((await since('com1_fraction_inc')).length, steps, 'no steps once released');
      await second.mouse.up();
    } finally {
      await second.close();
    }
  });
}

test('the session so far downloads as a script and its output, and replays headless to the byte', async () => {
  // More to record: a click on each gauge, a knob held about a second, a value typed in.
  await click(XPDR, VFR);
  await click(RADIO, COM1_WHOLE_DOWN);
  const [x, y] = await point(RADIO, COM1_FRACT_UP);
  await page.mouse.move(x, y);
  await page.mouse.down();
  await new Promise(r => setTimeout(r, 1000));
  await page.mouse.up();
  const heading = page.locator('#set-81');
  await heading.fill('212.5');
  await heading.press('Enter');
  await settle('heading 212.5', s => varOf(s, 81).value === 212.5);
  await new Promise(r => setTimeout(r, 300));

  const s = await state();
  assert.equal(s.recording.stopped, false);
  await until('the recorded length shown', async () =>
    /^\d+ ticks \(\d+\.\d s\) recorded$/.test(await page.textContent('#recording-length')));
  const dir = mkdtempSync(join(tmpdir(), 'panel-recording-'));
  try {
    const save = async (link, name) => {
      const [download] = await Promise.all([page.waitForEvent('download'), page.click(link)]);
      assert.equal(download.suggestedFilename(), name);
      const path = join(dir, name);
      await download.saveAs(path);
      return path;
    };
    // The session runs on between the two downloads; the pair still ends at one tick.
    const script = await save('#recording-script', 'session.txt');
    await new Promise(r => setTimeout(r, 500));
    const expected = await save('#recording-expected', 'session.expected');
    const cut = Number(/end at tick (\d+)/.exec(await page.textContent('#recording-cut'))[1]);
    assert.ok(cut >= s.recording.ticks, `the files end at tick ${cut}`);
    const text = readFileSync(script, 'utf8');
    assert.match(text, /^press gauge00 55 20$/m, 'the held knob');
    assert.match(text, /^press gauge01 80 115$/m, 'the transponder clicked with the mouse');
    assert.match(text, /^click gauge00 \d+ \d+$/m, 'a knob turned by the keyboard or the wheel');
    assert.match(text, /^set 81 212\.5$/m, 'the value typed in');
    const frames = (text.match(/^frame$/gm) || []).length;
    assert.equal(frames, cut, 'one frame a tick');

    // The command the script's header gives, with this build's gaugehost.
    const command = /^#\s+gaugehost (run .* session\.txt) --expect session\.expected$/m.exec(text);
    assert.ok(command, 'the header says how to replay it');
    const args = command[1].split(' ').map(a => (a === 'session.txt' ? script : a));
    const t0 = Date.now();
    const replayed = await gaugehostRun([...args, '--expect', expected]);
    console.log(`FIGURE replay of ${frames} recorded frames: ${Date.now() - t0} ms`);
    assert.equal(replayed.code, 0, replayed.err);
    assert.match(replayed.out, /^matches .*session\.expected \(\d+ lines\)$/m);

    // One text changed in the saved output: the replay names the frame and both values.
    const saved = readFileSync(expected, 'utf8').split('\n');
    const at = saved.findIndex(l => /^  gauge00 #\d+ +string .* "119\.\d\d" -> /.test(l));
    assert.ok(at > 0, 'a line showing the COM 1 standby frequency');
    // Lines after a click's redraw belong to the frame before it, then that draw.
    const before = saved.slice(0, at).reverse();
    const frame = before.find(l => /^frame \d+ /.test(l)).match(/^frame \d+/)[0];
    const block = before.find(l => /^(frame \d+|draw gauge\d\d) \(/.test(l)).match(/^(frame \d+|draw gauge\d\d)/)[0];
    const where = block === frame ? frame : `${frame}, then ${block}`;
    const original = saved[at].match(/"119\.\d\d"/)[0];
    saved[at] = saved[at].replace(original, '"119.99"');
    const edited = join(dir, 'edited.expected');
    writeFileSync(edited, saved.join('\n'));
    const differs = await gaugehostRun([...args, '--expect', edited]);
    assert.equal(differs.code, 1, differs.out);
    assert.ok(differs.err.includes(`${where}: `), `names ${where}: ${differs.err}`);
    assert.ok(differs.err.includes("expected '\"119.99\"") && differs.err.includes(`got '${original}`), differs.err);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
