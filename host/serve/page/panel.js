'use strict';
// The live panel: polls /api/state, swaps in new frames, sends mouse down/up, plays the click.

const CURSOR_CLASS = { 1: 'cur-up', 2: 'cur-down', 5: 'cur-hand' };
const POLL_MS = 100;

const view = { built: false, gauges: [], heardSounds: null, lastLog: 0, editing: null };

// Played clicks, counted so a test can see that the page really played them.
window.panelAudio = { played: 0, context: null, buffer: null };

function status(text) { document.getElementById('status').textContent = text || ''; }

async function post(path, body) {
  const res = await fetch(path, { method: 'POST', headers: { 'Content-Type': 'application/json' },
                                  body: JSON.stringify(body) });
  const text = await res.text();
  if (!res.ok) throw new Error(text.trim());
  return JSON.parse(text);
}

async function audioReady() {
  const a = window.panelAudio;
  if (!a.context) {
    const Ctx = window.AudioContext || window.webkitAudioContext;
    if (!Ctx) return a;
    a.context = new Ctx();
    const data = await (await fetch('/api/click.wav')).arrayBuffer();
    a.buffer = await a.context.decodeAudioData(data);
  }
  if (a.context.state === 'suspended') await a.context.resume();
  return a;
}

async function playClicks(count) {
  for (let i = 0; i < Math.min(count, 3); i++) {
    const a = await audioReady();
    if (a.context && a.buffer) {
      const source = a.context.createBufferSource();
      source.buffer = a.buffer;
      source.connect(a.context.destination);
      source.start(a.context.currentTime + i * 0.06);
    } else {
      new Audio('/api/click.wav').play();
    }
    a.played++;
  }
}

function heard(total) {
  if (view.heardSounds === null) { view.heardSounds = total; return; }
  if (total > view.heardSounds) {
    playClicks(total - view.heardSounds).catch(e => status('sound: ' + e.message));
    view.heardSounds = total;
  }
}

function gaugePoint(g, event) {
  const rect = g.box.getBoundingClientRect();
  const x = Math.floor(event.clientX - rect.left), y = Math.floor(event.clientY - rect.top);
  return { x: Math.max(0, Math.min(g.width - 1, x)), y: Math.max(0, Math.min(g.height - 1, y)) };
}

function buildGauge(index, info) {
  const figure = document.createElement('figure');
  const caption = document.createElement('figcaption');
  caption.textContent = `${info.name} — ${info.file} (${info.runtime}), ${info.width}×${info.height}`;
  const box = document.createElement('div');
  box.className = 'gauge';
  box.id = `gauge-${index}`;
  box.dataset.name = info.name;
  box.style.width = info.width + 'px';
  box.style.height = info.height + 'px';
  const img = document.createElement('img');
  img.width = info.width;
  img.height = info.height;
  img.alt = info.name;
  img.draggable = false;
  box.appendChild(img);
  const areas = info.areas.map(a => {
    const el = document.createElement('div');
    el.className = 'area ' + (CURSOR_CLASS[a.cursor] || '');
    el.dataset.area = a.index;
    Object.assign(el.style, { left: a.x + 'px', top: a.y + 'px', width: a.width + 'px', height: a.height + 'px' });
    el.title = `area ${a.index}${a.repeat ? ' (repeats while held)' : ''}`;
    box.appendChild(el);
    return el;
  });
  figure.append(caption, box);
  document.getElementById('panel').appendChild(figure);

  const g = { index, box, img, areas, width: info.width, height: info.height, frame: -1, loading: false, down: false,
              mouse: Promise.resolve() };
  // One request at a time per gauge, so an up never overtakes its down.
  const send = (action, at) => {
    const request = g.mouse.then(() => post('/api/mouse', { gauge: index, x: at.x, y: at.y, action }));
    g.mouse = request.catch(e => status(e.message));
    return request;
  };
  const release = () => {
    if (!g.down) return;
    g.down = false;
    send('up', g.downAt);
  };
  box.addEventListener('pointerdown', event => {
    if (event.button !== 0) return;
    event.preventDefault();
    box.setPointerCapture(event.pointerId);
    audioReady().catch(() => {});  // a user gesture: the audio context may start now
    g.down = true;
    g.downAt = gaugePoint(g, event);
    send('down', g.downAt)
      .then(r => { if (r.sounds > 0) heard((view.heardSounds || 0) + r.sounds); status(''); })
      .catch(() => {});
  });
  box.addEventListener('pointerup', release);
  box.addEventListener('pointercancel', release);
  box.addEventListener('lostpointercapture', release);
  return g;
}

