// `gaugehost serve --world demo --route R` in headless Chromium, with both real modules
// emulated: the page flies the demo route, NAV 1 is tuned to a station with real clicks on the
// radio stack's knobs and swap button, and the gauge's DME and bearing answer the world while
// the map draws the station highlighted. Then the flight controls, the keys on the map, the OBS
// box, and the map's wheel, drag and pinch. Each wait waits for its event; none for a time.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PNG } from 'pngjs';
import { Panel, startServer, stopServer, launchChromium, waitDrawn, changed, RADIO, RADIO_ON } from './panel_driver.mjs';

const GAUGEHOST = process.env.GAUGEHOST;
const GAU_DIR = process.env.GAU_DIR;
const SCREENSHOT = process.env.SCREENSHOT;  // the page with NAV 1 on ORV (docs/images/world-map.png is one)
const SHOTS = process.env.DEBUG_SHOTS;  // a folder for the test's screenshots, to look at

const DME1 = 31, NAV1_BEARING = 550, NAV1_ACTIVE = 24;
const NAV1_CYAN = [0x5f, 0xd4, 0xff];
// From 12 NM south-east of KSV over it to ORV (host/world/demo_world.cpp).
const ROUTE = '# the demo route of the browser test\n44.90,-39.85 3000 300\nKSV 3500\nORV 4000 160\n';

const panel = new Panel();
const { state, until, click, setPaused } = panel;
let server, browser, page, dir;

function textOf(s, token) {
  const t = s.gauges[RADIO].texts.find(t => t.token === token);
  assert.ok(t, `the radio stack has a text from token ${token}`);
  return t;
}
const receiver = (s, name) => s.world.receivers.find(r => r.name === name);

// The middle of the radio stack's mouse area named `name`.
async function areaNamed(name) {
  const a = (await state()).gauges[RADIO].areas.find(a => a.name === name);
  assert.ok(a, `an area named "${name}"`);
  return [Math.floor(a.x + a.width / 2), Math.floor(a.y + a.height / 2)];
}

// The map's canvas as decoded pixels (one CSS pixel a canvas pixel at this scale).
const mapShot = async () => PNG.sync.read(await page.locator('#map').screenshot());
function near(png, [x, y], colour, radius) {
  let n = 0;
  for (let dy = -radius; dy <= radius; dy++)
    for (let dx = -radius; dx <= radius; dx++) {
      const i = ((Math.round(y) + dy) * png.width + Math.round(x) + dx) * 4;
      if (colour.every((c, k) => Math.abs(png.data[i + k] - c) < 40)) n++;
    }
  return n;
}
const mapFacts = () => page.evaluate(() => window.panelMap.facts());
const framesDrawn = () => page.evaluate(() => window.panelMap.facts().frames);

before(async () => {
  assert.ok(GAUGEHOST && GAU_DIR, 'GAUGEHOST and GAU_DIR are set by CTest');
  dir = mkdtempSync(join(tmpdir(), 'world-page-'));
  writeFileSync(join(dir, 'route.txt'), ROUTE);
  server = await startServer(GAUGEHOST, [join(GAU_DIR, 'Brevanolis.gau'), join(GAU_DIR, 'TESMORA.gau'),
                                         '--world', 'demo', '--route', join(dir, 'route.txt')]);
  browser = await launchChromium();
  page = browser.context.pages()[0] || await browser.context.newPage();
  panel.attach(server.url, page);
  await page.goto(server.url + '/');
  await waitDrawn(page, 'both gauges drawn');
  await until('the map drawn', async () => (await framesDrawn()) > 0);
});

after(async () => {
  if (browser) await browser.close();
  if (server) await stopServer(server.proc);
  if (dir) rmSync(dir, { recursive: true, force: true });
});

