// Speed figures of the live panel: `gaugehost serve` with both real modules (emulated), driven
// in headless Chromium by the same helpers as the browser test.
//
//   node tests/browser/live_panel_bench.mjs [--gaugehost PATH] [--gau-dir DIR] [--runs N] [--chromium PATH] [--only holds|slow]
//
// Defaults: this checkout's build/release/host/gaugehost and dist/, 5 runs, chromium on PATH;
// the environment variables GAUGEHOST, GAU_DIR, RUNS and CHROMIUM set the same; HOLDS and
// HOLD_EVERY_MS set how many holds the holds figure takes and how far apart they start
// (--only holds takes that figure alone, for a long run: HOLDS=20 HOLD_EVERY_MS=30000 is ten
// minutes with a hold every 30 s; --only slow takes the slow clients' figure alone). Needs
// tests/browser/node_modules (npm ci there).
//
// Prints a Markdown table, one row per figure: where it was taken (live: the page on a running
// panel; page: one page open on a fresh server, doing nothing; idle: a server with no client;
// burst: many clients at once on a fresh server; slow: a page's requests on a fresh server
// while hundreds of clients send their heads a byte at a time; holds: a fresh server before and after a page
// held a knob again and again, then closed), its name and unit, the least, median and greatest of
// the runs, how many runs, and the load average when its first run began. For example
//   | live: states per second | 17.9 | 18.0 | 18.1 | 5 | 0.4 |
// Nothing here judges a figure: the exit code is 1 only when something could not be measured
// (a bad argument, a server or browser that would not start, an event that never came).
import { spawnSync } from 'node:child_process';
import http from 'node:http';
import net from 'node:net';
import { readFileSync, readdirSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join, dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  Panel, startServer, stopServer, launchChromium, findChromium, waitDrawn, share, keptAlive,
  RADIO, XPDR, RADIO_ON, XPDR_ON, COM1_WHOLE_UP, ADF_WINDOW,
} from './panel_driver.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const PICTURES_MS = 4000;  // the window states and pictures are counted over
const CLICKS = 15;
const IDLE_SETTLE_MS = 3000, IDLE_MS = 10000;
const BURST_CLIENTS = 50;
// Clients that send their heads a byte every few seconds, each opened again once the server
// lets it go, held open while one client loads the page.
const SLOW_CLIENTS = 200, SLOW_BYTE_MS = 3000, SLOW_SETTLE_MS = 2000;
// What a page loads, then the requests a script or a polling page makes.
const PAGE_FILES = ['/', '/panel.css', '/favicon.svg', '/panel.js', '/page_status.js', '/stream.js', '/sound.js',
                    '/gauges.js', '/controls.js', '/labels.js', '/log.js'];
const API_REQUESTS = ['/api/window', '/api/layout', '/api/state', '/api/frame/0.png', '/api/frame/1.png',
                      '/api/model', '/api/state', '/api/state', '/api/state', '/api/state'];
const HOLDS = Number(process.env.HOLDS || 20), HOLD_MS = 1500, CLOSED_SETTLE_MS = 5000;
const HOLD_EVERY_MS = Number(process.env.HOLD_EVERY_MS || 3000);

function options(argv) {
  const o = {
    gaugehost: process.env.GAUGEHOST || join(ROOT, 'build/release/host/gaugehost'),
    gauDir: process.env.GAU_DIR || join(ROOT, 'dist'),
    runs: Number(process.env.RUNS || 5),
    chromium: process.env.CHROMIUM || findChromium(),
    only: '',
  };
  const names = { '--gaugehost': 'gaugehost', '--gau-dir': 'gauDir', '--runs': 'runs', '--chromium': 'chromium', '--only': 'only' };
  for (let i = 0; i < argv.length; i += 2) {
    const key = names[argv[i]];
    if (!key || argv[i + 1] === undefined) throw new Error(`unknown or incomplete argument "${argv[i]}"`);
    o[key] = key === 'runs' ? Number(argv[i + 1]) : argv[i + 1];
  }
  if (!Number.isInteger(o.runs) || o.runs < 1) throw new Error('--runs takes a whole number from 1');
  if (o.only !== '' && o.only !== 'holds' && o.only !== 'slow') throw new Error('--only takes holds or slow');
  if (!Number.isInteger(HOLDS) || HOLDS < 1 || !(HOLD_EVERY_MS >= HOLD_MS)) throw new Error(`HOLDS takes a whole number from 1, HOLD_EVERY_MS at least ${HOLD_MS}`);
  return o;
}

