// The map beside the gauges under `serve --world`: the aircraft and where it has been, the
// route, the navaids near it with ident and frequency, each receiver's station with its range
// ring and, for a NAV, its OBS course. North up, drawn on a canvas once per state (18 a second
// while the clock runs). It follows the aircraft until dragged; the wheel and a pinch zoom.

/**
 * @typedef {import('./protocol.js').World} World
 * @typedef {import('./protocol.js').WorldNavaid} WorldNavaid
 * @typedef {import('./protocol.js').Receiver} Receiver
 * @typedef {{ x: number, y: number }} Point
 */

const NM_PER_DEG = 60;
const MIN_PX_PER_NM = 0.25, MAX_PX_PER_NM = 200;
// Each receiver's colour on the map and beside its readout.
/** @type {Record<string, string>} */
const COLOURS = { NAV1: '#5fd4ff', NAV2: '#ffb347', DME1: '#b8ecff', DME2: '#ffd9a8', ADF: '#9dff7a' };
/** @param {string} receiver */
export function colourOf(receiver) { return COLOURS[receiver] ?? '#dde3ea'; }
// The ring that marks a receiver's station, CSS pixels: two receivers on one station show both.
/** @type {Record<string, number>} */
const MARK_RADIUS = { NAV1: 9, NAV2: 13, DME1: 9, DME2: 13, ADF: 9 };

const view = {
  /** @type {HTMLCanvasElement | null} */ canvas: null,
  /** @type {World | null} */ world: null,
  centre: { lat: 0, lon: 0 },
  pxPerNm: 4,
  follow: true,
  frames: 0,   // drawn, for the bench and the test
  due: false,
};

/** Pixels from the centre for a point, on a flat map true at the centre's latitude. @param {number} lat @param {number} lon @returns {Point} */
function toScreen(lat, lon) {
  const c = /** @type {HTMLCanvasElement} */ (view.canvas);
  const k = Math.cos(view.centre.lat * Math.PI / 180);
  let dLon = lon - view.centre.lon;
  if (dLon > 180) dLon -= 360;
  if (dLon < -180) dLon += 360;
  return { x: c.width / 2 + dLon * k * NM_PER_DEG * view.pxPerNm * devicePixelRatio,
           y: c.height / 2 - (lat - view.centre.lat) * NM_PER_DEG * view.pxPerNm * devicePixelRatio };
}

/** The canvas pixels of `nm` nautical miles. @param {number} nm */
function px(nm) { return nm * view.pxPerNm * devicePixelRatio; }

/** A frequency as the radios show it. @param {WorldNavaid | { kind: string, khz: number }} n */
export function frequencyText(n) {
  return n.kind === 'NDB' ? String(n.khz) : (n.khz / 1000).toFixed(2);
}

/** A line through (lat, lon) along `course`, `nm` each way. @param {CanvasRenderingContext2D} g @param {number} lat @param {number} lon @param {number} course @param {number} nm */
function courseLine(g, lat, lon, course, nm) {
  const at = toScreen(lat, lon), a = course * Math.PI / 180;
  const dx = Math.sin(a) * px(nm), dy = -Math.cos(a) * px(nm);
  g.beginPath();
  g.moveTo(at.x - dx, at.y - dy);
  g.lineTo(at.x + dx, at.y + dy);
  g.stroke();
}