test('the map stands beside the gauges and draws each state while the route flies', async () => {
  const [map, gauge] = await Promise.all(['#map', '#gauge-0'].map(s => page.locator(s).boundingBox()));
  assert.ok(map.x >= gauge.x + gauge.width, 'the map is to the right of the radio stack');
  assert.ok(map.y < gauge.y + gauge.height, 'and beside it, not below');
  const s = await state();
  assert.equal(s.world.mode, 'route');
  assert.deepEqual(s.world.route.map(w => w.name), ['44.90,-39.85', 'KSV', 'ORV']);
  const frames = await framesDrawn();
  const lat = s.world.aircraft.lat;
  await until('the aircraft moving on the map', async () => (await state()).world.aircraft.lat !== lat &&
                                                           (await framesDrawn()) > frames + 5);
  const shot = await mapShot();
  const background = [0x10, 0x14, 0x18];
  assert.ok(near(shot, [shot.width / 2, shot.height / 2], [0xff, 0xe1, 0x4d], 12) > 10,
            'the aircraft, yellow, where the map follows it: the middle');
  let drawn = 0;
  for (let i = 0; i < shot.data.length; i += 4) if (shot.data[i] !== background[0] || shot.data[i + 1] !== background[1]) drawn++;
  assert.ok(drawn > 2000, `the map has navaids, route and labels drawn (${drawn} pixels)`);
  const labels = s.world.navaids.map(n => n.ident);
  for (const ident of ['KSV', 'ORV', 'KE']) assert.ok(labels.includes(ident), `${ident} is among the navaids near`);
});

test('NAV 1 tuned on the radio stack with its knobs and swap button: DME, bearing and the map answer', async () => {
  await click(RADIO, RADIO_ON);
  const before = await state();
  assert.equal(textOf(before, 872).text, '113.90', 'NAV 1 standby starts at 113.90');
  // 113.90 to 114.10: a MHz up, then four 50 kHz steps (114.95, 114.00, 114.05, 114.10).
  await click(RADIO, await areaNamed('NAV 1 standby, MHz up'));
  for (let i = 0; i < 4; i++) await click(RADIO, await areaNamed('NAV 1 standby, kHz up'));
  assert.equal(textOf(await state(), 872).text, '114.10');
  const radioBefore = await panel.shot(RADIO);
  await click(RADIO, await areaNamed('NAV 1, swap standby and active'));
  const tuned = await until('NAV 1 hearing ORV', async () => {
    const s = await state();
    return receiver(s, 'NAV1').station?.ident === 'ORV' && receiver(s, 'DME1').station ? s : null;
  });
  assert.equal(textOf(tuned, NAV1_ACTIVE).text, '114.10');
  // The gauge's own texts answer the world: the DME in whole NM, the true bearing to ORV.
  const dme = receiver(tuned, 'DME1').station.distance_nm;
  assert.ok(Math.abs(Number(textOf(tuned, DME1).text) - dme) <= 1, `DME text ${textOf(tuned, DME1).text} for ${dme} NM`);
  const brg = textOf(tuned, NAV1_BEARING);
  assert.equal(brg.hidden, false, 'the bearing shows with a signal');
  const bearing = receiver(tuned, 'NAV1').station.bearing;
  const shown = Number(brg.text.replace('BRG ', ''));
  assert.ok(Math.abs(((shown - bearing + 540) % 360) - 180) <= 2, `${brg.text} for ${bearing}°`);
  // The distance counts down as the route closes on ORV.
  const first = Number(textOf(tuned, DME1).text);
  const closer = await until('the DME counting down', async () => {
    const s = await state();
    return Number(textOf(s, DME1).text) < first ? s : null;
  });
  // The gauge rounds to whole NM: a smaller text means the world's distance fell below the first one shown.
  assert.ok(receiver(closer, 'DME1').station.distance_nm < first, `${receiver(closer, 'DME1').station.distance_nm} NM against ${first}`);
  await until('the page showing the new DME', async () =>
    changed(radioBefore, await panel.shot(RADIO), [132, 220, 180, 26]) > 0.01);
  // On the map: ORV ringed in NAV 1's colour, where the map puts it.
  await setPaused(true);
  try {
    // Paused, no state comes after the one saying so; two display frames later the map shows it.
    await until('the page hearing the pause', () => page.evaluate(() => window.panelState.paused));
    await page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));
    const s = await state();
    const orv = receiver(s, 'NAV1').station;
    const at = await page.evaluate(([lat, lon]) => window.panelMap.at(lat, lon), [orv.lat, orv.lon]);
    const shot = await mapShot();
    if (SHOTS) writeFileSync(join(SHOTS, 'world-map-canvas.png'), PNG.sync.write(shot));
    const ring = [[9, 0], [-9, 0], [0, 9], [0, -9]].filter(([dx, dy]) => near(shot, [at.x + dx, at.y + dy], NAV1_CYAN, 1) > 0);
    assert.equal(ring.length, 4, `ORV highlighted in NAV 1's cyan at ${at.x.toFixed(0)},${at.y.toFixed(0)}`);
    const row = await page.locator('.receiver[data-receiver="NAV1"]').textContent();
    assert.match(row, /NAV1 114\.10.*ORV VOR/);
    if (SCREENSHOT) await page.screenshot({ path: SCREENSHOT });
    if (SHOTS) await page.screenshot({ path: join(SHOTS, 'world-page.png') });
  } finally {
    await setPaused(false);
  }
});