function refreshFrame(g, frame) {
  if (g.loading || frame === g.frame) return;
  g.loading = true;
  const next = new Image();
  next.onload = () => { g.img.src = next.src; g.frame = frame; g.loading = false; };
  next.onerror = () => { g.loading = false; };
  next.src = `/api/frame/${g.index}.png?f=${frame}`;
}

function buildControls(vars) {
  const root = document.getElementById('controls');
  for (const v of vars.filter(v => v.settable)) {
    const row = document.createElement('div');
    row.className = 'control';
    const label = document.createElement('label');
    label.textContent = `${v.name} (${v.token})`;
    label.title = v.what;
    const range = document.createElement('input');
    range.type = 'range';
    const number = document.createElement('input');
    number.type = 'number';
    for (const input of [range, number]) {
      input.min = v.min; input.max = v.max;
      input.step = (v.max - v.min) <= 1 ? 0.05 : 1;
      input.value = v.value;
      input.dataset.token = v.token;
      input.setAttribute('aria-label', v.name);
      input.addEventListener('focus', () => { view.editing = v.token; });
      input.addEventListener('blur', () => { view.editing = null; });
      input.addEventListener('input', () => {
        range.value = number.value = input.value;
        post('/api/set', { token: v.token, value: Number(input.value) }).then(() => status(''))
          .catch(e => status(e.message));
      });
    }
    number.step = 'any';
    row.append(label, range, number);
    root.appendChild(row);
  }
}

function updateControls(vars) {
  for (const v of vars.filter(v => v.settable)) {
    if (view.editing === v.token) continue;
    for (const input of document.querySelectorAll(`#controls input[data-token="${v.token}"]`))
      if (Number(input.value) !== v.value) input.value = v.value;
  }
}

function updateVars(vars) {
  const body = document.querySelector('#vars tbody');
  body.replaceChildren(...vars.map(v => {
    const tr = document.createElement('tr');
    tr.dataset.token = v.token;
    const value = v.bcd !== undefined ? `${v.text} (BCD ${v.bcd})` : v.text;
    for (const text of [v.token, v.name, value]) {
      const td = document.createElement('td');
      td.textContent = text;
      tr.appendChild(td);
    }
    tr.title = v.what;
    return tr;
  }));
}

function updateReadouts(gauges) {
  const root = document.getElementById('readouts');
  root.replaceChildren(...gauges.map(g => {
    const div = document.createElement('div');
    div.className = 'readout';
    div.dataset.gauge = g.index;
    const texts = g.texts.map(t => `${t.token}:${t.hidden ? '(hidden)' : ''}${t.text}`).join('  ');
    div.textContent = `${g.name}: ${texts}${g.failure ? '  STOPPED: ' + g.failure : ''}`;
    return div;
  }));
}

function updateLog(entries) {
  const list = document.getElementById('log');
  for (const e of entries) {
    if (e.seq <= view.lastLog) continue;
    view.lastLog = e.seq;
    const li = document.createElement('li');
    li.className = e.kind;
    li.value = e.seq;
    li.textContent = `[${e.tick}] ${e.text}`;
    list.prepend(li);
  }
  while (list.children.length > 300) list.lastChild.remove();
}

function update(state) {
  if (!view.built) {
    view.gauges = state.gauges.map(g => buildGauge(g.index, g));
    buildControls(state.vars);
    document.getElementById('supply').addEventListener('change', event => {
      post('/api/supply', { on: event.target.checked }).catch(e => status(e.message));
    });
    view.built = true;
  }
  document.getElementById('clock').textContent = `tick ${state.tick} (${state.ticks_per_second}/s)`;
  document.getElementById('supply').checked = state.supply;
  state.gauges.forEach((info, i) => {
    const g = view.gauges[i];
    refreshFrame(g, info.frame);
    g.areas.forEach(el => el.classList.toggle('held', info.held !== null && String(info.held.area) === el.dataset.area));
  });
  heard(state.sounds);
  updateControls(state.vars);
  updateVars(state.vars);
  updateReadouts(state.gauges);
  updateLog(state.log);
  window.panelState = state;
}

async function poll() {
  try {
    const res = await fetch('/api/state');
    if (!res.ok) throw new Error((await res.text()).trim());
    update(await res.json());
  } catch (e) {
    status('server: ' + e.message);
  }
  setTimeout(poll, POLL_MS);
}

poll();
