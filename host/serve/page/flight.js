// Flying the world's aircraft from the page under `serve --world`: the map beside the gauges,
// the autopilot's targets (heading, speed, altitude, climb), each NAV receiver's OBS course,
// and what each receiver hears. Keys on the map: ←/→ heading 5°, ↑/↓ altitude 500 ft, +/−
// speed 10 kt (with Shift: 1°, 100 ft, 1 kt).
import { status, failed } from './page_status.js';
import { send } from './stream.js';
import { buildMap, updateMap, zoom, follow, frequencyText, colourOf, mapFacts, mapPoint } from './map.js';

/**
 * @typedef {import('./protocol.js').World} World
 * @typedef {import('./protocol.js').FlightTargets} FlightTargets
 * @typedef {import('./protocol.js').Receiver} Receiver
 * @typedef {keyof FlightTargets} TargetName
 */

// Each target's box: its label, unit, range (the server's too) and the steps of its keys.
/** @type {{ name: TargetName, label: string, unit: string, min: number, max: number }[]} */
const TARGETS = [
  { name: 'heading', label: 'Heading', unit: '°', min: 0, max: 360 },
  { name: 'speed_kt', label: 'Speed', unit: 'kt', min: 0, max: 600 },
  { name: 'altitude_ft', label: 'Altitude', unit: 'ft', min: -1000, max: 60000 },
  { name: 'climb_fpm', label: 'Climb', unit: 'ft/min', min: 0, max: 6000 },
];
const SETTLE_MS = 400;

/** @type {World | null} */
let newest = null;
/** @type {Map<string, HTMLInputElement>} target or "obs N" -> its box */
const boxes = new Map();
/** @type {Map<string, number>} box -> time until which states leave it alone */
const settling = new Map();
// Targets posted and not yet answered: a key pressed again steps on from them, not from the
// state, which has not caught up.
/** @type {Partial<FlightTargets>} */
let ahead = {};
let posts = 0;

/** @param {string} key */
function leaveAlone(key) {
  const until = settling.get(key);
  return document.activeElement === boxes.get(key) || (until !== undefined && performance.now() < until);
}

/** The targets as they stand, one changed by `by` within its range. @param {TargetName} name @param {number} by */
function nudged(name, by) {
  const t = TARGETS.find(x => x.name === name);
  if (!t || !newest) return null;
  let v = (ahead[name] ?? newest.targets[name]) + by;
  if (name === 'heading') v = ((v % 360) + 360) % 360;
  return Math.min(t.max, Math.max(t.min, v));
}

/** Posts targets; the boxes show what the server took. @param {Partial<FlightTargets>} targets */
export function fly(targets) {
  for (const k of Object.keys(targets)) settling.set(k, Infinity);
  Object.assign(ahead, targets);
  const mine = ++posts;
  return send('/api/world/fly', targets)
    .then(answer => {
      if (mine === posts) ahead = {};
      if (!answer.applied) return;
      if (newest) newest.targets = answer.targets;
      for (const [k, v] of Object.entries(answer.targets)) {
        const box = boxes.get(k);
        if (box && document.activeElement !== box) box.value = String(Math.round(v));
      }
      status('');
    })
    .catch((/** @type {unknown} */ e) => { if (mine === posts) ahead = {}; failed(e); })
    .finally(() => { for (const k of Object.keys(targets)) settling.set(k, performance.now() + SETTLE_MS); });
}