test('the flight controls and the keys on the map set the targets, and the route lets go', async () => {
  const box = page.locator('#fly-heading');
  await box.fill('270');
  await box.press('Enter');
  await until('the targets leading, heading 270', async () => {
    const w = (await state()).world;
    return w.mode === 'targets' && w.targets.heading === 270;
  });
  // The server leads the page: the page says so once its stream brings the state.
  await until('the page saying the targets lead', async () =>
    /flown by the targets/.test((await page.locator('#flight-mode').textContent()) ?? ''));
  const speed = (await state()).world.targets.speed_kt;
  await page.locator('#map').focus();
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('+');
  await page.keyboard.press('ArrowUp');
  const w = await until('the keys taken', async () => {
    const w = (await state()).world;
    return w.targets.heading === 280 && w.targets.speed_kt === speed + 10 ? w : null;
  });
  assert.ok(w.targets.altitude_ft >= 500, 'an altitude target set by ↑');
  await page.keyboard.press('Shift+ArrowLeft');
  await until('Shift turns a degree', async () => (await state()).world.targets.heading === 279);
  await until('the box shows the target', async () => (await box.inputValue()) === '279');
  const far = page.locator('#fly-altitude_ft');
  await far.fill('99999');
  await far.press('Enter');
  await until('an altitude past the range taken as its end', async () => (await state()).world.targets.altitude_ft === 60000);
});

test('the OBS box sets NAV 1\'s course, which the map and the state carry', async () => {
  const obs = page.locator('#obs-NAV1');
  await obs.fill('45');
  await obs.press('Enter');
  await until('NAV 1 OBS 45', async () => receiver(await state(), 'NAV1').obs === 45);
  assert.equal((await state()).vars.find(v => v.token === 9001).value, 45);
});

test('the wheel and a pinch zoom the map; a drag pans it and stops following', async () => {
  const box = await page.locator('#map').boundingBox();
  const mid = [box.x + box.width / 2, box.y + box.height / 2];
  const start = await mapFacts();
  await page.mouse.move(...mid);
  await page.mouse.wheel(0, -300);
  await until('the wheel zoomed in', async () => (await mapFacts()).pxPerNm > start.pxPerNm * 1.3);
  assert.equal((await mapFacts()).follow, true, 'zooming keeps following');
  await page.mouse.down();
  await page.mouse.move(mid[0] + 80, mid[1] + 40, { steps: 5 });
  await page.mouse.up();
  const dragged = await mapFacts();
  assert.equal(dragged.follow, false, 'a drag stops following');
  assert.equal(await page.locator('#map-follow').isChecked(), false);
  assert.ok(dragged.centre.lon < start.centre.lon, 'dragged right, the map shows what lies west');
  await page.locator('#map-follow').check();
  await until('following again', async () => (await mapFacts()).follow);

  const touch = await browser.context.newCDPSession(page);
  await touch.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 2 });
  const zoomed = (await mapFacts()).pxPerNm;
  const fingers = d => [{ x: mid[0] - d, y: mid[1], id: 1 }, { x: mid[0] + d, y: mid[1], id: 2 }];
  await touch.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: fingers(60) });
  for (let d = 55; d >= 20; d -= 5) await touch.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: fingers(d) });
  await touch.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await until('the pinch zoomed out', async () => (await mapFacts()).pxPerNm < zoomed * 0.6);
  await touch.send('Emulation.setTouchEmulationEnabled', { enabled: false });
});

test('reset puts the aircraft back at the route\'s start, the route leading again', async () => {
  await panel.api('/api/reset', {});
  const s = await until('the route leading again', async () => {
    const s = await state();
    return s.world.mode === 'route' ? s : null;
  });
  assert.ok(Math.abs(s.world.aircraft.lat - 44.9) < 0.05 && Math.abs(s.world.aircraft.lon + 39.85) < 0.05,
            `back near the first waypoint: ${s.world.aircraft.lat}, ${s.world.aircraft.lon}`);
});