const sleep = ms => new Promise(r => setTimeout(r, ms));
const median = xs => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

// "where name" -> { the load average when its first run began, a value per run }
const figures = new Map();
function record(where, name, load, value) {
  const key = `${where.padEnd(5)} ${name}`;
  if (!figures.has(key)) figures.set(key, { load, values: [] });
  figures.get(key).values.push(value);
}

function report() {
  console.log('| figure (live: a page on the running panel; page: one page open, doing nothing; idle: no client; burst: clients at once; slow: a page among slow clients; holds: after a page held a knob, then closed) | min | median | max | runs | load average at the start |');
  console.log('|---|---|---|---|---|---|');
  for (const [key, { load, values }] of figures) {
    const s = [...values].sort((a, b) => a - b);
    const top = s[s.length - 1], f = x => x.toFixed(top >= 1000 ? 0 : top >= 10 ? 1 : 2);
    console.log(`| ${key.replace(/ +/, ': ')} | ${f(s[0])} | ${f(median(s))} | ${f(top)} | ${s.length} | ${load.toFixed(1)} |`);
  }
}

// Both gauges lit and the transponder past its self-test, so a value changes their pictures.
async function powerOn(panel) {
  await panel.click(RADIO, RADIO_ON);
  await panel.click(XPDR, XPDR_ON);
  await panel.until('the transponder open screen', async () =>
    share(await panel.shot(XPDR), ADF_WINDOW, [8, 8, 8]) > 0.5);
}

// States reaching the page and pictures it shows, per second, while it changes a value of each
// gauge every tick: a distance on the radio stack, the ADF signal on the transponder, both set
// from the tick each state names. Pictures made are counted by the frame each state names.
async function measurePictures(panel, names) {
  const { page } = panel, load = loadavg()[0];
  await page.evaluate(() => {
    window.figures = { states: 0, loads: [0, 0], tick: 0, made: [0, 0], last: [null, null], observers: [] };
    for (const i of [0, 1]) {
      // The canvas names each picture it shows by its frame.
      const canvas = document.querySelector(`#gauge-${i} canvas`);
      const observer = new MutationObserver(() => { window.figures.loads[i]++; });
      observer.observe(canvas, { attributes: true, attributeFilter: ['data-frame'] });
      window.figures.observers.push(observer);
    }
    const set = (token, value) => fetch('/api/set', { method: 'POST', headers: { 'Content-Type': 'application/json' },
                                                      body: JSON.stringify({ token, value }) });
    const source = new EventSource('/api/events?client=figures');
    source.addEventListener('state', event => {
      // Each state carries what changed: a gauge's frame only when its picture did.
      const state = JSON.parse(event.data), tick = state.tick;
      window.figures.states++;
      window.figures.tick = tick;
      for (const [i, g] of Object.entries(state.gauges || {})) {
        if (g.frame === undefined) continue;
        if (window.figures.last[i] !== null) window.figures.made[i]++;
        window.figures.last[i] = g.frame;
      }
      set(31, (tick + 1) % 999);
      set(20, (tick + 1) % 2);
    });
    window.figures.source = source;
  });
  const read = () => page.evaluate(() => ({ states: window.figures.states, loads: [...window.figures.loads],
                                            tick: window.figures.tick, made: [...window.figures.made] }));
  try {
    await panel.until('the first states on the bench stream', async () => (await read()).states >= 3);
    const before = await read(), t0 = performance.now();
    await sleep(PICTURES_MS);
    const after = await read(), seconds = (performance.now() - t0) / 1000;
    record('live', 'ticks per second', load, (after.tick - before.tick) / seconds);
    record('live', 'states per second', load, (after.states - before.states) / seconds);
    names.forEach((name, i) => record('live', `pictures shown per second, ${name}`, load,
                                      (after.loads[i] - before.loads[i]) / seconds));
    names.forEach((name, i) => record('live', `pictures made per second, ${name}`, load,
                                      (after.made[i] - before.made[i]) / seconds));
  } finally {
    await page.evaluate(() => {
      window.figures.source.close();
      window.figures.observers.forEach(o => o.disconnect());
    });
  }
}