/** @param {typeof TARGETS[number]} t */
function targetBox(t) {
  const row = document.createElement('label');
  row.className = 'control';
  const box = document.createElement('input');
  box.type = 'number';
  box.id = `fly-${t.name}`;
  box.min = String(t.min); box.max = String(t.max); box.step = 'any';
  box.setAttribute('aria-label', `${t.label} target, ${t.unit}`);
  const commit = () => {
    const typed = box.value.trim() === '' ? NaN : Number(box.value);
    if (!Number.isFinite(typed)) { status(`${t.label}: "${box.value}" is not a number`); return; }
    fly({ [t.name]: Math.min(t.max, Math.max(t.min, typed)) });
  };
  box.addEventListener('keydown', e => { if (e.key === 'Enter') commit(); });
  box.addEventListener('change', commit);
  boxes.set(t.name, box);
  const range = document.createElement('span');
  range.className = 'range';
  range.textContent = `${t.min} – ${t.max}`;
  row.append(`${t.label} (${t.unit})`, box, range);
  return row;
}

/** The keys on the map. @param {KeyboardEvent} e */
function onMapKey(e) {
  const fine = e.shiftKey;
  /** @type {Record<string, [TargetName, number]>} */
  const keys = {
    ArrowLeft: ['heading', fine ? -1 : -5], ArrowRight: ['heading', fine ? 1 : 5],
    ArrowUp: ['altitude_ft', fine ? 100 : 500], ArrowDown: ['altitude_ft', fine ? -100 : -500],
    '+': ['speed_kt', fine ? 1 : 10], '=': ['speed_kt', fine ? 1 : 10],
    '-': ['speed_kt', fine ? -1 : -10], '_': ['speed_kt', fine ? -1 : -10],
  };
  const hit = keys[e.key];
  if (!hit) return;
  e.preventDefault();
  const v = nudged(hit[0], hit[1]);
  if (v !== null) fly({ [hit[0]]: v });
}

/** The map's own buttons: zoom and follow. */
function mapTools() {
  const tools = document.createElement('div');
  tools.className = 'map-tools';
  const button = (/** @type {string} */ text, /** @type {string} */ title, /** @type {() => void} */ act) => {
    const b = document.createElement('button');
    b.type = 'button'; b.textContent = text; b.title = title;
    b.addEventListener('click', act);
    return b;
  };
  const followBox = document.createElement('input');
  followBox.type = 'checkbox'; followBox.id = 'map-follow'; followBox.checked = true;
  followBox.addEventListener('change', () => follow(followBox.checked));
  const label = document.createElement('label');
  label.append(followBox, ' follow the aircraft');
  tools.append(button('−', 'zoom out', () => zoom(1 / 1.5)), button('+', 'zoom in', () => zoom(1.5)), label);
  return { tools, followed: (/** @type {boolean} */ on) => { followBox.checked = on; } };
}

/** An OBS course box for a NAV receiver: a model value the world reads. @param {Receiver} rx */
function obsBox(rx) {
  const box = document.createElement('input');
  box.type = 'number'; box.min = '0'; box.max = '360'; box.step = 'any';
  box.id = `obs-${rx.name}`;
  box.className = 'obs';
  box.setAttribute('aria-label', `${rx.name} OBS course, degrees`);
  const token = rx.obs_token;
  const commit = () => {
    const typed = Number(box.value);
    if (box.value.trim() === '' || !Number.isFinite(typed) || token === null) { status(`${rx.name} OBS: "${box.value}" is not a course`); return; }
    const key = 'obs ' + rx.name;
    settling.set(key, Infinity);
    send('/api/set', { token, value: ((typed % 360) + 360) % 360 }).then(() => status('')).catch(failed)
      .finally(() => settling.set(key, performance.now() + SETTLE_MS));
  };
  box.addEventListener('keydown', e => { if (e.key === 'Enter') commit(); });
  box.addEventListener('change', commit);
  boxes.set('obs ' + rx.name, box);
  return box;
}

/** One line a receiver: its frequency, OBS box, and the station it hears. @param {World} w */
function buildReceivers(w) {
  const list = document.createElement('div');
  list.id = 'receivers';
  w.receivers.forEach(rx => {
    const row = document.createElement('div');
    row.className = 'receiver readout';
    row.dataset.receiver = rx.name;
    row.style.borderLeft = `4px solid ${colourOf(rx.name)}`;
    const name = document.createElement('span');
    name.className = 'rx-name';
    const heard = document.createElement('span');
    heard.className = 'rx-heard';
    row.append(name);
    if (rx.obs !== null) {
      const obs = document.createElement('label');
      obs.append(' OBS ', obsBox(rx), '° ');
      row.append(obs);
    }
    row.append(heard);
    list.append(row);
  });
  return list;
}

