// The gauges: each frame as a picture on a canvas, its mouse areas as focusable buttons named after the
// control, mouse, keyboard and wheel input, zoom (fit to the width, or a set scale), which
// gauges are shown, and a mark on a control another tab holds down. On a panel.cfg window the
// gauges sit in their places over the window's background and the page's pixels are window
// pixels: the server sends each picture scaled to its place, each area's window rectangle, and
// maps clicks back to the gauge's own pixels. A picture comes whole or as the rectangle that
// changed; each is decoded off the main thread and laid on the canvas in the order they came.
import { status, failed } from './page_status.js';
import { send as post, picture, holds } from './stream.js';
import { audioReady, heardMore } from './sound.js';

const CURSOR_CLASS = /** @type {Record<number, string>} */ ({ 1: 'cur-up', 2: 'cur-down', 5: 'cur-hand' });
const CURSOR_UP = 1, CURSOR_DOWN = 2;
const KEYS_UP = ['ArrowUp', 'ArrowRight', '+', '='];
const KEYS_DOWN = ['ArrowDown', 'ArrowLeft', '-', '_'];
const FIT_MOST = 2;  // fit to the width never scales beyond this

/**
 * @typedef {import('./protocol.js').Rect} Box
 * @typedef {import('./protocol.js').Area} Area
 * @typedef {import('./protocol.js').GaugeLayout} GaugeLayout
 * @typedef {import('./protocol.js').GaugeState} GaugeState
 * @typedef {import('./protocol.js').PanelWindow} PanelWindow
 * @typedef {import('./protocol.js').Picture} Picture
 * @typedef {import('./protocol.js').Patch} Patch
 * @typedef {{ index: number, info: GaugeLayout, box: HTMLElement, canvas: HTMLCanvasElement,
 *             context: CanvasRenderingContext2D, figure: HTMLElement, frame: number, coming: number,
 *             drawing: Promise<void>, loading: boolean, down: boolean, downAt: { x: number, y: number },
 *             busy: number, mouse: Promise<unknown>, areas: HTMLButtonElement[], caption: HTMLElement | null }} Gauge
 * `frame` is the picture drawn on the canvas, `coming` the newest one on its way there.
 */

/** The panel.cfg window the gauges sit in, if the server serves one. */
const view = {
  /** @type {PanelWindow | null} */ window: null,
  /** @type {HTMLElement | null} */ windowBox: null,
  /** @type {Gauge[]} */ gauges: [],
  zoom: 1,
};

/** The page pixels a window pixel takes. */
export function pageZoom() { return view.zoom; }

/** @param {string} path */
function baseName(path) { return path.split(/[\\/]/).pop(); }

// Where the gauge is in the page's pixels: its place in the window, or its own picture.
/** @param {Gauge} g @returns {Box} */
function pageBox(g) { return g.info.place || { x: 0, y: 0, width: g.info.width, height: g.info.height }; }
// An area in the page's pixels; null when the gauge is scaled down so far that no pixel reaches it.
/** @param {Gauge} g @param {Area} a @returns {Box | null} */
function areaBox(g, a) { return g.info.place ? a.place : a; }

// The page pixel under the pointer, kept within the gauge's part of the page.
/** @param {Gauge} g @param {PointerEvent} event */
function gaugePoint(g, event) {
  const rect = (view.window && view.windowBox ? view.windowBox : g.box).getBoundingClientRect();
  const x = Math.floor((event.clientX - rect.left) / view.zoom), y = Math.floor((event.clientY - rect.top) / view.zoom);
  const b = pageBox(g);
  const W = view.window ? view.window.width : Infinity, H = view.window ? view.window.height : Infinity;
  const left = Math.max(b.x, 0), right = Math.min(b.x + b.width, W) - 1;
  const top = Math.max(b.y, 0), bottom = Math.min(b.y + b.height, H) - 1;
  return { x: Math.max(left, Math.min(right, x)), y: Math.max(top, Math.min(bottom, y)) };
}

/** @param {Box} a */
function areaCentre(a) { return { x: a.x + Math.floor(a.width / 2), y: a.y + Math.floor(a.height / 2) }; }

