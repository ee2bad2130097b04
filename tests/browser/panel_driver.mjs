// Drives `gaugehost serve` in headless Chromium: shared by the browser test and the bench.
// Every wait waits for its event, bounded only by a timeout long enough for a starved machine.
import { spawn } from 'node:child_process';
import http from 'node:http';
import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import { chromium } from 'playwright-core';
import { PNG } from 'pngjs';

export const WAIT_MS = 120000;
export const TICK_MS = Math.ceil(1000 / 18) + 1;  // a tick's time, and a little more

export const RADIO = 0, XPDR = 1;
// Faceplate points and boxes (x, y, w, h) of the two gauges.
export const RADIO_ON = [370, 340], COM1_WHOLE_UP = [20, 20], COM1_FRACT_UP = [55, 20], COM1_WHOLE_DOWN = [20, 50];
export const RADIO_SCREEN = [92, 34, 305, 239];
export const COM1_STANDBY_BOX = [96, 101, 105, 22];
export const KNOB_BOX = [0, 0, 80, 70];
export const XPDR_ON = [380, 155], VFR = [80, 115];
export const XPDR_SCREEN = [128, 34, 266, 85];
export const XPDR_WINDOW = [241, 89, 122, 22];
export const ADF_WINDOW = [241, 41, 122, 24];

const sleep = ms => new Promise(r => setTimeout(r, ms));

// Polls fn until it returns something truthy and returns that. On timeout the error says what
// never happened, followed by explain()'s account of where things stood.
export async function waitFor(what, fn, { timeoutMs = WAIT_MS, explain = async () => '' } = {}) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const last = await fn();
    if (last) return last;
    if (Date.now() >= end) break;
    await sleep(100);
  }
  const why = await explain().catch(e => `(${e.message})`);
  throw new Error(`${what}: never happened in ${timeoutMs / 1000} s${why ? '; ' + why : ''}`);
}

// Starts `gaugehost serve` on `port` (0: a free one); resolves to its process, URL and output so far.
export function startServer(gaugehost, serveArgs, port = 0) {
  return new Promise((resolve, reject) => {
    const proc = spawn(gaugehost, ['serve', '--port', String(port), ...serveArgs], { stdio: ['ignore', 'pipe', 'pipe'] });
    const server = { proc, url: null, output: '' };
    const timer = setTimeout(() => reject(new Error('the server never said its address:\n' + server.output)), WAIT_MS);
    proc.stdout.on('data', chunk => {
      server.output += chunk;
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(server.output);
      if (m && !server.url) {
        clearTimeout(timer);
        server.url = `http://127.0.0.1:${m[1]}`;
        resolve(server);
      }
    });
    proc.stderr.on('data', chunk => { server.output += chunk; });
    proc.on('error', e => { clearTimeout(timer); reject(e); });
    proc.on('exit', code => { clearTimeout(timer); reject(new Error(`server exited ${code}:\n${server.output}`)); });
  });
}

export async function stopServer(proc) {
  if (proc.exitCode !== null || proc.signalCode !== null) return;
  const exited = new Promise(r => proc.once('exit', r));
  proc.kill('SIGTERM');
  await exited;
}

// Headless Chromium in a fresh profile; close() also removes the profile.
// CHROMIUM names the browser; otherwise the first Chromium-like program on PATH.
export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(delimiter))
    for (const name of ['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable']) {
      const candidate = join(dir, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {}
    }
  throw new Error('no chromium on PATH; set CHROMIUM to the browser to use');
}

export async function launchChromium(executablePath = findChromium()) {
  const profile = mkdtempSync(join(tmpdir(), 'panel-chromium-'));
  try {
    const context = await chromium.launchPersistentContext(profile, {
      executablePath,
      headless: true,
      viewport: { width: 1440, height: 900 },
      acceptDownloads: true,
      deviceScaleFactor: 1,
      // Chromium will not start its sandbox as root; no other user needs it turned off.
      args: [...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
             '--disable-component-update', '--disable-sync', '--no-proxy-server',
             '--autoplay-policy=no-user-gesture-required'],
    });
    context.setDefaultTimeout(WAIT_MS);  // Playwright's own waits (clicks, downloads, answers) as long as ours
    return { context, close: async () => { await context.close(); rmSync(profile, { recursive: true, force: true }); } };
  } catch (e) {
    rmSync(profile, { recursive: true, force: true });
    throw e;
  }
}

// page.evaluate(fn, arg), or false while the page is between two documents (it reloads).
export function evaluateLoaded(page, fn, arg) {
  return page.evaluate(fn, arg).catch(e => {
    if (/Execution context was destroyed|navigat/.test(e.message)) return false;
    throw e;
  });
}

// Whether the page shows a picture on each of `selector`'s elements: a gauge's canvas once it
// drew a frame, the window's background once loaded.
export function picturesShown(selector) {
  const shown = [...document.querySelectorAll(selector)];
  return shown.length > 0 && shown.every(el => (el instanceof HTMLCanvasElement ? el.dataset.frame !== undefined
                                                                                : el.complete && el.naturalWidth > 0));
}

// Waits until a page shows every gauge's first picture.
export function waitDrawn(page, what = 'the page drawn') {
  return waitFor(what, () => evaluateLoaded(page, picturesShown, '.gauge canvas, #window-box img'));
}

export function pixel(png, x, y) {
  const i = (y * png.width + x) * 4;
  return [png.data[i], png.data[i + 1], png.data[i + 2]];
}

