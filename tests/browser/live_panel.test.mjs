// Flies both real modules (emulated) through `gaugehost serve` in headless Chromium and checks
// what a person would see: screenshots of the gauges before and after each input. No check here
// depends on how fast the machine is: each waits for its event, and the hold cases run on a
// paused clock stepped one tick at a time. live_panel_bench.mjs takes the speed figures.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import net from 'node:net';
import { mkdtempSync, rmSync, mkdirSync, writeFileSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { PNG } from 'pngjs';
import {
  Panel, startServer as serve, stopServer, launchChromium, waitDrawn, picturesShown, evaluateLoaded, pixel, changed, share, keptAlive, WAIT_MS,
  RADIO, XPDR, RADIO_ON, COM1_WHOLE_UP, COM1_FRACT_UP, COM1_WHOLE_DOWN, RADIO_SCREEN, COM1_STANDBY_BOX, KNOB_BOX,
  XPDR_ON, VFR, XPDR_SCREEN, XPDR_WINDOW, ADF_WINDOW,
} from './panel_driver.mjs';

const GAUGEHOST = process.env.GAUGEHOST;
const GAU_DIR = process.env.GAU_DIR;
const SCREENSHOT = process.env.SCREENSHOT;
const DOCS = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'docs');

const panel = new Panel();
const { state, until, point, shot, click, press, lastSeq, step, setPaused } = panel;
let server, browser, context, page;
const failedResponses = [];  // status >= 400 while the page loads and runs

// Starts `gaugehost serve` on a free port with the modules named.
function startServer(modules) { return startServerWith(modules.map(m => join(GAU_DIR, m))); }
function startServerWith(serveArgs) { return serve(GAUGEHOST, serveArgs); }

function textOf(s, gauge, token) {
  const t = s.gauges[gauge].texts.find(t => t.token === token);
  assert.ok(t, `gauge ${gauge} has a text with token ${token}`);
  return t.text;
}

async function settle(what, fn) { return until(what, async () => fn(await state())); }
function varOf(s, token) { return s.vars.find(v => v.token === token); }

// Log entries after `seq` whose text includes `text`.
async function logSince(seq, text) { return (await state()).log.filter(e => e.seq > seq && e.text.includes(text)); }

before(async () => {
  assert.ok(GAUGEHOST && GAU_DIR, 'GAUGEHOST and GAU_DIR are set by CTest');
  server = await startServer(['Brevanolis.gau', 'TESMORA.gau']);
  browser = await launchChromium();
  context = browser.context;
  page = context.pages()[0] || await context.newPage();
  panel.attach(server.url, page);
  page.on('response', r => { if (r.status() >= 400) failedResponses.push(`${r.status()} ${r.url()}`); });
  await page.goto(server.url + '/');
  await waitDrawn(page, 'both gauges drawn');
});

after(async () => {
  if (browser) await browser.close();
  if (server) await stopServer(server.proc);
});