// The other half of a knob: the nearest area with the opposite arrow.
/** @param {Area[]} areas @param {Area} a */
function knobPartner(areas, a) {
  const want = a.cursor === CURSOR_UP ? CURSOR_DOWN : a.cursor === CURSOR_DOWN ? CURSOR_UP : null;
  if (want === null) return null;
  const c = areaCentre(a);
  let best = null, bestDistance = Infinity;
  for (const b of areas) {
    if (b.cursor !== want) continue;
    const d = Math.hypot(areaCentre(b).x - c.x, areaCentre(b).y - c.y);
    if (d < bestDistance) { best = b; bestDistance = d; }
  }
  return bestDistance <= 2 * Math.max(a.width, a.height) ? best : null;
}

// The area that turns this knob up (+1) or down (-1); itself when it is that half.
/** @param {Area[]} areas @param {Area} a @param {number} direction */
function knobArea(areas, a, direction) {
  const wanted = direction > 0 ? CURSOR_UP : CURSOR_DOWN;
  if (a.cursor === wanted) return a;
  const other = knobPartner(areas, a);
  return other && other.cursor === wanted ? other : null;
}

// `box` (page pixels) drawn `zoom` times over, from the corner `origin` of its container.
/** @param {HTMLElement} el @param {Box} box @param {{ x: number, y: number }} origin @param {number} zoom */
function placeBox(el, box, origin, zoom) {
  Object.assign(el.style, { left: (box.x - origin.x) * zoom + 'px', top: (box.y - origin.y) * zoom + 'px',
                            width: box.width * zoom + 'px', height: box.height * zoom + 'px' });
}

// The scale at which the widest thing on the panel fills the page's width.
function fitZoom() {
  const panel = /** @type {HTMLElement} */ (document.getElementById('panel'));
  const main = /** @type {HTMLElement} */ (panel.parentElement);
  const style = getComputedStyle(main);
  const room = main.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  const widest = view.window ? view.window.width : Math.max(...view.gauges.map(g => g.info.width));
  return Math.max(0.25, Math.min(FIT_MOST, Math.floor(room / widest * 100) / 100));
}

/** @param {number} zoom */
function setZoom(zoom) {
  view.zoom = zoom;
  // Crisp pixels when enlarged; smoothed when made smaller, so thin strokes do not vanish.
  document.body.classList.toggle('shrunk', zoom < 1);
  if (view.window && view.windowBox) {
    view.windowBox.style.width = view.window.width * zoom + 'px';
    view.windowBox.style.height = view.window.height * zoom + 'px';
  }
  for (const g of view.gauges) {
    const place = pageBox(g);
    placeBox(g.box, place, { x: 0, y: 0 }, zoom);
    g.areas.forEach((el, i) => {
      const box = areaBox(g, g.info.areas[i]);
      if (box) placeBox(el, box, place, zoom);
    });
  }
}

function chosenZoom() {
  const zoom = /** @type {HTMLSelectElement} */ (document.getElementById('zoom')).value;
  return zoom === 'fit' ? fitZoom() : Number(zoom);
}

// The window's background at its size, for the gauges to sit on.
/** @param {PanelWindow} w */
function buildWindow(w) {
  const figure = document.createElement('figure');
  figure.id = 'window';
  const caption = document.createElement('figcaption');
  caption.textContent = `${w.name} — ${w.width}×${w.height}`;
  const box = document.createElement('div');
  box.className = 'window';
  box.id = 'window-box';
  const backdrop = document.createElement('img');
  backdrop.className = 'backdrop';
  backdrop.alt = w.name;
  backdrop.draggable = false;
  backdrop.src = '/api/window.png';
  box.appendChild(backdrop);
  figure.append(caption, box);
  /** @type {HTMLElement} */ (document.getElementById('panel')).appendChild(figure);
  view.windowBox = box;
}

/** @param {GaugeLayout} info */
function about(info) { return `${info.file} (${info.runtime}), ${info.width}×${info.height}`; }