/** The world's section, beside the gauges. @param {World} w */
function buildWorld(w) {
  const section = document.createElement('section');
  section.id = 'world';
  section.setAttribute('aria-label', 'world');
  const { tools, followed } = mapTools();
  const map = buildMap(followed);
  map.addEventListener('keydown', onMapKey);
  const flying = document.createElement('div');
  flying.id = 'flight';
  const mode = document.createElement('p');
  mode.id = 'flight-mode';
  flying.append(mode, ...TARGETS.map(targetBox));
  const where = document.createElement('p');
  where.id = 'aircraft';
  where.className = 'readout';
  const hint = document.createElement('p');
  hint.className = 'hint';
  hint.textContent = 'On the map: ←/→ heading 5°, ↑/↓ altitude 500 ft, +/− speed 10 kt (Shift: 1°, 100 ft, 1 kt); drag to pan, wheel or pinch to zoom.';
  section.append(map, tools, where, flying, buildReceivers(w), hint);
  const panel = /** @type {HTMLElement} */ (document.getElementById('panel'));
  panel.after(section);
}

/** @param {Receiver} rx */
function receiverText(rx) {
  const tuned = `${rx.name} ${frequencyText({ kind: rx.name === 'ADF' ? 'NDB' : 'VOR', khz: rx.khz })}`;
  const s = rx.station;
  if (!s) return { tuned, heard: 'no station in reach' };
  return { tuned, heard: `${s.ident} ${s.kind} ${s.distance_nm.toFixed(1)} NM, bearing ${Math.round(s.bearing)}°` };
}

/** The boxes and readouts from a new snapshot. @param {World} w */
function showWorld(w) {
  for (const t of TARGETS) {
    const box = boxes.get(t.name);
    if (box && !leaveAlone(t.name)) box.value = String(Math.round(w.targets[t.name]));
  }
  const a = w.aircraft;
  /** @type {HTMLElement} */ (document.getElementById('aircraft')).textContent =
    `${a.lat.toFixed(4)}, ${a.lon.toFixed(4)} · ${Math.round(a.altitude_ft)} ft · heading ${Math.round(a.heading)}° · ` +
    `${Math.round(a.speed_kt)} kt · ${Math.round(a.climb_fpm)} ft/min`;
  const leg = w.route.length ? `, waypoint ${Math.min(w.leg + 1, w.route.length)} of ${w.route.length} ahead` : '';
  /** @type {HTMLElement} */ (document.getElementById('flight-mode')).textContent = `${w.name}: flown by ${w.mode === 'targets' ? 'the targets below' : 'its ' + w.mode}${leg}`;
  for (const rx of w.receivers) {
    const row = document.querySelector(`.receiver[data-receiver="${rx.name}"]`);
    if (!row) continue;
    const text = receiverText(rx);
    /** @type {HTMLElement} */ (row.querySelector('.rx-name')).textContent = text.tuned;
    /** @type {HTMLElement} */ (row.querySelector('.rx-heard')).textContent = text.heard;
    const obs = boxes.get('obs ' + rx.name);
    if (obs && rx.obs !== null && !leaveAlone('obs ' + rx.name)) obs.value = String(Math.round(rx.obs));
  }
}

/** A state's world, if the server flies one: the section built on the first. @param {World | undefined} w */
export function updateWorld(w) {
  if (!w) return;
  if (!newest) buildWorld(w);
  newest = w;
  showWorld(w);
  updateMap(w);
}

// What the browser test and the bench read of the map; no module reads it.
Object.assign(window, { panelMap: { facts: mapFacts, at: mapPoint } });
