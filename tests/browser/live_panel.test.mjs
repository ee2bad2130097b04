// Flies both real modules (emulated) through `gaugehost serve` in headless Chromium and checks
// what a person would see: screenshots of the gauges before and after each input.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { chromium } from 'playwright-core';
import { PNG } from 'pngjs';

const GAUGEHOST = process.env.GAUGEHOST;
const GAU_DIR = process.env.GAU_DIR;
const SCREENSHOT = process.env.SCREENSHOT;
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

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

function startServer() {
  return new Promise((resolve, reject) => {
    const args = ['serve', '--port', '0', join(GAU_DIR, 'Brevanolis.gau'), join(GAU_DIR, 'TESMORA.gau')];
    server = spawn(GAUGEHOST, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    const timer = setTimeout(() => reject(new Error('server did not start:\n' + serverLog)), 120000);
    server.stdout.on('data', chunk => {
      serverLog += chunk;
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(serverLog);
      if (m) { clearTimeout(timer); resolve(`http://127.0.0.1:${m[1]}`); }
    });
    server.stderr.on('data', chunk => { serverLog += chunk; });
    server.on('exit', code => { clearTimeout(timer); reject(new Error(`server exited ${code}:\n${serverLog}`)); });
  });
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
  throw new Error(`timed out waiting for ${what}`);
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
  const frame = taken.s.gauges[gauge].frame;
  await until(`a frame of ${name} after ${frame}`, async () => (await frameOf(gauge)) > frame);
  return taken.tick;  // the tick the press happened in
}

async function frameOf(gauge) {
  return page.evaluate(g => Number(new URL(document.querySelector(`#gauge-${g} img`).src).searchParams.get('f')), gauge);
}

before(async () => {
  assert.ok(GAUGEHOST && GAU_DIR, 'GAUGEHOST and GAU_DIR are set by CTest');
  base = await startServer();
  profile = mkdtempSync(join(tmpdir(), 'panel-chromium-'));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    viewport: { width: 1400, height: 1000 },
    deviceScaleFactor: 1,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-proxy-server',
           '--autoplay-policy=no-user-gesture-required'],
  });
  page = context.pages()[0] || await context.newPage();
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
  if (server && server.exitCode === null) {
    const exited = new Promise(r => server.once('exit', r));
    server.kill('SIGTERM');
    await exited;
  }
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

test('ON lights the radio stack screen and the click is heard', async () => {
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
  if (SCREENSHOT) {
    mkdirSync(dirname(SCREENSHOT), { recursive: true });
    writeFileSync(SCREENSHOT, await page.screenshot({ fullPage: true }));
  }
});