// A gauge on its own, not in a window: a figure with its caption, the gauge's box to go in it.
/** @param {number} index @param {GaugeLayout} info */
function buildFigure(index, info) {
  const figure = document.createElement('figure');
  figure.id = `figure-${index}`;
  const caption = document.createElement('figcaption');
  caption.textContent = `${info.label} — ${baseName(info.file)}`;
  caption.title = about(info);
  figure.appendChild(caption);
  return { figure, caption };
}

/** @param {number} index @param {GaugeLayout} info @returns {Gauge} */
function buildGauge(index, info) {
  const place = view.window ? info.place : null;
  const own = place ? null : buildFigure(index, info);
  const box = document.createElement('div');
  if (place) box.title = `${info.label}: ${about(info)} drawn ${place.width}×${place.height} at ${place.x},${place.y}`;
  box.className = place ? 'gauge placed' : 'gauge';
  box.id = `gauge-${index}`;
  box.dataset.name = info.name;
  // Sized by its first picture, which comes at the gauge's size or, placed, at its place's.
  const canvas = document.createElement('canvas');
  canvas.setAttribute('role', 'img');
  canvas.setAttribute('aria-label', info.label);
  box.appendChild(canvas);
  const context = canvas.getContext('2d');
  if (!context) throw new Error('this browser draws no 2D canvas');
  /** @type {Gauge} */
  const g = { index, info, box, canvas, context, figure: own ? own.figure : box, frame: -1, coming: -1,
              drawing: Promise.resolve(), loading: false, down: false, downAt: { x: 0, y: 0 }, busy: 0,
              mouse: Promise.resolve(), areas: [], caption: own ? own.caption : null };
  g.areas = info.areas.map(a => buildArea(g, a));
  if (own) {
    own.figure.appendChild(box);
    /** @type {HTMLElement} */ (document.getElementById('panel')).appendChild(own.figure);
  } else if (view.windowBox) {
    view.windowBox.appendChild(box);  // in line order: a later line draws over an earlier one
  }
  listenPointer(g);
  return g;
}

// A mouse area as a button of its own: named, focusable, and turned by keys and the wheel.
/** @param {Gauge} g @param {Area} a */
function buildArea(g, a) {
  const el = document.createElement('button');
  el.hidden = !areaBox(g, a);
  el.type = 'button';
  el.className = 'area ' + (CURSOR_CLASS[a.cursor] || '');
  el.dataset.area = String(a.index);
  el.dataset.title = el.title = a.name + (a.repeat ? ' (repeats while held)' : '');
  el.setAttribute('aria-label', a.name);
  el.addEventListener('keydown', event => onAreaKey(g, a, event));
  el.addEventListener('keyup', event => onAreaKeyUp(g, a, event));
  el.addEventListener('wheel', event => onAreaWheel(g, a, event), { passive: false });
  g.box.appendChild(el);
  return el;
}

/** @param {Gauge} g */
function listenPointer(g) {
  const box = g.box;
  box.addEventListener('pointerdown', event => {
    if (event.button !== 0) return;
    // A finger outside the mouse areas scrolls the page; on an area it presses.
    if (event.pointerType === 'touch' && !(event.target instanceof HTMLElement && event.target.classList.contains('area'))) return;
    event.preventDefault();
    box.setPointerCapture(event.pointerId);
    audioReady().catch(() => {});  // a user gesture: the audio context may start now
    g.down = true;
    g.downAt = gaugePoint(g, event);
    press(g, g.downAt);
  });
  const release = () => {
    if (!g.down) return;
    g.down = false;
    send(g, 'up', g.downAt);
  };
  box.addEventListener('pointerup', release);
  box.addEventListener('pointercancel', release);
  box.addEventListener('lostpointercapture', release);
}

// One request at a time per gauge, so an up never overtakes its down.
/** @param {Gauge} g @param {'down' | 'up' | 'click'} action @param {{ x: number, y: number }} at */
function send(g, action, at) {
  g.busy++;
  const request = g.mouse.then(() => post('/api/mouse', { gauge: g.index, x: at.x, y: at.y, action }));
  g.mouse = request.catch(failed).finally(() => { g.busy--; });
  return request;
}