/** @param {CanvasRenderingContext2D} g @param {WorldNavaid} n @param {Point} at */
function navaidSymbol(g, n, at) {
  const r = 5 * devicePixelRatio;
  g.beginPath();
  if (n.kind === 'NDB') {
    g.arc(at.x, at.y, r * 0.8, 0, 2 * Math.PI);
  } else if (n.kind === 'OM' || n.kind === 'MM' || n.kind === 'IM') {
    g.ellipse(at.x, at.y, r * 0.8, r * 0.4, 0, 0, 2 * Math.PI);
  } else if (n.kind === 'DME') {
    g.rect(at.x - r * 0.8, at.y - r * 0.8, r * 1.6, r * 1.6);
  } else if (n.kind === 'LOC' || n.kind === 'ILS') {
    g.moveTo(at.x - r, at.y); g.lineTo(at.x + r, at.y); g.moveTo(at.x, at.y - r); g.lineTo(at.x, at.y + r);
  } else {
    for (let i = 0; i < 6; ++i) {
      const a = Math.PI / 3 * i;
      const x = at.x + r * Math.cos(a), y = at.y + r * Math.sin(a);
      if (i === 0) g.moveTo(x, y); else g.lineTo(x, y);
    }
    g.closePath();
  }
  g.stroke();
}

/**
 * A label beside a point, right of it or else left, unless it would cover one drawn before:
 * around a field the navaids stand close. @param {CanvasRenderingContext2D} g
 * @param {string} text @param {Point} at @param {{ x: number, y: number, w: number, h: number }[]} taken
 */
function label(g, text, at, taken) {
  const s = devicePixelRatio, w = g.measureText(text).width, h = 12 * s;
  for (const x of [at.x + 8 * s, at.x - 8 * s - w]) {
    const box = { x, y: at.y - 6 * s - h, w, h };
    if (taken.some(t => box.x < t.x + t.w && t.x < box.x + box.w && box.y < t.y + t.h && t.y < box.y + box.h)) continue;
    taken.push(box);
    g.fillText(text, x, at.y - 6 * s);
    return;
  }
}

/** @param {CanvasRenderingContext2D} g @param {World} w */
function drawNavaids(g, w) {
  g.font = `${11 * devicePixelRatio}px ui-monospace, monospace`;
  g.lineWidth = 1.5 * devicePixelRatio;
  /** @type {{ x: number, y: number, w: number, h: number }[]} */
  const taken = [];
  const said = new Set();
  for (const n of w.navaids) {
    if (n.kind === 'GS') continue;  // its localizer stands for the runway's ILS
    const at = toScreen(n.lat, n.lon);
    g.strokeStyle = g.fillStyle = '#aab4bf';
    if (n.course !== null) {
      g.setLineDash([2 * devicePixelRatio, 4 * devicePixelRatio]);
      courseLine(g, n.lat, n.lon, n.course, 10);
      g.setLineDash([]);
    }
    navaidSymbol(g, n, at);
    // A VOR's DME is a row of its own with the same ident and frequency: one label.
    const text = `${n.ident} ${frequencyText(n)}`;
    if (n.khz > 0 && !said.has(text)) label(g, text, at, taken);  // a marker has none
    said.add(text);
  }
}

/** Each receiver's station highlighted, its range ring, and a NAV's OBS course. @param {CanvasRenderingContext2D} g @param {World} w */
function drawReceivers(g, w) {
  const heard = new Map(w.receivers.map(rx => [rx.name, rx.station?.ident]));
  for (const rx of w.receivers) {
    const s = rx.station;
    // A DME beside the VOR its NAV hears is that station's: drawn once, in the NAV's colour.
    if (!s || (rx.name.startsWith('DME') && heard.get('NAV' + rx.name.slice(3)) === s.ident)) continue;
    const colour = colourOf(rx.name);
    const at = toScreen(s.lat, s.lon);
    g.strokeStyle = colour;
    g.lineWidth = 1.5 * devicePixelRatio;
    g.beginPath();
    g.arc(at.x, at.y, px(s.range_nm), 0, 2 * Math.PI);
    g.stroke();
    if (s.reach_nm < s.range_nm) {  // the horizon cuts it short at this altitude
      g.setLineDash([6 * devicePixelRatio, 6 * devicePixelRatio]);
      g.beginPath();
      g.arc(at.x, at.y, px(s.reach_nm), 0, 2 * Math.PI);
      g.stroke();
      g.setLineDash([]);
    }
    g.lineWidth = 3 * devicePixelRatio;
    g.beginPath();
    g.arc(at.x, at.y, (MARK_RADIUS[rx.name] ?? 9) * devicePixelRatio, 0, 2 * Math.PI);
    g.stroke();
    if (rx.obs !== null) {
      g.lineWidth = 1.5 * devicePixelRatio;
      g.setLineDash([10 * devicePixelRatio, 4 * devicePixelRatio]);
      courseLine(g, s.lat, s.lon, rx.obs, s.range_nm);
      g.setLineDash([]);
    }
  }
}

