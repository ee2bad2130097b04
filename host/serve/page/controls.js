'use strict';
// The model's page controls (flags as check boxes, values taken on Enter or when the box is
// left, shown back as the model holds them) and the session: pause, step, reset, save, load.

function formatNumber(v) { return String(Math.round(v * 1000) / 1000); }

// A control the page just set ignores states for a moment: one asked for before the set took
// effect would put the old value back.
const SETTLE_MS = 400;
const settling = new Map();  // token -> time until which states leave the control alone

function setModel(token, value) {
  settling.set(token, Infinity);
  return post('/api/set', { token, value })
    .finally(() => settling.set(token, performance.now() + SETTLE_MS));
}

function buildFlag(v) {
  const label = document.createElement('label');
  label.title = `${v.what} (token ${v.token})`;
  const box = document.createElement('input');
  box.type = 'checkbox';
  box.dataset.token = v.token;
  box.checked = v.value === 1;
  box.addEventListener('change', () => {
    setModel(v.token, box.checked ? 1 : 0).then(() => status(''))
      .catch(e => { status(e.message); box.checked = !box.checked; });
  });
  label.append(box, ' ' + v.name);
  return label;
}

function buildNumber(v) {
  const row = document.createElement('div');
  row.className = 'control';
  const label = document.createElement('label');
  label.textContent = v.name;
  label.title = `${v.what} (token ${v.token})`;
  label.htmlFor = `set-${v.token}`;
  const number = document.createElement('input');
  number.type = 'number';
  number.id = `set-${v.token}`;
  number.min = v.min; number.max = v.max; number.step = 'any';
  number.value = formatNumber(v.value);
  number.dataset.token = v.token;
  number.setAttribute('aria-label', v.name);
  const range = document.createElement('span');
  range.className = 'range';
  range.textContent = `${v.min} – ${v.max}`;
  range.title = 'values outside are taken as the nearest end';
  // Typing only edits the box; Enter or leaving it hands the value to the model.
  number.addEventListener('input', () => { view.editing = v.token; });
  const commit = () => { if (view.editing === v.token) commitNumber(v, number); };
  number.addEventListener('keydown', event => {
    if (event.key === 'Enter') commit();
    if (event.key === 'Escape') { view.editing = null; number.value = formatNumber(modelValue(v.token)); }
  });
  number.addEventListener('change', commit);
  number.addEventListener('blur', commit);
  row.append(label, number, range);
  return row;
}

function modelValue(token) {
  const v = window.panelState && window.panelState.vars.find(v => v.token === token);
  return v ? v.value : NaN;
}

// The newest value handed over per control: the answer to an older one, coming late, must not
// overwrite the box or the status line that a newer one has set.
const commits = new Map();  // token -> number of its newest commit

function commitNumber(v, number) {
  view.editing = null;
  const mine = (commits.get(v.token) || 0) + 1;
  commits.set(v.token, mine);
  const newest = () => commits.get(v.token) === mine;
  const typed = number.value.trim() === '' ? NaN : Number(number.value);
  if (!Number.isFinite(typed)) {
    status(`${v.name}: "${number.value}" is not a number`);
    number.value = formatNumber(modelValue(v.token));
    return;
  }
  const value = Math.min(v.max, Math.max(v.min, typed));
  setModel(v.token, value)
    .then(r => {
      if (!newest()) return;
      number.value = formatNumber(r.value);
      status(value !== typed ? `${v.name}: ${typed} is outside ${v.min} – ${v.max}; the model took ${r.value}` : '');
    })
    .catch(e => {
      if (!newest()) return;
      status(e.message);
      number.value = formatNumber(modelValue(v.token));
    });
}

function buildControls(vars) {
  const settable = vars.filter(v => v.settable);
  document.getElementById('flags').replaceChildren(...settable.filter(v => v.flag).map(buildFlag));
  document.getElementById('controls').replaceChildren(...settable.filter(v => !v.flag).map(buildNumber));
  buildSessionControls();
}

function updateControls(vars) {
  for (const v of vars.filter(v => v.settable)) {
    const input = document.querySelector(`#side-controls input[data-token="${v.token}"]`);
    if (!input || (settling.get(v.token) || 0) > performance.now()) continue;
    if (v.flag) input.checked = v.value === 1;
    else if (view.editing !== v.token && Number(input.value) !== v.value) input.value = formatNumber(v.value);
  }
}

function buildSessionControls() {
  document.getElementById('supply').addEventListener('change', event => {
    post('/api/supply', { on: event.target.checked }).catch(e => status(e.message));
  });
  document.getElementById('pause').addEventListener('click', () => {
    settling.set('clock', Infinity);
    post('/api/clock', { paused: !view.paused }).then(r => showClock(r.paused)).catch(e => status(e.message))
      .finally(() => settling.set('clock', performance.now() + SETTLE_MS));
  });
  document.getElementById('step').addEventListener('click', () => {
    post('/api/step', {}).catch(e => status(e.message));
  });
  document.getElementById('reset').addEventListener('click', () => {
    post('/api/reset', {}).then(() => status('model reset')).catch(e => status(e.message));
  });
  const load = document.getElementById('load'), file = document.getElementById('load-file');
  load.addEventListener('keydown', event => {
    if (event.key === 'Enter' || event.key === ' ') { event.preventDefault(); file.click(); }
  });
  file.addEventListener('change', async () => {
    const chosen = file.files[0];
    file.value = '';
    if (!chosen) return;
    try {
      let saved;
      try { saved = JSON.parse(await chosen.text()); } catch { throw new Error(`${chosen.name} is not JSON`); }
      await post('/api/model.json', saved);
      status(`model loaded from ${chosen.name}`);
    } catch (e) {
      status(e.message);
    }
  });
}

function updateClock(state) {
  document.getElementById('clock').textContent =
    `tick ${state.tick} ` + (state.paused ? '(paused)' : `(${state.ticks_per_second}/s)`);
  if (state.paused !== view.paused && !((settling.get('clock') || 0) > performance.now())) showClock(state.paused);
}

function showClock(paused) {
  view.paused = paused;
  document.getElementById('pause').textContent = paused ? 'Run' : 'Pause';
  document.getElementById('step').disabled = !paused;
}