test('the page shows each gauge at its native size with its mouse areas and cursors', async () => {
  const sizes = await page.evaluate(() => [0, 1].map(i => {
    const canvas = document.querySelector(`#gauge-${i} canvas`);
    return [canvas.width, canvas.height, canvas.getBoundingClientRect().width,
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

test('the tick counter goes up and token 1 is the tick', async () => {
  const s0 = await state();
  const s1 = await settle(`the tick past ${s0.tick + 3}`, s => (s.tick > s0.tick + 3 ? s : null));
  assert.equal(varOf(s1, 1).value, s1.tick, 'token 1 is the tick count');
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
  const seq = await lastSeq();
  await click(RADIO, COM1_WHOLE_UP);
  const s1 = await state();
  assert.equal(textOf(s1, RADIO, 617), '119.00');
  const after = await shot(RADIO);
  assert.ok(changed(before, after, COM1_STANDBY_BOX) > 0.02, 'the standby text box shows new digits');
  assert.equal(textOf(s1, RADIO, 23), '122.80', 'the active frequency stays');
  assert.deepEqual(s1.log.filter(e => e.seq > seq && e.kind === 'sound'), [], 'knobs make no click sound');
  // A sound would reach the page with the click's answer or a state; one from after it has come.
  await until(`the page taking a state after tick ${s1.tick}`,
              () => page.evaluate(t => window.panelState.tick > t, s1.tick));
  assert.equal(await page.evaluate(() => window.panelAudio.played), played, 'the page played none');
});

test('the audit pane names the knob that sent the key event, updated live, with no flags for our gauges', async () => {
  const audited = await page.evaluate(() => window.panelState.audit.audited);
  await click(RADIO, COM1_WHOLE_UP);
  const knob = 'Brevanolis area 10 "COM 1 standby, MHz up"';
  await until('the audit pane showing the knob\'s frame', () => page.evaluate(knob =>
    [...document.querySelectorAll('#audit-frames pre.clicked')].some(p =>
      p.textContent.includes(knob) && p.textContent.includes('key event 65637 com1_whole_inc value 0')), knob));
  await until('the audit counting frames as they come', () => page.evaluate(n => window.panelState.audit.audited > n + 2,
                                                                             audited));
  await click(RADIO, COM1_WHOLE_DOWN);  // the frequency back as the tests after this one expect it
  await until('the pane showing the knob down too', () => page.evaluate(() =>
    document.querySelector('#audit-frames pre')?.textContent?.includes('key event 65636 com1_whole_dec')));
  assert.equal(await page.locator('#audit-flags .audit-none').textContent(), 'no flags');
  assert.match(await page.locator('#audit-count').textContent(), /^\d+ frames audited$/);
  const pane = await page.locator('#audit-box');
  await pane.scrollIntoViewIfNeeded();
  const box = await pane.boundingBox();
  assert.ok(box.width > 200 && box.height > 60, `the pane has room (${box.width}x${box.height})`);
  if (SCREENSHOT) {
    mkdirSync(dirname(SCREENSHOT), { recursive: true });
    writeFileSync(join(dirname(SCREENSHOT), 'live-panel-audit.png'), await pane.screenshot());
  }
  await page.evaluate(() => window.scrollTo(0, 0));  // the tests after this one point at the gauges
});

// Holds run on a paused clock, stepped HOLD_TICKS ticks from the press: fewer than the 18 of the
// server's silence rule, so only a release ends a hold, however late a starved page's heartbeats
// come. A held knob steps at the press, then 8 ticks after it and every 3 ticks from there.
const HOLD_TICKS = 13;
const HOLD_STEPS = 4;  // the press, then the repeats logged 7, 10 and 13 ticks after it
const AFTER_TICKS = 12;  // stepped after a release: four repeats' worth

async function steps(n) { for (let i = 0; i < n; i++) await step(); }

// Presses COM 1's kHz-up knob on `on` (a page) and steps HOLD_TICKS ticks; returns the log's
// seq before the press.
async function holdKnob(on) {
  const seq = await lastSeq();
  const box = await on.locator('#gauge-0').boundingBox();
  await on.mouse.move(box.x + COM1_FRACT_UP[0] + 0.5, box.y + COM1_FRACT_UP[1] + 0.5);
  await press(() => on.mouse.down(), on);
  await settle('the knob held', s => s.gauges[RADIO].held);
  await steps(HOLD_TICKS);
  assert.equal((await logSince(seq, 'com1_fraction_inc')).length, HOLD_STEPS, `steps in ${HOLD_TICKS} ticks held`);
  return seq;
}

// After a release: no hold left, and no step in AFTER_TICKS ticks.
async function noStepAfterRelease(seq) {
  await settle('no hold left', s => !s.gauges[RADIO].held);
  await steps(AFTER_TICKS);
  assert.equal((await logSince(seq, 'com1_fraction_inc')).length, HOLD_STEPS, `no step in ${AFTER_TICKS} ticks after`);
}

test('holding a knob area repeats; releasing stops', async () => {
  await setPaused(true);
  try {
    const seq = await holdKnob(page);
    await page.mouse.up();
    await noStepAfterRelease(seq);
    assert.equal(textOf(await state(), RADIO, 617), '119.10', 'four 25 kHz steps');
  } finally {
    await setPaused(false);
  }
});

test('ON runs the ADF/transponder self-test to the open screen', async () => {
  const before = await shot(XPDR);
  assert.ok(share(before, XPDR_SCREEN, [42, 42, 42]) > 0.9, 'unlit grey panel while off');
  const tick0 = await click(XPDR, XPDR_ON);
  const open = await until('the open screen', async () => {
    const png = await shot(XPDR);
    // the readout windows show only once the splash (same blue) is gone
    return share(png, ADF_WINDOW, [8, 8, 8]) > 0.5 ? png : null;
  });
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
  const posted = [];
  const onRequest = r => { if (r.url().endsWith('/api/set')) posted.push(r.postData()); };
  page.on('request', onRequest);
  try {
    await heading.fill('400');
    // States that came after the typing leave the box alone.
    const { tick } = await state();
    await until(`the page taking a state past tick ${tick + 1}`,
                () => page.evaluate(t => window.panelState.tick > t, tick + 1));
    assert.equal(await heading.inputValue(), '400', 'the box keeps what was typed');
  } finally {
    page.off('request', onRequest);
  }
  assert.deepEqual(posted, [], 'typing alone posts nothing');
  assert.equal(varOf(await state(), 81).value, before, 'typing alone changes nothing');
  await heading.press('Enter');
  await settle('heading 360', s => varOf(s, 81).value === 360);
  await until('the box shows 360', async () => (await heading.inputValue()) === '360');
  // The status line is written by the post's answer, which may land after a state has
  // already put 360 in the box.
  await until('the status saying the model took 360',
              async () => /400 is outside 0 – 360; the model took 360/.test(await page.textContent('#status')));
  await heading.fill('100');
  await heading.press('Tab');
  await settle('heading 100', s => varOf(s, 81).value === 100);
  await heading.fill('');
  await heading.press('Enter');
  assert.match(await page.textContent('#status'), /is not a number/);
  await until('an empty box shows the model again', async () => (await heading.inputValue()) === '100');
  assert.equal(varOf(await state(), 81).value, 100);
});

// Holds the page's first POST /api/set at a gate until release(), so its answer comes late.
async function holdFirstSet() {
  let release, held = false;
  const gate = new Promise(r => { release = r; });
  await page.route('**/api/set', async route => {
    if (!held) { held = true; await gate; }
    await route.continue();
  });
  return { release, isHeld: () => held };
}

test('a late answer to an earlier value does not undo what the box and the status say now', async () => {
  const heading = page.locator('#set-81');
  const before = varOf(await state(), 81).value;
  const { release, isHeld } = await holdFirstSet();
  try {
    await heading.fill('123');
    await heading.press('Enter');  // its post waits at the gate
    await until('the post held', async () => isHeld());
    await heading.fill('');
    await heading.press('Enter');
    assert.match(await page.textContent('#status'), /is not a number/);
    const answered = page.waitForResponse('**/api/set');
    release();
    await answered;
    await settle('heading 123', s => varOf(s, 81).value === 123);
    // The page's set lets the heading go once the answer's handler has run.
    await until('the late answer handled', () => page.evaluate(() => window.panelPage.settling.get(81) !== Infinity));
    assert.match(await page.textContent('#status'), /is not a number/, 'the late answer cleared the status');
  } finally {
    release();
    await page.unroute('**/api/set');
  }
  await heading.fill(String(before));  // the heading as the tests after this one expect it
  await heading.press('Enter');
  await settle(`heading ${before}`, s => varOf(s, 81).value === before);
});

test('an answer that lands while the box is typed in again leaves the typing alone', async () => {
  const heading = page.locator('#set-81');
  const before = varOf(await state(), 81).value;
  const { release, isHeld } = await holdFirstSet();
  try {
    await heading.fill('400');
    await heading.press('Enter');  // its post waits at the gate; the model will take 360
    await until('the post held', async () => isHeld());
    await heading.fill('33');      // typing again, not yet handed over
    const answered = page.waitForResponse('**/api/set');
    release();
    await answered;
    await until('the answer handled: the status saying the model took 360',
                async () => /the model took 360/.test(await page.textContent('#status')));
    assert.equal(await heading.inputValue(), '33', 'the answer to 400 overwrote what is being typed');
  } finally {
    release();
    await page.unroute('**/api/set');
  }
  await heading.press('Enter');
  await settle('heading 33', s => varOf(s, 81).value === 33);
  await heading.fill(String(before));  // the heading as the tests after this one expect it
  await heading.press('Enter');
  await settle(`heading ${before}`, s => varOf(s, 81).value === before);
});

test('a focused control answers arrows, +/−, Enter and Space', async () => {
  const com2 = async () => textOf(await state(), RADIO, 871);
  assert.equal(await com2(), '126.70');
  for (const [area, key, expected] of [
    [14, 'ArrowUp', '127.70'],  // COM 2 standby, MHz up
    [14, 'ArrowDown', '126.70'],  // the knob's lower half
    [14, '+', '127.70'],
    [14, '-', '126.70'],
    [17, 'Enter', '126.67'],  // kHz down
    [16, ' ', '126.70'],  // kHz up
  ]) {
    await page.focus(`#gauge-0 .area[data-area="${area}"]`);
    await press(() => page.keyboard.press(key));
    await until(`COM 2 ${expected} by ${JSON.stringify(key)} on area ${area}`, async () => (await com2()) === expected);
  }
});

test('the wheel over a knob turns it', async () => {
  const com2 = async () => textOf(await state(), RADIO, 871);
  const [x, y] = await point(RADIO, [60, 135]);  // COM 2 kHz knob
  await page.mouse.move(x, y);
  await press(() => page.mouse.wheel(0, -100));
  await until('COM 2 126.72', async () => (await com2()) === '126.72');
  await press(() => page.mouse.wheel(0, 100));
  await until('COM 2 126.70 again', async () => (await com2()) === '126.70');
});

test('zoom scales the picture with crisp pixels and the mouse areas with it', async () => {
  const com1 = async () => textOf(await state(), RADIO, 617);
  for (const [zoom, xy, step] of [[2, COM1_WHOLE_DOWN, -1], [1.5, COM1_WHOLE_UP, +1]]) {
    await page.selectOption('#zoom', String(zoom));
    const img = await page.locator('#gauge-0 canvas').boundingBox();
    assert.equal(img.width, 418 * zoom);
    const area = await page.locator('#gauge-0 .area[data-area="11"]').boundingBox();
    assert.deepEqual([area.x - img.x, area.y - img.y, area.width], [10 * zoom, 40 * zoom, 30 * zoom]);
    const before = await com1();
    const box = await page.locator('#gauge-0').boundingBox();
    await press(() => page.mouse.click(box.x + xy[0] * zoom, box.y + xy[1] * zoom));
    const mhz = Number(before.slice(0, 3)) + step;  // 119 or 118 at the start: no wrap
    await until(`COM 1 ${mhz} at ${zoom}×`, async () => (await com1()).startsWith(String(mhz)));
  }
  await page.selectOption('#zoom', '2');
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('#gauge-0 canvas')).imageRendering),
               'pixelated');
  const big = PNG.sync.read(await page.locator('#gauge-0 canvas').screenshot());
  let blocks = 0, uniform = 0;
  for (let y = 0; y + 1 < big.height; y += 2)
    for (let x = 0; x + 1 < big.width; x += 2) {
      const p = pixel(big, x, y).join();
      blocks++;
      if ([[1, 0], [0, 1], [1, 1]].every(([dx, dy]) => pixel(big, x + dx, y + dy).join() === p)) uniform++;
    }
  assert.ok(uniform / blocks > 0.99, `every picture pixel a 2×2 block (${(100 * uniform / blocks).toFixed(1)}%)`);
  await page.selectOption('#zoom', '1');
  assert.equal((await page.locator('#gauge-0 canvas').boundingBox()).width, 418);
});

test('pause stops the model clock; Step and each POST /api/step advance it exactly one tick', async () => {
  await page.click('#pause');
  await settle('paused', s => s.paused);
  await until('the button says Run', async () => (await page.textContent('#pause')) === 'Run');
  const s0 = await state();
  await new Promise(r => setTimeout(r, 600));  // a window in which a running clock ticks about ten times
  const s1 = await state();
  assert.equal(s1.tick, s0.tick, 'no tick while paused');
  assert.equal(s1.gauges[RADIO].frames, s0.gauges[RADIO].frames, 'no frame either');
  await page.click('#step');
  await settle('one tick', s => s.tick === s0.tick + 1);
  assert.equal((await state()).gauges[RADIO].frames, s0.gauges[RADIO].frames + 1);
  for (let n = 2; n <= 6; n++) {
    assert.equal(await step(), s0.tick + n, 'the step answers with its tick');
    const s = await state();
    assert.deepEqual([s.tick, varOf(s, 1).value, s.gauges[RADIO].frames, s.gauges[XPDR].frames],
                     [s0.tick + n, s0.tick + n, s0.gauges[RADIO].frames + n, s0.gauges[XPDR].frames + n],
                     `step ${n}: one tick, token 1 with it, one frame of each gauge`);
  }
  await page.click('#pause');
  await settle('running', s => !s.paused && s.tick > s0.tick + 8);
  await until('Step disabled while running', () => page.isDisabled('#step'));
});

test('save downloads the model, reset restores the start, load brings the file back', async () => {
  const saved = await (await fetch(server.url + '/api/model.json')).json();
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
  assert.deepEqual(await (await fetch(server.url + '/api/model.json')).json(), saved);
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
  await page.evaluate(() => window.panelPage.status(''));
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
    await until('the window and both gauges drawn', async () =>
      await other.evaluate(picturesShown, '#window-box img, #window-box canvas') &&
      await other.evaluate(() => document.querySelectorAll('#window-box img, #window-box canvas').length === 3));
    const win = await other.locator('#window-box').boundingBox();
    assert.deepEqual([win.width, win.height], [640, 380], 'the window at its size_mm');
    const xpdr = await other.locator('#gauge-1').boundingBox();
    assert.deepEqual([xpdr.x - win.x, xpdr.y - win.y, xpdr.width, xpdr.height], [428, 12, 204, 88], 'in its place');
    assert.deepEqual(await other.evaluate(() => { const c = document.querySelector('#gauge-1 canvas');
                                                  return [c.width, c.height]; }), [204, 88],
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

test('the event stream brings states in tick order, token 1 the tick of each', async () => {
  await page.evaluate(() => {
    window.order = { states: [], source: new EventSource('/api/events?client=order') };
    window.order.source.addEventListener('state', event => {
      const s = JSON.parse(event.data);
      window.order.states.push([s.tick, s.vars['1'].value]);  // each state carries what changed: the tick does
    });
  });
  let states;
  try {
    await until('states of five ticks on the stream', () => page.evaluate(() =>
      new Set(window.order.states.map(([tick]) => tick)).size >= 5));
  } finally {
    states = await page.evaluate(() => { window.order.source.close(); return window.order.states; });
  }
  states.forEach(([tick, token1], i) => {
    assert.equal(token1, tick, `state ${i}: token 1 is its tick`);
    if (i > 0) assert.ok(tick >= states[i - 1][0], `state ${i}: tick ${tick} after ${states[i - 1][0]}`);
  });
});

test('a click shows its picture at once, with the clock paused', async () => {
  await setPaused(true);
  try {
    const s0 = await state();
    const frame = await panel.frameOf(RADIO), before = await shot(RADIO);
    const [x, y] = await point(RADIO, COM1_WHOLE_UP);
    await press(() => page.mouse.click(x, y));
    await until(`a picture of the radio after frame ${frame} shown`, async () => (await panel.frameOf(RADIO)) > frame);
    const s1 = await state();
    assert.equal(s1.tick, s0.tick, 'no tick ran');
    assert.notEqual(textOf(s1, RADIO, 617), textOf(s0, RADIO, 617), 'the knob stepped');
    assert.ok(changed(before, await shot(RADIO), COM1_STANDBY_BOX) > 0.02, 'the page shows the new digits');
  } finally {
    await setPaused(false);
  }
});

// The canvas's own pixels, read back: what the page laid on it from the stream's changes is
// the server's whole picture, pixel for pixel, and the click changed the COM 1 standby digits.
async function canvasAndServed(gauge) {
  return page.evaluate(async ([g, [bx, by, bw, bh]]) => {
    const canvas = document.querySelector(`#gauge-${g} canvas`);
    const context = canvas.getContext('2d');
    const shown = context.getImageData(0, 0, canvas.width, canvas.height).data;
    const res = await fetch(`/api/frame/${g}.png`);
    const frame = Number(res.headers.get('X-Frame'));
    const bitmap = await createImageBitmap(await res.blob());
    const whole = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
    whole.drawImage(bitmap, 0, 0);
    const served = whole.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let differ = served.length === shown.length ? 0 : -1;
    for (let i = 0; differ >= 0 && i < served.length; i++) if (served[i] !== shown[i]) differ++;
    return { frame, shownFrame: Number(canvas.dataset.frame), differ,
             box: Array.from(context.getImageData(bx, by, bw, bh).data) };
  }, [gauge, COM1_STANDBY_BOX]);
}

test('a click changes the canvas pixels to the whole picture the server has', async () => {
  await setPaused(true);
  try {
    const before = await until('the radio canvas showing the served picture', async () => {
      const c = await canvasAndServed(RADIO);
      return c.differ === 0 && c.shownFrame === c.frame ? c : null;
    });
    const [x, y] = await point(RADIO, COM1_WHOLE_UP);
    await press(() => page.mouse.click(x, y));
    await until('the radio canvas past its frame', async () => (await panel.frameOf(RADIO)) > before.shownFrame);
    const after = await canvasAndServed(RADIO);
    assert.equal(after.shownFrame, after.frame, 'the frame the server has now');
    assert.equal(after.differ, 0, 'the changes laid over the canvas make the served picture');
    let changedPixels = 0;
    for (let i = 0; i < after.box.length; i += 4)
      if ([0, 1, 2].some(k => after.box[i + k] !== before.box[i + k])) changedPixels++;
    assert.ok(changedPixels / (after.box.length / 4) > 0.02, `the digits changed on the canvas (${changedPixels} pixels)`);
  } finally {
    await setPaused(false);
  }
});

test('five sequential requests share one kept-alive connection, a GET and an input alike', async () => {
  for (const [method, path, body] of [['GET', '/api/model'], ['POST', '/api/heartbeat', '{}']]) {
    const { reused } = await keptAlive(server.url, method, path, body);
    assert.deepEqual(reused, [true, true, true, true, true], `${method} ${path} on one connection`);
  }
});

// A second page that holds a knob; its hold must end by that page's own word.
async function secondPage() {
  const second = await context.newPage();
  await second.goto(server.url + '/');
  await waitDrawn(second, 'the second page drawn');
  return second;
}

async function releasedByThePage(seq) {
  await until('the hold released', async () => (await logSince(seq, 'hold released')).length > 0);
  assert.deepEqual((await logSince(seq, 'hold released')).map(e => e.text),
                   ['Brevanolis: hold released, the page went away'], 'the page let go, not the silence rule');
}

test('closing the tab while holding a knob ends the hold', async () => {
  const second = await secondPage();
  await setPaused(true);
  try {
    const seq = await holdKnob(second);
    await until('the knob marked on the first page as held in another tab', () => page.evaluate(() =>
      document.querySelectorAll('#gauge-0 .area.held-elsewhere').length === 1));
    assert.equal(await second.locator('#gauge-0 .area.held-elsewhere').count(), 0, 'not on the page that holds it');
    assert.equal(await second.locator('#gauge-0 .area.held').count(), 1);
    await second.close();
    await releasedByThePage(seq);
    await until('the mark gone', () => page.evaluate(() => !document.querySelector('.area.held-elsewhere')));
    await noStepAfterRelease(seq);
  } finally {
    await second.close();
    await setPaused(false);
  }
});

// Runs the Release gaugehost; resolves to its exit code and output.
function gaugehostRun(args, cwd = undefined) {
  return new Promise((resolve, reject) => {
    const proc = spawn(GAUGEHOST, args, { stdio: ['ignore', 'pipe', 'pipe'], cwd });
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
    const second = await secondPage();
    await setPaused(true);
    try {
      const seq = await holdKnob(second);
      const beacon = second.waitForRequest('**/api/release', { timeout: WAIT_MS });
      await second.evaluate(fire);
      await beacon;
      await releasedByThePage(seq);
      await noStepAfterRelease(seq);
      await second.mouse.up();
    } finally {
      await second.close();
      await setPaused(false);
    }
  });
}

test('the session so far downloads as a script and its output, and replays headless to the byte', async () => {
  // More to record: a click on each gauge, a knob held until it repeats, a value typed in.
  await click(XPDR, VFR);
  await click(RADIO, COM1_WHOLE_DOWN);
  const seq = await lastSeq();
  const [x, y] = await point(RADIO, COM1_FRACT_UP);
  await page.mouse.move(x, y);
  await press(() => page.mouse.down());
  await until('the held knob repeating', async () => (await logSince(seq, 'com1_fraction_inc')).length >= 3);
  await page.mouse.up();
  await settle('no hold left', s => !s.gauges[RADIO].held);
  const heading = page.locator('#set-81');
  await heading.fill('212.5');
  await heading.press('Enter');
  const set = await settle('heading 212.5', s => (varOf(s, 81).value === 212.5 ? s : null));
  // The link cuts where the page last heard the recording end: after a tick that took the value.
  await until('the page hearing of a tick recorded after the value', () =>
    page.evaluate(t => window.panelState.recording.ticks > t, set.recording.ticks));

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
    const cut = Number(/end at tick (\d+)/.exec(await page.textContent('#recording-cut'))[1]);
    await settle(`the session running on past tick ${cut}`, s => s.recording.ticks > cut);
    const expected = await save('#recording-expected', 'session.expected');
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
    assert.equal(await page.textContent('#replay'), `gaugehost ${command[1]} --expect session.expected`,
                 'the page gives the same line');
    const args = command[1].split(' ').map(a => (a === 'session.txt' ? script : a));
    // From the download folder: the line names the modules by their whole paths.
    const replayed = await gaugehostRun([...args, '--expect', expected], dir);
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

// The frame of the picture a page shows of a gauge.
function frameOn(on, gauge) {
  return on.evaluate(g => Number(document.querySelector(`#gauge-${g} canvas`)?.dataset.frame ?? -1), gauge);
}

// A click on the COM 1 knob (from the main page) shows on every page given.
async function liveOnEvery(pages) {
  if (!(await state()).gauges[RADIO].texts.some(t => t.in_sight)) await click(RADIO, RADIO_ON);  // a lit screen shows it
  const before = await Promise.all(pages.map(p => frameOn(p, RADIO)));
  const [x, y] = await point(RADIO, COM1_WHOLE_UP);
  await press(() => page.mouse.click(x, y));
  for (const [i, p] of pages.entries())
    await until(`page ${i + 1} showing a radio picture after frame ${before[i]}`,
                async () => (await frameOn(p, RADIO)) > before[i]);
}

// Tabs of one browser share one stream: a browser keeps six connections to a server, so eight
// streams of their own would leave the seventh tab waiting for good.
test('eight pages on one server each show live pictures', async () => {
  const pages = [];
  try {
    for (let i = 0; i < 8; i++) {
      const p = await context.newPage();
      await p.goto(server.url + '/');
      pages.push(p);
    }
    for (const [i, p] of pages.entries()) await waitDrawn(p, `page ${i + 1} drawn`);
    const links = await Promise.all(pages.map(p => p.evaluate(() => document.body.dataset.link)));
    assert.deepEqual(links, Array(8).fill('shared'), 'each on the first page\'s stream');
    await liveOnEvery([page, ...pages]);
  } finally {
    for (const p of pages) await p.close();
  }
});

// A client that asks for the event stream and never reads a byte of it.
function deafStream(base, id) {
  return new Promise((resolve, reject) => {
    const { hostname, port } = new URL(base);
    const socket = net.connect(Number(port), hostname, () => {
      socket.write(`GET /api/events?client=${id} HTTP/1.1\r\nHost: ${hostname}:${port}\r\nAccept: text/event-stream\r\n\r\n`);
      socket.pause();
      resolve(socket);
    });
    socket.on('error', reject);
  });
}

test('streams that never read, as many as the server has room for, do not keep a new page out', async () => {
  const deaf = [];
  const s0 = await state();
  for (let i = 0; i < s0.streams.max - s0.streams.open; i++) deaf.push(await deafStream(server.url, `deaf-${i}`));
  const other = await context.newPage();
  try {
    await until('every stream slot taken', async () => { const s = (await state()).streams; return s.open === s.max; });
    // Another origin (localhost): a page that cannot share this browser's stream of 127.0.0.1.
    await other.goto(server.url.replace('127.0.0.1', 'localhost') + '/');
    await waitDrawn(other, 'the page drawn while every stream is taken');
    await until('the page saying why it polls', async () =>
      /all \d+ event streams of the server are in use: this page asks for the state/.test(await other.textContent('#status')));
    assert.equal(await other.evaluate(() => document.body.dataset.link), 'polling');
    await liveOnEvery([other]);
    // The deaf streams answer no ping: the server drops them, and the page's next try streams.
    await until('the page on an event stream of its own', () => other.evaluate(() => document.body.dataset.link === 'stream'));
    await until('the status line clear', async () => (await other.textContent('#status')) === '');
    await liveOnEvery([other]);
  } finally {
    await other.close();
    for (const socket of deaf) socket.destroy();
  }
});

test('a page whose server stopped says so, its clock stands, and it follows the server back', async () => {
  const first = await startServer(['TESMORA.gau']);
  const port = Number(new URL(first.url).port);
  const other = await context.newPage(), follower = await context.newPage();
  let second = null;
  const clock = p => p.textContent('#clock');
  try {
    for (const p of [other, follower]) {
      await p.goto(first.url + '/');
      await waitDrawn(p, 'the page drawn');
      await until('the clock running', async () => /^tick \d+ \(18\/s\)$/.test(await clock(p)));
    }
    assert.equal(await follower.evaluate(() => document.body.dataset.link), 'shared', 'on the first tab\'s stream');
    const gone = new Promise(r => first.proc.once('exit', r));
    first.proc.kill('SIGKILL');  // killed, not stopped: nothing of the server says goodbye
    await gone;
    for (const p of [other, follower])
      await until('the clock saying the server stopped', async () => (await clock(p)) === 'server stopped — reconnecting');
    assert.match(await other.textContent('#status'), /server stopped — reconnecting|polling/);
    await new Promise(r => setTimeout(r, 1000));  // a running clock would tick about 18 times
    for (const p of [other, follower]) assert.equal(await clock(p), 'server stopped — reconnecting', 'the clock went on');
    second = await serve(GAUGEHOST, [join(GAU_DIR, 'TESMORA.gau')], port);
    await until('the page running on the new server', async () => /^tick \d+ \(18\/s\)$/.test(await clock(other)));
  } finally {
    await other.close();
    await follower.close();
    await stopServer(first.proc);
    if (second) await stopServer(second.proc);
  }
});

test('a server restarted with other modules is followed by an open page: new layout, new log', async () => {
  const first = await startServer(['Brevanolis.gau', 'TESMORA.gau']);
  const port = Number(new URL(first.url).port);
  const other = await context.newPage(), follower = await context.newPage();
  const there = new Panel();
  let second = null;
  try {
    there.attach(first.url, other);
    await other.goto(first.url + '/');
    await waitDrawn(other, 'the first server\'s page drawn');
    await follower.goto(first.url + '/');
    await waitDrawn(follower, 'a second tab drawn');
    assert.equal(await follower.evaluate(() => document.body.dataset.link), 'shared', 'on the first tab\'s stream');
    await there.click(RADIO, RADIO_ON);
    await until('the click in the page\'s log', async () =>
      (await other.locator('#log li').allTextContents()).some(l => l.includes('Brevanolis: click')));
    await stopServer(first.proc);
    second = await serve(GAUGEHOST, [join(GAU_DIR, 'TESMORA.gau')], port);
    await until('the page showing the new server\'s one gauge', () => evaluateLoaded(other, () =>
      document.querySelectorAll('.gauge').length === 1 &&
      document.querySelector('figcaption')?.textContent === 'TESMORA — TESMORA.gau'));
    await waitDrawn(other, 'the new gauge drawn');
    await until('the tab that shared the stream following too', () => evaluateLoaded(follower, () =>
      document.querySelectorAll('.gauge').length === 1 &&
      document.querySelector('figcaption')?.textContent === 'TESMORA — TESMORA.gau'));
    const box = await other.locator('#gauge-0').boundingBox();
    assert.deepEqual([box.width, box.height], [418, 180], 'at the new gauge\'s size');
    assert.ok(!(await other.locator('#log li').allTextContents()).some(l => l.includes('Brevanolis')),
              'none of the old server\'s log');
    there.attach(second.url, other);
    await there.click(0, XPDR_ON);
    await until('the new server\'s entries in the log', async () =>
      (await other.locator('#log li').allTextContents()).some(l => l.includes('click 380,155')));
  } finally {
    await other.close();
    await follower.close();
    await stopServer(first.proc);
    if (second) await stopServer(second.proc);
  }
});

test('frequencies and the squawk are typed in their own units and checked first', async () => {
  await page.click('#radios-box summary');
  const posted = [];
  const onRequest = r => { if (r.url().endsWith('/api/set')) posted.push(r.postData()); };
  page.on('request', onRequest);
  try {
    for (const [box, typed, why] of [
      ['#tune-871', '140', /COM 2 standby: 140 MHz is outside 118\.000 – 136\.975 MHz/],
      ['#tune-871', '121.51', /121\.51 MHz is not a channel: this radio tunes in steps of 25 kHz/],
      ['#tune-872', '108.125', /not a channel: this radio tunes in steps of 50 kHz/],
      ['#tune-38', '1280', /Squawk: "1280" is not four digits 0–7/],
      ['#tune-16', '99.9', /99\.9 kHz is outside 100\.0 – 1799\.9 kHz/],
    ]) {
      await page.fill(box, typed);
      await page.press(box, 'Enter');
      assert.match(await page.textContent('#status'), why, `${box} ${typed}`);
      assert.equal(await page.getAttribute(box, 'aria-invalid'), 'true');
    }
    assert.deepEqual(posted, [], 'nothing refused is sent');
  } finally {
    page.off('request', onRequest);
  }
  await page.fill('#tune-871', '121.52');  // shown cut to 10 kHz: the 121.525 channel
  await page.press('#tune-871', 'Enter');
  await settle('COM 2 standby 121.525', s => varOf(s, 871).text === '121.525 MHz');
  await until('the radio showing it', async () => textOf(await state(), RADIO, 871) === '121.52');
  await page.fill('#tune-38', '1200');
  await page.press('#tune-38', 'Enter');
  await settle('squawk 1200', s => varOf(s, 38).text === '1200');
  await until('the box showing what the model holds', async () => (await page.inputValue('#tune-871')) === '121.525');
});

test('at 1024×768 and 390×844 the gauges fit the width and the log is a link away', async () => {
  for (const [width, height] of [[1024, 768], [390, 844]]) {
    const p = await context.newPage();
    try {
      await p.setViewportSize({ width, height });
      await p.goto(server.url + '/');
      await waitDrawn(p, `the page at ${width}×${height} drawn`);
      const [scroll, ...rights] = await p.evaluate(() => [document.documentElement.scrollWidth,
        ...[...document.querySelectorAll('.gauge')].map(g => g.getBoundingClientRect().right)]);
      assert.ok(scroll <= width, `no sideways scrolling at ${width} (${scroll})`);
      rights.forEach((right, i) => assert.ok(right <= width, `gauge ${i} within ${width} (${right})`));
      assert.equal(await p.inputValue('#zoom'), width < 418 ? 'fit' : '1', 'a narrow screen starts fitted');
      assert.deepEqual(await p.evaluate(() => [getComputedStyle(document.querySelector('.gauge')).touchAction,
                                                getComputedStyle(document.querySelector('.area')).touchAction]),
                       ['pan-x pan-y', 'none'], 'a finger scrolls over a gauge and presses on its areas');
      if (SCREENSHOT) writeFileSync(join(dirname(SCREENSHOT), `live-panel-${width}x${height}.png`), await p.screenshot());
      await p.click('#to-log');
      await until('the log in view', () => p.evaluate(h => {
        const r = document.getElementById('log-box').getBoundingClientRect();
        return r.top >= 0 && r.top < h;
      }, height));
    } finally {
      await p.close();
    }
  }
});

// A finger drawn up the phone-size page, through the touch input Chromium gets from a screen:
// over a gauge it scrolls the page and presses nothing; over a mouse area it presses, and the
// page stays put.
test('at 390×844 a swipe over a gauge scrolls the page, one over an area presses it', async () => {
  const p = await context.newPage();
  const mouse = [];
  p.on('request', r => { if (r.method() === 'POST' && r.url().endsWith('/api/mouse')) mouse.push(r.postDataJSON()); });
  try {
    await p.setViewportSize({ width: 390, height: 844 });
    const touch = await context.newCDPSession(p);
    await touch.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
    await p.goto(server.url + '/');
    await waitDrawn(p, 'the phone-size page drawn');
    const swipe = async ([x, y]) => {
      await touch.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
      for (let i = 1; i <= 15; i++)
        await touch.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x, y: y - 20 * i }] });
      await touch.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    };
    // A point of the radio's picture with no area near it (Chromium moves a touch onto a
    // button close by), and the middle of its first area.
    const [bare, area] = await p.evaluate(() => {
      const gauge = document.getElementById('gauge-0'), box = gauge.getBoundingClientRect();
      const bareAt = (x, y) => {
        const e = document.elementFromPoint(x, y);
        return e !== null && gauge.contains(e) && !e.closest('.area');
      };
      const NEAR = 24;
      let bare = null;
      for (let y = box.top + NEAR; y < Math.min(box.bottom - NEAR, innerHeight - 320) && !bare; y += 5)
        for (let x = box.left + NEAR; x < box.right - NEAR && !bare; x += 5)
          if ([[0, 0], [-NEAR, 0], [NEAR, 0], [0, -NEAR], [0, NEAR]].every(([dx, dy]) => bareAt(x + dx, y + dy))) bare = [x, y];
      const a = gauge.querySelector('.area').getBoundingClientRect();
      return [bare, [a.left + a.width / 2, a.top + a.height / 2]];
    });
    assert.ok(bare, 'a point of the gauge outside its areas, with room to swipe');
    for (let n = 1; n <= 2; n++) {  // twice: whatever the area does is undone
      await swipe(area);
      await until(`touch ${n} on the area pressed and let go`, async () => mouse.filter(m => m.action === 'up').length === n);
      assert.equal(await p.evaluate(() => scrollY), 0, 'a finger on an area does not scroll the page');
    }
    assert.equal(mouse.filter(m => m.action === 'down').length, 2, 'one press for each touch');
    await swipe(bare);
    await until('the page scrolled by the swipe', () => p.evaluate(() => scrollY > 100));
    assert.equal(mouse.length, 4, 'a swipe outside the areas presses nothing');
  } finally {
    await p.close();
  }
});
