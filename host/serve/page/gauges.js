'use strict';
// The gauges: each frame as a picture, its mouse areas as focusable buttons named after the
// control, mouse, keyboard and wheel input, zoom, and which gauges are shown. On a panel.cfg
// window (view.window) the gauges sit in their places over the window's background and the
// page's pixels are window pixels: the server sends each picture scaled to its place, each
// area's window rectangle, and maps clicks back to the gauge's own pixels.

const CURSOR_CLASS = { 1: 'cur-up', 2: 'cur-down', 5: 'cur-hand' };
const CURSOR_UP = 1, CURSOR_DOWN = 2;
const KEYS_UP = ['ArrowUp', 'ArrowRight', '+', '='];
const KEYS_DOWN = ['ArrowDown', 'ArrowLeft', '-', '_'];

function baseName(path) { return path.split(/[\\/]/).pop(); }

// Where the gauge is in the page's pixels: its place in the window, or its own picture.
function pageBox(g) { return g.info.place || { x: 0, y: 0, width: g.info.width, height: g.info.height }; }
// An area in the page's pixels; null when the gauge is scaled down so far that no pixel reaches it.
function areaBox(g, a) { return g.info.place ? a.place : a; }

// The page pixel under the pointer, kept within the gauge's part of the page.
function gaugePoint(g, event) {
  const rect = (view.window ? view.windowBox : g.box).getBoundingClientRect();
  const x = Math.floor((event.clientX - rect.left) / view.zoom), y = Math.floor((event.clientY - rect.top) / view.zoom);
  const b = pageBox(g);
  const W = view.window ? view.window.width : Infinity, H = view.window ? view.window.height : Infinity;
  const left = Math.max(b.x, 0), right = Math.min(b.x + b.width, W) - 1;
  const top = Math.max(b.y, 0), bottom = Math.min(b.y + b.height, H) - 1;
  return { x: Math.max(left, Math.min(right, x)), y: Math.max(top, Math.min(bottom, y)) };
}

function areaCentre(a) { return { x: a.x + Math.floor(a.width / 2), y: a.y + Math.floor(a.height / 2) }; }

// The other half of a knob: the nearest area with the opposite arrow.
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
function knobArea(areas, a, direction) {
  const wanted = direction > 0 ? CURSOR_UP : CURSOR_DOWN;
  if (a.cursor === wanted) return a;
  const other = knobPartner(areas, a);
  return other && other.cursor === wanted ? other : null;
}

// `box` (page pixels) drawn `zoom` times over, from the corner `origin` of its container.
function placeBox(el, box, origin, zoom) {
  Object.assign(el.style, { left: (box.x - origin.x) * zoom + 'px', top: (box.y - origin.y) * zoom + 'px',
                            width: box.width * zoom + 'px', height: box.height * zoom + 'px' });
}