// From the pointer going down to the animation frame that paints the radio stack's first new
// picture: the first frame after that picture is decoded and laid on the canvas (which then
// names its frame). The median of CLICKS clicks.
async function measureClicks(panel) {
  const { page } = panel, load = loadavg()[0];
  await page.evaluate(() => {
    const box = document.querySelector('#gauge-0'), canvas = box.querySelector('canvas');
    if (window.latency) window.latency.observer.disconnect();
    window.latency = { down: null, samples: [] };
    box.addEventListener('pointerdown', () => { window.latency.down = performance.now(); }, { capture: true });
    window.latency.observer = new MutationObserver(() => {
      const down = window.latency.down;
      if (down === null) return;
      window.latency.down = null;
      requestAnimationFrame(() => window.latency.samples.push(performance.now() - down));
    });
    window.latency.observer.observe(canvas, { attributes: true, attributeFilter: ['data-frame'] });
  });
  const [x, y] = await panel.point(RADIO, COM1_WHOLE_UP);
  for (let i = 0; i < CLICKS; i++) {
    await page.mouse.move(x, y);
    await panel.press(async () => {
      await page.mouse.down();
      await page.mouse.up();
    });
    await panel.until(`the picture after click ${i + 1}`, () => page.evaluate(n => window.latency.samples.length > n, i));
    await sleep((i * 37) % 60);  // not in step with the ticks
  }
  record('live', `click to changed pixels, ms (median of ${CLICKS})`, load,
         median(await page.evaluate(() => window.latency.samples)));
}

async function measureRequests(panel) {
  const load = loadavg()[0];
  for (const [method, path, body] of [['GET', '/api/model'], ['POST', '/api/heartbeat', '{}']]) {
    const { reused, ms } = await keptAlive(panel.base, method, path, body);
    if (!reused.every(Boolean)) throw new Error(`${method} ${path}: the connection was not kept alive`);
    record('live', `five kept-alive ${method} ${path}, ms`, load, ms);
  }
}

// The server and its worker processes, children first found through /proc.
function processTree(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) {
    let tasks = [];
    try { tasks = readdirSync(`/proc/${all[i]}/task`); } catch { continue; }
    for (const t of tasks) {
      try {
        for (const c of readFileSync(`/proc/${all[i]}/task/${t}/children`, 'utf8').split(' ').filter(Boolean))
          all.push(Number(c));
      } catch { /* the task ended */ }
    }
  }
  return all;
}

function cpuTicks(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);  // utime, stime
}

function rssKb(pid) {
  const m = /^VmRSS:\s+(\d+) kB$/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
  if (!m) throw new Error(`no VmRSS for process ${pid}`);
  return Number(m[1]);
}

// The server's CPU over IDLE_MS, itself and its workers (not the browser), percent of one core.
async function serverCpu(server, where, clockTicks, load) {
  const tree = processTree(server.proc.pid);
  if (tree.length < 2) throw new Error('the server has no worker processes to measure');
  const sum = f => tree.reduce((n, pid) => n + f(pid), 0);
  const c0 = sum(cpuTicks), t0 = performance.now();
  await sleep(IDLE_MS);
  const c1 = sum(cpuTicks), seconds = (performance.now() - t0) / 1000;
  record(where, `server CPU, % of one core (${IDLE_MS / 1000} s, ${tree.length - 1} workers)`,
         load, (100 * (c1 - c0)) / clockTicks / seconds);
  return { tree, sum };
}

// A server no page has reached: its CPU and, at the end, its resident size alone and with its
// workers.
async function measureIdle(o, clockTicks) {
  const load = loadavg()[0];
  const server = await startServer(o.gaugehost, [join(o.gauDir, 'Brevanolis.gau'), join(o.gauDir, 'TESMORA.gau')]);
  try {
    await sleep(IDLE_SETTLE_MS);
    const { sum } = await serverCpu(server, 'idle', clockTicks, load);
    record('idle', 'server RSS, KB', load, rssKb(server.proc.pid));
    record('idle', 'server RSS with its workers, KB', load, sum(rssKb));
  } finally {
    await stopServer(server.proc);
  }
}

// A fresh server with one page open on it that does nothing: what the panel costs while
// someone merely watches it.
async function measureOnePage(o, clockTicks, browser) {
  const load = loadavg()[0];
  const server = await startServer(o.gaugehost, [join(o.gauDir, 'Brevanolis.gau'), join(o.gauDir, 'TESMORA.gau')]);
  const page = await browser.context.newPage();
  try {
    await page.goto(server.url + '/');
    await waitDrawn(page, 'both gauges drawn');
    await sleep(IDLE_SETTLE_MS);
    await serverCpu(server, 'page', clockTicks, load);
  } finally {
    await page.close();
    await stopServer(server.proc);
  }
}