/** @param {CanvasRenderingContext2D} g @param {[number, number][]} points */
function polyline(g, points) {
  g.beginPath();
  points.forEach(([lat, lon], i) => {
    const p = toScreen(lat, lon);
    if (i === 0) g.moveTo(p.x, p.y); else g.lineTo(p.x, p.y);
  });
  g.stroke();
}

/** The route in magenta, its waypoints named; the flown track in white. @param {CanvasRenderingContext2D} g @param {World} w */
function drawRouteAndPath(g, w) {
  g.lineWidth = 2 * devicePixelRatio;
  g.strokeStyle = g.fillStyle = '#ff5fd7';
  polyline(g, w.route.map(p => /** @type {[number, number]} */ ([p.lat, p.lon])));
  w.route.forEach((p, i) => {
    const at = toScreen(p.lat, p.lon);
    g.fillRect(at.x - 3 * devicePixelRatio, at.y - 3 * devicePixelRatio, 6 * devicePixelRatio, 6 * devicePixelRatio);
    g.fillText(p.name + (i === w.leg ? ' ◂' : ''), at.x + 7 * devicePixelRatio, at.y + 12 * devicePixelRatio);
  });
  g.strokeStyle = '#f0f0f0';
  g.lineWidth = 1.5 * devicePixelRatio;
  const a = w.aircraft;
  polyline(g, [...w.path, [a.lat, a.lon]]);
}

/** @param {CanvasRenderingContext2D} g @param {World} w */
function drawAircraft(g, w) {
  const a = w.aircraft, at = toScreen(a.lat, a.lon), s = devicePixelRatio;
  g.save();
  g.translate(at.x, at.y);
  g.rotate(a.heading * Math.PI / 180);
  g.fillStyle = '#ffe14d';
  g.strokeStyle = '#1b1f24';
  g.lineWidth = s;
  g.beginPath();
  g.moveTo(0, -11 * s); g.lineTo(8 * s, 9 * s); g.lineTo(0, 4 * s); g.lineTo(-8 * s, 9 * s);
  g.closePath();
  g.fill();
  g.stroke();
  g.restore();
}

/** Ten, twenty, fifty... nautical miles: a bar of about a fifth of the width. @param {CanvasRenderingContext2D} g */
function drawScale(g) {
  const c = /** @type {HTMLCanvasElement} */ (view.canvas);
  const want = c.width / 5 / px(1);
  const step = [0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500].find(n => n >= want) ?? 1000;
  const y = c.height - 12 * devicePixelRatio, x = 12 * devicePixelRatio;
  g.strokeStyle = g.fillStyle = '#dde3ea';
  g.lineWidth = 2 * devicePixelRatio;
  g.beginPath();
  g.moveTo(x, y); g.lineTo(x + px(step), y);
  g.stroke();
  g.fillText(`${step} NM`, x, y - 5 * devicePixelRatio);
}

function draw() {
  view.due = false;
  const c = view.canvas, w = view.world;
  if (!c || !w) return;
  const g = /** @type {CanvasRenderingContext2D} */ (c.getContext('2d'));
  if (view.follow) view.centre = { lat: w.aircraft.lat, lon: w.aircraft.lon };
  g.fillStyle = '#101418';
  g.fillRect(0, 0, c.width, c.height);
  drawReceivers(g, w);
  drawNavaids(g, w);
  drawRouteAndPath(g, w);
  drawAircraft(g, w);
  drawScale(g);
  view.frames++;
  c.dataset.frames = String(view.frames);
}