// Share of the box's pixels that differ between two screenshots.
export function changed(a, b, [x0, y0, w, h]) {
  let n = 0;
  for (let y = y0; y < y0 + h; y++)
    for (let x = x0; x < x0 + w; x++) {
      const p = pixel(a, x, y), q = pixel(b, x, y);
      if (p[0] !== q[0] || p[1] !== q[1] || p[2] !== q[2]) n++;
    }
  return n / (w * h);
}

// Share of the box's pixels of one colour.
export function share(png, [x0, y0, w, h], [r, g, b]) {
  let n = 0;
  for (let y = y0; y < y0 + h; y++)
    for (let x = x0; x < x0 + w; x++) {
      const p = pixel(png, x, y);
      if (p[0] === r && p[1] === g && p[2] === b) n++;
    }
  return n / (w * h);
}

// One served panel and a page on it. Methods are bound, so they can be taken apart.
export class Panel {
  constructor() {
    this.base = null;
    this.page = null;
  }

  attach(base, page) {
    this.base = base;
    this.page = page;
  }

  api = async (path, body) => {
    const res = await fetch(this.base + path, body === undefined ? {} : {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
    const text = await res.text();
    if (!res.ok) throw new Error(`${path}: ${res.status} ${text.trim()}`);
    return JSON.parse(text);
  };

  state = () => this.api('/api/state');

  // Where things stood, for a wait that timed out.
  explain = async () => {
    const log = (await this.state()).log.slice(-6).map(e => `  [${e.tick}] ${e.text}`).join('\n');
    const shown = await this.page.textContent('#status').catch(() => '');
    return `page status "${shown}"; the log ends:\n${log}`;
  };

  until = (what, fn, timeoutMs = WAIT_MS) => waitFor(what, fn, { timeoutMs, explain: this.explain });

  // The clock stopped or running, as the server says it is.
  setPaused = async paused => {
    const r = await this.api('/api/clock', { paused });
    if (r.paused !== paused) throw new Error(`the clock did not ${paused ? 'pause' : 'run'}`);
  };

  // One tick of a paused clock; returns the tick it made.
  step = async () => (await this.api('/api/step', {})).tick;

  // A screenshot of one gauge as decoded pixels, at its native size.
  shot = async gauge => PNG.sync.read(await this.page.locator(`#gauge-${gauge} canvas`).screenshot());

  point = async (gauge, [x, y]) => {
    const box = await this.page.locator(`#gauge-${gauge}`).boundingBox();
    return [box.x + x + 0.5, box.y + y + 0.5];
  };

  lastSeq = async () => {
    const s = await this.state();
    return s.log.length ? s.log[s.log.length - 1].seq : 0;
  };

  // The frame of the picture a gauge's canvas shows.
  frameOf = gauge => this.page.evaluate(g => Number(document.querySelector(`#gauge-${g} canvas`).dataset.frame ?? -1), gauge);

  // Runs `act`, an input that presses a button of a gauge on `on`, and returns the server's
  // answer to the press. The server takes at most two presses of a gauge in a tick's time and
  // drops the rest, as no person clicks faster; a press a tick's time after the last one taken
  // is never dropped, however the machine stalls.
  press = async (act, on = this.page) => {
    await sleep(TICK_MS);
    const answer = on.waitForResponse(r => r.url().endsWith('/api/mouse') && r.request().method() === 'POST',
                                      { timeout: WAIT_MS }).catch(() => null);
    await act();
    const res = await answer;
    if (!res) throw new Error(`no press reached the server in ${WAIT_MS / 1000} s`);
    const reply = await res.json();
    if (reply.dropped) throw new Error('the server dropped a press a tick after the one before');
    return reply;
  };

  // Clicks a point and waits until the server has taken the press and the page shows a frame
  // drawn after it; returns the tick the press happened in.
  click = async (gauge, xy) => {
    const seq = await this.lastSeq();
    const [x, y] = await this.point(gauge, xy);
    await this.page.mouse.move(x, y);
    await this.press(async () => {
      await this.page.mouse.down();
      await this.page.mouse.up();
    });
    const name = (await this.state()).gauges[gauge].name;
    const taken = await this.until(`the click on ${name} logged`, async () => {
      const s = await this.state();
      const e = s.log.find(e => e.seq > seq && e.kind === 'mouse' && e.text.startsWith(name + ': click'));
      return e ? { s, tick: e.tick } : null;
    });
    // The state names each gauge's picture by the frame that drew it, which moves only when the
    // picture changes: once a frame ran after the press, the page must show that picture or a newer one.
    const ran = taken.s.gauges[gauge].frames;
    const after = await this.until(`a frame of ${name} after ${ran}`, async () => {
      const s = await this.state();
      return s.gauges[gauge].frames > ran ? s : null;
    });
    const picture = after.gauges[gauge].frame;
    await this.until(`the picture of ${name} from frame ${picture} shown`,
                     async () => (await this.frameOf(gauge)) >= picture);
    return taken.tick;
  };
}

// `count` sequential requests on one kept-alive connection, after one that opens it; resolves
// to whether each reused the socket and the milliseconds they took in all.
export async function keptAlive(base, method, path, body, count = 5) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  const request = () => new Promise((resolve, reject) => {
    const req = http.request(base + path, { method, agent, headers: { 'Content-Type': 'application/json' } }, res => {
      res.resume();
      res.on('end', () => (res.statusCode === 200 ? resolve(req.reusedSocket)
                                                  : reject(new Error(`${method} ${path}: ${res.statusCode}`))));
    });
    req.on('error', reject);
    req.end(body);
  });
  try {
    await request();
    const t0 = performance.now(), reused = [];
    for (let i = 0; i < count; i++) reused.push(await request());
    return { reused, ms: performance.now() - t0 };
  } finally {
    agent.destroy();
  }
}