// One client: its own connection, the page's files, then the API requests, one after another;
// resolves to the milliseconds from its start to its last answer.
function oneClient(base) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  const get = path => new Promise((resolve, reject) => {
    http.get(base + path, { agent }, res => {
      res.resume();
      res.on('end', () => (res.statusCode === 200 ? resolve() : reject(new Error(`GET ${path}: ${res.statusCode}`))));
    }).on('error', reject);
  });
  const t0 = performance.now();
  return (async () => {
    try {
      for (const path of [...PAGE_FILES, ...API_REQUESTS]) await get(path);
      return performance.now() - t0;
    } finally {
      agent.destroy();
    }
  })();
}

// BURST_CLIENTS clients start at once, each loading the page and making the API requests.
async function measureBurst(o) {
  const load = loadavg()[0];
  const server = await startServer(o.gaugehost, [join(o.gauDir, 'Brevanolis.gau'), join(o.gauDir, 'TESMORA.gau')]);
  try {
    await sleep(IDLE_SETTLE_MS);
    const times = await Promise.all(Array.from({ length: BURST_CLIENTS }, () => oneClient(server.url)));
    const what = `${BURST_CLIENTS} clients at once, each the page (${PAGE_FILES.length} files) and ${API_REQUESTS.length} requests`;
    record('burst', `${what}: slowest, ms`, load, Math.max(...times));
    record('burst', `${what}: median, ms`, load, median(times));
  } finally {
    await stopServer(server.proc);
  }
}

// SLOW_CLIENTS connections to `port` that each send a head a byte every SLOW_BYTE_MS (never
// its end); one the server lets go is opened again. stop() closes them all.
function slowClients(port) {
  const sockets = new Set();
  let stopped = false, opened = 0;
  const open = () => {
    if (stopped) return;
    const head = `GET / HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nX-Slow: `;
    const socket = net.connect(port, '127.0.0.1');
    let timer = null;
    socket.on('connect', () => {
      ++opened;
      socket.write(head);
      timer = setInterval(() => socket.write('a'), SLOW_BYTE_MS * (0.5 + Math.random()));
    });
    socket.on('data', () => {});
    socket.on('error', () => {});
    socket.on('close', () => {
      clearInterval(timer);
      sockets.delete(socket);
      open();
    });
    sockets.add(socket);
  };
  for (let i = 0; i < SLOW_CLIENTS; i++) open();
  return {
    opened: () => opened,
    stop: () => { stopped = true; for (const s of sockets) s.destroy(); },
  };
}

// Each of the page's files and requests on one kept-alive connection, one after another; the
// milliseconds of the slowest.
async function slowestRequest(base) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  const get = path => new Promise((resolve, reject) => {
    const t0 = performance.now();
    http.get(base + path, { agent }, res => {
      res.resume();
      res.on('end', () => (res.statusCode === 200 ? resolve(performance.now() - t0)
                                                  : reject(new Error(`GET ${path}: ${res.statusCode}`))));
    }).on('error', reject);
  });
  try {
    let slowest = 0;
    for (const path of [...PAGE_FILES, ...API_REQUESTS]) slowest = Math.max(slowest, await get(path));
    return slowest;
  } finally {
    agent.destroy();
  }
}

async function measureSlow(o) {
  const load = loadavg()[0];
  const server = await startServer(o.gaugehost, [join(o.gauDir, 'Brevanolis.gau'), join(o.gauDir, 'TESMORA.gau')]);
  const slow = slowClients(Number(new URL(server.url).port));
  try {
    const t0 = performance.now();
    while (slow.opened() < SLOW_CLIENTS) {
      if (performance.now() - t0 > 30000) throw new Error(`only ${slow.opened()} of ${SLOW_CLIENTS} slow clients connected`);
      await sleep(50);
    }
    await sleep(SLOW_SETTLE_MS);
    const what = `${SLOW_CLIENTS} slow clients open, the page (${PAGE_FILES.length} files) and ${API_REQUESTS.length} requests`;
    record('slow', `${what}: slowest request, ms`, load, await slowestRequest(server.url));
  } finally {
    slow.stop();
    await stopServer(server.proc);
  }
}