function redraw() {
  if (view.due) return;
  view.due = true;
  requestAnimationFrame(draw);
}

/** The canvas's backing store at the size it is shown, in device pixels. */
function fitCanvas() {
  const c = /** @type {HTMLCanvasElement} */ (view.canvas);
  const r = c.getBoundingClientRect();
  const w = Math.max(1, Math.round(r.width * devicePixelRatio)), h = Math.max(1, Math.round(r.height * devicePixelRatio));
  if (c.width !== w || c.height !== h) { c.width = w; c.height = h; redraw(); }
}

/** Moves the centre by a drag of (dx, dy) CSS pixels; the map stops following. @param {number} dx @param {number} dy */
function pan(dx, dy) {
  view.follow = false;
  const k = Math.cos(view.centre.lat * Math.PI / 180) || 1e-6;
  view.centre = { lat: Math.max(-89.9, Math.min(89.9, view.centre.lat + dy / view.pxPerNm / NM_PER_DEG)),
                  lon: view.centre.lon - dx / view.pxPerNm / NM_PER_DEG / k };
  following();
  redraw();
}

/** Zooms by `factor`. @param {number} factor */
export function zoom(factor) {
  view.pxPerNm = Math.max(MIN_PX_PER_NM, Math.min(MAX_PX_PER_NM, view.pxPerNm * factor));
  redraw();
}

/** @type {(follow: boolean) => void} */
let onFollow = () => {};
function following() { onFollow(view.follow); }

/** Follows the aircraft again (or not). @param {boolean} on */
export function follow(on) {
  view.follow = on;
  following();
  redraw();
}

/** Mouse drag, touch drag and a two-finger pinch, as pointer events. @param {HTMLCanvasElement} c */
function listenPointers(c) {
  /** @type {Map<number, Point>} */
  const down = new Map();
  const spread = () => {
    const [a, b] = [...down.values()];
    return a && b ? Math.hypot(a.x - b.x, a.y - b.y) : 0;
  };
  c.addEventListener('pointerdown', e => { c.setPointerCapture(e.pointerId); down.set(e.pointerId, { x: e.clientX, y: e.clientY }); });
  c.addEventListener('pointermove', e => {
    const was = down.get(e.pointerId);
    if (!was) return;
    const before = spread();
    down.set(e.pointerId, { x: e.clientX, y: e.clientY });
    if (down.size === 1) pan(e.clientX - was.x, e.clientY - was.y);
    else if (before > 0) zoom(spread() / before);
  });
  for (const end of ['pointerup', 'pointercancel']) c.addEventListener(end, e => down.delete(/** @type {PointerEvent} */ (e).pointerId));
  c.addEventListener('wheel', e => { e.preventDefault(); zoom(Math.exp(-e.deltaY / 500)); }, { passive: false });
}

/** The map's canvas, listening; `followed` hears when following starts or stops. @param {(follow: boolean) => void} followed */
export function buildMap(followed) {
  const c = document.createElement('canvas');
  c.id = 'map';
  c.tabIndex = 0;
  c.setAttribute('role', 'img');
  c.setAttribute('aria-label', 'map: the aircraft, its route, the navaids near it and the stations tuned');
  view.canvas = c;
  onFollow = followed;
  listenPointers(c);
  new ResizeObserver(fitCanvas).observe(c);
  return c;
}

/** A new snapshot: drawn on the next display frame. @param {World} world */
export function updateMap(world) {
  view.world = world;
  redraw();
}

/** What the bench and the test read. */
export function mapFacts() { return { frames: view.frames, follow: view.follow, pxPerNm: view.pxPerNm, centre: { ...view.centre } }; }

/** Where the last frame drew a place, in the canvas's pixels. @param {number} lat @param {number} lon */
export function mapPoint(lat, lon) { return view.canvas ? toScreen(lat, lon) : null; }