function setZoom(zoom) {
  view.zoom = zoom;
  if (view.window) {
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

// The window's background at its size, for the gauges to sit on.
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
  document.getElementById('panel').appendChild(figure);
  view.windowBox = box;
}

function buildGauge(index, info) {
  const placed = Boolean(view.window && info.place);
  const figure = placed ? null : document.createElement('figure');
  const box = document.createElement('div');
  const about = `${info.file} (${info.runtime}), ${info.width}×${info.height}`;
  if (figure) {
    figure.id = `figure-${index}`;
    const caption = document.createElement('figcaption');
    caption.textContent = `${info.label} — ${baseName(info.file)}`;
    caption.title = about;
    figure.appendChild(caption);
  } else {
    const p = info.place;
    box.title = `${info.label}: ${about} drawn ${p.width}×${p.height} at ${p.x},${p.y}`;
  }
  box.className = placed ? 'gauge placed' : 'gauge';
  box.id = `gauge-${index}`;
  box.dataset.name = info.name;
  const img = document.createElement('img');
  img.alt = info.label;
  img.draggable = false;
  box.appendChild(img);
  const g = { index, info, box, img, figure: figure || box, frame: -1, loading: false,
              down: false, busy: 0, mouse: Promise.resolve() };
  g.areas = info.areas.map(a => {
    const el = document.createElement('button');
    el.hidden = !areaBox(g, a);
    el.type = 'button';
    el.className = 'area ' + (CURSOR_CLASS[a.cursor] || '');
    el.dataset.area = a.index;
    el.title = a.name + (a.repeat ? ' (repeats while held)' : '');
    el.setAttribute('aria-label', a.name);
    el.addEventListener('keydown', event => onAreaKey(g, a, event));
    el.addEventListener('keyup', event => onAreaKeyUp(g, a, event));
    el.addEventListener('wheel', event => onAreaWheel(g, a, event), { passive: false });
    box.appendChild(el);
    return el;
  });
  if (figure) {
    figure.appendChild(box);
    document.getElementById('panel').appendChild(figure);
  } else {
    view.windowBox.appendChild(box);  // in line order: a later line draws over an earlier one
  }

  box.addEventListener('pointerdown', event => {
    if (event.button !== 0) return;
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
  return g;
}

// One request at a time per gauge, so an up never overtakes its down.
function send(g, action, at) {
  g.busy++;
  const request = g.mouse.then(() => post('/api/mouse', { gauge: g.index, x: at.x, y: at.y, action }));
  g.mouse = request.catch(e => status(e.message)).finally(() => { g.busy--; });
  return request;
}

function press(g, at, action = 'down') {
  return send(g, action, at)
    .then(r => { if (r.sounds > 0) heard((view.heardSounds || 0) + r.sounds); status(''); })
    .catch(() => {});
}

// A click of an area from the keyboard or the wheel. A key's auto-repeat and the wheel's
// stream wait behind at most one click under way and are dropped beyond it: no backlog.
function clickArea(g, a, dropWhenBusy) {
  if (dropWhenBusy && g.busy >= 2) return;
  const box = areaBox(g, a);
  if (!box) { status(`${a.name}: too small to reach at this scale`); return; }
  press(g, areaCentre(box), 'click');  // pressed and let go by the server at once: never a hold
}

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

function onAreaKeyUp(g, a, event) {
  if (event.key === ' ') event.preventDefault();  // no second click from the button's own activation
}

function onAreaWheel(g, a, event) {
  const target = knobArea(g.info.areas, a, event.deltaY < 0 ? +1 : -1);
  if (!target || event.deltaY === 0) return;
  event.preventDefault();
  clickArea(g, target, true);
}

function showPicture(g, p) {
  if (p.frame === g.frame) return;
  g.img.src = p.url;
  g.img.dataset.frame = g.frame = p.frame;
}

// A picture pushed on the event stream shows the moment it comes: the newest one pushed is the
// newest there is, and the state that names it follows later in the tick.
function showPushedPicture(index) {
  const g = view.gauges[index];
  const pushed = panelLink.picture(index, 0);
  if (g && pushed) showPicture(g, pushed);
}

function refreshFrame(g, frame) {
  if (frame === g.frame) return;
  const pushed = panelLink.picture(g.index, frame);  // came on the event stream
  if (pushed) {
    showPicture(g, pushed);
    return;
  }
  if (g.loading) return;
  g.loading = true;
  const next = new Image();
  next.onload = () => { g.img.src = next.src; g.img.dataset.frame = g.frame = frame; g.loading = false; };
  next.onerror = () => { g.loading = false; };
  next.src = `/api/frame/${g.index}.png?f=${frame}`;
}

function buildPicker(gauges) {
  const root = document.getElementById('picker');
  root.append('Show');
  for (const g of gauges) {
    const label = document.createElement('label');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = true;
    box.dataset.gauge = g.index;
    box.addEventListener('change', () => { g.figure.hidden = !box.checked; });
    label.append(box, ' ' + g.info.label);
    root.appendChild(label);
  }
}

function buildGauges(infos) {
  if (view.window) buildWindow(view.window);
  view.gauges = infos.map(info => buildGauge(info.index, info));
  buildPicker(view.gauges);
  const zoom = document.getElementById('zoom');
  zoom.addEventListener('change', () => setZoom(Number(zoom.value)));
  setZoom(Number(zoom.value));
}

function updateGauges(infos) {
  infos.forEach((info, i) => {
    const g = view.gauges[i];
    refreshFrame(g, info.frame);
    g.areas.forEach(el => el.classList.toggle('held', info.held !== null && String(info.held.area) === el.dataset.area));
  });
}