async function slowAlone(o) {
  for (let run = 0; run < o.runs; run++) {
    await measureSlow(o);
    process.stderr.write(`slow ${run + 1}/${o.runs}\n`);
  }
  report();
}

// The holds figure alone, in a browser of its own.
async function holdsAlone(o) {
  const browser = await launchChromium(o.chromium);
  try {
    for (let run = 0; run < o.runs; run++) {
      await measureHolds(o, browser);
      process.stderr.write(`holds ${run + 1}/${o.runs}\n`);
    }
  } finally {
    await browser.close();
  }
  report();
}

// Resident size of the server and its workers before and after HOLDS holds of a knob from a
// page, the page then closed: what use leaves behind.
async function measureHolds(o, browser) {
  const load = loadavg()[0];
  const server = await startServer(o.gaugehost, [join(o.gauDir, 'Brevanolis.gau'), join(o.gauDir, 'TESMORA.gau')]);
  try {
    await sleep(IDLE_SETTLE_MS);
    const sum = () => processTree(server.proc.pid).reduce((n, pid) => n + rssKb(pid), 0);
    const start = sum();
    const page = await browser.context.newPage();
    const panel = new Panel();
    panel.attach(server.url, page);
    await page.goto(server.url + '/');
    await waitDrawn(page, 'both gauges drawn');
    const [x, y] = await panel.point(RADIO, COM1_WHOLE_UP);
    for (let i = 0; i < HOLDS; i++) {
      const began = Date.now();
      await page.mouse.move(x, y);
      await panel.press(() => page.mouse.down());
      await sleep(HOLD_MS);
      await page.mouse.up();
      await panel.until(`hold ${i + 1} released`, async () => !(await panel.state()).gauges[RADIO].held);
      await sleep(Math.max(0, began + HOLD_EVERY_MS - Date.now()));
    }
    await page.close();
    await sleep(CLOSED_SETTLE_MS);
    const after = sum();
    record('holds', 'server RSS with its workers at the start, KB', load, start);
    const span = `${HOLDS} holds of ${HOLD_MS / 1000} s, one every ${HOLD_EVERY_MS / 1000} s`;
    record('holds', `server RSS with its workers after ${span}, the page closed, KB`, load, after);
    record('holds', `growth after ${span}, KB`, load, after - start);
  } finally {
    await stopServer(server.proc);
  }
}

async function main() {
  const o = options(process.argv.slice(2));
  if (o.only === 'holds') return holdsAlone(o);
  if (o.only === 'slow') return slowAlone(o);
  const clockTicks = Number(spawnSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout) || 100;
  const server = await startServer(o.gaugehost, [join(o.gauDir, 'Brevanolis.gau'), join(o.gauDir, 'TESMORA.gau')]);
  let browser;
  try {
    browser = await launchChromium(o.chromium);
    const page = browser.context.pages()[0] || await browser.context.newPage();
    const panel = new Panel();
    panel.attach(server.url, page);
    await page.goto(server.url + '/');
    await waitDrawn(page, 'both gauges drawn');
    await powerOn(panel);
    const names = (await panel.state()).gauges.map(g => g.label || g.name);
    for (const [name, measure] of [['pictures', () => measurePictures(panel, names)],
                                   ['clicks', () => measureClicks(panel)],
                                   ['requests', () => measureRequests(panel)]])
      for (let run = 0; run < o.runs; run++) {
        await measure();
        process.stderr.write(`${name} ${run + 1}/${o.runs}\n`);
      }
    for (const [name, measure] of [['one page', () => measureOnePage(o, clockTicks, browser)],
                                   ['holds', () => measureHolds(o, browser)]])
      for (let run = 0; run < o.runs; run++) {
        await measure();
        process.stderr.write(`${name} ${run + 1}/${o.runs}\n`);
      }
  } finally {
    if (browser) await browser.close();
    await stopServer(server.proc);
  }
  for (const [name, measure] of [['idle', () => measureIdle(o, clockTicks)], ['burst', () => measureBurst(o)],
                                 ['slow', () => measureSlow(o)]])
    for (let run = 0; run < o.runs; run++) {
      await measure();
      process.stderr.write(`${name} ${run + 1}/${o.runs}\n`);
    }
  report();
}

main().catch(e => {
  console.error(`live_panel_bench: cannot measure: ${e.message}`);
  process.exit(1);
});
