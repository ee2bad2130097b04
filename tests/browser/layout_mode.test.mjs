// `gaugehost serve --panel FILE --edit` in headless Chromium with the real modules: the author
// drags one gauge with the mouse, resizes another with a finger (Chromium's touch input), moves
// one with the arrow keys, undoes and redoes, removes a line, adds one from the gauges folder
// and saves; the file written must be the expected fixture byte for byte (a CRLF panel.cfg with
// comments, a tab, a Latin-1 byte and a key the host does not know), the old one kept as .bak,
// and the page must come back on the window loaded from the saved file. Then a file changed on
// disk is refused and reloaded from the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, copyFileSync, readFileSync, writeFileSync, rmSync, appendFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer, stopServer, launchChromium, waitDrawn, waitFor, evaluateLoaded } from './panel_driver.mjs';

const GAUGEHOST = process.env.GAUGEHOST;
const GAU_DIR = process.env.GAU_DIR;
const SCREENSHOT = process.env.SCREENSHOT;
const FIXTURES = join(dirname(fileURLToPath(import.meta.url)), '..', 'fixtures', 'panels');

let server, browser, page, dir, cfg;

before(async () => {
  assert.ok(GAUGEHOST && GAU_DIR, 'GAUGEHOST and GAU_DIR are set by CTest');
  dir = mkdtempSync(join(tmpdir(), 'layout-mode-'));
  mkdirSync(join(dir, 'panel'));
  cfg = join(dir, 'panel', 'panel.cfg');
  copyFileSync(join(FIXTURES, 'layout_stack.cfg'), cfg);
  server = await startServer(GAUGEHOST, ['--panel', cfg, '--gauges', GAU_DIR, '--edit']);
  browser = await launchChromium();
  page = browser.context.pages()[0] || await browser.context.newPage();
  await page.goto(server.url + '/');
  await waitDrawn(page, 'the window and its gauges drawn');
  await page.waitForSelector('#layout-frame-gauge02');
});

after(async () => {
  if (browser) await browser.close();
  if (server) await stopServer(server.proc);
  if (dir) rmSync(dir, { recursive: true, force: true });
});

// Each line's box as the page has it now.
const boxes = () => page.evaluate(() => Object.fromEntries(
  window.layoutEditor.items.map(it => [it.key, [it.box.x, it.box.y, it.box.width, it.box.height, it.removed]])));

async function centre(selector) {
  const b = await page.locator(selector).boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
}

// A drag with the real mouse, in small steps, from the middle of `selector`.
async function mouseDrag(selector, dx, dy) {
  const at = await centre(selector);
  await page.mouse.move(at.x, at.y);
  await page.mouse.down();
  await page.mouse.move(at.x + dx, at.y + dy, { steps: 8 });
  await page.mouse.up();
}

// A finger on `selector` moved by (dx, dy), through Chromium's touch events.
async function touchDrag(selector, dx, dy) {
  const touch = await browser.context.newCDPSession(page);
  const at = await centre(selector);
  await touch.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: at.x, y: at.y }] });
  for (let i = 1; i <= 10; i++)
    await touch.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: at.x + dx * i / 10, y: at.y + dy * i / 10 }] });
  await touch.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await touch.detach();
}