/** @param {Gauge} g @param {{ x: number, y: number }} at @param {'down' | 'click'} [action] */
function press(g, at, action = 'down') {
  return send(g, action, at)
    .then(r => { if ('sounds' in r && r.sounds > 0) heardMore(r.sounds); status(''); })
    .catch(() => {});
}

// A click of an area from the keyboard or the wheel. A key's auto-repeat and the wheel's
// stream wait behind at most one click under way and are dropped beyond it: no backlog.
/** @param {Gauge} g @param {Area} a @param {boolean} dropWhenBusy */
function clickArea(g, a, dropWhenBusy) {
  if (dropWhenBusy && g.busy >= 2) return;
  const box = areaBox(g, a);
  if (!box) { status(`${a.name}: too small to reach at this scale`); return; }
  press(g, areaCentre(box), 'click');  // pressed and let go by the server at once: never a hold
}

/** @param {Gauge} g @param {Area} a @param {KeyboardEvent} event */
function onAreaKey(g, a, event) {
  let target = null;
  if (KEYS_UP.includes(event.key)) target = knobArea(g.info.areas, a, +1);
  else if (KEYS_DOWN.includes(event.key)) target = knobArea(g.info.areas, a, -1);
  else if (event.key === 'Enter' || event.key === ' ') target = a;
  else return;
  event.preventDefault();
  if (event.key === ' ' && event.repeat) return;  // a held space bar is one press
  if (target) clickArea(g, target, event.repeat);
  else status(`${a.name}: no ${KEYS_UP.includes(event.key) ? 'up' : 'down'} control here`);
}

/** @param {Gauge} g @param {Area} a @param {KeyboardEvent} event */
function onAreaKeyUp(g, a, event) {
  if (event.key === ' ') event.preventDefault();  // no second click from the button's own activation
}

/** @param {Gauge} g @param {Area} a @param {WheelEvent} event */
function onAreaWheel(g, a, event) {
  const target = knobArea(g.info.areas, a, event.deltaY < 0 ? +1 : -1);
  if (!target || event.deltaY === 0) return;
  event.preventDefault();
  clickArea(g, target, true);
}

