// What `gaugehost serve` really sends, checked against the shapes the page declares in
// host/serve/page/protocol.js: the state, the event stream's events and each post's answer,
// taken from a running server and type-checked as object literals (a member missing, one of
// another type, or one the page does not know of is an error), so server and page cannot
// drift apart unseen.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer, stopServer, WAIT_MS, RADIO, RADIO_ON } from './panel_driver.mjs';
import { PROTOCOL, typeErrors } from './page_compiler.mjs';

const GAUGEHOST = process.env.GAUGEHOST;
const GAU_DIR = process.env.GAU_DIR;
const CLIENT = 'protocol-shapes';

async function get(base, path) {
  const res = await fetch(base + path);
  assert.ok(res.ok, `GET ${path}: ${res.status}`);
  return res.json();
}

let seq = 0;
async function post(base, path, body, { bare = false } = {}) {
  const sent = bare ? body : { ...body, client: CLIENT, seq: ++seq };
  const res = await fetch(base + path, { method: 'POST', headers: { 'Content-Type': 'application/json' },
                                         body: JSON.stringify(sent) });
  const text = await res.text();
  assert.ok(res.ok, `POST ${path}: ${res.status} ${text}`);
  return JSON.parse(text);
}

// The event stream's events by name, read until every name in `want` came at least once;
// close() ends the reading early.
function streamEvents(base, want) {
  let close = () => {};
  const done = new Promise((resolve, reject) => {
    const events = new Map();
    let buffer = '';
    // Asked for as a browser's EventSource asks: otherwise the server holds the answer until it
    // grows large, and small events come late.
    const req = http.get(`${base}/api/events?client=${CLIENT}`, { headers: { Accept: 'text/event-stream' } }, res => {
      res.setEncoding('utf8');
      res.on('data', chunk => {
        buffer += chunk;
        let end;
        while ((end = buffer.indexOf('\n\n')) >= 0) {
          const block = buffer.slice(0, end);
          buffer = buffer.slice(end + 2);
          const name = /^event: (.*)$/m.exec(block)?.[1];
          const data = /^data: (.*)$/m.exec(block)?.[1];
          if (name && data !== undefined) events.set(name, [...(events.get(name) ?? []), JSON.parse(data)]);
        }
        if (want.every(n => events.has(n))) {
          clearTimeout(timer);
          resolve(events);
        }
      });
    });
    const timer = setTimeout(() => { req.destroy(); reject(new Error(`the stream sent only ${[...events.keys()]}`)); }, WAIT_MS);
    req.on('error', e => { if (!req.destroyed) reject(e); });
    close = () => { clearTimeout(timer); req.destroy(); };
  });
  done.catch(() => {});  // seen where it is awaited
  return { done, close };
}

// Every value the server sent, each with the protocol type it must have.
async function served(base) {
  /** @type {[string, string, unknown][]} name, type, value */
  const values = [];
  const take = (name, type, value) => { values.push([name, type, value]); return value; };
  take('state', 'State', await get(base, '/api/state'));
  take('window', 'WindowAnswer', await get(base, '/api/window'));
  const stream = streamEvents(base, ['layout', 'state', 'picture', 'log', 'ping']);
  try {
    await posts(base, take);
    const events = await stream.done;
    take('layout event', 'Layout', events.get('layout')[0]);
    take('first state event', 'Live', events.get('state')[0]);  // the first after a layout: every member
    take('picture event', 'PictureEvent', events.get('picture')[0]);
    take('log event', 'LogEntry[]', events.get('log')[0]);
    const ping = take('ping event', 'PingEvent', events.get('ping')[0]);
    const ack = take('/api/events/ack', "Posts['/api/events/ack']['answer']", await post(base, '/api/events/ack', { ping: ping.ping }));
    assert.equal(ack.acked, true, 'the open stream took the answer to its ping');
  } finally {
    stream.close();
  }
  take('/api/release', 'Released', await post(base, '/api/release', {}));
  return values;
}

// Each post the page makes, and its answer.
async function posts(base, take) {
  const answer = (path, value) => take(path, `Posts['${path}']['answer']`, value);
  answer('/api/clock', await post(base, '/api/clock', { paused: true }));
  answer('/api/step', await post(base, '/api/step', {}));
  answer('/api/clock', await post(base, '/api/clock', { paused: false }));
  answer('/api/set', await post(base, '/api/set', { token: 81, value: 90 }));
  answer('/api/supply', await post(base, '/api/supply', { on: true }));
  const [x, y] = RADIO_ON;
  answer('/api/mouse', await post(base, '/api/mouse', { gauge: RADIO, x, y, action: 'down' }));
  answer('/api/heartbeat', await post(base, '/api/heartbeat', {}));
  answer('/api/mouse', await post(base, '/api/mouse', { gauge: RADIO, x, y, action: 'up' }));
  answer('/api/mouse', await post(base, '/api/mouse', { gauge: RADIO, x, y, action: 'click' }));
  const stale = answer('/api/mouse', await post(base, '/api/mouse', { gauge: RADIO, x, y, action: 'down', client: CLIENT, seq: 1 }, { bare: true }));
  assert.equal(stale.applied, false, 'a post older than one applied is answered, not applied');
  answer('/api/reset', await post(base, '/api/reset', {}));
  const saved = await get(base, '/api/model.json');
  answer('/api/model.json', await post(base, '/api/model.json', saved, { bare: true }));
}