test('arranged with mouse, touch and keys, undone, saved: the file changes only where the author did', async () => {
  const start = await boxes();
  assert.deepEqual(start, { gauge00: [4, 8, 418, 366, false], gauge01: [428, 12, 204, 88, false],
                            gauge02: [428, 120, 204, 88, false] });

  await mouseDrag('#layout-frame-gauge00', 26, 14);
  assert.deepEqual((await boxes()).gauge00, [30, 22, 418, 366, false], 'dragged by the mouse');
  const moved = await page.locator('#gauge-0').boundingBox(), frame = await page.locator('#layout-frame-gauge00').boundingBox();
  assert.deepEqual([moved.x, moved.y], [frame.x, frame.y], 'the running gauge goes with its frame');

  await touchDrag('#layout-frame-gauge01 .layout-handle', 60, 3);
  assert.deepEqual((await boxes()).gauge01, [428, 12, 264, 114, false], 'resized by a finger, its aspect kept');

  await page.focus('#layout-frame-gauge00');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Shift+ArrowDown');
  assert.deepEqual((await boxes()).gauge00, [32, 32, 418, 366, false], 'two pixels right, ten down');
  await page.keyboard.press('Control+z');
  assert.deepEqual((await boxes()).gauge00, [32, 22, 418, 366, false], 'Ctrl+Z takes the last step back');
  await page.keyboard.press('Control+y');
  assert.deepEqual((await boxes()).gauge00, [32, 32, 418, 366, false], 'Ctrl+Y does it again');
  await page.click('#layout-undo');
  assert.deepEqual((await boxes()).gauge00, [32, 22, 418, 366, false], 'and the Undo button undoes it');

  await page.locator('#layout-lines li', { hasText: 'gauge02=' }).click();
  await page.click('#layout-remove');
  await page.selectOption('#layout-module', 'TESMORA');
  await page.click('#layout-add');
  await mouseDrag('#layout-frame-gauge03', 100, 300);
  const now = await boxes();
  assert.equal(now.gauge02[4], true, 'gauge02 removed');
  assert.deepEqual(now.gauge03.slice(0, 2), [100, 300], 'the added gauge dragged into place');
  const lines = await page.locator('#layout-lines').innerText();
  assert.match(lines, /gauge00=Brevanolis!Brevanolis, 32, 22 /, 'the line as it will be written, live');
  assert.match(lines, /gauge01=TESMORA!TESMORA, 428, 12, 264 /);
  if (SCREENSHOT) writeFileSync(SCREENSHOT, await page.screenshot());

  const before = JSON.stringify(await page.evaluate(() => window.layoutEditor.info.version));
  await page.click('#layout-save');
  const expected = readFileSync(join(FIXTURES, 'layout_stack.saved.cfg'));
  await waitFor('the file saved as layout_stack.saved.cfg', () => readFileSync(cfg).equals(expected),
                { explain: async () => 'the file holds:\n' + readFileSync(cfg).toString('latin1') });
  assert.ok(readFileSync(cfg + '.bak').equals(readFileSync(join(FIXTURES, 'layout_stack.cfg'))), 'the old file kept');

  // The page follows the server's reload onto the window the saved file gives.
  await waitFor('the page back on the saved window', () => evaluateLoaded(page, old =>
    window.layoutEditor && window.layoutEditor.info && JSON.stringify(window.layoutEditor.info.version) !== old &&
    window.panelState && window.panelState.gauges.length === 3, before));
  await waitDrawn(page, 'the reloaded window drawn');
  assert.deepEqual(await boxes(), { gauge00: [32, 22, 418, 366, false], gauge01: [428, 12, 264, 114, false],
                                    gauge03: [100, 300, 418, 180, false] });
});

test('a file changed on disk since it was read is not overwritten; the page offers to reload it', async () => {
  const theirs = readFileSync(cfg);
  appendFileSync(cfg, '; changed by another editor\r\n');
  const changedOnDisk = readFileSync(cfg);
  assert.ok(!changedOnDisk.equals(theirs));
  await page.focus('#layout-frame-gauge00');
  await page.keyboard.press('ArrowLeft');
  await page.click('#layout-save');
  await waitFor('the refusal shown', async () =>
    /changed on disk since it was read/.test(await page.locator('#layout-status').innerText()));
  assert.ok(await page.locator('#layout-reload').isVisible(), 'a Reload button');
  assert.ok(readFileSync(cfg).equals(changedOnDisk), 'the file as the other editor left it');

  const version = await page.evaluate(() => window.layoutEditor.info.version);
  await page.click('#layout-reload');
  await waitFor('the page on the file as it is now', () => evaluateLoaded(page, old =>
    window.layoutEditor && window.layoutEditor.info && window.layoutEditor.info.version !== old, version));
  await waitDrawn(page, 'the window drawn again');
  assert.deepEqual((await boxes()).gauge00, [32, 22, 418, 366, false], 'the move that was refused is gone');
});

test('with Arrange off a click reaches the running gauge; while arranging it only selects', async () => {
  const box = await page.locator('#window-box').boundingBox();
  const [x, y] = [box.x + 100 + 380, box.y + 300 + 155];  // the added TESMORA's ON button, at its native size
  const sounds = () => page.evaluate(() => window.panelState.sounds);
  const before = await sounds();
  await page.mouse.click(x, y);
  assert.deepEqual((await boxes()).gauge03, [100, 300, 418, 180, false], 'a click is no drag');
  await page.uncheck('#layout-arrange');
  await page.mouse.click(x, y);
  await waitFor('the ON button clicked', async () => (await sounds()) > before);
  assert.equal(await sounds(), before + 1, 'only the click with Arrange off reached the gauge');
});