/** @param {string} base64 */
function bytesOf(base64) {
  const text = atob(base64), bytes = new Uint8ClampedArray(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

// A picture as pixels to lay on the canvas: raw RGBA as it is, a PNG decoded off the main thread.
/** @param {Picture} p @returns {Promise<ImageData | ImageBitmap>} */
async function pixelsOf(p) {
  if (p.rgba && p.patch) return new ImageData(bytesOf(p.rgba), p.patch.width, p.patch.height);
  return createImageBitmap(new Blob([bytesOf(p.png)], { type: 'image/png' }));
}

// Lays a picture on the canvas: the whole, or a change over the picture it changed. A change to
// a picture this page never drew (it came late, or another tab passed it on) asks for the whole.
/** @param {Gauge} g @param {ImageData | ImageBitmap} pixels @param {number} frame @param {Patch | null} patch */
function paint(g, pixels, frame, patch) {
  try {
    if (frame <= g.frame) return;
    if (patch && patch.onto !== g.frame) {
      fetchWhole(g, frame);
      return;
    }
    const at = patch || { x: 0, y: 0 };
    if (!patch && (g.canvas.width !== pixels.width || g.canvas.height !== pixels.height))
      Object.assign(g.canvas, { width: pixels.width, height: pixels.height });
    if (pixels instanceof ImageData) {
      g.context.putImageData(pixels, at.x, at.y);  // alpha and all: a placed gauge's black stays clear
    } else {
      g.context.clearRect(at.x, at.y, pixels.width, pixels.height);  // nothing of the picture before under its clear black
      g.context.drawImage(pixels, at.x, at.y);
    }
    g.canvas.dataset.frame = String(g.frame = frame);
  } finally {
    if (pixels instanceof ImageBitmap) pixels.close();
  }
}

// Each picture decodes as it comes, and goes on the canvas after the ones before it.
/** @param {Gauge} g @param {Promise<{ pixels: ImageData | ImageBitmap, frame: number }>} next @param {Patch | null} patch */
function queue(g, next, patch) {
  next.catch(() => {});  // a failure is handled below, in its turn
  g.drawing = g.drawing.then(() => next).then(({ pixels, frame }) => paint(g, pixels, frame, patch))
    .catch(() => { g.coming = g.frame; });  // the next state asks again
}

/** @param {Gauge} g @param {Picture} p */
function showPicture(g, p) {
  if (p.frame <= g.coming) return;
  g.coming = p.frame;
  queue(g, pixelsOf(p).then(pixels => ({ pixels, frame: p.frame })), p.patch);
}

// The whole current picture, asked for: X-Frame names its frame, which may be newer than `frame`.
/** @param {Gauge} g @param {number} frame */
function fetchWhole(g, frame) {
  if (g.loading) return;
  g.loading = true;
  g.coming = Math.max(g.coming, frame);
  queue(g, fetch(`/api/frame/${g.index}.png?f=${frame}`).then(async res => {
    if (!res.ok) throw new Error(`the picture of gauge ${g.index}: ${res.status}`);
    return { pixels: await createImageBitmap(await res.blob()), frame: Number(res.headers.get('X-Frame') ?? frame) };
  }).finally(() => { g.loading = false; }), null);
}

// A picture pushed on the event stream shows the moment it comes: the newest one pushed is the
// newest there is, and the state that names it follows later in the tick.
/** @param {number} index */
export function showPushedPicture(index) {
  const g = view.gauges[index];
  const pushed = picture(index, 0);
  if (g && pushed) showPicture(g, pushed);
}

/** @param {Gauge} g @param {number} frame */
function refreshFrame(g, frame) {
  if (frame <= g.coming) return;  // drawn, or on its way
  const pushed = picture(g.index, frame);  // came on the event stream
  if (pushed) showPicture(g, pushed);
  else fetchWhole(g, frame);
}

/** @param {Gauge[]} gauges */
function buildPicker(gauges) {
  const root = /** @type {HTMLElement} */ (document.getElementById('picker'));
  root.append('Show');
  for (const g of gauges) {
    const label = document.createElement('label');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = true;
    box.dataset.gauge = String(g.index);
    box.addEventListener('change', () => { g.figure.hidden = !box.checked; });
    label.append(box, ' ' + g.info.label);
    root.appendChild(label);
  }
}

/** @param {GaugeLayout[]} infos @param {PanelWindow | null} window */
export function buildGauges(infos, window) {
  view.window = window;
  if (window) buildWindow(window);
  view.gauges = infos.map(info => buildGauge(info.index, info));
  buildPicker(view.gauges);
  const zoom = /** @type {HTMLSelectElement} */ (document.getElementById('zoom'));
  // A screen narrower than the panel starts fitted to its width.
  if (fitZoom() < 1) zoom.value = 'fit';
  zoom.addEventListener('change', () => setZoom(chosenZoom()));
  addEventListener('resize', () => { if (zoom.value === 'fit') setZoom(chosenZoom()); });
  setZoom(chosenZoom());
}

/** @param {GaugeState[]} infos */
export function updateGauges(infos) {
  infos.forEach((info, i) => {
    const g = view.gauges[i];
    if (!g) return;
    refreshFrame(g, info.frame);
    const heldArea = info.held === null || info.held === undefined ? null : String(info.held.area);
    const elsewhere = heldArea !== null && !holds(i);  // held down on another page
    g.areas.forEach(el => {
      const isHeld = heldArea === el.dataset.area;
      el.classList.toggle('held', isHeld);
      el.classList.toggle('held-elsewhere', isHeld && elsewhere);
      el.title = (el.dataset.title || '') + (isHeld && elsewhere ? ' — held down in another tab' : '');
    });
    if (g.caption) g.caption.classList.toggle('held-elsewhere', elsewhere);
    g.box.dataset.heldElsewhere = String(elsewhere);
  });
}