// Type errors of each value as its type, by the value's name.
function errorsByValue(dir, values) {
  // TypeScript, not JavaScript: only there does an object literal get no member it is not declared with.
  const file = join(dir, 'served.ts');
  const lines = [`type Posts = import(${JSON.stringify(PROTOCOL)}).Posts;`];
  const starts = values.map(([name, type, value], i) => {
    const declared = type.startsWith('Posts') ? type : `import(${JSON.stringify(PROTOCOL)}).${type}`;
    lines.push(`// ${name}`, ...`export const v${i}: ${declared} = ${JSON.stringify(value, null, 1)};`.split('\n'));
    return lines.length;  // its last line
  });
  writeFileSync(file, lines.join('\n') + '\n');
  const found = values.map(() => []);
  for (const e of typeErrors([file])) {
    const i = starts.findIndex(last => e.line <= last);
    assert.ok(i >= 0 && e.file === file, `${e.file}:${e.line}: ${e.text}`);
    found[i].push(e.text);
  }
  return found;
}

// The check itself, on what the server sent made wrong in one place each.
const FAULTS = [
  { what: 'a member the page does not know', type: 'State', change: s => { s.extra = 1; } },
  { what: 'a member missing', type: 'State', change: s => { delete s.tick; } },
  { what: 'a gauge\'s frame as text', type: 'State', change: s => { s.gauges[0].frame = String(s.gauges[0].frame); } },
  { what: 'an area without its place', type: 'State', change: s => { delete s.gauges[0].areas[0].place; } },
  { what: 'a log entry of an unknown kind', type: 'State', change: s => { s.log.push({ seq: 1, tick: 0, kind: 'other', text: '' }); } },
];

test('the server sends the shapes the page declares', { timeout: 4 * WAIT_MS }, async () => {
  assert.ok(GAUGEHOST && GAU_DIR, 'GAUGEHOST and GAU_DIR are set by CTest');
  const server = await startServer(GAUGEHOST, [join(GAU_DIR, 'Brevanolis.gau'), join(GAU_DIR, 'TESMORA.gau')]);
  const dir = mkdtempSync(join(tmpdir(), 'protocol-shapes-'));
  try {
    const values = await served(server.url);
    const errors = errorsByValue(dir, values);
    values.forEach(([name, type], i) => assert.deepEqual(errors[i], [], `${name} as ${type}`));

    const state = values[0][2];
    const faulty = FAULTS.map(f => {
      const copy = structuredClone(state);
      f.change(copy);
      return [f.what, f.type, copy];
    });
    errorsByValue(dir, faulty).forEach((found, i) => assert.ok(found.length > 0, `${FAULTS[i].what}: no type error`));
  } finally {
    rmSync(dir, { recursive: true, force: true });
    await stopServer(server.proc);
  }
});

// serve --world: the world in the state and alone, and the flight post's answers.
const WORLD_FAULTS = [
  { what: 'a receiver without its station member', change: w => { delete w.receivers[0].station; } },
  { what: 'an aircraft member the page does not know', change: w => { w.aircraft.bank = 0; } },
  { what: 'a path point of three numbers', change: w => { w.path.push([1, 2, 3]); } },
  { what: 'a mode of another name', change: w => { w.mode = 'autopilot'; } },
];

test('serve --world sends the world the page declares', { timeout: 4 * WAIT_MS }, async () => {
  assert.ok(GAUGEHOST && GAU_DIR, 'GAUGEHOST and GAU_DIR are set by CTest');
  const route = join(import.meta.dirname, '..', '..', 'docs', 'world-route.txt');
  const server = await startServer(GAUGEHOST, [join(GAU_DIR, 'Brevanolis.gau'), join(GAU_DIR, 'TESMORA.gau'),
                                               '--world', 'demo', '--route', route]);
  const dir = mkdtempSync(join(tmpdir(), 'protocol-shapes-'));
  const stream = streamEvents(server.url, ['layout', 'state']);
  try {
    const values = [];
    const take = (name, type, value) => { values.push([name, type, value]); return value; };
    const state = take('state', 'State', await get(server.url, '/api/state'));
    assert.ok(state.world, 'the state carries the world');
    const world = take('world', 'World', await get(server.url, '/api/world'));
    assert.ok(world.receivers.some(r => r.station !== null), 'a station heard, so its shape is checked');
    const fly = `Posts['/api/world/fly']['answer']`;
    take('/api/world/fly', fly, await post(server.url, '/api/world/fly', { heading: 90, speed_kt: 150 }));
    const stale = take('/api/world/fly', fly, await post(server.url, '/api/world/fly', { heading: 10, client: CLIENT, seq: 1 }, { bare: true }));
    assert.equal(stale.applied, false);
    take('/api/set', `Posts['/api/set']['answer']`, await post(server.url, '/api/set', { token: world.receivers[0].obs_token, value: 45 }));
    const events = await stream.done;
    take('first state event', 'Live', events.get('state')[0]);
    const errors = errorsByValue(dir, values);
    values.forEach(([name, type], i) => assert.deepEqual(errors[i], [], `${name} as ${type}`));

    const faulty = WORLD_FAULTS.map(f => {
      const copy = structuredClone(world);
      f.change(copy);
      return [f.what, 'World', copy];
    });
    errorsByValue(dir, faulty).forEach((found, i) => assert.ok(found.length > 0, `${WORLD_FAULTS[i].what}: no type error`));
  } finally {
    stream.close();
    rmSync(dir, { recursive: true, force: true });
    await stopServer(server.proc);
  }
});
